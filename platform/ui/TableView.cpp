/*
 * Shows a data source's sections and rows as one scrolling column, holding cells just for the rows
 * in sight and recycling the others by reuse identifier. loadData asks for counts and section
 * views; layoutSubviews then computes positions, clamps the offset, moves the content view and
 * fills in cells. Scrolling, resizing and style changes set m_needsLayout and call layoutIfNeeded,
 * which loads first when nothing is loaded yet. m_inLayout keeps delegate and data source
 * callbacks from starting a second load or layout inside a running one. Mouse input becomes either
 * a drag of the offset or a cell press, which runs the delegate's selection sequence.
 */
#include "ui/TableView.h"

#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "ui/TextResponder.h"
#include "ui/DisplayLink.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

namespace ui {

namespace {
// Margin on both sides of a grouped row: in a table 320 wide the cell spans 10 to 310.
constexpr double kGroupInset = 10;
// A press has to move more than this many points vertically before it turns into a drag; up to
// then it can still select a row.
constexpr double kDragThreshold = 6;

// What the table shows for a section title: a full-width view holding the title label.
class SectionTitleView : public View {
public:
    // computeGeometry recognises title views by this class, through dynamic_cast, and gives them
    // title heights instead of reading height() as it does for the delegate's own views.
    SectionTitleView(Label* label, bool grouped, bool header) : m_label(label), m_grouped(grouped), m_header(header)
    {
        addSubview(label);
    }
    Label* label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        View::resizeEvent(e);
        const double w = width(), h = height();
        // The 20-point side margins of the grouped style must match the W - 40 that
        // computeGeometry uses to measure a footer's text, or the text would wrap differently from
        // how it was measured.
        if (!m_grouped)
            m_label->setFrame(QRectF(12, 0, std::max(0.0, w - 24), h));
        else if (m_header)
            m_label->setFrame(QRectF(20, 0, std::max(0.0, w - 40), std::max(0.0, h - 8)));
        else
            m_label->setFrame(QRectF(20, 8, std::max(0.0, w - 40), std::max(0.0, h - 8)));
    }

private:
    Label* m_label;
    bool m_grouped, m_header;
};
} // namespace

// Valid once computeGeometry has filled in top and the heights; the next section starts exactly
// here.
double TableView::Section::bottom() const
{
    double h = headerHeight + footerHeight;
    for (double r : rowHeights)
        h += r;
    return top + h;
}

TableView::TableView(TableViewStyle style, QWidget* parent) : View(parent), m_style(style)
{
    // Headers, footers and cells are children of this one view, so scrolling moves them together;
    // the background view stays outside it and does not scroll.
    m_content = new View(this);
    m_content->setObjectName(QStringLiteral("tableContent"));
    setClipsToBounds(true);
    if (style == TableViewStyle::Grouped) {
        setBackgroundColor(QColor(226, 231, 238));
        m_separatorColor = QColor(190, 194, 201);
    } else {
        setBackgroundColor(Qt::white);
        m_separatorColor = QColor(224, 224, 224);
    }
    // The keyboard covers the table's lower part: it scrolls that far further, and the row being
    // typed into comes into view above the keyboard.
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, QString::fromLatin1(kKeyboardWillShow), [this](const QVariantMap&) { keyboardMoved(); });
    center.addObserver(this, QString::fromLatin1(kKeyboardWillHide), [this](const QVariantMap&) { keyboardMoved(); });
    // Focus can pass from one field to another while the keyboard stays up, and then the newly
    // focused row has to be brought into view too.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (TextResponder::isKeyboardShown())
            keyboardMoved();
    });
}

TableView::TableView(const QRectF& frame, TableViewStyle style, QWidget* parent) : TableView(style, parent)
{
    setFrame(frame);
}

// The observers capture this, so they have to be removed before the table is gone.
TableView::~TableView() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }

// The keyboard's overlap counts as extra content. Content 1000 high in a table 400 high can scroll
// to 600, or to 816 with 216 points covered; content shorter than the visible part gives 0.
double TableView::maxOffset() const { return std::max(0.0, m_contentHeight + m_keyboardInset - height()); }

