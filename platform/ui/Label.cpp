/*
 * Measures, breaks and draws a label's text. Setters store a value and ask for a repaint; a new
 * text or font also emits contentChanged. Nothing laid out is kept: each paint picks the font,
 * shrunk if allowed, cuts very long text, breaks it into lines for the current bounds and draws
 * them one by one. The query for the visible lines takes the same path, so it agrees with what is
 * painted, while the size queries break the text with the unshrunk font and ignore the height.
 */
#include "ui/Label.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace ui {

// Points are taken as pixels, rounded to a whole number: 16.5 gives 17. The floor of 1 is there
// because Qt accepts only pixel sizes above zero.
QFont systemFont(double points)
{
    QFont f = QApplication::font();
    f.setPixelSize(std::max(1, int(std::lround(points))));
    f.setBold(false);
    return f;
}

QFont boldSystemFont(double points)
{
    QFont f = systemFont(points);
    f.setBold(true);
    return f;
}

namespace {

// The clip and wrap modes come out as ElideNone, which callers take to mean that no ellipsis is
// drawn.
Qt::TextElideMode elideMode(LineBreakMode m)
{
    switch (m) {
    case LineBreakMode::HeadTruncation: return Qt::ElideLeft;
    case LineBreakMode::MiddleTruncation: return Qt::ElideMiddle;
    case LineBreakMode::TailTruncation: return Qt::ElideRight;
    default: return Qt::ElideNone;
    }
}

// A label shows far fewer characters than this; beyond it the text is laid out cut, with an
// ellipsis where it goes on (at the end, the start or the middle, as the break mode truncates),
// so laying out a label takes a bounded time however long its text.
constexpr qsizetype kMaxLaidOutLength = 10000;

// A cut text is exactly kMaxLaidOutLength characters long, ellipsis included: the middle case
// keeps 5000 from the start and 4999 from the end. Modes that don't truncate are cut at the end.
QString laidOutText(const QString& text, LineBreakMode mode)
{
    if (text.size() <= kMaxLaidOutLength)
        return text;
    const QChar ellipsis(0x2026);
    switch (mode) {
    case LineBreakMode::HeadTruncation: return ellipsis + text.right(kMaxLaidOutLength - 1);
    case LineBreakMode::MiddleTruncation:
        return text.left(kMaxLaidOutLength / 2) + ellipsis + text.right(kMaxLaidOutLength - kMaxLaidOutLength / 2 - 1);
    default: return text.left(kMaxLaidOutLength - 1) + ellipsis;
    }
}

struct Line {
    QString text;
    double width;
};

// Breaks `text` into lines no wider than `width` (<= 0: no limit), at most `maxLines` (0: any);
// when text is left over, the last kept line takes the rest, truncated as the break mode asks.
std::vector<Line> breakLines(const QString& text, const QFont& font, double width, int maxLines, LineBreakMode mode)
{
    const QFontMetricsF fm(font);
    std::vector<Line> out;
    // No wrapping here: only newlines separate lines, and widths may exceed `width`. split()
    // returns at least one item even for an empty text, so the result is never empty and
    // layoutLines may read lines[0].
    if (maxLines == 1 || width <= 0) {
        const QStringList paras = text.split(QLatin1Char('\n'));
        for (const QString& para : paras) {
            out.push_back({para, fm.horizontalAdvance(para)});
            if (maxLines > 0 && int(out.size()) >= maxLines)
                break;
        }
        return out;
    }
    QString t = text;
    // QTextLayout breaks at a line separator, not at '\n'. The swap is one character for one, and
    // the spans below are offsets into `t`, not into `text`.
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(t, font);
    QTextOption opt;
    opt.setWrapMode(mode == LineBreakMode::CharacterWrap ? QTextOption::WrapAnywhere
                                                         : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    std::vector<std::pair<int, int>> spans;
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        // The width must be set before the span is read, since it decides how many characters the
        // line takes.
        l.setLineWidth(width);
        spans.emplace_back(l.textStart(), l.textLength());
    }
    layout.endLayout();
    const bool cut = maxLines > 0 && int(spans.size()) > maxLines;
    if (cut)
        spans.resize(size_t(maxLines));
    for (size_t i = 0; i < spans.size(); ++i) {
        const bool last = i + 1 == spans.size();
        // With "a", "b", "c" on separate lines and maxLines 2, the last kept line starts at "b"
        // and takes everything after it. The separators turn into spaces, so it reads "b c" and is
        // elided only if that is too wide.
        QString s = (last && cut) ? t.mid(spans[i].first) : t.mid(spans[i].first, spans[i].second);
        s.replace(QChar::LineSeparator, QLatin1Char(' '));
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        if (last && cut && fm.horizontalAdvance(s) > width) {
            const Qt::TextElideMode em = elideMode(mode);
            // Without an ellipsis mode the last line falls back to its own span, the part that
            // wrapping had already fitted.
            s = em == Qt::ElideNone ? t.mid(spans[i].first, spans[i].second).trimmed() : fm.elidedText(s, em, width);
        }
        out.push_back({s, std::min(width, fm.horizontalAdvance(s))});
    }
    if (out.empty())
        out.push_back({QString(), 0});
    return out;
}

double lineHeight(const QFont& f)
{
    const QFontMetricsF fm(f);
    return std::ceil(fm.height());
}

// The lines a label of `size` draws: at most `maxLines` (0: any), no more than fit its height (at
// least one), the last one cut as the break mode asks.
std::vector<Line> layoutLines(const QString& whole, const QFont& f, const QSizeF& size, int maxLines, LineBreakMode mode)
{
    const QFontMetricsF fm(f);
    const QString text = laidOutText(whole, mode);
    auto lines = breakLines(text, f, size.width(), maxLines, mode);
    if (maxLines != 1) {
        // Height 50 with line height 20 gives 2 lines. The small addend keeps a quotient just
        // under a whole number from losing a line. When too many lines came out, the text is
        // broken again with this limit instead of dropping the surplus, so the breaking knows
        // which line is the last.
        const int fit = std::max(1, int(std::floor(size.height() / lineHeight(f) + 1e-6)));
        if (int(lines.size()) > fit)
            lines = breakLines(text, f, size.width(), fit, mode);
    }
    if (maxLines == 1 && fm.horizontalAdvance(lines[0].text) > size.width()) {
        const Qt::TextElideMode em = elideMode(mode);
        if (em != Qt::ElideNone)
            lines[0].text = fm.elidedText(text, em, size.width());
        lines[0].width = fm.horizontalAdvance(lines[0].text);
    }
    return lines;
}

} // namespace

