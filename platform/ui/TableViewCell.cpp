/*
 * Builds and paints one table row: an image, one or two labels and an accessory, over a plain or
 * grouped background. Setters store their value and then run layoutSubviews, applyHighlight or
 * just update(), depending on whether the change affects places, the selected look or only the
 * painting. layoutSubviews places the accessory first, because the room left beside it sets the
 * width of the content view in which the image and labels are arranged. Selection and highlighting
 * share one look: applyHighlight passes it to the child views, and paintEvent works it out again
 * for what the cell draws itself.
 */
#include "ui/TableViewCell.h"

#include "ui/Button.h"
#include "ui/TableView.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {

class DisclosureButton : public Button {
public:
    explicit DisclosureButton(QWidget* parent) : Button(ButtonType::DetailDisclosure, parent) {}
};

namespace {
constexpr double kMargin = 10;
constexpr double kGroupRadius = 8;
constexpr double kMinimumFontSize = 12;

// Traces the outline clockwise from the left edge. Top and Bottom round two corners, Single all
// four, and Middle gives a plain rectangle, so rows stacked in a section read as one rounded
// block. Qt counts arc angles counterclockwise from three o'clock, hence the negative sweeps: 180
// with -90 runs from the left side up to the top.
QPainterPath groupShape(const QRectF& r, TableViewCell::GroupPosition pos)
{
    QPainterPath path;
    const double rad = kGroupRadius;
    const bool top = pos == TableViewCell::GroupPosition::Top || pos == TableViewCell::GroupPosition::Single;
    const bool bottom = pos == TableViewCell::GroupPosition::Bottom || pos == TableViewCell::GroupPosition::Single;
    path.moveTo(r.left(), r.top() + (top ? rad : 0));
    if (top) {
        path.arcTo(QRectF(r.left(), r.top(), 2 * rad, 2 * rad), 180, -90);
        path.lineTo(r.right() - rad, r.top());
        path.arcTo(QRectF(r.right() - 2 * rad, r.top(), 2 * rad, 2 * rad), 90, -90);
    } else {
        path.lineTo(r.right(), r.top());
    }
    if (bottom) {
        path.lineTo(r.right(), r.bottom() - rad);
        path.arcTo(QRectF(r.right() - 2 * rad, r.bottom() - 2 * rad, 2 * rad, 2 * rad), 0, -90);
        path.lineTo(r.left() + rad, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * rad, 2 * rad, 2 * rad), 270, -90);
    } else {
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left(), r.bottom());
    }
    path.closeSubpath();
    return path;
}
} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : View(parent), m_style(style), m_reuseIdentifier(reuseIdentifier)
{
    // A starting size, so that the layout at the end of the constructor has real bounds to work
    // with until the owner sizes the cell.
    resize(320, 44);
    setBackgroundColor(Qt::white);
    m_contentView = new View(this);
    m_contentView->setObjectName(QStringLiteral("contentView"));
    m_imageView = new ImageView(m_contentView);
    m_textLabel = new Label(m_contentView);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setHighlightedTextColor(Qt::white);
    switch (style) {
    case TableViewCellStyle::Default:
        m_textLabel->setFont(boldSystemFont(20));
        break;
    case TableViewCellStyle::Value1:
        m_textLabel->setFont(boldSystemFont(17));
        break;
    case TableViewCellStyle::Value2:
        m_textLabel->setFont(boldSystemFont(12));
        m_textLabel->setTextColor(QColor(82, 102, 145));
        m_textLabel->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case TableViewCellStyle::Subtitle:
        m_textLabel->setFont(boldSystemFont(18));
        break;
    }
    // The Default style has no detail label, so m_detailTextLabel is null there and code shared by
    // the styles must test it. The style switch in layoutSubviews uses it untested, but only in
    // the other three cases.
    if (style != TableViewCellStyle::Default) {
        m_detailTextLabel = new Label(m_contentView);
        m_detailTextLabel->setObjectName(QStringLiteral("detailTextLabel"));
        m_detailTextLabel->setHighlightedTextColor(Qt::white);
        switch (style) {
        case TableViewCellStyle::Value1:
            m_detailTextLabel->setFont(systemFont(17));
            m_detailTextLabel->setTextColor(QColor(56, 84, 135));
            m_detailTextLabel->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            break;
        case TableViewCellStyle::Value2:
            m_detailTextLabel->setFont(boldSystemFont(15));
            break;
        default:
            m_detailTextLabel->setFont(systemFont(14));
            m_detailTextLabel->setTextColor(QColor(128, 128, 128));
            break;
        }
    }
    // Texts that do not fit their room are drawn smaller, down to kMinimumFontSize, before their
    // ends are cut.
    for (Label* l : {m_textLabel, m_detailTextLabel})
        if (l && (style == TableViewCellStyle::Default || style == TableViewCellStyle::Value1)) {
            // Value2 and Subtitle labels keep the font sizes set above.
            l->setAdjustsFontSizeToFitWidth(true);
            l->setMinimumFontSize(kMinimumFontSize);
        }
    // A new text or image can move its neighbours: in Value1 a longer detail narrows the title,
    // and an image pushes the text to the right. Connecting after the fonts and colors are set
    // keeps that setup from triggering layouts.
    connect(m_textLabel, &Label::contentChanged, this, [this] { layoutSubviews(); });
    if (m_detailTextLabel)
        connect(m_detailTextLabel, &Label::contentChanged, this, [this] { layoutSubviews(); });
    connect(m_imageView, &ImageView::imageChanged, this, [this] { layoutSubviews(); });
    layoutSubviews();
}