// Recomputes the overlap from scratch on show, hide and focus changes, then either scrolls the row
// holding the focus into the uncovered part or just clamps the offset to the new range.
void TableView::keyboardMoved()
{
    // How far the keyboard reaches into the table, in the table's own coordinates.
    const double before = m_keyboardInset;
    // Stays 0 when nothing holds the focus, when the focus is in another window or when the table
    // is hidden, so an earlier overlap does not linger.
    m_keyboardInset = 0;
    auto* holder = dynamic_cast<QWidget*>(TextResponder::current());
    if (holder && holder->window() == QWidget::window() && isVisible()) {
        const QRectF keyboard = TextResponder::keyboardFrame();
        const double bottom = mapTo(QWidget::window(), QPoint(0, height())).y();
        // With the table's bottom at 460 in the window and the keyboard's top at 264, 196 points
        // are covered. The clamp gives 0 for a keyboard wholly below the table and at most the
        // table's height.
        m_keyboardInset = std::clamp(bottom - keyboard.top(), 0.0, double(height()));
    }
    TableViewCell* cell = nullptr;
    // Climbs from the focused widget to the nearest enclosing cell, stopping at the table itself.
    // The isAncestorOf test below rejects a cell that belongs to some other table.
    for (QWidget* w = holder; w && w != this; w = w->parentWidget())
        if ((cell = qobject_cast<TableViewCell*>(w)))
            break;
    const std::optional<IndexPath> row = cell && isAncestorOf(cell) ? indexPathForCell(cell) : std::nullopt;
    if (!row) {
        if (m_keyboardInset == before)
            return; // neither its rows nor how far it scrolls change
        clampOffset();
        m_needsLayout = true;
        layoutIfNeeded();
        return;
    }
    const QRectF r = rectForRowAtIndexPath(*row);
    const double visible = height() - m_keyboardInset;
    double offset = m_offset;
    if (r.bottom() > offset + visible)
        offset = r.bottom() - visible;
    // Tested after the bottom edge, so for a row taller than the uncovered part its top wins.
    if (r.top() < offset)
        offset = r.top();
    // Called even if the offset is unchanged, because this also clamps and lays out for the new
    // overlap.
    setContentOffset(QPointF(0, offset));
}

void TableView::setDataSource(TableViewDataSource* ds)
{
    m_dataSource = ds;
    m_loaded = false;
    // Loading waits for the next turn of the event loop, so setting the data source and the
    // delegate together leads to one load: the second timer finds m_loaded set. A hidden table
    // loads in showEvent or at the first query.
    if (isVisible())
        QTimer::singleShot(0, this, [this] { layoutIfNeeded(); });
}

void TableView::setDelegate(TableViewDelegate* d)
{
    m_delegate = d;
    m_loaded = false;
    if (isVisible())
        QTimer::singleShot(0, this, [this] { layoutIfNeeded(); });
}

double TableView::sectionHeaderHeight() const { return m_style == TableViewStyle::Grouped ? 10 : 22; }
double TableView::sectionFooterHeight() const { return m_style == TableViewStyle::Grouped ? 10 : 22; }

void TableView::setRowHeight(double h)
{
    m_rowHeight = h;
    // Before the first load there is nothing to redo, since computeGeometry will read the new
    // height then.
    if (m_loaded)
        reloadData();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle s)
{
    m_separatorStyle = s;
    m_needsLayout = true;
    layoutIfNeeded();
}

void TableView::setSeparatorColor(const QColor& c)
{
    m_separatorColor = c;
    m_needsLayout = true;
    layoutIfNeeded();
}

// ---------------------------------------------------------------------------------------------
// Data

void TableView::reloadData()
{
    // A reload drops the selection, whereas endUpdates keeps it.
    m_selected.reset();
    loadData();
}

// Takes a cell off screen. It erases the cell's entry in m_visible, so callers must not be
// iterating over that map; they gather the cells in a vector first.
void TableView::enqueue(TableViewCell* cell)
{
    if (!cell)
        return;
    for (auto it = m_visible.begin(); it != m_visible.end(); ++it)
        if (it->second == cell) {
            m_visible.erase(it);
            break;
        }
    cell->hide();
    cell->setHighlighted(false);
    // Without an identifier no dequeue could ask for the cell by name, so it is deleted instead of
    // pooled.
    if (cell->reuseIdentifier().isEmpty()) {
        cell->deleteLater();
        return;
    }
    m_pool.emplace(cell->reuseIdentifier(), QPointer<TableViewCell>(cell));
}

// Removes the cell from the pool as it hands it out. Pool entries are QPointers, so those whose
// cell has been destroyed meanwhile are dropped on the way; nullptr tells the data source to
// create a cell.
TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier)
{
    auto range = m_pool.equal_range(identifier);
    for (auto it = range.first; it != range.second;) {
        QPointer<TableViewCell> c = it->second;
        it = m_pool.erase(it);
        if (c) {
            c->prepareForReuse();
            return c.data();
        }
    }
    return nullptr;
}

