#pragma once
// The MD5 digest of a text (the Flickr request signature): RFC 1321 over the text's whole UTF-8
// encoding, NUL characters included, as 32 lower-case hexadecimal digits.
#include <QString>

QString MD5String(const QString& text);
