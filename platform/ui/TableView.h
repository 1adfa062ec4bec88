#pragma once
// Table views: sections of rows, drawn in the plain or the grouped style, scrolled by the mouse
// wheel and by dragging, with cell reuse by identifier.
//
// The table asks its data source for the counts and cells and its delegate for heights and
// section views. Only rows in sight have cells; a cell that scrolls away or is dropped by
// reloadData goes to the reuse pool, where dequeueReusableCellWithIdentifier finds it again
// (cells without an identifier are deleted instead). The table owns its cells and the header,
// footer and section views it is given; a section view given again on the next reload is kept,
// others are deleted. The data is loaded on the first layout (or the first question about rows
// or cells) when reloadData was never called.
//
// Grouped style: a light background, each section a rounded white group inset 10 points on each
// side; section headers 10 points high (a titled one 46), footers 10 (a titled one fits its
// text). Plain style: rows across the whole width with separators, titled section headers and
// footers 22 points high, none without a title.
#include "ui/DelegateRef.h"
#include "ui/TableViewCell.h"

#include <map>
#include <optional>

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;
    static IndexPath indexPathForRow(int row, int section) { return {section, row}; }
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView*) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView*, int section) = 0;
    // The table takes the cell.
    virtual TableViewCell* tableViewCellForRowAtIndexPath(TableView*, const IndexPath&) = 0;
    // Empty text = no title.
    virtual QString tableViewTitleForHeaderInSection(TableView*, int) { return {}; }
    virtual QString tableViewTitleForFooterInSection(TableView*, int) { return {}; }
};

// All optional; an unanswered height (nullopt) falls back to rowHeight or the style's default.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&) { return {}; }
    virtual QWidget* tableViewViewForHeaderInSection(TableView*, int) { return nullptr; }
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView*, int) { return {}; }
    virtual QWidget* tableViewViewForFooterInSection(TableView*, int) { return nullptr; }
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView*, int) { return {}; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView*, TableViewCell*, const IndexPath&) {}
    // Answers the row to select, or nullopt to refuse the selection. Default: the row itself.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView*, const IndexPath& p) { return p; }
    virtual void tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath&) {}
    virtual void tableViewDidDeselectRowAtIndexPath(TableView*, const IndexPath&) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView*, const IndexPath&) {}
};

class TableView : public View {
    Q_OBJECT
public:
    explicit TableView(TableViewStyle style = TableViewStyle::Plain, QWidget* parent = nullptr);
    TableView(const QRectF& frame, TableViewStyle style, QWidget* parent = nullptr);
    ~TableView() override;

    TableViewStyle style() const { return m_style; }
    // "Not retained"; a QObject data source or delegate that is destroyed is no longer asked.
    TableViewDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(TableViewDataSource* ds);
    TableViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(TableViewDelegate* d);

    void reloadData();
    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);

    int numberOfSections();
    int numberOfRowsInSection(int section);
    TableViewCell* cellForRowAtIndexPath(const IndexPath& p); // the visible cell, or null
    QList<TableViewCell*> visibleCells();                     // in row order
    QList<IndexPath> indexPathsForVisibleRows();
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(const QPointF& p); // in the table's own coordinates
    QRectF rectForRowAtIndexPath(const IndexPath& p);      // in content coordinates
    QRectF rectForSection(int section);
    QRectF rectForHeaderInSection(int section);
    QRectF rectForFooterInSection(int section);

    // Batch updates and row changes: the table reloads its data at the end of the batch.
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const QList<IndexPath>& paths, TableViewRowAnimation a = TableViewRowAnimation::Fade);
    void deleteRowsAtIndexPaths(const QList<IndexPath>& paths, TableViewRowAnimation a = TableViewRowAnimation::Fade);
    void reloadRowsAtIndexPaths(const QList<IndexPath>& paths, TableViewRowAnimation a = TableViewRowAnimation::Fade);

    // Views above and below the sections, kept at their own height and stretched to the width.
    QWidget* tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(QWidget* v);
    QWidget* tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(QWidget* v);
    // Fills the table behind everything and does not scroll.
    QWidget* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(QWidget* v);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const;
    double sectionFooterHeight() const;
    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s);
    QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor& c);

    // Scrolling.
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool e) { m_scrollEnabled = e; }
    QPointF contentOffset() const { return {0, m_offset}; }
    void setContentOffset(const QPointF& offset, bool animated = false); // clamped to the content
    QSizeF contentSize();
    void scrollToRowAtIndexPath(const IndexPath& p, TableViewScrollPosition pos, bool animated = false);

    // Selection.
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool a) { m_allowsSelection = a; }
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool a) { m_allowsSelectionDuringEditing = a; }
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    // Neither of these tells the delegate.
    void selectRowAtIndexPath(const IndexPath& p, bool animated = false,
                              TableViewScrollPosition pos = TableViewScrollPosition::None);
    void deselectRowAtIndexPath(const IndexPath& p, bool animated = false);

    // Editing: cells show their editing accessory.
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);

    // Lays the table out now when its data or size changed.
    void layoutIfNeeded();
    virtual void layoutSubviews();

    // The content (the moving layer that holds header, sections and footer; tests).
    View* contentView() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct Section {
        int rows = 0;
        double top = 0;           // header top, content coordinates
        double headerHeight = 0, footerHeight = 0;
        std::vector<double> rowTops, rowHeights;
        QPointer<QWidget> header, footer; // views from the delegate, or labels of the titles
        double bottom() const;
    };
    void loadData();
    void computeGeometry();
    void placeViews();
    void placeCells();
    void enqueue(TableViewCell* cell);
    TableViewCell* makeCell(const IndexPath& p);
    QWidget* sectionView(int section, bool header);
    void clearSelectionOfCells();
    void clampOffset();
    double maxOffset() const;
    void keyboardMoved(); // the keyboard came up, went down or moved to another responder
    void cellPressed(TableViewCell* cell);
    TableViewCell* cellAt(const QPointF& posInTable);

    TableViewStyle m_style;
    DelegateRef<TableViewDataSource> m_dataSource;
    DelegateRef<TableViewDelegate> m_delegate;
    View* m_content = nullptr;
    std::vector<Section> m_sections;
    std::map<IndexPath, QPointer<TableViewCell>> m_visible;
    std::multimap<QString, QPointer<TableViewCell>> m_pool;
    QPointer<QWidget> m_tableHeaderView, m_tableFooterView, m_backgroundView;
    double m_rowHeight = 44;
    TableViewCellSeparatorStyle m_separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    QColor m_separatorColor;
    bool m_scrollEnabled = true, m_allowsSelection = true, m_allowsSelectionDuringEditing = false;
    bool m_editing = false;
    double m_offset = 0, m_contentHeight = 0;
    double m_keyboardInset = 0; // the table's lower part under the keyboard
    bool m_loaded = false, m_needsLayout = true, m_inLayout = false;
    int m_updateDepth = 0;
    std::optional<IndexPath> m_selected;
    // Mouse tracking.
    bool m_pressing = false, m_dragging = false;
    QPointF m_pressPos;
    double m_pressOffset = 0;
    QPointer<TableViewCell> m_pressedCell;
    quint64 m_scrollAnimSerial = 0;
};

} // namespace ui