// The delegate's own view comes first, then a title from the data source wrapped in a
// SectionTitleView; with neither, the section has no view there and computeGeometry picks a
// default height.
QWidget* TableView::sectionView(int section, bool header)
{
    TableViewDelegate* d = m_delegate.get();
    QWidget* v = d ? (header ? d->tableViewViewForHeaderInSection(this, section)
                             : d->tableViewViewForFooterInSection(this, section))
                   : nullptr;
    if (v)
        return v;
    TableViewDataSource* ds = m_dataSource.get();
    const QString title = ds ? (header ? ds->tableViewTitleForHeaderInSection(this, section)
                                       : ds->tableViewTitleForFooterInSection(this, section))
                             : QString();
    if (title.isEmpty())
        return nullptr;
    auto* l = new Label();
    l->setText(title);
    l->setNumberOfLines(0);
    l->setObjectName(header ? QStringLiteral("sectionHeaderTitle") : QStringLiteral("sectionFooterTitle"));
    if (m_style == TableViewStyle::Grouped) {
        l->setFont(header ? boldSystemFont(17) : systemFont(15));
        l->setTextColor(QColor(76, 86, 108));
        l->setShadowColor(Qt::white);
        l->setShadowOffset(QSizeF(0, 1));
        l->setTextAlignment(header ? (Qt::AlignLeft | Qt::AlignBottom) : (Qt::AlignHCenter | Qt::AlignTop));
    } else {
        l->setFont(boldSystemFont(18));
        l->setTextColor(Qt::white);
        l->setShadowColor(QColor(0, 0, 0, 90));
        l->setShadowOffset(QSizeF(0, 1));
    }
    auto* titleView = new SectionTitleView(l, m_style == TableViewStyle::Grouped, header);
    if (m_style == TableViewStyle::Plain)
        titleView->setBackgroundColor(QColor(146, 158, 172, 235));
    return titleView;
}

void TableView::loadData()
{
    if (m_inLayout)
        return;
    // From here callbacks may query the table freely: layoutIfNeeded returns at once, and
    // m_sections cannot be replaced while the loops below hold references into it.
    m_inLayout = true;
    m_loaded = true;
    // Every visible cell goes back to the pool; the data source takes them out again.
    std::vector<TableViewCell*> cells;
    // Collected first because enqueue erases from m_visible, which would invalidate this loop's
    // iterator.
    for (auto& [p, c] : m_visible)
        if (c)
            cells.push_back(c);
    for (TableViewCell* c : cells)
        enqueue(c);
    m_visible.clear();

    // A delegate may hand back the same header view on each load, so the old views are remembered
    // here and deleted only after it is known which ones came back.
    QList<QPointer<QWidget>> oldViews;
    for (auto& s : m_sections) {
        oldViews << s.header << s.footer;
    }
    std::vector<Section> sections;
    TableViewDataSource* ds = m_dataSource.get();
    const int n = ds ? std::max(0, ds->numberOfSectionsInTableView(this)) : 0;
    m_sections.clear();
    for (int s = 0; s < n; ++s) {
        Section sec;
        sec.rows = ds ? std::max(0, ds->tableViewNumberOfRowsInSection(this, s)) : 0;
        m_sections.push_back(sec); // counts are visible to the delegate while the rest loads
    }
    for (int s = 0; s < n; ++s) {
        Section& sec = m_sections[size_t(s)];
        sec.header = sectionView(s, true);
        sec.footer = sectionView(s, false);
    }
    // Views of the last load that were not given again go.
    QSet<QWidget*> kept;
    for (auto& s : m_sections) {
        if (s.header) kept.insert(s.header);
        if (s.footer) kept.insert(s.footer);
    }
    // Title views are built anew on each load, so the previous ones go here. A view that has since
    // been moved to another parent is left alone.
    for (auto& v : oldViews)
        if (v && !kept.contains(v) && v->parentWidget() == m_content) {
            v->hide();
            v->deleteLater();
        }
    for (auto& s : m_sections)
        for (QWidget* v : {s.header.data(), s.footer.data()})
            if (v)
                m_content->addSubview(v);
    m_inLayout = false;
    m_needsLayout = true;
    // m_inLayout must be cleared before this call, or the layout would be skipped.
    layoutIfNeeded();
}

