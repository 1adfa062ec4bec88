/*
 * Shows one form row and swaps its control to fit the row's type, because a reused cell may turn
 * from a text row into a switch row or back. The settings choose the control, layoutSubviews
 * creates or removes it, and setValue and getValue carry the value as a string. m_tmpValue holds
 * the last value set, so a control made later starts from it.
 */
#include "PLVFormFieldCell.h"

#include "PLVFormController.h"
#include "ui/Label.h"

#include <cmath>

PLVFormFieldCell::PLVFormFieldCell(ui::TableViewCellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : ui::TableViewCell(style, reuseIdentifier, parent)
{
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The label column is measured in this font (PLVFormController::addSection).
    textLabel()->setFont(ui::boldSystemFont(17));
}

void PLVFormFieldCell::setSettings(const PLVFormFieldSettings& s)
{
    m_settings = s;
    m_hasSettings = true;
    layoutSubviews();
}

ui::TextField* PLVFormFieldCell::getTextField()
{
    if (!m_textField) {
        auto* f = new ui::TextField(QRectF(0, 0, 0, kFieldHeight));
        f->setClearsOnBeginEditing(false);
        f->setReturnKeyType(ui::ReturnKeyType::Done);
        f->setFont(ui::systemFont(17));
        f->setTextColor(Qt::darkGray);
        f->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
        f->setAutocorrectionType(ui::TextAutocorrectionType::No);
        // The form is read only here, when the field is made, so setForm has to come before the
        // first setSettings.
        f->setDelegate(m_form);
        contentView()->addSubview(f);
        f->setText(m_tmpValue);
        m_textField = f;
    }
    return m_textField;
}

// The value is remembered even when no control exists yet. For a switch, any text but "1" means
// off, "true" included.
void PLVFormFieldCell::setValue(const QString& value)
{
    m_tmpValue = value;
    if (m_hasSettings && m_settings.type() == PLVFieldSwitch) {
        if (m_toggle)
            m_toggle->setOn(value == QLatin1String("1"), false);
    } else if (m_textField) {
        m_textField->setText(value);
    }
}

// What the user enters is not copied to m_tmpValue, so a caller must read the value before new
// settings remove the control.
QString PLVFormFieldCell::getValue() const
{
    if (m_hasSettings && m_settings.type() == PLVFieldSwitch) {
        if (m_toggle)
            return m_toggle->isOn() ? QStringLiteral("1") : QStringLiteral("0");
        return m_tmpValue == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
    }
    return m_textField ? m_textField->text() : QString();
}

void PLVFormFieldCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    if (!m_hasSettings)
        return;
    const QRectF content = contentView()->bounds();
    if (m_settings.type() == PLVFieldText || m_settings.type() == PLVFieldPassword) {
        ui::TextField* f = getTextField();
        f->setSecureTextEntry(m_settings.type() == PLVFieldPassword);
        const double h = f->frame().height() > 0 ? f->frame().height() : kFieldHeight;
        // With a label column of 80 and content of 300 by 44, the field starts at 104 and is 186
        // wide, ending 10 short of the edge; its top is 9.5 rounded to 10, plus 2.
        f->setFrame(QRectF(m_labelWidth + 24, std::round(content.height() / 2 - h / 2) + 2,
                           content.width() - 10 - 24 - m_labelWidth, h));
        f->show();
        if (m_toggle) {
            m_toggle->removeFromSuperview();
            m_toggle = nullptr;
        }
    } else if (m_settings.type() == PLVFieldSwitch) {
        if (!m_toggle) {
            auto* t = new ui::Switch;
            contentView()->addSubview(t);
            // On reuse this can still be the former row's value, until the form's setValue call
            // replaces it.
            t->setOn(m_tmpValue == QLatin1String("1"), false);
            t->show();
            m_toggle = t;
        }
        const QSizeF s(ui::Switch::kWidth, ui::Switch::kHeight);
        m_toggle->setFrame(QRectF(QPointF(content.width() - s.width() - 10,
                                          std::round(content.height() / 2 - s.height() / 2)),
                                  s));
        if (m_textField) {
            // The keyboard is given up while the field is still in the view, before its removal.
            if (m_textField->isFirstResponder())
                m_textField->resignFirstResponder();
            m_textField->removeFromSuperview();
            m_textField = nullptr;
        }
    }
    if (m_textField)
        m_textField->raise();
}

void PLVFormFieldCell::setSelected(bool selected, bool animated)
{
    Q_UNUSED(animated);
    // The platform's selected look is not applied: selecting a row only moves the keyboard.
    if (selected) {
        // A switch row has no use for the keyboard, so selecting it changes nothing.
        if (m_hasSettings && m_settings.type() != PLVFieldSwitch)
            getTextField()->becomeFirstResponder();
    } else if (m_textField) {
        m_textField->resignFirstResponder();
    }
}
