/*
 * Fills a table with the sharers that can take the current item and either starts one of them or
 * edits which ones are hidden. Class names come from the configured dictionary, pass through
 * section() for filtering and sorting, and land in m_tableData, from which the table callbacks
 * read. m_exclusions holds the hidden class names: switches change it in memory, save() stores it,
 * and every rebuild reads it back from the defaults. The table's editing flag decides whether
 * hidden rows stay or are removed, so edit() and save() set that flag before they rebuild.
 */
#include "PLVShareMenu.h"

#include "PLV.h"
#include "PLVSharer.h"
#include "foundation/Defaults.h"
#include "ui/Window.h"

#include <QCollator>

namespace {

// Deletes a sharer started from the menu once it has reported how its share ended; the sharer's
// own feedback still runs (the watcher answers no callback).
class ShareWatcher : public QObject, public PLVSharerDelegate {
public:
    // The watcher is a child of the sharer it watches, so the two are destroyed together and
    // nobody else has to free it.
    explicit ShareWatcher(PLVSharer* sharer) : QObject(sharer), m_sharer(sharer) {}
    bool sharerFinishedSending(PLVSharer*) override { return ended(); }
    bool sharerFailedWithError(PLVSharer*, const fnd::Error&, bool, bool) override { return ended(); }
    bool sharerCancelledSending(PLVSharer*) override { return ended(); }

private:
    bool ended()
    {
        // The sharer is still on the call stack while it reports, so its deletion is left to the
        // event loop. A second report only asks for the same deletion again.
        if (m_sharer)
            m_sharer->deleteLater();
        return false;
    }
    QPointer<PLVSharer> m_sharer;
};

} // namespace

PLVSharer* PLVStartShare(const QString& className, const PLVItem& item)
{
    const PLVSharerClass* c = PLVSharerRegistry::classNamed(className);
    PLVSharer* sharer = c ? c->sharer(PLV::currentHelper()) : nullptr;
    if (!sharer)
        return nullptr;
    // Set before share(), so that an outcome reported from inside that call still reaches the
    // watcher.
    sharer->setShareDelegate(new ShareWatcher(sharer));
    sharer->setItem(item);
    sharer->share();
    // The share may already have ended here with the deletion pending, so a caller that keeps the
    // pointer past its return to the event loop must guard it, for instance with a QPointer.
    return sharer;
}

PLVShareMenu::PLVShareMenu(ui::TableViewStyle style, QObject* parent) : ui::ViewController(parent), m_style(style)
{
    // Set in the constructor because loadView copies title() into the navigation item.
    setTitle(PLVLocalizedString(QStringLiteral("Share")));
}

PLVShareMenu::~PLVShareMenu() = default;

void PLVShareMenu::loadView()
{
    auto* root = new ui::View(ui::Screen::bounds());
    root->setBackgroundColor(QColor(197, 204, 212));
    setView(root);
    m_bar = new ui::NavigationBar(QRectF(0, 0, root->width(), 44));
    root->addSubview(m_bar);
    auto* item = new ui::NavigationItem(title());
    auto* cancelItem = new ui::BarButtonItem(PLVLocalizedString(QStringLiteral("Cancel")));
    cancelItem->setAction(this, [this] { cancel(); });
    item->setLeftBarButtonItem(cancelItem);
    m_bar->pushNavigationItem(item);
    // Needs the item pushed just above, because setRightButton works on the bar's top item.
    setRightButton(false);

    m_table = new ui::TableView(QRectF(0, 44, root->width(), root->height() - 44), m_style);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    root->addSubview(m_table);
    // Comes last: the rebuild does nothing until m_table exists, and its reload asks the data
    // source set above.
    rebuildTableDataAnimated(false);
}

void PLVShareMenu::setRightButton(bool editing)
{
    // Editing: the platform's Done item, which saves; browsing: "Edit".
    auto* right = new ui::BarButtonItem(editing ? PLVLocalizedString(QStringLiteral("Done"))
                                                : PLVLocalizedString(QStringLiteral("Edit")));
    if (editing)
        right->setAction(this, [this] { save(); });
    else
        right->setAction(this, [this] { edit(); });
    m_bar->topItem()->setRightBarButtonItem(right);
}

ui::TableView* PLVShareMenu::tableView()
{
    // Called for its side effect: it makes the screen if need be, and loadView then fills m_table.
    view();
    return m_table;
}

ui::NavigationBar* PLVShareMenu::navigationBar()
{
    view();
    return m_bar;
}

// The item's type decides which rows qualify, so a new item needs new rows. Before the screen
// exists only the item is stored.
void PLVShareMenu::setItem(const PLVItem& item)
{
    m_item = item;
    rebuildTableDataAnimated(false);
}

QVariantMap PLVShareMenu::sharersDictionary() const { return PLV::sharersDictionary(); }

