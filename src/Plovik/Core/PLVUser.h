#pragma once
// The record of the user logged in to a service: the service's identifier of the user, the name the
// settings screens show, and extra values of the service. Kept by its sharer and stored in the
// sharer's user record file (a property-list dictionary; see PLVSharer).
//
// A value type. Sharers fill it from service answers with fromDictionary, which takes only texts
// (and numbers, as their decimal text) for "userID" and "userName": a JSON null or any other kind
// of value leaves the field unset instead of reaching the record file.
#include <QString>
#include <QVariantMap>
#include <optional>

class PLVUser {
public:
    PLVUser() = default;
    PLVUser(const QString& userID, const QString& userName, const QVariantMap& attributes = {})
        : m_userID(userID), m_userName(userName), m_attributes(attributes) {}

    QString userID() const { return m_userID; }
    void setUserID(const QString& id) { m_userID = id; }
    QString userName() const { return m_userName; }
    void setUserName(const QString& name) { m_userName = name; }
    // Absent (nullopt) until set.
    const std::optional<QVariantMap>& attributes() const { return m_attributes; }
    void setAttributes(const std::optional<QVariantMap>& a) { m_attributes = a; }

    // The record file's dictionary: "userID", "userName" and "attributes", each present exactly when
    // it is set (a record without a name still keeps its attributes).
    QVariantMap dictionaryRepresentation() const;
    // A record from such a dictionary; entries that are absent or of the wrong kind stay unset.
    static PLVUser fromDictionary(const QVariantMap& d);

    // A text of a service answer: a string as it is, a whole number as its decimal text, anything
    // else (null included) as no text.
    static QString textValue(const QVariant& v);

private:
    QString m_userID;
    QString m_userName;
    std::optional<QVariantMap> m_attributes;
};
