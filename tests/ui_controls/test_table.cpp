/*
 * Runs a TableView against one object that is both its data source and its delegate. A test fills
 * in that object's fields, then calls make(), which builds, connects, shows and lays out the
 * table, so that cells exist when it returns. The checks cover where rows, headers and footers
 * land, how cells are reused, and how scrolling, clicks and switches inside cells interact. Cells
 * count their creation and reuse, which shows whether the table recycles them or makes new ones.
 */
#include "ControlsTestSupport.h"
#include "TestSupport.h"
#include "ui/Switch.h"
#include "ui/TableView.h"

#include <QPainter>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// A cell class that counts how often it was made ready for reuse.
class CountingCell : public TableViewCell {
public:
    CountingCell(TableViewCellStyle s, const QString& id) : TableViewCell(s, id) { ++made; }
    // Shared by the whole program and not reset between tests, so a test that checks it sets it to
    // 0 first.
    static inline int made = 0;
    int reuses = 0;
    void prepareForReuse() override
    {
        // The base version runs as well, so the cell still gets the ordinary preparation and
        // counting is only an addition.
        TableViewCell::prepareForReuse();
        ++reuses;
    }
};

// An answer left unset, whether an empty optional, a null view or an empty title, leaves the
// choice to the table's own defaults.
struct Data : TableViewDataSource, TableViewDelegate {
    // One entry per section, each holding its number of rows; the default is a single section of
    // 3.
    std::vector<int> rows{3};
    QStringList headerTitles, footerTitles;
    std::map<int, QWidget*> headerViews;
    std::map<int, double> headerHeights, footerHeights;
    // One height for every row. While it is empty the table uses its own, which the tests expect
    // to be 44.
    std::optional<double> rowHeight;
    TableViewCellStyle style = TableViewCellStyle::Default;
    QList<IndexPath> selected;
    std::function<std::optional<IndexPath>(const IndexPath&)> willSelect;
    std::function<void(TableViewCell*, const IndexPath&)> configure;
    int cellRequests = 0;

    int numberOfSectionsInTableView(TableView*) override { return int(rows.size()); }
    int tableViewNumberOfRowsInSection(TableView*, int s) override { return rows[size_t(s)]; }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* t, const IndexPath& p) override
    {
        ++cellRequests;
        // The cast relies on "Cell" being used for CountingCell alone. A null result means no cell
        // is waiting for reuse.
        auto* c = static_cast<CountingCell*>(t->dequeueReusableCellWithIdentifier("Cell"));
        // The style counts only when a cell is made; a reused one keeps the style it was created
        // with.
        if (!c)
            c = new CountingCell(style, "Cell");
        // Set on every request, because a reused cell still belongs to another row's content.
        c->textLabel()->setText(QString("Row %1.%2").arg(p.section).arg(p.row));
        // Cells of the default style have no detail label, so the pointer can be null.
        if (c->detailTextLabel())
            c->detailTextLabel()->setText("Detail");
        // Comes last so that a test can replace the texts set above.
        if (configure)
            configure(c, p);
        return c;
    }
    // value() gives an empty string past the end of the list, so a test needs to list titles only
    // as far as the last titled section.
    QString tableViewTitleForHeaderInSection(TableView*, int s) override { return headerTitles.value(s); }
    QString tableViewTitleForFooterInSection(TableView*, int s) override { return footerTitles.value(s); }
    std::optional<double> tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&) override { return rowHeight; }
    QWidget* tableViewViewForHeaderInSection(TableView*, int s) override
    {
        // The count comes first because operator[] on a map would insert a null entry for a
        // section that has none.
        return headerViews.count(s) ? headerViews[s] : nullptr;
    }
    std::optional<double> tableViewHeightForHeaderInSection(TableView*, int s) override
    {
        // A stored 0 is an answer and differs from no entry: 0 removes the space, while nullopt
        // gives the default height.
        if (headerHeights.count(s))
            return headerHeights[s];
        return std::nullopt;
    }
    std::optional<double> tableViewHeightForFooterInSection(TableView*, int s) override
    {
        if (footerHeights.count(s))
            return footerHeights[s];
        return std::nullopt;
    }
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView*, const IndexPath& p) override
    {
        // Returning the same path lets the selection go ahead; an empty result refuses it.
        return willSelect ? willSelect(p) : p;
    }
    void tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& p) override { selected << p; }
};