TableViewCell::~TableViewCell() = default;

// Climbs the whole parent chain, since the cell may sit in a layer inside the table and not
// directly in it. Answers null while no table is among its ancestors.
TableView* TableViewCell::tableView() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* t = qobject_cast<TableView*>(w))
            return t;
    return nullptr;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType t)
{
    m_accessoryType = t;
    layoutSubviews();
    update();
}

void TableViewCell::setEditingAccessoryType(TableViewCellAccessoryType t)
{
    m_editingAccessoryType = t;
    layoutSubviews();
    update();
}

void TableViewCell::setAccessoryView(QWidget* v)
{
    // Setting the same view again must stop here, or the code below would delete the view that is
    // being kept.
    if (v == m_accessoryView)
        return;
    // The cell owns its accessory views and deletes a replaced one, unless the same view also
    // serves as the editing accessory. It is hidden at once because deleteLater waits for the
    // event loop, which also lets a view be replaced from within its own event handler.
    if (m_accessoryView && m_accessoryView != m_editingAccessoryView) {
        m_accessoryView->hide();
        m_accessoryView->deleteLater();
    }
    m_accessoryView = v;
    if (v)
        addSubview(v);
    layoutSubviews();
    update();
}

void TableViewCell::setEditingAccessoryView(QWidget* v)
{
    if (v == m_editingAccessoryView)
        return;
    // Mirrors setAccessoryView: a view still in use as the normal accessory survives.
    if (m_editingAccessoryView && m_editingAccessoryView != m_accessoryView) {
        m_editingAccessoryView->hide();
        m_editingAccessoryView->deleteLater();
    }
    m_editingAccessoryView = v;
    if (v)
        addSubview(v);
    layoutSubviews();
    update();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle s)
{
    m_selectionStyle = s;
    applyHighlight();
}

void TableViewCell::setBackgroundView(QWidget* v)
{
    if (v == m_backgroundView)
        return;
    if (m_backgroundView) {
        m_backgroundView->hide();
        m_backgroundView->deleteLater();
    }
    m_backgroundView = v;
    if (v)
        addSubview(v);
    // Sent to the bottom of the stack so that it lies behind the content view and the accessory.
    if (v)
        v->lower();
    layoutSubviews();
    applyHighlight();
}

void TableViewCell::setSelectedBackgroundView(QWidget* v)
{
    if (v == m_selectedBackgroundView)
        return;
    if (m_selectedBackgroundView) {
        m_selectedBackgroundView->hide();
        m_selectedBackgroundView->deleteLater();
    }
    m_selectedBackgroundView = v;
    if (v)
        addSubview(v);
    // The layout gives the new view the cell's size; applyHighlight then shows or hides it for the
    // current state and puts it in its place in the stack.
    layoutSubviews();
    applyHighlight();
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    applyHighlight();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    applyHighlight();
}

