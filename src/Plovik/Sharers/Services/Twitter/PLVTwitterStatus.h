#pragma once
// The lengths of a Twitter status, in characters (PLVCharacters: an emoji or a letter with its
// combining marks counts once and is never cut in two).
#include <QString>

namespace PLVTwitterStatus {

inline constexpr int kMaxLength = 140;          // a status
inline constexpr int kMaxLengthWithImage = 115; // the message of a status that also carries a picture's address
inline constexpr int kCutAbove = 120;           // a picture's message longer than this is cut
inline constexpr int kCutTo = 119;              // to this many characters and "…"

// The message that goes before a picture's address: longer than 120 characters, its first 119
// characters followed by "…"; otherwise unchanged.
QString pictureMessage(const QString& status);

} // namespace PLVTwitterStatus