struct TableHost : ::testing::Test {
    View top{QRectF(0, 0, 320, 480)};
    Data data;
    TableView* table = nullptr;
    // Call it after filling in `data`. The source and delegate are connected before the table is
    // shown, and the final layout creates the visible cells, so a test can read their frames
    // straight away.
    void make(TableViewStyle style, QRectF frame = QRectF(0, 0, 320, 480))
    {
        table = new TableView(frame, style, &top);
        table->setDataSource(&data);
        table->setDelegate(&data);
        ctest::showAndWait(&top);
        table->layoutIfNeeded();
    }
    QRect cellFrame(const IndexPath& p)
    {
        TableViewCell* c = table->cellForRowAtIndexPath(p);
        // A row without a cell gives an empty rectangle, so a comparison fails cleanly instead of
        // following a null pointer.
        return c ? c->geometry() : QRect();
    }
};

} // namespace

using Table = TableHost;

TEST_F(Table, SectionsAndRowsArePlacedByStyle)
{
    data.rows = {2, 3};
    data.headerTitles = {"Actions", "Services"};
    make(TableViewStyle::Plain);
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    ASSERT_EQ(table->visibleCells().size(), 5);
    // Plain: titled headers of 22, rows of 44 across the whole width.
    EXPECT_EQ(cellFrame({0, 0}), QRect(0, 22, 320, 44));
    EXPECT_EQ(cellFrame({0, 1}), QRect(0, 66, 320, 44));
    // Section 0 takes a header of 22 and two rows of 44, so it ends at 110; the second header
    // brings the first row of section 1 to 132.
    EXPECT_EQ(cellFrame({1, 0}), QRect(0, 22 + 88 + 22, 320, 44));
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 2})->textLabel()->text(), "Row 1.2");
    // An unknown section gives null, just like a row that is out of sight.
    EXPECT_EQ(table->cellForRowAtIndexPath({5, 0}), nullptr);
    testsupport::saveArtifact(table->snapshot(), "table_plain");
}

TEST_F(Table, GroupedSectionsAreInsetRoundedGroups)
{
    data.rows = {1, 2};
    data.headerTitles = {"", "SNS Setting"};
    make(TableViewStyle::Grouped);
    // Grouped: 10 points in from each side; an untitled header 10 high, a titled one 46; footers 10.
    EXPECT_EQ(cellFrame({0, 0}), QRect(10, 10, 300, 44));
    // The sum is 110: header 10, row 44 and footer 10 for the first section, then the titled
    // header of 46. The width is 320 less 10 on each side.
    EXPECT_EQ(cellFrame({1, 0}), QRect(10, 10 + 44 + 10 + 46, 300, 44));
    using GP = TableViewCell::GroupPosition;
    // The only row of a section is rounded at both ends, so it is Single and neither Top nor
    // Bottom.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->groupPosition(), GP::Single);
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 0})->groupPosition(), GP::Top);
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1})->groupPosition(), GP::Bottom);
    auto* title = table->contentView()->findChild<Label*>("sectionHeaderTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "SNS Setting");
    EXPECT_LT(title->geometry().bottom(), cellFrame({1, 0}).top());
}

