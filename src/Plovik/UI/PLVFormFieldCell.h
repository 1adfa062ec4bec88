#pragma once
// One row of a form: a labelled text field, password field or switch, laid out after the label
// column of its form (x = labelWidth + 24). Main thread only; the form it reports to is referred to,
// not owned.
#include "PLVFormFieldSettings.h"
#include "ui/Switch.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"

#include <QPointer>

class PLVFormController;

class PLVFormFieldCell : public ui::TableViewCell {
    Q_OBJECT
public:
    PLVFormFieldCell(ui::TableViewCellStyle style, const QString& reuseIdentifier, QWidget* parent = nullptr);

    const PLVFormFieldSettings& settings() const { return m_settings; }
    bool hasSettings() const { return m_hasSettings; }
    void setSettings(const PLVFormFieldSettings& s);
    double labelWidth() const { return m_labelWidth; }
    void setLabelWidth(double w) { m_labelWidth = w; }
    PLVFormController* form() const { return m_form; }
    void setForm(PLVFormController* f) { m_form = f; }
    QString tmpValue() const { return m_tmpValue; }

    // The text field, made on first use.
    ui::TextField* getTextField();
    ui::TextField* textField() const { return m_textField; }
    ui::Switch* toggle() const { return m_toggle; }

    void setValue(const QString& value);
    // "1" / "0" for a switch row; the field's text otherwise (null before the field exists).
    QString getValue() const;

    void layoutSubviews() override;
    void setSelected(bool selected, bool animated = false) override;

    static constexpr double kFieldHeight = 25;

private:
    PLVFormFieldSettings m_settings;
    bool m_hasSettings = false;
    double m_labelWidth = 0;
    QPointer<ui::TextField> m_textField;
    QPointer<ui::Switch> m_toggle;
    QString m_tmpValue;
    QPointer<PLVFormController> m_form;
};

// The class the framework makes, where an application can restyle its rows.
class PLVCustomFormFieldCell : public PLVFormFieldCell {
    Q_OBJECT
public:
    using PLVFormFieldCell::PLVFormFieldCell;
};