// Stacks header view, sections and footer view from top to bottom, in content coordinates. Grouped
// example: a title header of 46, two rows of 44 and a default footer of 10 put the rows at 46 and
// 90 and the next section at 144. It runs on each layout, scroll steps included, so the delegate's
// height methods are called for all rows each time.
void TableView::computeGeometry()
{
    TableViewDelegate* d = m_delegate.get();
    double y = m_tableHeaderView ? m_tableHeaderView->height() : 0;
    const bool grouped = m_style == TableViewStyle::Grouped;
    const double W = width();
    for (int s = 0; s < int(m_sections.size()); ++s) {
        Section& sec = m_sections[size_t(s)];
        sec.top = y;
        auto titled = [](QWidget* v) { return dynamic_cast<SectionTitleView*>(v) != nullptr; };
        // An answer from the delegate overrides the rest, even 0, which hides the header; nullopt
        // falls through to the defaults. Negative heights count as 0.
        std::optional<double> hh = d ? d->tableViewHeightForHeaderInSection(this, s) : std::nullopt;
        if (hh)
            sec.headerHeight = std::max(0.0, *hh);
        else if (titled(sec.header))
            sec.headerHeight = grouped ? 46 : 22;
        else if (sec.header)
            sec.headerHeight = sec.header->height();
        else
            sec.headerHeight = grouped ? 10 : 0;
        std::optional<double> fh = d ? d->tableViewHeightForFooterInSection(this, s) : std::nullopt;
        if (fh)
            sec.footerHeight = std::max(0.0, *fh);
        else if (auto* t = dynamic_cast<SectionTitleView*>(sec.footer.data()))
            sec.footerHeight = grouped ? t->label()->sizeThatFits(QSizeF(W - 40, 0)).height() + 18 : 22;
        else if (sec.footer)
            sec.footerHeight = sec.footer->height();
        else
            sec.footerHeight = grouped ? 10 : 0;
        sec.rowTops.assign(size_t(sec.rows), 0);
        sec.rowHeights.assign(size_t(sec.rows), m_rowHeight);
        double ry = y + sec.headerHeight;
        for (int r = 0; r < sec.rows; ++r) {
            std::optional<double> rh = d ? d->tableViewHeightForRowAtIndexPath(this, {s, r}) : std::nullopt;
            const double h = rh ? std::max(0.0, *rh) : m_rowHeight;
            sec.rowTops[size_t(r)] = ry;
            sec.rowHeights[size_t(r)] = h;
            ry += h;
        }
        y = ry + sec.footerHeight;
    }
    if (m_tableFooterView)
        y += m_tableFooterView->height();
    m_contentHeight = y;
}

void TableView::clampOffset()
{
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
}

void TableView::placeViews()
{
    const double W = width();
    // Scrolling is done by moving the content view up by the offset. It is at least as tall as the
    // table, even when the rows do not fill it.
    m_content->setGeometry(0, int(std::lround(-m_offset)), int(W), int(std::ceil(std::max(m_contentHeight, double(height())))));
    if (m_backgroundView) {
        m_backgroundView->setGeometry(rect());
        m_backgroundView->lower();
    }
    if (m_tableHeaderView)
        m_tableHeaderView->setGeometry(0, 0, int(W), m_tableHeaderView->height());
    // Starts below the header view so that the footer view lands correctly when there are no
    // sections.
    double sectionsBottom = m_tableHeaderView ? m_tableHeaderView->height() : 0;
    for (auto& sec : m_sections) {
        if (sec.header) {
            const QRectF r(0, sec.top, W, sec.headerHeight);
            sec.header->setGeometry(r.toRect());
            sec.header->setVisible(sec.headerHeight > 0);
        }
        if (sec.footer) {
            const double ft = sec.bottom() - sec.footerHeight;
            const QRectF r(0, ft, W, sec.footerHeight);
            sec.footer->setGeometry(r.toRect());
            sec.footer->setVisible(sec.footerHeight > 0);
        }
        sectionsBottom = sec.bottom();
    }
    if (m_tableFooterView)
        m_tableFooterView->setGeometry(0, int(std::lround(sectionsBottom)), int(W), m_tableFooterView->height());
}

