#pragma once
// Views: the phone platform's view tree on Qt widgets.
//
// A View is a QWidget whose frame is given in points (1 point = 1 pixel). Each view carries a
// Layer with an opacity, an affine transform about the view's centre, an optional shape mask
// (a path in the view's own coordinates, non-zero or even-odd fill), a corner radius and its
// animations. Qt widgets cannot transform a widget subtree, so a view whose layer shows anything
// but the plain state is drawn through a graphics effect: Qt renders the view and its subviews
// into an off-screen pixmap, and the effect paints that pixmap with the layer's presentation
// opacity, transform and mask. Hit testing stays on the untransformed frame.
#include "ui/Animation.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <map>

namespace ui {

class View;
class ViewController;
class Window;

class Layer {
public:
    explicit Layer(View* owner) : m_owner(owner) {}

    double opacity() const { return m_opacity; }
    void setOpacity(double o);
    QTransform transform() const { return m_transform; }
    void setTransform(const QTransform& t);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r);

    // Shape mask; an empty optional means no mask. An empty path hides everything.
    bool hasMask() const { return m_hasMask; }
    QPainterPath maskPath() const { return m_mask; }
    Qt::FillRule maskFillRule() const { return m_mask.fillRule(); }
    void setMaskPath(const QPainterPath& path, Qt::FillRule rule = Qt::WindingFill);
    void clearMask();

    // Animations, keyed. Adding copies the animation; a key already in use is replaced (the old
    // one is told it did not finish).
    void addAnimation(const std::shared_ptr<Animation>& anim, const QString& key);
    void removeAnimationForKey(const QString& key);
    void removeAllAnimations();
    std::shared_ptr<Animation> animationForKey(const QString& key) const;
    QStringList animationKeys() const;
    bool hasAnimations() const { return !m_anims.empty(); }

    // The values as shown now: the model values with the running animations applied.
    double presentationOpacity() const;
    QTransform presentationTransform() const;
    QPointF presentationPositionOffset() const;
    QVariant presentationValue(const QString& keyPath) const;

    View* view() const { return m_owner; }
    bool needsEffect() const;

private:
    friend class AnimationEngine;
    friend class View;
    struct Running {
        std::shared_ptr<Animation> anim;
        double start = 0;
        bool stopped = false;
        quint64 timer = 0;
        quint64 serial = 0;
    };
    void finish(const QString& key, quint64 serial);
    void changed();

    View* m_owner;
    double m_opacity = 1.0;
    QTransform m_transform;
    double m_cornerRadius = 0;
    bool m_hasMask = false;
    QPainterPath m_mask;
    std::vector<std::pair<QString, Running>> m_anims; // in order of addition
    quint64 m_serial = 0;
};

class View : public QWidget {
    Q_OBJECT
public:
    explicit View(QWidget* parent = nullptr);
    explicit View(const QRectF& frame, QWidget* parent = nullptr);
    ~View() override;

    Layer* layer() { return &m_layer; }
    const Layer* layer() const { return &m_layer; }

    QRectF frame() const;
    void setFrame(const QRectF& r);
    QRectF bounds() const { return QRectF(QPointF(0, 0), QSizeF(size())); }
    QPointF center() const { return frame().center(); }
    void setCenter(const QPointF& c);

    double alpha() const { return m_layer.opacity(); }
    void setAlpha(double a) { m_layer.setOpacity(a); }
    QTransform transform() const { return m_layer.transform(); }
    void setTransform(const QTransform& t) { m_layer.setTransform(t); }
    bool isHiddenView() const { return isHidden(); }
    void setHiddenView(bool h) { setVisible(!h); }

    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& c);
    bool isUserInteractionEnabled() const { return !testAttribute(Qt::WA_TransparentForMouseEvents); }
    void setUserInteractionEnabled(bool on);
    bool clipsToBounds() const { return m_clips; }
    void setClipsToBounds(bool c) { m_clips = c; update(); }
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }
    View* viewWithTag(int tag);

    // The view tree.
    void addSubview(QWidget* v);
    void insertSubviewAtIndex(QWidget* v, int index);
    void insertSubviewBelow(QWidget* v, QWidget* sibling);
    void bringSubviewToFront(QWidget* v);
    void sendSubviewToBack(QWidget* v);
    // Takes the view out of its superview and off the screen. It is not deleted: its owner keeps
    // it (a later addSubview shows it again, unless it was hidden) or deletes it.
    void removeFromSuperview();
    QList<QWidget*> subviews() const;
    View* superview() const;
    Window* window() const;

    // The responder chain: a controller's root view answers its controller, else its superview.
    QObject* nextResponder() const;
    ViewController* viewController() const;

    // Block animations of frame, centre, alpha and transform over `duration` seconds.
    static void animate(double duration, const std::function<void()>& changes,
                        const std::function<void(bool finished)>& completion = {});
    static void animate(double duration, double delay, TimingFunction curve,
                        const std::function<void()>& changes,
                        const std::function<void(bool finished)>& completion = {});
    static bool insideAnimationBlock();

    // Grab of the view as shown (transforms, opacity and masks of its subviews included).
    QImage snapshot();

protected:
    void paintEvent(QPaintEvent*) override;
    void setViewController(ViewController* c);
    friend class ViewController;
    friend class Layer;

    virtual void layerChanged();

private:
    void updateEffect();
    friend void animateBlockFrames();
    Layer m_layer;
    QRectF m_modelFrame;
    bool m_frameAnimating = false;
public:
    quint64 m_frameSerial = 0; // bumped by every setFrame; a running frame animation stops when it changes
private:
    QColor m_background = Qt::transparent;
    bool m_clips = false;
    int m_tag = 0;
    QPointer<QObject> m_controller; // the ViewController whose root view this is
    class LayerEffect* m_effect = nullptr;
};

} // namespace ui
