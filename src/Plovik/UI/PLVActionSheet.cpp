/*
 * Offers the favourite services for an item and starts the share that is tapped. Button titles and
 * m_sharers are filled in step, so a button's index is also its sharer's index, with "More..." and
 * Cancel after them.
 */
#include "PLVActionSheet.h"

#include "PLV.h"
#include "PLVShareMenu.h"
#include "PLVSharer.h"

PLVActionSheet::PLVActionSheet()
    : ui::ActionSheet(PLVLocalizedString(QStringLiteral("Share")), nullptr, QString(), QString())
{
    setDelegate(this);
}

PLVActionSheet* PLVActionSheet::actionSheetForType(int type)
{
    auto* sheet = new PLVActionSheet;
    PLVItem item;
    item.setShareType(type);
    sheet->m_item = item;
    for (const QString& name : PLV::favoriteSharersForType(type)) {
        const PLVSharerClass* c = PLVSharerRegistry::classNamed(name);
        // Unknown names and sharers unable to share are left out of both lists, which keeps the
        // indexes matched.
        if (c && c->canShare()) {
            sheet->addButtonWithTitle(c->sharerTitle());
            sheet->m_sharers.append(name);
        }
    }
    sheet->addButtonWithTitle(PLVLocalizedString(QStringLiteral("More...")));
    sheet->addButtonWithTitle(PLVLocalizedString(QStringLiteral("Cancel")));
    sheet->setCancelButtonIndex(sheet->numberOfButtons() - 1);
    return sheet;
}

PLVActionSheet* PLVActionSheet::actionSheetForItem(const PLVItem& item)
{
    PLVActionSheet* sheet = actionSheetForType(item.shareType());
    sheet->m_item = item;
    return sheet;
}

void PLVActionSheet::dismissWithClickedButtonIndex(int index, bool animated)
{
    // With three sharers, 0 to 2 start a share, 3 opens the full menu, and 4 (Cancel) or a
    // negative index only dismisses.
    if (index >= 0 && index < m_sharers.size()) {
        PLVStartShare(m_sharers[index], m_item);
    } else if (index == m_sharers.size()) {
        auto* menu = new PLVCustomShareMenu(ui::TableViewStyle::Grouped);
        menu->setItem(m_item);
        PLV::currentHelper()->showViewController(menu);
    }
    ui::ActionSheet::dismissWithClickedButtonIndex(index, animated);
}
