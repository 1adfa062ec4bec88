#pragma once
// One row of a form screen: its label, the key of its value, its kind and its start value.
#include <QString>

enum PLVFieldType : qint32 {
    PLVFieldText = 0,     // text field; value = the typed text
    PLVFieldPassword = 1, // text field with secure entry; value = the typed text
    PLVFieldSwitch = 2,   // switch; value "1" when on, "0" when off
};

class PLVFormFieldSettings {
public:
    PLVFormFieldSettings() = default;
    static PLVFormFieldSettings label(const QString& label, const QString& key, qint32 type,
                                      const QString& start = QString())
    {
        PLVFormFieldSettings s;
        s.m_label = label;
        s.m_key = key;
        s.m_type = type;
        s.m_start = start;
        return s;
    }

    QString label() const { return m_label; }
    void setLabel(const QString& l) { m_label = l; }
    QString key() const { return m_key; }
    void setKey(const QString& k) { m_key = k; }
    qint32 type() const { return m_type; }
    void setType(qint32 t) { m_type = t; }
    // Shown when the form has no value for the key yet; null for none.
    QString start() const { return m_start; }
    void setStart(const QString& s) { m_start = s; }

    friend bool operator==(const PLVFormFieldSettings&, const PLVFormFieldSettings&) = default;

private:
    QString m_label;
    QString m_key;
    qint32 m_type = PLVFieldText;
    QString m_start;
};