Label::Label(QWidget* parent) : View(parent), m_font(systemFont(17))
{
    setUserInteractionEnabled(false);
}

Label::Label(const QRectF& frame, QWidget* parent) : Label(parent)
{
    setFrame(frame);
}

void Label::setText(const QString& t)
{
    // Setting the same text again emits nothing, so listeners don't redo their layout. setFont
    // makes no such comparison and emits on every call.
    if (t == m_text)
        return;
    m_text = t;
    update();
    emit contentChanged();
}

void Label::setFont(const QFont& f)
{
    m_font = f;
    update();
    emit contentChanged();
}

void Label::setTextColor(const QColor& c)
{
    m_textColor = c;
    update();
}

void Label::setHighlightedTextColor(const QColor& c)
{
    m_highlightedTextColor = c;
    update();
}

void Label::setHighlighted(bool h)
{
    if (h == m_highlighted)
        return;
    m_highlighted = h;
    update();
}

void Label::setEnabled(bool e)
{
    m_enabled = e;
    update();
}

void Label::setTextAlignment(Qt::Alignment a)
{
    // An alignment without a vertical part is centred vertically: AlignRight alone becomes
    // AlignRight with AlignVCenter. A missing horizontal part is left as it is and draws from the
    // left edge.
    if (!(a & Qt::AlignVertical_Mask))
        a |= Qt::AlignVCenter;
    m_alignment = a;
    update();
}

void Label::setShadowColor(const QColor& c)
{
    m_shadowColor = c;
    update();
}

void Label::setShadowOffset(const QSizeF& o)
{
    m_shadowOffset = o;
    update();
}

void Label::setAdjustsFontSizeToFitWidth(bool a)
{
    m_adjusts = a;
    update();
}

void Label::setMinimumFontSize(double pt)
{
    m_minimumFontSize = pt;
    update();
}

void Label::setNumberOfLines(int n)
{
    // Negative counts become 0, which means no limit.
    m_lines = std::max(0, n);
    update();
}

void Label::setLineBreakMode(LineBreakMode m)
{
    m_lineBreak = m;
    update();
}

