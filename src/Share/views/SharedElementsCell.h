#pragma once
// A service row of the share screen: icon and title, then either an on/off switch for sharing
// (logged in) or "Config" with a disclosure mark (not logged in).
#include "ShortcutSharerService.h"
#include "Value1StylePlusTableViewCell.h"
#include "ui/Switch.h"

// The icon of a service: the bundle image "<sharerId>_icon.png".
fnd::Image sharerIcon(const PLVSharerClass& c);

class SharedElementsCell : public Value1StylePlusTableViewCell {
    Q_OBJECT
public:
    explicit SharedElementsCell(const QString& reuseIdentifier = QStringLiteral("Cell2"), QWidget* parent = nullptr);

    const PLVSharerRef& sharer() const { return m_sharer; }
    void setSharer(const PLVSharerRef& sharer);
    bool bSharerActive() const { return m_sharer && m_sharer->isAuthorized(); }
    void updateCellStatus();
    void switchValueChange(ui::Control* sender);

    // The switch while the service is logged in, else null.
    ui::Switch* shareSwitch() const { return qobject_cast<ui::Switch*>(accessoryView()); }

private:
    PLVSharerRef m_sharer;
};
