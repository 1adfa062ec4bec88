#pragma once
// The share menu: a table of every action and service that can take the item (sections "actions"
// and "services" of the configured sharers, PLVSharers.plist), each row a sharer class by its
// title. Browsing, a row starts that sharer on the item and closes the menu. "Edit" shows every
// row with a switch: switched off, the entry is hidden (from the menu and from the favourites)
// once "Done" stores the choice under "PLVExcluded"; "Cancel" closes without storing.
//
// Rows of a section: the classes that are registered, answer canShare and can share the item's
// type, sorted by title (localised, case-insensitive). An empty section has no header.
//
// Contract: main thread only; shown and closed through the framework's helper (PLV), which it
// tells when its screen has gone. Sharers it starts belong to the helper (PLVStartShare).
#include "PLVItem.h"
#include "ui/NavigationBar.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <QPointer>
#include <QVariantMap>

class PLVSharer;

// Starts the named sharer class on the item with its share shortcut. The sharer belongs to the
// framework's helper and is deleted once it has reported its outcome; null when no class of
// that name is registered.
PLVSharer* PLVStartShare(const QString& className, const PLVItem& item);

// The menu's row cell: the default style, a disclosure indicator, and a switch as its editing
// accessory (shown while editing, not touchable itself: a press on the row flips it).
class PLVCustomShareMenuCell : public ui::TableViewCell {
    Q_OBJECT
public:
    using ui::TableViewCell::TableViewCell;
};

class PLVShareMenu : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
    Q_OBJECT
public:
    explicit PLVShareMenu(ui::TableViewStyle style = ui::TableViewStyle::Grouped, QObject* parent = nullptr);
    ~PLVShareMenu() override;

    static inline const QString kExcludedKey = QStringLiteral("PLVExcluded");

    const PLVItem& item() const { return m_item; }
    // Sets the item and rebuilds the table without animation.
    void setItem(const PLVItem& item);
    // Rows {"className", "name"} of a section key ("actions" or "services").
    QList<QVariantMap> section(const QString& key) const;
    void rebuildTableDataAnimated(bool animated);
    QVariantMap rowDataAtIndexPath(const ui::IndexPath& path) const;
    const QList<QList<QVariantMap>>& tableData() const { return m_tableData; }
    const QVariantMap& exclusions() const { return m_exclusions; }

    void edit();
    void save();
    void cancel();

    // The screen's parts (tests).
    ui::TableView* tableView();
    ui::NavigationBar* navigationBar();
    ui::Switch* switchOfCell(ui::TableViewCell* cell) const;

    int numberOfSectionsInTableView(ui::TableView*) override { return int(m_tableData.size()); }
    int tableViewNumberOfRowsInSection(ui::TableView*, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView* table, const ui::IndexPath& path) override;
    QString tableViewTitleForHeaderInSection(ui::TableView*, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView* table, const ui::IndexPath& path) override;

    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override { return true; }

protected:
    void loadView() override;
    // Where the sections' class names come from: the framework's configured sharers.
    virtual QVariantMap sharersDictionary() const;

private:
    void setRightButton(bool editing);

    ui::TableViewStyle m_style;
    PLVItem m_item;
    QList<QList<QVariantMap>> m_tableData;
    QVariantMap m_exclusions;
    QPointer<ui::TableView> m_table;
    QPointer<ui::NavigationBar> m_bar;
};

// The class the action sheet makes, where an application can restyle the menu.
class PLVCustomShareMenu : public PLVShareMenu {
    Q_OBJECT
public:
    using PLVShareMenu::PLVShareMenu;
};
