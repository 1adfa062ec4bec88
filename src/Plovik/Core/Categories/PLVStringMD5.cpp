#include "PLVStringMD5.h"

#include <QCryptographicHash>

QString MD5String(const QString& text)
{
    // The whole encoding: a text with a NUL in it is not cut short there.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}