// Gets a cell from the data source and makes sure it is tracked in one place: the caller enters it
// in m_visible, so any older entry there or in the pool is removed here. Returns nullptr when
// there is no data source or it gives no cell.
TableViewCell* TableView::makeCell(const IndexPath& p)
{
    TableViewDataSource* ds = m_dataSource.get();
    if (!ds)
        return nullptr;
    TableViewCell* c = ds->tableViewCellForRowAtIndexPath(this, p);
    if (!c)
        return nullptr;
    // A cell handed out again for a second row is taken away from the first one.
    for (auto it = m_visible.begin(); it != m_visible.end(); ++it)
        if (it->second == c) {
            m_visible.erase(it);
            break;
        }
    // A dequeued cell has already left the pool; this covers a data source that returns a cell it
    // kept itself, which could otherwise be handed out again while on screen.
    for (auto it = m_pool.begin(); it != m_pool.end(); ++it)
        if (it->second == c) {
            m_pool.erase(it);
            break;
        }
    if (c->parentWidget() != m_content)
        c->setParent(m_content);
    // Cells come through here again on each reuse; the property keeps the accessory signal from
    // being connected twice and reported twice for one tap.
    if (!c->property("ui_tableConnected").toBool()) {
        c->setProperty("ui_tableConnected", true);
        QPointer<TableViewCell> cell(c);
        connect(c, &TableViewCell::accessoryButtonTapped, this, [this, cell] {
            // The row is looked up at tap time, because a reused cell stands for different rows
            // over its life.
            const auto path = cell ? indexPathForCell(cell) : std::nullopt;
            if (path)
                if (auto* d = m_delegate.get())
                    d->tableViewAccessoryButtonTappedForRowWithIndexPath(this, *path);
        });
    }
    return c;
}

// Works out which rows intersect the visible part, pools the cells of the others, and then obtains
// cells for rows that lack one. Needs the positions from computeGeometry and a clamped offset.
void TableView::placeCells()
{
    const double top = m_offset, bottom = m_offset + height();
    const double W = width();
    const bool grouped = m_style == TableViewStyle::Grouped;
    std::map<IndexPath, QRectF> wanted;
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const Section& sec = m_sections[size_t(s)];
        if (sec.bottom() < top || sec.top > bottom)
            continue;
        for (int r = 0; r < sec.rows; ++r) {
            const double y = sec.rowTops[size_t(r)], h = sec.rowHeights[size_t(r)];
            // A row that just touches an edge is out of sight: with the offset at 88, the row from
            // 44 to 88 gets no cell. Rows of zero height get none either.
            if (y + h <= top || y >= bottom || h <= 0)
                continue;
            wanted[{s, r}] = grouped ? QRectF(kGroupInset, y, W - 2 * kGroupInset, h) : QRectF(0, y, W, h);
        }
    }
    // Cells that went out of sight go to the pool first, so the data source can reuse them.
    std::vector<TableViewCell*> gone;
    for (auto& [p, c] : m_visible)
        if (!wanted.count(p) || !c)
            gone.push_back(c);
    for (TableViewCell* c : gone) {
        if (c)
            enqueue(c);
    }
    // Erases entries whose cell was destroyed elsewhere, so that the loop below asks for a new
    // one.
    for (auto it = m_visible.begin(); it != m_visible.end();)
        it = it->second ? std::next(it) : m_visible.erase(it);

    for (auto& [p, r] : wanted) {
        TableViewCell* c = m_visible.count(p) ? m_visible[p].data() : nullptr;
        const bool fresh = !c;
        if (!c) {
            c = makeCell(p);
            if (!c)
                continue;
            m_visible[p] = c;
        }
        const int rows = m_sections[size_t(p.section)].rows;
        using GP = TableViewCell::GroupPosition;
        GP gp = GP::None;
        // Three rows give Top, Middle, Bottom; a lone row is Single. Recomputed for cells already
        // on screen too, since the row count may have changed.
        if (grouped)
            gp = rows == 1 ? GP::Single : (p.row == 0 ? GP::Top : (p.row == rows - 1 ? GP::Bottom : GP::Middle));
        c->setGroupPosition(gp);
        c->setSeparator(m_separatorStyle, m_separatorColor);
        c->setGeometry(r.toRect());
        // State that a reused cell may carry over from its former row is set once, as it comes
        // into sight; the delegate is called last so that it can override it.
        if (fresh) {
            c->setEditing(m_editing);
            c->setSelected(m_selected && *m_selected == p);
            if (auto* d = m_delegate.get())
                d->tableViewWillDisplayCellForRowAtIndexPath(this, c, p);
        }
        c->show();
    }
}

// The gate that queries and setters go through: loads if needed, lays out if something changed,
// and otherwise costs almost nothing. Without a data source it does nothing.
void TableView::layoutIfNeeded()
{
    if (m_inLayout)
        return;
    if (!m_loaded) {
        if (m_dataSource.get())
            loadData();
        return;
    }
    if (!m_needsLayout)
        return;
    layoutSubviews();
}

void TableView::layoutSubviews()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    // Cleared before the work, so a change requested by a callback during this layout stays marked
    // for the next layoutIfNeeded.
    m_needsLayout = false;
    // The order matters: clamping needs the content height from computeGeometry, and placing views
    // and cells needs the clamped offset.
    computeGeometry();
    clampOffset();
    placeViews();
    placeCells();
    m_inLayout = false;
    update();
}

