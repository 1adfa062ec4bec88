#pragma once
// The share action sheet: titled "Share", one button per favourite sharer of the item's type
// that can share now (its title), then "More..." (the share menu) and "Cancel".
//
// Contract: main thread only. The caller shows the sheet; once shown it deletes itself after its
// dismissal, like every panel. A favourite button starts that sharer on the sheet's item
// (PLVStartShare); "More..." presents a PLVCustomShareMenu with the item through the helper.
#include "PLVItem.h"
#include "ui/ActionSheet.h"

#include <QStringList>

class PLVActionSheet : public ui::ActionSheet, public ui::ActionSheetDelegate {
    Q_OBJECT
public:
    // A new, unshown sheet for the type, holding a new empty item of that type.
    static PLVActionSheet* actionSheetForType(int type);
    // The sheet for the item's type, holding the item.
    static PLVActionSheet* actionSheetForItem(const PLVItem& item);

    const PLVItem& item() const { return m_item; }
    void setItem(const PLVItem& item) { m_item = item; }
    // One class name per sharer button, in button order.
    const QStringList& sharers() const { return m_sharers; }

    void dismissWithClickedButtonIndex(int index, bool animated) override;

private:
    PLVActionSheet();
    PLVItem m_item;
    QStringList m_sharers;
};