TEST_F(Table, AnsweredHeightsAndSectionViewsWin)
{
    data.rows = {1, 10};
    data.rowHeight = 100;
    auto* header = new Label(QRectF(0, 0, 320, 50));
    header->setText("    Someone");
    data.headerViews[1] = header;
    data.headerHeights[1] = 50;
    data.footerHeights[0] = 0;
    make(TableViewStyle::Grouped);
    EXPECT_EQ(cellFrame({0, 0}), QRect(10, 10, 300, 100));
    EXPECT_EQ(header->parentWidget(), table->contentView());
    // Section 0 has a header of 10 and a row of 100, and its footer of 0 adds nothing, so the view
    // starts at 110. Unlike the rows, it is not inset. Its 50 points put the next row at 160.
    EXPECT_EQ(header->geometry(), QRect(0, 110, 320, 50)) << "placed right under section 0, whose footer is 0";
    EXPECT_EQ(cellFrame({1, 0}).top(), 160);
    // Reloading keeps a view given again.
    table->reloadData();
    // The reload gets the same header pointer again. If the table had scheduled it for deletion,
    // this would carry that out and the check below would not find it in place.
    ctest::flushDeletes();
    EXPECT_EQ(header->parentWidget(), table->contentView());
}

TEST_F(Table, HeaderAndFooterViewsFrameTheSections)
{
    data.rows = {2};
    auto* head = new View(QRectF(0, 0, 100, 60));
    auto* foot = new View(QRectF(0, 0, 100, 30));
    make(TableViewStyle::Plain);
    table->setTableHeaderView(head);
    table->setTableFooterView(foot);
    EXPECT_EQ(head->geometry(), QRect(0, 0, 320, 60)) << "own height, the table's width";
    // Plain sections without a title have no header space, so the rows start right under the
    // 60-point view. Two rows then end at 148, where the footer view begins.
    EXPECT_EQ(cellFrame({0, 0}).top(), 60);
    EXPECT_EQ(foot->geometry(), QRect(0, 60 + 88, 320, 30));
    EXPECT_EQ(table->contentSize(), QSizeF(320, 60 + 88 + 30));
}

TEST_F(Table, Value1CellPutsTheTitleLeftAndTheDetailRight)
{
    data.style = TableViewCellStyle::Value1;
    data.rows = {1};
    data.configure = [](TableViewCell* c, const IndexPath&) {
        c->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        // Replaces the "Detail" text, as configure runs after it was set.
        c->detailTextLabel()->setText("Config");
    };
    make(TableViewStyle::Grouped);
    TableViewCell* c = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(c && c->detailTextLabel());
    const QRect t = c->textLabel()->geometry(), d = c->detailTextLabel()->geometry();
    EXPECT_EQ(t.left(), 10);
    // The width is the content view's and not the cell's, because the disclosure indicator takes
    // its room outside the content.
    EXPECT_EQ(d.right() + 1, c->contentView()->width() - 10) << "detail ends at the content's right margin";
    EXPECT_LT(c->contentView()->width(), c->width()) << "the accessory takes room on the right";
    EXPECT_LT(t.right(), d.left());
    EXPECT_NEAR(t.center().y(), 22, 1);
    EXPECT_NEAR(d.center().y(), 22, 1);
    EXPECT_EQ(c->detailTextLabel()->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // Made without a table, so its size and label positions come from the cell alone.
    TableViewCell plain(TableViewCellStyle::Default, "x");
    EXPECT_EQ(plain.detailTextLabel(), nullptr);
    EXPECT_EQ(plain.size(), QSize(320, 44));
    plain.textLabel()->setText("About");
    EXPECT_EQ(plain.textLabel()->geometry().left(), 10);
    QImage icon(29, 29, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    plain.imageView()->setImage(fnd::Image(icon));
    // Centred in the 44-point row: (44 - 29) / 2 = 7.5, which lands on 7.
    EXPECT_EQ(plain.imageView()->geometry(), QRect(10, 7, 29, 29));
    EXPECT_EQ(plain.textLabel()->geometry().left(), 10 + 29 + 10) << "the text moves right of the image";
}

TEST_F(Table, CellsAreReusedAfterReloadAndScrolling)
{
    CountingCell::made = 0;
    data.rows = {40};
    make(TableViewStyle::Plain, QRectF(0, 0, 320, 220)); // five rows in sight
    const QList<TableViewCell*> first = table->visibleCells();
    EXPECT_EQ(first.size(), 5);
    EXPECT_EQ(CountingCell::made, 5);

    table->reloadData();
    const QList<TableViewCell*> second = table->visibleCells();
    // Compared as sets because the table may hand the same cells to different rows after a reload.
    EXPECT_EQ(QSet<TableViewCell*>(second.begin(), second.end()), QSet<TableViewCell*>(first.begin(), first.end()));
    EXPECT_EQ(CountingCell::made, 5) << "reload reuses the cells";
    // Each cell went through the reuse queue once, so prepareForReuse must have run exactly once
    // on it.
    for (TableViewCell* c : second)
        EXPECT_EQ(static_cast<CountingCell*>(c)->reuses, 1);

    // 20 rows of 44 are 880 points, so row 20 lies exactly at the top edge.
    table->setContentOffset(QPointF(0, 44 * 20));
    EXPECT_EQ(table->indexPathsForVisibleRows().first(), (IndexPath{0, 20}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr) << "rows out of sight have no cell";
    // Allows one more cell than the five in sight, however far the jump goes.
    EXPECT_LE(CountingCell::made, 6);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 21})->textLabel()->text(), "Row 0.21");

    // The offset stays within the content.
    table->setContentOffset(QPointF(0, 1e6));
    // The content is 40 * 44 = 1760 high and the table 220, so the largest offset is 1540, which
    // shows row 39 last.
    EXPECT_EQ(table->contentOffset().y(), 40 * 44 - 220);
    EXPECT_EQ(table->visibleCells().last()->textLabel()->text(), "Row 0.39");
}