void TableView::resizeEvent(QResizeEvent* e)
{
    View::resizeEvent(e);
    m_needsLayout = true;
    layoutIfNeeded();
}

void TableView::showEvent(QShowEvent* e)
{
    View::showEvent(e);
    layoutIfNeeded();
}

void TableView::paintEvent(QPaintEvent* e) { View::paintEvent(e); }

// ---------------------------------------------------------------------------------------------
// Questions

int TableView::numberOfSections()
{
    // Queries load and lay out on demand, so they answer correctly before the table is first
    // shown. Inside a callback they answer from what has been loaded so far.
    layoutIfNeeded();
    return int(m_sections.size());
}

int TableView::numberOfRowsInSection(int section)
{
    layoutIfNeeded();
    return (section >= 0 && section < int(m_sections.size())) ? m_sections[size_t(section)].rows : 0;
}

// Returns nullptr for a row that is out of sight, since such rows have no cell.
TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& p)
{
    layoutIfNeeded();
    auto it = m_visible.find(p);
    return it == m_visible.end() ? nullptr : it->second.data();
}

QList<TableViewCell*> TableView::visibleCells()
{
    layoutIfNeeded();
    QList<TableViewCell*> out;
    for (auto& [p, c] : m_visible)
        if (c)
            out << c.data();
    return out;
}

QList<IndexPath> TableView::indexPathsForVisibleRows()
{
    layoutIfNeeded();
    QList<IndexPath> out;
    for (auto& [p, c] : m_visible)
        if (c)
            out << p;
    return out;
}

// Finds cells on screen only; a pooled cell has no row and gives nullopt. Being const, it does not
// lay out first.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const
{
    for (auto& [p, c] : m_visible)
        if (c == cell)
            return p;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const QPointF& pt)
{
    layoutIfNeeded();
    // The point is relative to the table's visible top-left corner, unlike the rect methods below,
    // which answer in content coordinates. With rows of 44 from 0 and the offset at 100, y = 20
    // means 120, which is row 2 (88 to 132). Headers, footers and gaps give nullopt.
    const double y = pt.y() + m_offset;
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const Section& sec = m_sections[size_t(s)];
        for (int r = 0; r < sec.rows; ++r)
            if (y >= sec.rowTops[size_t(r)] && y < sec.rowTops[size_t(r)] + sec.rowHeights[size_t(r)])
                return IndexPath{s, r};
    }
    return std::nullopt;
}

QRectF TableView::rectForRowAtIndexPath(const IndexPath& p)
{
    layoutIfNeeded();
    if (p.section < 0 || p.section >= int(m_sections.size()))
        return {};
    const Section& sec = m_sections[size_t(p.section)];
    if (p.row < 0 || p.row >= sec.rows)
        return {};
    // Spans the full width even in the grouped style, where the cell itself is inset.
    return QRectF(0, sec.rowTops[size_t(p.row)], width(), sec.rowHeights[size_t(p.row)]);
}

QRectF TableView::rectForSection(int section)
{
    layoutIfNeeded();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const Section& sec = m_sections[size_t(section)];
    return QRectF(0, sec.top, width(), sec.bottom() - sec.top);
}

QRectF TableView::rectForHeaderInSection(int section)
{
    const QRectF r = rectForSection(section);
    if (r.isNull())
        return r;
    return QRectF(0, r.top(), width(), m_sections[size_t(section)].headerHeight);
}

QRectF TableView::rectForFooterInSection(int section)
{
    const QRectF r = rectForSection(section);
    if (r.isNull())
        return r;
    const double fh = m_sections[size_t(section)].footerHeight;
    return QRectF(0, r.bottom() - fh, width(), fh);
}

QSizeF TableView::contentSize()
{
    layoutIfNeeded();
    // Leaves out the keyboard overlap, which maxOffset adds for scrolling.
    return {double(width()), m_contentHeight};
}

// ---------------------------------------------------------------------------------------------
// Updates

void TableView::beginUpdates() { ++m_updateDepth; }

void TableView::endUpdates()
{
    // Nested blocks count up and down, and just the outermost end loads. An end without a begin is
    // ignored.
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        // The selection is kept by index path, not by what the row shows.
        const auto sel = m_selected;
        loadData();
        m_selected = sel;
    }
}

void TableView::insertRowsAtIndexPaths(const QList<IndexPath>&, TableViewRowAnimation)
{
    // Outside an update block the call is a block of its own; inside one it does nothing, as the
    // end of the block loads the whole table again. Which rows are listed makes no difference, so
    // deleting and reloading share this method.
    if (m_updateDepth == 0) {
        beginUpdates();
        endUpdates();
    }
}

