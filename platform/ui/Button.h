#pragma once
// Buttons with per-state background image, image, title, title colour and title shadow colour.
// A state without a value of its own falls back: the exact state, then highlighted / disabled /
// selected alone, then normal.
//
// The background image is stretched over the bounds; the image (an ImageView) and the title (a
// Label) sit side by side, centred, inside the content insets. The button lays them out again
// only when something that moves them changes (title, image, font, size, insets, alignment or a
// state whose title or image differs), so a subclass may move its title label between layouts
// (e.g. a title that sinks two points while pressed).
#include "foundation/Image.h"
#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <QMarginsF>
#include <map>

namespace ui {

enum class ButtonType { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
    Q_OBJECT
public:
    explicit Button(QWidget* parent = nullptr);
    explicit Button(ButtonType type, QWidget* parent = nullptr);
    Button(const QRectF& frame, QWidget* parent = nullptr);
    static Button* buttonWithType(ButtonType type, QWidget* parent = nullptr);

    ButtonType buttonType() const { return m_type; }

    void setTitle(const QString& title, ControlStates state = ControlState::Normal);
    void setTitleColor(const QColor& c, ControlStates state = ControlState::Normal);
    void setTitleShadowColor(const QColor& c, ControlStates state = ControlState::Normal);
    void setImage(const fnd::Image& image, ControlStates state = ControlState::Normal);
    void setBackgroundImage(const fnd::Image& image, ControlStates state = ControlState::Normal);
    // Stretch caps of the background images (see ImageView); 0, 0 scales plainly.
    void setBackgroundImageCaps(int leftCap, int topCap);

    // Values for a state, with the fallback to normal. An empty title / null image / invalid colour
    // means none.
    QString titleForState(ControlStates state) const;
    QColor titleColorForState(ControlStates state) const;
    QColor titleShadowColorForState(ControlStates state) const;
    fnd::Image imageForState(ControlStates state) const;
    fnd::Image backgroundImageForState(ControlStates state) const;

    QString currentTitle() const { return titleForState(state()); }
    QColor currentTitleColor() const { return titleColorForState(state()); }
    QColor currentTitleShadowColor() const { return titleShadowColorForState(state()); }
    fnd::Image currentImage() const { return imageForState(state()); }
    fnd::Image currentBackgroundImage() const { return backgroundImageForState(state()); }

    Label* titleLabel() const { return m_titleLabel; }   // font, shadowOffset, ...: set them here
    ImageView* imageView() const { return m_imageView; }

    QMarginsF contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(const QMarginsF& m);
    QMarginsF titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(const QMarginsF& m);
    QMarginsF imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(const QMarginsF& m);

    // Darken the image and background while highlighted when the highlighted state has none of its
    // own (default on).
    bool adjustsImageWhenHighlighted() const { return m_adjustsImage; }
    void setAdjustsImageWhenHighlighted(bool a) { m_adjustsImage = a; update(); }
    // A soft white glow in the middle while highlighted (default off).
    bool showsTouchWhenHighlighted() const { return m_glow; }
    void setShowsTouchWhenHighlighted(bool g) { m_glow = g; update(); }

    QSizeF sizeThatFits(const QSizeF& size) const;
    void sizeToFit();

    // Where the parts go for the given bounds (used by layoutSubviews).
    QRectF titleRectForContentRect(const QRectF& content) const;
    QRectF imageRectForContentRect(const QRectF& content) const;
    QRectF contentRectForBounds(const QRectF& bounds) const;

    // Places the image view and the title label. Called on changes only (see above); subclasses
    // may extend it.
    void layoutSubviews() override;
    void setNeedsLayout(); // lays out now when the inputs of the layout changed

protected:
    void paintEvent(QPaintEvent* e) override;
    void stateChanged() override;

private:
    void init(ButtonType type);
    void applyState();
    QString layoutKey() const;
    template <class T>
    static T lookup(const std::map<quint32, T>& m, ControlStates s, const std::function<bool(const T&)>& has);

    ButtonType m_type = ButtonType::Custom;
    std::map<quint32, QString> m_titles;
    std::map<quint32, QColor> m_titleColors, m_shadowColors;
    std::map<quint32, fnd::Image> m_images, m_backgrounds;
    int m_bgLeftCap = 0, m_bgTopCap = 0;
    Label* m_titleLabel = nullptr;
    ImageView* m_imageView = nullptr;
    QMarginsF m_contentInsets, m_titleInsets, m_imageInsets;
    bool m_adjustsImage = true, m_glow = false;
    QString m_lastLayoutKey;
    QImage m_bgCache; // upright pixels of the current background
    qint64 m_bgCacheKey = 0;
};

} // namespace ui