TEST_F(Table, WheelAndDragScroll)
{
    data.rows = {40};
    make(TableViewStyle::Plain, QRectF(0, 0, 320, 220));
    QWindow* w = ctest::windowOf(table);
    const QPointF at(100, 100);
    // An angle delta of -120 is one notch of an ordinary wheel turned towards the user, which
    // scrolls down. The exact distance is left open.
    QWheelEvent wheel(at, table->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(table, &wheel);
    EXPECT_GT(table->contentOffset().y(), 0);

    // Back to the top, so that the drag below is measured from 0 and not from where the wheel left
    // off.
    table->setContentOffset(QPointF(0, 0));
    // These are window coordinates; they equal the table's because it sits at the window's origin.
    // The pointer goes up from 200 to 100 and the content follows point for point.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(100, 200));
    QTest::mouseMove(w, QPoint(100, 150));
    QTest::mouseMove(w, QPoint(100, 100));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(table->contentOffset().y(), 100);
    EXPECT_TRUE(data.selected.isEmpty()) << "a drag selects nothing";
}

TEST_F(Table, ClickSelectsTheRowAndTellsTheDelegate)
{
    data.rows = {5};
    make(TableViewStyle::Plain);
    TableViewCell* c = table->cellForRowAtIndexPath({0, 2});
    ctest::click(c->contentView(), {100, 20});
    ASSERT_EQ(data.selected, QList<IndexPath>({IndexPath{0, 2}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_TRUE(c->isSelected());
    EXPECT_TRUE(c->textLabel()->isHighlighted()) << "blue selection turns the text white";

    // Another row: the first one is deselected.
    ctest::click(table->cellForRowAtIndexPath({0, 4}), {100, 20});
    EXPECT_FALSE(c->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 4}));
    // Afterwards indexPathForSelectedRow returns an empty optional, which the next check reads as
    // false.
    table->deselectRowAtIndexPath({0, 4}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // A delegate may refuse.
    data.willSelect = [](const IndexPath&) { return std::nullopt; };
    ctest::click(table->cellForRowAtIndexPath({0, 1}), {100, 20});
    // The count stays at 2, from rows 2 and 4: a refused row is neither selected nor reported.
    EXPECT_EQ(data.selected.size(), 2);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(Table, SwitchInACellKeepsTakingClicks)
{
    data.style = TableViewCellStyle::Value1;
    data.rows = {3};
    // Refilled each time a row is configured, so an entry is the row's latest switch. The
    // QPointers become null when a switch is deleted.
    std::map<int, QPointer<Switch>> switches;
    int changes = 0;
    data.configure = [&](TableViewCell* c, const IndexPath& p) {
        auto* s = new Switch;
        // Only row 0 starts on, so the click on row 1 below has to turn its switch on.
        s->setOn(p.row == 0);
        s->addTarget(nullptr, [&] { ++changes; }, ControlEvent::ValueChanged);
        c->setAccessoryView(s);
        switches[p.row] = s;
    };
    make(TableViewStyle::Grouped);
    Switch* s = switches[1];
    ASSERT_TRUE(s);
    EXPECT_EQ(s->parentWidget(), table->cellForRowAtIndexPath({0, 1}));
    // A grouped row is 300 wide, and the accessory keeps 10 points from its right edge.
    EXPECT_EQ(s->geometry().right() + 1, 300 - 10) << "on the right of the row";
    EXPECT_NEAR(s->geometry().center().y(), 22, 1);
    ctest::click(s);
    EXPECT_TRUE(s->isOn());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(data.selected.isEmpty()) << "the switch's click does not select the row";

    // A new accessory replaces the old one, which goes.
    QPointer<Switch> old = switches[1];
    table->reloadData();
    // The replaced switch is removed by a deferred deletion, so it can still exist until this
    // runs.
    ctest::flushDeletes();
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(switches[1]);
}

TEST_F(Table, GrabOfAGroupedTable)
{
    data.style = TableViewCellStyle::Value1;
    data.rows = {1, 4, 1};
    data.headerTitles = {"", "Services", ""};
    data.footerTitles = {"", "", "Posts go to every switched-on service."};
    // Indexed by row without a range check, so it needs at least as many names as section 1 has
    // rows, which is 4.
    const QStringList names{"Facebook", "Twitter", "Tumblr", "Flickr"};
    data.configure = [&](TableViewCell* c, const IndexPath& p) {
        // A reused cell may still carry another row's switch, checkmark or detail, so all three
        // are cleared before the row sets what it needs.
        c->setAccessoryView(nullptr);
        c->setAccessoryType(TableViewCellAccessoryType::None);
        c->detailTextLabel()->setText("");
        if (p.section == 0) {
            c->textLabel()->setText("Version");
            c->detailTextLabel()->setText("2.1");
        } else if (p.section == 1) {
            c->textLabel()->setText(names[p.row]);
            // Rows 0 and 2 get a switch, with only the first on; rows 1 and 3 get "Config" and an
            // indicator.
            if (p.row % 2 == 0) {
                auto* s = new Switch;
                s->setOn(p.row == 0);
                c->setAccessoryView(s);
            } else {
                c->detailTextLabel()->setText("Config");
                c->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
            }
        } else {
            c->textLabel()->setText("Follow");
            c->setAccessoryType(TableViewCellAccessoryType::Checkmark);
        }
    };
    make(TableViewStyle::Grouped);
    table->selectRowAtIndexPath({1, 3});
    const QImage img = table->snapshot();
    testsupport::saveArtifact(img, "table_grouped");
    // x 3 lies within the 10-point margin beside the groups, where no row is drawn.
    EXPECT_EQ(img.pixelColor(3, 100), table->backgroundColor()) << "background beside the groups";
    // The first row covers y 10 to 53, and x 160 falls between "Version" on the left and "2.1" on
    // the right, so the pixel shows the bare cell.
    EXPECT_EQ(img.pixelColor(160, 30), QColor(Qt::white)) << "a white group";
}