void TableViewCell::setEditing(bool editing, bool)
{
    // Only a real change of mode costs a new layout, in which the accessory may be exchanged and
    // the content view widen or narrow.
    if (editing == m_editing)
        return;
    m_editing = editing;
    layoutSubviews();
    update();
}

// The one place that carries the selected look to the child views. With selection style None the
// flags are still kept but nothing is shown, so changing the style on a selected cell brings the
// look up at once.
void TableViewCell::applyHighlight()
{
    const bool on = (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None;
    m_textLabel->setHighlighted(on);
    if (m_detailTextLabel)
        m_detailTextLabel->setHighlighted(on);
    m_imageView->setHighlighted(on);
    // With a selected background view the two backgrounds take turns: one is hidden while the
    // other shows. Stacking it right under the content view keeps the texts and image readable
    // above it.
    if (m_selectedBackgroundView) {
        m_selectedBackgroundView->setVisible(on);
        if (m_backgroundView)
            m_backgroundView->setVisible(!on);
        m_selectedBackgroundView->stackUnder(m_contentView);
    }
    update();
}

void TableViewCell::setGroupPosition(GroupPosition p)
{
    m_groupPosition = p;
    // A grouped cell is transparent so that the area outside its rounded corners shows what lies
    // behind; paintEvent fills the group shape with white itself.
    setBackgroundColor(p == GroupPosition::None ? QColor(Qt::white) : QColor(Qt::transparent));
    update();
}

void TableViewCell::setSeparator(TableViewCellSeparatorStyle style, const QColor& color)
{
    m_separatorStyle = style;
    m_separatorColor = color;
    update();
}

// Clears only selection and highlight. Texts, image, accessories and the editing mode stay as they
// were, so whoever reuses the cell must set each of them again, including those the new row leaves
// empty.
void TableViewCell::prepareForReuse()
{
    m_selected = false;
    m_highlighted = false;
    applyHighlight();
}

QWidget* TableViewCell::currentAccessoryView() const
{
    // There is no fallback between the modes: a cell being edited without an editing accessory
    // view does not show its normal one. The accessory type below works the same way.
    return m_editing ? m_editingAccessoryView.data() : m_accessoryView.data();
}

TableViewCellAccessoryType TableViewCell::currentAccessoryType() const
{
    return m_editing ? m_editingAccessoryType : m_accessoryType;
}

// Answers the place of the current accessory in cell coordinates, or a null rectangle when there
// is none. A view comes before the type and keeps its own size. In a 320 by 44 cell the disclosure
// indicator gets x = 320 - 10 - 10 = 300 and y = (44 - 14) / 2 = 15. Flooring y keeps it on whole
// pixels.
QRectF TableViewCell::accessoryRect() const
{
    const QRectF b = bounds();
    if (QWidget* v = currentAccessoryView()) {
        const QSizeF s = v->size();
        return QRectF(b.right() - kMargin - s.width(), std::floor((b.height() - s.height()) / 2), s.width(), s.height());
    }
    switch (currentAccessoryType()) {
    case TableViewCellAccessoryType::DisclosureIndicator:
        return QRectF(b.right() - kMargin - 10, std::floor((b.height() - 14) / 2), 10, 14);
    case TableViewCellAccessoryType::Checkmark:
        return QRectF(b.right() - kMargin - 14, std::floor((b.height() - 14) / 2), 14, 14);
    case TableViewCellAccessoryType::DetailDisclosureButton:
        // The button reaches 4 points into the margin: in a cell 320 wide it starts at 285 and
        // ends at 314, leaving 6 points to the edge.
        return QRectF(b.right() - kMargin + 4 - 29, std::floor((b.height() - 31) / 2), 29, 31);
    default:
        return {};
    }
}

void TableViewCell::resizeEvent(QResizeEvent* e)
{
    View::resizeEvent(e);
    layoutSubviews();
}

// Runs on every resize, content change and accessory change, so it must give the same result when
// repeated. It relies on the content view, image view and title label existing, and therefore
// comes last in the constructor.
void TableViewCell::layoutSubviews()
{
    const QRectF b = bounds();
    // The accessory: a view of its own, the detail button, or a mark painted by the cell.
    QWidget* acc = currentAccessoryView();
    for (QWidget* v : {m_accessoryView.data(), m_editingAccessoryView.data()})
        if (v)
            v->setVisible(v == acc);
    // A view of its own wins over the accessory type, so the button is not shown beside one.
    const bool wantsButton = !acc && currentAccessoryType() == TableViewCellAccessoryType::DetailDisclosureButton;
    // Created on first need, then kept and merely hidden, so a cell switching back and forth
    // connects its tap handler only once.
    if (wantsButton && !m_disclosureButton) {
        m_disclosureButton = new DisclosureButton(this);
        m_disclosureButton->addTarget(this, [this] { emit accessoryButtonTapped(); }, ControlEvent::TouchUpInside);
    }
    if (m_disclosureButton)
        m_disclosureButton->setVisible(wantsButton);
    const QRectF ar = accessoryRect();
    if (acc)
        acc->setGeometry(ar.toRect());
    if (wantsButton)
        m_disclosureButton->setGeometry(ar.toRect());
    // Leaves 5 points between content and accessory. With a disclosure indicator in a cell 320
    // wide the content view ends at 295; without an accessory it takes the whole width.
    const double contentRight = ar.isNull() ? b.right() : ar.left() - 5;
    m_contentView->setFrame(QRectF(0, 0, std::max(0.0, contentRight), b.height()));
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setGeometry(rect());

    const double W = m_contentView->width(), H = m_contentView->height();
    double x = kMargin;
    const fnd::Image img = m_imageView->image();
    if (!img.isNull()) {
        const QSizeF s = img.size();
        m_imageView->setFrame(QRectF(kMargin, std::floor((H - s.height()) / 2), s.width(), s.height()));
        m_imageView->show();
        // The text starts after the image and a margin on both its sides: an image 30 wide gives x
        // = 10 + 30 + 10 = 50. Without an image x stays 10.
        x = kMargin + s.width() + kMargin;
    } else {
        m_imageView->setFrame(QRectF());
        m_imageView->hide();
    }
    const double room = std::max(0.0, W - x - kMargin);
    switch (m_style) {
    case TableViewCellStyle::Default:
        m_textLabel->setFrame(QRectF(x, 0, room, H));
        break;
    case TableViewCellStyle::Value1: {
        const QSizeF ts = m_textLabel->sizeThatFits(QSizeF());
        const QSizeF ds = m_detailTextLabel->sizeThatFits(QSizeF());
        // Both whole when they fit; else each keeps what it needs up to half the room and the
        // other takes the rest, so a long title does not push the detail out (nor the reverse).
        double tw = ts.width(), dw = ds.width();
        const double avail = std::max(0.0, room - (dw > 0 ? kMargin : 0));
        if (tw + dw > avail) {
            // With 265 points available, a title of 200 and a detail of 120 do not fit. The detail
            // is under half (132.5) and stays whole, and the title gets 265 - 120 = 145. If both
            // exceed half, each gets 132.5.
            const double half = avail / 2;
            if (dw <= half)
                tw = avail - dw;
            else if (tw <= half)
                dw = avail - tw;
            else
                tw = dw = half;
        }
        m_textLabel->setFrame(QRectF(x, std::floor((H - ts.height()) / 2), tw, ts.height()));
        m_detailTextLabel->setFrame(QRectF(W - kMargin - dw, std::floor((H - ds.height()) / 2), dw, ds.height()));
        break;
    }
    case TableViewCellStyle::Value2:
        // Fixed columns that ignore x, and so the image: the title takes 10 to 77 and the detail
        // starts at 83, which lines the details up from row to row.
        m_textLabel->setFrame(QRectF(kMargin, 0, 67, H));
        m_detailTextLabel->setFrame(QRectF(kMargin + 67 + 6, 0, std::max(0.0, W - kMargin - 67 - 6 - kMargin), H));
        break;
    case TableViewCellStyle::Subtitle: {
        const double th = m_textLabel->sizeThatFits(QSizeF()).height();
        // An empty detail counts as no height, so the title alone is centered. In a row 44 high,
        // lines of 22 and 18 start at 2, while a title of 22 without a detail starts at 11.
        const double dh = m_detailTextLabel->text().isEmpty() ? 0 : m_detailTextLabel->sizeThatFits(QSizeF()).height();
        const double top = std::floor((H - th - dh) / 2);
        m_textLabel->setFrame(QRectF(x, top, room, th));
        m_detailTextLabel->setFrame(QRectF(x, top + th, room, dh));
        break;
    }
    }
    update();
}

// Draws only the indicator and the checkmark, in white while the cell looks selected. Other types
// draw nothing here; the detail button is a child widget that paints itself.
void TableViewCell::paintAccessoryMark(QPainter& p, TableViewCellAccessoryType type, const QRectF& r)
{
    const bool on = (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None;
    if (type == TableViewCellAccessoryType::DisclosureIndicator) {
        p.setPen(QPen(on ? QColor(Qt::white) : QColor(128, 128, 128), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(r.left() + 2, r.top() + 1.5), QPointF(r.right() - 2, r.center().y()),
                                  QPointF(r.left() + 2, r.bottom() - 1.5)}));
    } else if (type == TableViewCellAccessoryType::Checkmark) {
        p.setPen(QPen(on ? QColor(Qt::white) : QColor(50, 79, 133), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(r.left() + 1, r.top() + 8), QPointF(r.left() + 5, r.bottom() - 1.5),
                                  QPointF(r.right() - 0.5, r.top() + 1)}));
    }
}

void TableViewCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = bounds();
    const bool grouped = m_groupPosition != GroupPosition::None;
    const bool on = (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None;
    QPainterPath shape;
    // The half point insets center the one-point outline on whole pixels. Top and Middle rows
    // instead push their bottom edge half a point below the cell, where it is clipped: at a height
    // of 44 it lies at 44.5. The next row's top edge then draws the single line between the two,
    // not a double one.
    if (grouped)
        shape = groupShape(b.adjusted(0.5, 0.5, -0.5, m_groupPosition == GroupPosition::Bottom ||
                                                           m_groupPosition == GroupPosition::Single
                                                       ? -0.5
                                                       : 0.5),
                           m_groupPosition);
    else
        shape.addRect(b);
    if (!m_backgroundView) {
        const QColor bg = grouped ? QColor(Qt::white) : backgroundColor();
        if (bg.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawPath(shape);
        }
    }
    // A selected background view replaces this fill. Any style other than Blue that reaches this
    // point gets the gray one, as None has already made the flag false.
    if (on && !m_selectedBackgroundView) {
        if (m_selectionStyle == TableViewCellSelectionStyle::Blue) {
            QLinearGradient g(b.topLeft(), b.bottomLeft());
            g.setColorAt(0, QColor(5, 140, 245));
            g.setColorAt(1, QColor(1, 93, 230));
            p.setBrush(g);
        } else {
            p.setBrush(QColor(217, 217, 217));
        }
        p.setPen(Qt::NoPen);
        p.drawPath(shape);
    }
    if (m_separatorStyle != TableViewCellSeparatorStyle::None) {
        // In a group the separator is the outline of the shape, so it draws the border of the
        // section as well as the lines between rows.
        if (grouped) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(m_separatorColor, 1));
            p.drawPath(shape);
        } else {
            // Antialiasing is off for this line only, so that it stays one sharp pixel row, at y =
            // 43 in a row 44 high.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(m_separatorColor);
            p.drawLine(QPointF(0, b.bottom() - 1), QPointF(b.right(), b.bottom() - 1));
            p.setRenderHint(QPainter::Antialiasing, true);
        }
    }
    if (!currentAccessoryView())
        paintAccessoryMark(p, currentAccessoryType(), accessoryRect());
}

} // namespace ui
