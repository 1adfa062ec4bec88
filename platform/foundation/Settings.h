#pragma once
// The user's settings: back ends, folders, service addresses and keys. They live in a plain text
// file that the user edits and the app only reads, never rewrites, so comments and lines it does
// not know stay as they were: ~/.config/Panorama/settings.ini, or the file named by
// $PANO_SETTINGS_FILE. What the app itself keeps from run to run (counters, flags) goes to the
// defaults store (fnd::Defaults), a different file.
//
// The file, line by line:
//   # or ; starts a comment line; blank lines are skipped
//   Key = value          (spaces around both are dropped; a value in double quotes keeps its own)
//   [Group]              keys after it are read as "Group/Key"; [General] means no group
// A line that is none of these, or that is not UTF-8 text, is reported with its line number and
// skipped. A file named by $PANO_SETTINGS_FILE that cannot be read is a problem (problem());
// the standard file, when absent, means no settings (as does having no home).
//
// A setting is read from the file; when the file does not set it, from the defaults store (where
// tests, and set-ups from before this file, put their values); else the caller's built-in value.
// Any thread.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace fnd {

struct SettingsFile {
    QHash<QString, QString> values;
    QStringList problems; // "line N: what is wrong"

    static SettingsFile parse(const QByteArray& text);
};

namespace Settings {

QString value(const QString& key, const QString& builtIn = QString());
// True when the file or the defaults store sets the key (to anything but an empty value).
bool isSet(const QString& key);
// Why the settings file cannot be read (missing though named, a folder, unreadable), or nothing.
std::optional<QString> problem();
// The settings file read now, and the path it is read from.
QString storagePath();
// Reads another file from now on (tests point it at a temporary one); an empty path: the standard one.
void setStoragePath(const QString& file);
// Reads the file again at the next look-up.
void reload();

} // namespace Settings

} // namespace fnd
