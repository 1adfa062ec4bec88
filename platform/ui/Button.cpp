/*
 * Draws a push button and arranges its image view and title label. Setters store titles, colours
 * and images in maps keyed by control state; applyState then resolves them for the current state,
 * pushes the results into the two child views and asks for layout and repaint. Layout runs at
 * once, but only when a text key of its inputs has changed. The button paints its shape,
 * background image and glow itself, and the child views appear above that.
 */
#include "ui/Button.h"

#include <QPainter>
#include <QPaintEvent>
#include <QRadialGradient>
#include <QLinearGradient>

namespace ui {

namespace {

// Works on a converted copy, so src stays as it was. SourceAtop keeps the alpha of the image, so
// transparent areas stay transparent; an amount of 0.35 lays black with alpha 89 over the rest.
QImage darkened(const QImage& src, double amount)
{
    if (src.isNull())
        return src;
    QImage out = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(out.rect(), QColor(0, 0, 0, int(255 * amount)));
    return out;
}

QRectF inset(const QRectF& r, const QMarginsF& m)
{
    return r.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
}

} // namespace

Button::Button(QWidget* parent) : Control(parent) { init(ButtonType::Custom); }

Button::Button(ButtonType type, QWidget* parent) : Control(parent) { init(type); }

Button::Button(const QRectF& frame, QWidget* parent) : Control(parent)
{
    init(ButtonType::Custom);
    setFrame(frame);
}

Button* Button::buttonWithType(ButtonType type, QWidget* parent) { return new Button(type, parent); }

void Button::init(ButtonType type)
{
    m_type = type;
    m_imageView = new ImageView(this);
    m_imageView->hide();
    m_titleLabel = new Label(this);
    m_titleLabel->setFont(boldSystemFont(15));
    m_titleLabel->setTextAlignment(Qt::AlignCenter);
    m_titleLabel->setShadowOffset(QSizeF(0, 0));
    m_titleLabel->hide();
    // Changes made directly on the label, past the button's setters, also reach the layout this
    // way.
    connect(m_titleLabel, &Label::contentChanged, this, [this] { setNeedsLayout(); });
    if (type == ButtonType::RoundedRect) {
        m_titleColors[quint32(ControlState::Normal)] = QColor(50, 79, 133);
        m_titleColors[quint32(ControlState::Highlighted)] = Qt::white;
    } else {
        m_titleColors[quint32(ControlState::Normal)] = Qt::white;
    }
    if (type == ButtonType::DetailDisclosure || type == ButtonType::InfoLight || type == ButtonType::InfoDark ||
        type == ButtonType::ContactAdd)
        resize(29, 31);
    // Comes last because it writes to the label and image view and reads the colours set above.
    applyState();
}

// Looks for the exact combination of states first, then for single states in the order
// Highlighted, Disabled, Selected, and last for Normal. For Highlighted with Selected, where only
// Selected and Normal are stored, the Selected entry is returned. Entries that fail the has test
// count as absent; if nothing is found the result is a default-constructed T.
template <class T>
T Button::lookup(const std::map<quint32, T>& m, ControlStates s, const std::function<bool(const T&)>& has)
{
    auto get = [&](quint32 key, T* out) {
        auto it = m.find(key);
        if (it != m.end() && has(it->second)) {
            *out = it->second;
            return true;
        }
        return false;
    };
    T v{};
    if (get(quint32(s.toInt()), &v))
        return v;
    for (ControlState one : {ControlState::Highlighted, ControlState::Disabled, ControlState::Selected})
        if (s.testFlag(one) && get(quint32(one), &v))
            return v;
    get(quint32(ControlState::Normal), &v);
    return v;
}

QString Button::titleForState(ControlStates s) const
{
    // Tests for null, not for empty: an empty title that is not null counts as set and hides the
    // label in that state instead of falling back to Normal.
    return lookup<QString>(m_titles, s, [](const QString& t) { return !t.isNull(); });
}

QColor Button::titleColorForState(ControlStates s) const
{
    return lookup<QColor>(m_titleColors, s, [](const QColor& c) { return c.isValid(); });
}

QColor Button::titleShadowColorForState(ControlStates s) const
{
    return lookup<QColor>(m_shadowColors, s, [](const QColor& c) { return c.isValid(); });
}

fnd::Image Button::imageForState(ControlStates s) const
{
    return lookup<fnd::Image>(m_images, s, [](const fnd::Image& i) { return !i.isNull(); });
}

fnd::Image Button::backgroundImageForState(ControlStates s) const
{
    return lookup<fnd::Image>(m_backgrounds, s, [](const fnd::Image& i) { return !i.isNull(); });
}

void Button::setTitle(const QString& title, ControlStates s)
{
    // A null title removes the entry. The setters below store even null or invalid values, and the
    // has test in lookup skips those.
    if (title.isNull())
        m_titles.erase(quint32(s.toInt()));
    else
        m_titles[quint32(s.toInt())] = title;
    applyState();
}

void Button::setTitleColor(const QColor& c, ControlStates s)
{
    m_titleColors[quint32(s.toInt())] = c;
    applyState();
}

void Button::setTitleShadowColor(const QColor& c, ControlStates s)
{
    m_shadowColors[quint32(s.toInt())] = c;
    applyState();
}

void Button::setImage(const fnd::Image& image, ControlStates s)
{
    m_images[quint32(s.toInt())] = image;
    applyState();
}

void Button::setBackgroundImage(const fnd::Image& image, ControlStates s)
{
    m_backgrounds[quint32(s.toInt())] = image;
    applyState();
}

void Button::setBackgroundImageCaps(int leftCap, int topCap)
{
    m_bgLeftCap = leftCap;
    m_bgTopCap = topCap;
    // The caps affect only how the background is stretched, so a repaint is enough.
    update();
}

void Button::setContentEdgeInsets(const QMarginsF& m)
{
    m_contentInsets = m;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const QMarginsF& m)
{
    m_titleInsets = m;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const QMarginsF& m)
{
    m_imageInsets = m;
    setNeedsLayout();
}

void Button::stateChanged()
{
    applyState();
}

// Must run after each change to the state or to one of the maps, since the child views and
// m_bgCache hold resolved copies.
void Button::applyState()
{
    const ControlStates s = state();
    const QString title = currentTitle();
    m_titleLabel->setText(title);
    m_titleLabel->setTextColor(currentTitleColor());
    m_titleLabel->setShadowColor(currentTitleShadowColor());
    m_titleLabel->setVisible(!title.isEmpty());
    fnd::Image img = currentImage();
    // Asks the map itself, because currentImage may have fallen back to another state's picture.
    // Darkening is meant for such a borrowed picture, not for one supplied for Highlighted.
    const bool ownHighlighted = m_images.count(quint32(ControlState::Highlighted)) &&
                                !m_images.at(quint32(ControlState::Highlighted)).isNull();
    if (!img.isNull() && s.testFlag(ControlState::Highlighted) && !ownHighlighted && m_adjustsImage)
        img = fnd::Image(darkened(img.upright(), 0.35));
    m_imageView->setImage(img);
    m_imageView->setVisible(!img.isNull());
    m_imageView->setAlpha(s.testFlag(ControlState::Disabled) && m_type == ButtonType::Custom ? 0.5 : 1.0);
    const fnd::Image bg = currentBackgroundImage();
    // Kept so that paintEvent need not resolve and convert the background on each repaint.
    m_bgCache = bg.upright();
    setNeedsLayout();
    // Needed besides the layout call, which does nothing when only colours, state or background
    // have changed.
    update();
}

// Lists what the layout depends on. A new input to the rect methods must be added here, or
// changing it will not move the children. Only the image's size counts, so swapping in another
// picture of equal size causes no layout. The alignments share one number, horizontal * 10 +
// vertical, which stays unambiguous while vertical is below 10.
QString Button::layoutKey() const
{
    const QFont f = m_titleLabel->font();
    const QSizeF is = m_imageView->image().size();
    auto ins = [](const QMarginsF& m) {
        return QStringLiteral("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
    };
    return QStringLiteral("%1|%2|%3x%4|%5x%6|%7|%8|%9|%10")
        .arg(m_titleLabel->text(), f.key())
        .arg(is.width())
        .arg(is.height())
        .arg(width())
        .arg(height())
        .arg(ins(m_contentInsets), ins(m_titleInsets), ins(m_imageInsets))
        .arg(int(contentHorizontalAlignment()) * 10 + int(contentVerticalAlignment()));
}

void Button::setNeedsLayout()
{
    if (layoutKey() != m_lastLayoutKey)
        layoutSubviews();
}

QRectF Button::contentRectForBounds(const QRectF& b) const { return inset(b, m_contentInsets); }

namespace {
struct PartSizes {
    QSizeF image, title;
};
} // namespace

// The image keeps its full width and the title gets what is left: with content 100 wide, an image
// of 30 and a title of 90, the title is cut to 70. The image and title insets play no part here.
static PartSizes partSizes(const Button* b, const QRectF& content)
{
    PartSizes s;
    s.image = b->imageView()->image().isNull() ? QSizeF() : b->imageView()->image().size();
    if (!b->titleLabel()->text().isEmpty()) {
        s.title = b->titleLabel()->sizeThatFits(QSizeF());
        const double room = std::max(0.0, content.width() - s.image.width());
        s.title.setWidth(std::min(s.title.width(), room));
        s.title.setHeight(std::min(s.title.height(), std::max(content.height(), 0.0)));
    }
    return s;
}

static double placeY(ContentVerticalAlignment a, const QRectF& area, double h)
{
    switch (a) {
    case ContentVerticalAlignment::Top: return area.top();
    case ContentVerticalAlignment::Bottom: return area.bottom() - h;
    // Serves Center and also Fill, where callers pass the full area height and the offset becomes
    // 0.
    default: return area.top() + (area.height() - h) / 2;
    }
}

// Places image and title as one block. In an area 200 wide with an image of 30 and a title of 70,
// centring puts the image at 50 and titleRectForContentRect puts the title at 80. Each method
// applies only its own insets, so the parts can be shifted separately; a left image inset of 10
// moves a centred image by 5.
QRectF Button::imageRectForContentRect(const QRectF& content) const
{
    const PartSizes s = partSizes(this, content);
    if (s.image.isEmpty())
        return {};
    const QRectF area = inset(content, m_imageInsets);
    const double total = s.image.width() + s.title.width();
    double x = area.left() + (area.width() - total) / 2;
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left:
    case ContentHorizontalAlignment::Fill: x = area.left(); break;
    case ContentHorizontalAlignment::Right: x = area.right() - total; break;
    default: break;
    }
    double h = s.image.height();
    if (contentVerticalAlignment() == ContentVerticalAlignment::Fill)
        h = area.height();
    return QRectF(x, placeY(contentVerticalAlignment(), area, h), s.image.width(), h);
}

QRectF Button::titleRectForContentRect(const QRectF& content) const
{
    const PartSizes s = partSizes(this, content);
    if (s.title.isEmpty())
        return {};
    const QRectF area = inset(content, m_titleInsets);
    const double iw = s.image.width();
    double w = s.title.width();
    const double total = iw + w;
    double x = area.left() + (area.width() - total) / 2 + iw;
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left: x = area.left() + iw; break;
    // Fill keeps the image at the left at its own width and gives the title the rest of the area,
    // never less than 0.
    case ContentHorizontalAlignment::Fill:
        x = area.left() + iw;
        w = std::max(0.0, area.width() - iw);
        break;
    case ContentHorizontalAlignment::Right: x = area.right() - w; break;
    default: break;
    }
    double h = s.title.height();
    if (contentVerticalAlignment() == ContentVerticalAlignment::Fill)
        h = area.height();
    return QRectF(x, placeY(contentVerticalAlignment(), area, h), w, h);
}