void TableView::deleteRowsAtIndexPaths(const QList<IndexPath>& p, TableViewRowAnimation a) { insertRowsAtIndexPaths(p, a); }
void TableView::reloadRowsAtIndexPaths(const QList<IndexPath>& p, TableViewRowAnimation a) { insertRowsAtIndexPaths(p, a); }

// ---------------------------------------------------------------------------------------------
// Header, footer and background views

static void drop(QPointer<QWidget>& slot, QWidget* next)
{
    // Setting the same view again must not delete it. The slot is a QPointer, so a view destroyed
    // elsewhere already reads as null here.
    if (slot && slot != next) {
        slot->hide();
        slot->deleteLater();
    }
    slot = next;
}

void TableView::setTableHeaderView(QWidget* v)
{
    drop(m_tableHeaderView, v);
    if (v)
        m_content->addSubview(v);
    m_needsLayout = true;
    // Before the first load the flag is enough; the view's height is read when that load lays out.
    if (m_loaded)
        layoutIfNeeded();
}

void TableView::setTableFooterView(QWidget* v)
{
    drop(m_tableFooterView, v);
    if (v)
        m_content->addSubview(v);
    m_needsLayout = true;
    if (m_loaded)
        layoutIfNeeded();
}

void TableView::setBackgroundView(QWidget* v)
{
    drop(m_backgroundView, v);
    if (v)
        addSubview(v);
    if (v) {
        v->setGeometry(rect());
        // Keeps it behind the content view, its sibling.
        v->lower();
    }
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void TableView::setContentOffset(const QPointF& offset, bool animated)
{
    // Brings the content height up to date first, since maxOffset depends on it. Only the y of the
    // offset is used.
    layoutIfNeeded();
    const double target = std::clamp(offset.y(), 0.0, maxOffset());
    // Each call makes a running slide stale: its next tick sees a different serial and ends
    // itself, so a drag or wheel turn takes over at once.
    const quint64 serial = ++m_scrollAnimSerial;
    if (!animated || !isVisible() || target == m_offset) {
        m_offset = target;
        m_needsLayout = true;
        layoutIfNeeded();
        return;
    }
    const double from = m_offset, start = fnd::Clock::now();
    DisplayLink* link = DisplayLink::create([this, from, target, start, serial](DisplayLink* l) {
        if (serial != m_scrollAnimSerial) {
            l->invalidate();
            l->deleteLater();
            return;
        }
        const double t = std::clamp((fnd::Clock::now() - start) / 0.3, 0.0, 1.0);
        // Eases out over 0.3 seconds, fast at first. From 0 to 100, half the time (t = 0.5)
        // already gives 75.
        m_offset = from + (target - from) * (1 - (1 - t) * (1 - t));
        m_needsLayout = true;
        layoutIfNeeded();
        if (t >= 1.0) {
            l->invalidate();
            l->deleteLater();
        }
    }, this);
    link->addToRunLoop();
}

void TableView::scrollToRowAtIndexPath(const IndexPath& p, TableViewScrollPosition pos, bool animated)
{
    const QRectF r = rectForRowAtIndexPath(p);
    if (r.isNull())
        return;
    double off = m_offset;
    switch (pos) {
    case TableViewScrollPosition::Top: off = r.top(); break;
    // The results may lie outside the scrollable range, and setContentOffset clamps them: centring
    // a row at 88 to 132 in a table 400 high gives -90, which becomes 0.
    case TableViewScrollPosition::Middle: off = r.center().y() - height() / 2.0; break;
    case TableViewScrollPosition::Bottom: off = r.bottom() - height(); break;
    // Scrolls the least distance that shows the row, and not at all if it is fully in sight.
    case TableViewScrollPosition::None:
        if (r.top() < m_offset)
            off = r.top();
        else if (r.bottom() > m_offset + height())
            off = r.bottom() - height();
        break;
    }
    setContentOffset(QPointF(0, off), animated);
}

void TableView::wheelEvent(QWheelEvent* e)
{
    if (!m_scrollEnabled) {
        e->ignore();
        return;
    }
    // Touchpads report pixels and are followed exactly; otherwise one wheel notch, 120 units,
    // scrolls 44 points.
    const double dy = !e->pixelDelta().isNull() ? e->pixelDelta().y() : e->angleDelta().y() / 120.0 * 44;
    const double before = m_offset;
    setContentOffset(QPointF(0, m_offset - dy));
    // At the end of the range nothing moved, so the event is passed on and an enclosing view can
    // scroll instead.
    if (m_offset == before)
        e->ignore();
    else
        e->accept();
}

// ---------------------------------------------------------------------------------------------
// Selection

void TableView::selectRowAtIndexPath(const IndexPath& p, bool, TableViewScrollPosition pos)
{
    layoutIfNeeded();
    if (m_selected && *m_selected != p)
        if (auto* c = cellForRowAtIndexPath(*m_selected))
            c->setSelected(false);
    // Set before scrolling, because placeCells consults it when it creates the cell for a row
    // coming into sight. No delegate selection calls are made here; cellPressed makes them.
    m_selected = p;
    if (pos != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(p, pos);
    if (auto* c = cellForRowAtIndexPath(p))
        c->setSelected(true);
}

void TableView::deselectRowAtIndexPath(const IndexPath& p, bool animated)
{
    if (auto* c = cellForRowAtIndexPath(p))
        c->setSelected(false, animated);
    if (m_selected && *m_selected == p)
        m_selected.reset();
}

void TableView::setEditing(bool editing, bool animated)
{
    m_editing = editing;
    // Rows out of sight pick up the mode from placeCells when their cell appears.
    for (auto& [p, c] : m_visible)
        if (c)
            c->setEditing(editing, animated);
}

// Takes a point in the table's coordinates. Finding the row is not enough: in the grouped style
// the side margins belong to the row but lie outside its cell, and give nullptr.
TableViewCell* TableView::cellAt(const QPointF& posInTable)
{
    const auto p = indexPathForRowAtPoint(posInTable);
    if (!p)
        return nullptr;
    TableViewCell* c = cellForRowAtIndexPath(*p);
    if (!c)
        return nullptr;
    const QPoint inCell = c->mapFrom(this, posInTable.toPoint());
    return c->rect().contains(inCell) ? c : nullptr;
}

void TableView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    e->accept();
    m_pressing = true;
    m_dragging = false;
    m_pressPos = e->position();
    m_pressOffset = m_offset;
    m_pressedCell = nullptr;
    const bool canSelect = m_editing ? m_allowsSelectionDuringEditing : m_allowsSelection;
    // Selection is off, but the press has been recorded, so a drag can still scroll.
    if (!canSelect)
        return;
    if (TableViewCell* c = cellAt(e->position())) {
        m_pressedCell = c;
        c->setHighlighted(true);
    }
}

void TableView::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_pressing) {
        e->ignore();
        return;
    }
    e->accept();
    const double dy = e->position().y() - m_pressPos.y();
    if (!m_dragging && std::abs(dy) > kDragThreshold && m_scrollEnabled) {
        m_dragging = true;
        if (m_pressedCell && !m_pressedCell->isSelected())
            m_pressedCell->setHighlighted(false);
        else if (m_pressedCell)
            m_pressedCell->setHighlighted(false);
        // Forgetting the cell means that the release after a drag selects nothing.
        m_pressedCell = nullptr;
    }
    if (m_dragging)
        setContentOffset(QPointF(0, m_pressOffset - dy));
}

