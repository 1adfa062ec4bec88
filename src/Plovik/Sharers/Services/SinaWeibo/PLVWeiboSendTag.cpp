/*
 * Each call changes the stored flag, so the same text gives different results in turn.
 */
#include "PLVWeiboSendTag.h"

#include "PLVCharacters.h"
#include "foundation/Defaults.h"

namespace PLVWeiboSendTag {

QString nextPictureStatus(const QString& status)
{
    fnd::Defaults& defaults = fnd::Defaults::standard();
    const QString key = QString::fromLatin1(kDefaultsKey);
    const bool tag = defaults.boolForKey(key);
    // A null text becomes empty, so a tagged one is just ".".
    QString out = status.isNull() ? QStringLiteral("") : status;
    if (tag && PLVCharacters::count(out) <= kMaxLengthForTag)
        out += u'.';
    defaults.setValue(key, !tag);
    return out;
}

} // namespace PLVWeiboSendTag