void Button::layoutSubviews()
{
    const QRectF content = contentRectForBounds(bounds());
    const QRectF ir = imageRectForContentRect(content);
    const QRectF tr = titleRectForContentRect(content);
    m_imageView->setFrame(ir);
    m_titleLabel->setFrame(tr);
    // Recorded after the frames are set, so that setNeedsLayout can skip the work until an input
    // changes.
    m_lastLayoutKey = layoutKey();
}

// Ignores the proposed size. The huge content rect keeps partSizes from cutting the title. An
// image of 20x20, a title of 60x18 and content insets of 10 on each side give 100x40; a 120x30
// background then raises this to 120x40.
QSizeF Button::sizeThatFits(const QSizeF&) const
{
    const PartSizes s = partSizes(this, QRectF(0, 0, 1e6, 1e6));
    QSizeF c(s.image.width() + s.title.width(), std::max(s.image.height(), s.title.height()));
    c += QSizeF(m_contentInsets.left() + m_contentInsets.right(), m_contentInsets.top() + m_contentInsets.bottom());
    const fnd::Image bg = currentBackgroundImage();
    if (!bg.isNull())
        c = c.expandedTo(bg.size());
    return c;
}

void Button::sizeToFit()
{
    // Only the size changes; the origin of the frame stays.
    QRectF f = frame();
    f.setSize(sizeThatFits(QSizeF()));
    setFrame(f);
}