// Shrinks a copy one pixel at a time until the single line fits or the minimum is reached. If 17
// is too wide and 14 is the first size to fit, it tries 16, 15 and 14. m_font stays untouched, so
// a label made wider gets its full size back. Text still too wide at the minimum is left to
// layoutLines to truncate.
QFont Label::effectiveFont() const
{
    if (!m_adjusts || m_lines != 1 || width() <= 0 || m_text.isEmpty())
        return m_font;
    QFont f = m_font;
    const double minSize = m_minimumFontSize > 0 ? m_minimumFontSize : 1;
    // pixelSize() is -1 for a font sized in points, so the count then starts from the rounded font
    // height.
    int px = f.pixelSize() > 0 ? f.pixelSize() : int(std::lround(QFontMetricsF(f).height()));
    const QString text = laidOutText(m_text, m_lineBreak);
    while (px > minSize && QFontMetricsF(f).horizontalAdvance(text) > width()) {
        --px;
        f.setPixelSize(px);
    }
    return f;
}

QSizeF Label::sizeThatFits(const QSizeF& size) const
{
    if (m_text.isEmpty())
        return {0, 0};
    const double w = size.width() > 0 ? size.width() : 0;
    // A single-line label passes width 0 and so reports its natural width, however little was
    // offered. Otherwise an offered width of zero or less means no limit.
    const auto lines = breakLines(laidOutText(m_text, m_lineBreak), m_font, m_lines == 1 ? 0 : w, m_lines, LineBreakMode::Clip);
    double maxW = 0;
    for (auto& l : lines)
        maxW = std::max(maxW, l.width);
    if (w > 0 && m_lines != 1)
        maxW = std::min(maxW, w);
    return {std::ceil(maxW), lineHeight(m_font) * double(lines.size())};
}

// A label of several lines wraps at its present width, and the frame then narrows to the widest
// line. A later call wraps at that narrower width, so restore the width first if longer text
// should use it.
void Label::sizeToFit()
{
    QRectF f = frame();
    f.setSize(sizeThatFits(QSizeF(m_lines == 1 ? 0 : f.width(), 0)));
    setFrame(f);
}

QStringList Label::visibleLines() const
{
    QStringList out;
    if (m_text.isEmpty())
        return out;
    for (const Line& l : layoutLines(m_text, effectiveFont(), bounds().size(), m_lines, m_lineBreak))
        out << l.text;
    return out;
}

void Label::paintEvent(QPaintEvent* e)
{
    View::paintEvent(e);
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = effectiveFont();
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double lh = lineHeight(f);
    const QRectF b = bounds();
    const auto lines = layoutLines(m_text, f, b.size(), m_lines, m_lineBreak);
    const double total = lh * double(lines.size());
    // Centring also holds when the text is taller than the label: one line of 20 in a height of 10
    // starts 5 above the top and overflows equally on both sides.
    double y = b.top() + (b.height() - total) / 2;
    if (m_alignment & Qt::AlignTop)
        y = b.top();
    else if (m_alignment & Qt::AlignBottom)
        y = b.bottom() - total;
    QColor color = (m_highlighted && m_highlightedTextColor.isValid()) ? m_highlightedTextColor : m_textColor;
    // Disabled grey overrides the highlighted colour too, but keeps the alpha of the colour it
    // replaces.
    if (!m_enabled)
        color = QColor(128, 128, 128, color.alpha());
    const bool shadow = m_shadowColor.isValid() && m_shadowColor.alpha() > 0 && !m_highlighted &&
                        !m_shadowOffset.isNull();
    for (const Line& l : lines) {
        double x = b.left();
        if (m_alignment & Qt::AlignHCenter)
            x = b.left() + (b.width() - l.width) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = b.right() - l.width;
        // drawText takes the baseline, not the top. The line height is rounded up, and half of the
        // surplus goes above the text: font height 19.4 and ascent 15 put the baseline 15.3 below
        // `y`.
        const double baseline = y + (lh - fm.height()) / 2 + fm.ascent();
        // The shadow goes first so that the text covers it where they overlap.
        if (shadow) {
            p.setPen(m_shadowColor);
            p.drawText(QPointF(x + m_shadowOffset.width(), baseline + m_shadowOffset.height()), l.text);
        }
        p.setPen(color);
        p.drawText(QPointF(x, baseline), l.text);
        y += lh;
    }
}

} // namespace ui
