/*
 * Converts a user record to and from the dictionary kept in the sharer's record file. Reading
 * passes the id and the name through textValue, which turns unusable kinds into a null string, and
 * writing skips null strings, so such a value is not written back. Attributes are taken as they
 * come and lose their nulls only when written.
 */
#include "PLVUser.h"

#include <cmath>

namespace {
// Service answers carry JSON nulls; a property list has no null, so they are left out.
QVariant withoutNulls(const QVariant& v)
{
    // An invalid result tells the caller to drop the entry, while an emptied map or list is valid
    // and stays: {"a": null, "b": [1, null]} becomes {"b": [1]}.
    if (v.typeId() == QMetaType::QVariantMap) {
        QVariantMap out;
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            if (QVariant c = withoutNulls(it.value()); c.isValid())
                out.insert(it.key(), c);
        return out;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QVariantList out;
        for (const QVariant& e : v.toList())
            if (QVariant c = withoutNulls(e); c.isValid())
                out.append(c);
        return out;
    }
    if (!v.isValid() || v.isNull() || v.typeId() == QMetaType::Nullptr)
        return {};
    return v;
}
} // namespace

QVariantMap PLVUser::dictionaryRepresentation() const
{
    QVariantMap d;
    if (!m_userID.isNull())
        d.insert(QStringLiteral("userID"), m_userID);
    if (!m_userName.isNull())
        d.insert(QStringLiteral("userName"), m_userName);
    if (m_attributes)
        d.insert(QStringLiteral("attributes"), withoutNulls(*m_attributes));
    return d;
}

QString PLVUser::textValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double: {
        // A whole number within qint64's range; converting any other double to it is undefined.
        const double x = v.toDouble();
        // The lower bound is qint64's minimum and is included; the upper one is just past its
        // maximum and is excluded. 42.0 gives "42", while 1.5 and NaN give no text.
        if (x >= -9223372036854775808.0 && x < 9223372036854775808.0 && x == std::trunc(x))
            return QString::number(qint64(x));
        return QString();
    }
    default:
        return QString();
    }
}

PLVUser PLVUser::fromDictionary(const QVariantMap& d)
{
    PLVUser u;
    u.m_userID = textValue(d.value(QStringLiteral("userID")));
    u.m_userName = textValue(d.value(QStringLiteral("userName")));
    const QVariant a = d.value(QStringLiteral("attributes"));
    if (a.typeId() == QMetaType::QVariantMap)
        u.m_attributes = a.toMap();
    return u;
}