void TableView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_pressing || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    e->accept();
    m_pressing = false;
    QPointer<TableViewCell> pressed = m_pressedCell;
    m_pressedCell = nullptr;
    if (m_dragging || !pressed) {
        m_dragging = false;
        return;
    }
    pressed->setHighlighted(false);
    // The press counts only when released over the same cell; sliding off it cancels.
    if (cellAt(e->position()) != pressed)
        return;
    cellPressed(pressed);
}

void TableView::cellPressed(TableViewCell* cell)
{
    const auto path = indexPathForCell(cell);
    if (!path)
        return;
    // Delegate calls may delete the table, so this is checked after each one that is followed by
    // more work.
    QPointer<TableView> self(this);
    std::optional<IndexPath> target = *path;
    // The delegate may redirect the selection to another row or refuse it with nullopt; without a
    // delegate the pressed row is taken.
    if (auto* d = m_delegate.get())
        target = d->tableViewWillSelectRowAtIndexPath(this, *path);
    if (!self || !target)
        return;
    // Pressing the row that is already selected skips the deselection but still reports a
    // selection.
    if (m_selected && *m_selected != *target) {
        // Copied because deselectRowAtIndexPath resets m_selected before the delegate is told
        // which row it was.
        const IndexPath old = *m_selected;
        deselectRowAtIndexPath(old, false);
        if (auto* d = m_delegate.get())
            d->tableViewDidDeselectRowAtIndexPath(this, old);
        if (!self)
            return;
    }
    selectRowAtIndexPath(*target, false, TableViewScrollPosition::None);
    if (auto* d = m_delegate.get())
        d->tableViewDidSelectRowAtIndexPath(this, *target);
}

} // namespace ui
