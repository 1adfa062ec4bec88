/*
 * Fills a service row and ties its switch to that service's sharing flag. setSharer stores the
 * service, sets title and icon, then has updateCellStatus pick the accessory from the login state.
 * That state is read only when updateCellStatus runs, so a later login or logout shows after
 * another call. A flipped switch writes to the service's class object; the cell keeps no copy of
 * the flag.
 */
#include "SharedElementsCell.h"

#include "foundation/Bundle.h"
#include "ui/ImageCache.h"

fnd::Image sharerIcon(const PLVSharerClass& c) { return ui::imageNamed(c.sharerId() + QStringLiteral("_icon.png")); }

SharedElementsCell::SharedElementsCell(const QString& reuseIdentifier, QWidget* parent)
    : Value1StylePlusTableViewCell(reuseIdentifier, parent)
{
}

void SharedElementsCell::setSharer(const PLVSharerRef& sharer)
{
    m_sharer = sharer;
    if (!m_sharer)
        return;
    const PLVSharerClass& c = m_sharer->sharerClass();
    textLabel()->setText(c.sharerTitle());
    imageView()->setImage(sharerIcon(c));
    imageView()->setBackgroundColor(Qt::transparent);
    updateCellStatus();
}

void SharedElementsCell::updateCellStatus()
{
    if (!m_sharer)
        return;
    if (bSharerActive()) {
        detailTextLabel()->setText(QString());
        setAccessoryType(ui::TableViewCellAccessoryType::None);
        auto* s = new ui::Switch;
        // Set before the handler is attached, so showing the stored value does not write it back.
        s->setOn(m_sharer->sharerClass().canShare());
        s->addTarget(this, [this](ui::Control* sender) { switchValueChange(sender); }, ui::ControlEvent::ValueChanged);
        setAccessoryView(s);
    } else {
        detailTextLabel()->setText(fnd::localized(QStringLiteral("Config")));
        setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        setAccessoryView(nullptr);
    }
    layoutSubviews();
}

void SharedElementsCell::switchValueChange(ui::Control* sender)
{
    if (auto* s = qobject_cast<ui::Switch*>(sender); s && m_sharer)
        m_sharer->sharerClass().setCanShare(s->isOn());
}