QList<QVariantMap> PLVShareMenu::section(const QString& key) const
{
    QList<QVariantMap> rows;
    for (const QString& name : sharersDictionary().value(key).toStringList()) {
        const PLVSharerClass* c = PLVSharerRegistry::classNamed(name);
        if (c && c->canShare() && c->canShareType(m_item.shareType()))
            rows.append({{QStringLiteral("className"), name}, {QStringLiteral("name"), c->sharerTitle()}});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable, so titles that differ only in case, such as "Mail" and "mail", keep
    // their configured order.
    std::stable_sort(rows.begin(), rows.end(), [&collator](const QVariantMap& a, const QVariantMap& b) {
        return collator.compare(a.value(QStringLiteral("name")).toString(), b.value(QStringLiteral("name")).toString()) < 0;
    });
    return rows;
}

// Rereads the stored exclusions, which replaces switch changes not yet saved. With animation it
// expects the editing flag to have just changed, since it then inserts or deletes exactly the
// hidden rows.
void PLVShareMenu::rebuildTableDataAnimated(bool animated)
{
    if (!m_table)
        return; // the view is not made yet; loadView rebuilds
    m_table->setAllowsSelectionDuringEditing(true);
    m_tableData = {section(QStringLiteral("actions")), section(QStringLiteral("services"))};
    const QVariant stored = fnd::Defaults::standard().value(kExcludedKey);
    // A stored value of another type counts as nothing hidden.
    m_exclusions = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();

    const bool editing = m_table->isEditing();
    if (editing && !animated) {
        m_table->reloadData(); // every row stays while editing
        return;
    }
    QList<ui::IndexPath> changed;
    for (int s = 0; s < m_tableData.size(); ++s) {
        QList<QVariantMap>& rows = m_tableData[s];
        // r walks the rows that are kept, original counts positions in the full list. With A, B, C
        // and the first two hidden, browsing removes A at r 0 and then B, again at r 0, while the
        // recorded paths are 0 and 1.
        for (int r = 0, original = 0; r < rows.size(); ++original) {
            if (m_exclusions.contains(rows[r].value(QStringLiteral("className")).toString())) {
                changed.append(ui::IndexPath::indexPathForRow(original, s));
                if (!editing) {
                    rows.removeAt(r);
                    continue;
                }
            }
            ++r;
        }
    }
    if (!animated) {
        m_table->reloadData();
        return;
    }
    // The recorded paths fit both directions: they are the places hidden rows take in the full
    // list when editing starts, and the places they leave when it ends.
    m_table->beginUpdates();
    if (editing)
        m_table->insertRowsAtIndexPaths(changed, ui::TableViewRowAnimation::Fade);
    else
        m_table->deleteRowsAtIndexPaths(changed, ui::TableViewRowAnimation::Fade);
    m_table->endUpdates();
}

QVariantMap PLVShareMenu::rowDataAtIndexPath(const ui::IndexPath& path) const
{
    if (path.section < 0 || path.section >= m_tableData.size())
        return {};
    // QList::value gives an empty map for a row out of range, matching the section check above.
    return m_tableData[path.section].value(path.row);
}

int PLVShareMenu::tableViewNumberOfRowsInSection(ui::TableView*, int section)
{
    return section >= 0 && section < m_tableData.size() ? int(m_tableData[section].size()) : 0;
}

ui::Switch* PLVShareMenu::switchOfCell(ui::TableViewCell* cell) const
{
    return cell ? qobject_cast<ui::Switch*>(cell->editingAccessoryView()) : nullptr;
}

ui::TableViewCell* PLVShareMenu::tableViewCellForRowAtIndexPath(ui::TableView* table, const ui::IndexPath& path)
{
    ui::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
    if (!cell) {
        cell = new PLVCustomShareMenuCell(ui::TableViewCellStyle::Default, QStringLiteral("Cell"));
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        auto* toggle = new ui::Switch;
        toggle->setAttribute(Qt::WA_TransparentForMouseEvents); // the row's press flips it
        cell->setEditingAccessoryView(toggle);
    }
    const QVariantMap row = rowDataAtIndexPath(path);
    cell->textLabel()->setText(row.value(QStringLiteral("name")).toString());
    // A reused cell still carries the switch state of its former row, so the state is set on every
    // pass. On means the entry is shown.
    if (ui::Switch* toggle = switchOfCell(cell))
        toggle->setOn(!m_exclusions.contains(row.value(QStringLiteral("className")).toString()));
    return cell;
}

QString PLVShareMenu::tableViewTitleForHeaderInSection(ui::TableView*, int section)
{
    if (section < 0 || section >= m_tableData.size() || m_tableData[section].isEmpty())
        return QString();
    return section == 0 ? PLVLocalizedString(QStringLiteral("Actions")) : PLVLocalizedString(QStringLiteral("Services"));
}

void PLVShareMenu::tableViewDidSelectRowAtIndexPath(ui::TableView* table, const ui::IndexPath& path)
{
    const QString className = rowDataAtIndexPath(path).value(QStringLiteral("className")).toString();
    if (!table->isEditing()) {
        PLVStartShare(className, m_item);
        PLV::currentHelper()->hideCurrentViewControllerAnimated(true);
        return;
    }
    if (ui::Switch* toggle = switchOfCell(table->cellForRowAtIndexPath(path))) {
        toggle->setOn(!toggle->isOn(), true);
        // Only the presence of the key counts, the stored "1" is never read here. The change stays
        // in memory until save().
        if (toggle->isOn())
            m_exclusions.remove(className);
        else
            m_exclusions.insert(className, QStringLiteral("1"));
    }
    table->deselectRowAtIndexPath(path, false);
}

void PLVShareMenu::edit()
{
    // Editing goes on first because the rebuild reads it to decide between inserting and deleting
    // rows.
    tableView()->setEditing(true, true);
    rebuildTableDataAnimated(true);
    setRightButton(true);
}

void PLVShareMenu::save()
{
    // Stored before the rebuild, which would otherwise read back the old choice and lose the
    // switches just set.
    fnd::Defaults::standard().setValue(kExcludedKey, m_exclusions);
    tableView()->setEditing(false, true);
    rebuildTableDataAnimated(true);
    setRightButton(false);
}

void PLVShareMenu::cancel() { PLV::currentHelper()->hideCurrentViewControllerAnimated(true); }

void PLVShareMenu::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    PLV::currentHelper()->viewWasDismissed(this);
}
