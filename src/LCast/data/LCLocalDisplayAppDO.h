#pragma once
// A display record: which promotion was shown how often, in which launch and in which kind of
// view. The list of them is kept in the documents folder as a keyed archive (a binary property
// list in the platform's keyed-archiver layout) and reported to the promotion server.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct LCLocalDisplayAppDO {
    QString appId;
    QString beginTime;     // server time of the first display ("yyyy-MM-dd-hh-mm-ss")
    QString showTimes;     // decimal count
    QString appStartTimes; // the launch count of the launch in which it was shown
    QString alertType;     // "1" normal alert, "2" image panel, "3" icon switch

    friend bool operator==(const LCLocalDisplayAppDO&, const LCLocalDisplayAppDO&) = default;
};

// Archive keys of the five fields, in encoding order, and the archive's top-level key.
inline constexpr const char* kEncodeLocalADDisplayAppID = "kEncodeLocalADDisplayAppID";
inline constexpr const char* kEncodeLocalADDisplayAppBeginTime = "kEncodeLocalADDisplayAppBeginTime";
inline constexpr const char* kEncodeLocalADDisplayAppShowTims = "kEncodeLocalADDisplayAppShowTims";
inline constexpr const char* kEncodeLocalADDisplayAppStartTimes = "kEncodeLocalADDisplayAppStartTimes";
inline constexpr const char* kEncodeLocalADDisplayAlertType = "kEncodeLocalADDisplayAlertType";
inline constexpr const char* kLCLocalAppInfoArray = "LCLocalAppInfoArray";

namespace LCDisplayArchive {
// The keyed archive of a record list: {$archiver, $version, $top: {LCLocalAppInfoArray: UID},
// $objects: ["$null", the array, the records, their texts, the class descriptions]}.
QByteArray encode(const QList<LCLocalDisplayAppDO>& records);
// The records of an archive; nothing when the bytes are not a binary property list, not a keyed
// archive, or hold anything but a list of display records under the top-level key. Absent
// fields (encoded as the archive's null) read as null texts.
std::optional<QList<LCLocalDisplayAppDO>> decode(const QByteArray& bytes);
} // namespace LCDisplayArchive