void Button::paintEvent(QPaintEvent* e)
{
    // Runs before the painter below is opened, because a widget allows only one active painter at
    // a time.
    View::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ControlStates s = state();
    const QRectF b = bounds();
    if (m_type == ButtonType::RoundedRect) {
        // Moved in by half the pen width so that the 1-wide outline stays inside the bounds.
        const QRectF r = b.adjusted(0.5, 0.5, -0.5, -0.5);
        if (s.testFlag(ControlState::Highlighted)) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, QColor(5, 140, 245));
            g.setColorAt(1, QColor(1, 93, 230));
            p.setBrush(g);
        } else {
            p.setBrush(Qt::white);
        }
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.drawRoundedRect(r, 9, 9);
    } else if (m_type == ButtonType::DetailDisclosure || m_type == ButtonType::InfoLight ||
               m_type == ButtonType::InfoDark || m_type == ButtonType::ContactAdd) {
        const QRectF r(b.center().x() - 11, b.center().y() - 11, 22, 22);
        const bool dark = m_type == ButtonType::InfoDark;
        p.setPen(Qt::NoPen);
        p.setBrush(m_type == ButtonType::DetailDisclosure ? QColor(36, 112, 216)
                                                          : (dark ? QColor(60, 60, 60) : QColor(255, 255, 255, 230)));
        if (s.testFlag(ControlState::Highlighted))
            p.setBrush(p.brush().color().darker(130));
        p.drawEllipse(r);
        QPen pen(m_type == ButtonType::InfoLight ? QColor(40, 40, 40) : Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPointF c = r.center();
        if (m_type == ButtonType::DetailDisclosure) {
            p.drawPolyline(QPolygonF({c + QPointF(-2.5, -5), c + QPointF(2.5, 0), c + QPointF(-2.5, 5)}));
        } else if (m_type == ButtonType::ContactAdd) {
            p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
            p.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
        } else {
            p.drawLine(c + QPointF(0, -1), c + QPointF(0, 5));
            // With the round cap and the 2.6-wide pen a single point shows as a round dot.
            p.drawPoint(c + QPointF(0, -5));
        }
    }
    if (!m_bgCache.isNull()) {
        // The maps are checked directly, as in applyState: a background supplied for Highlighted
        // or Disabled is drawn as it is, and only one borrowed from another state is darkened or
        // faded.
        const bool ownHighlighted = m_backgrounds.count(quint32(ControlState::Highlighted)) &&
                                    !m_backgrounds.at(quint32(ControlState::Highlighted)).isNull();
        const bool ownDisabled = m_backgrounds.count(quint32(ControlState::Disabled)) &&
                                 !m_backgrounds.at(quint32(ControlState::Disabled)).isNull();
        if (s.testFlag(ControlState::Disabled) && !ownDisabled)
            p.setOpacity(0.5);
        if (s.testFlag(ControlState::Highlighted) && !ownHighlighted && m_adjustsImage) {
            QImage d = darkened(m_bgCache, 0.35);
            drawStretchedImage(p, b, d, m_bgLeftCap, m_bgTopCap);
        } else {
            drawStretchedImage(p, b, m_bgCache, m_bgLeftCap, m_bgTopCap);
        }
        // Restored so that the fading does not carry over to the glow.
        p.setOpacity(1);
    }
    // Painted last, over the background: white that fades from alpha 200 at the centre to 0 at a
    // radius of 20, whatever the button's size.
    if (m_glow && s.testFlag(ControlState::Highlighted)) {
        const QPointF c = b.center();
        QRadialGradient g(c, 20);
        g.setColorAt(0, QColor(255, 255, 255, 200));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, 20, 20);
    }
}

} // namespace ui
