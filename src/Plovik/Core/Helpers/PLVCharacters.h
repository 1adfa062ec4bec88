#pragma once
// Counting and cutting texts by the characters a reader sees (grapheme clusters), never by UTF-16
// units: an emoji written as a surrogate pair, or a letter with its combining marks, is one
// character and is never split. The microblog sharers measure their limits with these.
#include <QString>

namespace PLVCharacters {

// The number of characters of the text.
int count(const QString& text);
// The first n characters (the whole text when it has no more).
QString left(const QString& text, int n);

} // namespace PLVCharacters
