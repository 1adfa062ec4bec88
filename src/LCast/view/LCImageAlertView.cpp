/*
 * Builds the image promotion's views on first use and fills them in stages. loadAlertView takes
 * the record from the facade, or registers itself to run again once the content is prepared.
 * loadView then sets the texts and starts the picture load, and pictureArrived makes the panel
 * visible and records the display. The stages share m_appDO, which has to be set before loadView
 * because loadView and pictureArrived read it unchecked. Both buttons end in dismissAlertView, and
 * the confirm button also starts a click object that outlives the panel.
 */
#include "LCast/view/LCImageAlertView.h"

#include "LCast/LCastAPI.h"
#include "LCast/util/LCastUtil.h"
#include "clients/WebImageLoader.h"
#include "foundation/NotificationCenter.h"

#include <algorithm>

namespace {
const QColor kShadow(128, 128, 128);
constexpr double kContentWidth = 200;
constexpr double kDescMeasureWidth = 180;
constexpr double kDescMaxHeight = 1000;

QFont systemFont(double points, bool bold = false)
{
    QFont f;
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}
} // namespace

LCImageAlertView::LCImageAlertView(QWidget* parent) : ui::View(parent) {}

LCImageAlertView::~LCImageAlertView()
{
    // The handler registered while waiting captures this panel, so it has to go before the panel
    // does.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

ui::View* LCImageAlertView::contentView()
{
    // The pointer is a QPointer, so it turns null if the view is deleted elsewhere and the next
    // call builds a new one. The other accessors follow the same pattern and get their parent
    // through an accessor too, so they can be called in any order.
    if (!m_contentView) {
        m_contentView = new ui::View(this);
        m_contentView->setBackgroundColor(Qt::transparent);
    }
    return m_contentView;
}

ui::Label* LCImageAlertView::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = new ui::Label(contentView());
        m_titleLabel->setFont(systemFont(16, true));
        m_titleLabel->setTextColor(Qt::white);
        m_titleLabel->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_titleLabel->setShadowColor(kShadow);
        m_titleLabel->setShadowOffset(QSizeF(1, 1));
        m_titleLabel->setBackgroundColor(Qt::transparent);
    }
    return m_titleLabel;
}

ui::ImageView* LCImageAlertView::imageView()
{
    if (!m_imageView)
        m_imageView = new ui::ImageView(contentView());
    return m_imageView;
}

ui::ScrollView* LCImageAlertView::descScrollView()
{
    if (!m_descScrollView)
        m_descScrollView = new ui::ScrollView(contentView());
    return m_descScrollView;
}

ui::Label* LCImageAlertView::descLabel()
{
    if (!m_descLabel) {
        // The label sits inside the scroll view's content, not beside it, so that a long
        // description scrolls.
        m_descLabel = new ui::Label(descScrollView()->contentView());
        m_descLabel->setFont(systemFont(14));
        m_descLabel->setTextColor(Qt::white);
        m_descLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_descLabel->setShadowColor(kShadow);
        m_descLabel->setShadowOffset(QSizeF(1, 1));
        m_descLabel->setNumberOfLines(0);
        m_descLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    }
    return m_descLabel;
}

ui::Button* LCImageAlertView::cancelButton()
{
    if (!m_cancelButton) {
        m_cancelButton = ui::Button::buttonWithType(ui::ButtonType::RoundedRect, contentView());
        m_cancelButton->setTitle(LCastUtil::localizedString(QStringLiteral("AlertCancel")));
        m_cancelButton->addTarget(this, [this] { dismissAlertView(); }, ui::ControlEvent::TouchUpInside);
    }
    return m_cancelButton;
}

ui::Button* LCImageAlertView::confirmButton()
{
    if (!m_confirmButton) {
        m_confirmButton = ui::Button::buttonWithType(ui::ButtonType::RoundedRect, contentView());
        m_confirmButton->setTitle(LCastUtil::localizedString(QStringLiteral("AlertOK")));
        m_confirmButton->addTarget(this, [this] { jumbToApp(); }, ui::ControlEvent::TouchUpInside);
    }
    return m_confirmButton;
}

// Stacks the parts downwards, each placed from the bottom of the one above. The title ends at 21,
// the picture runs from 31 to 211, the description from 221 to 321, and the buttons start at 321.
// Since it goes through the accessors, the first call also creates all the views.
void LCImageAlertView::layoutSubviews()
{
    contentView()->setFrame(QRectF(60, 80, kContentWidth, 360));
    titleLabel()->setFrame(QRectF(0, 0, kContentWidth, 21));
    imageView()->setFrame(QRectF(10, titleLabel()->frame().bottom() + 10, 180, 180));
    descScrollView()->setFrame(QRectF(0, imageView()->frame().bottom() + 10, kContentWidth, 100));
    const QString text = descLabel()->text();
    // The text is measured 180 wide but laid out 200 wide, which leaves some slack for wrapping.
    // Empty text gets height 0 and very long text is cut off at 1000.
    const double height = text.isEmpty()
                              ? 0
                              : std::min(kDescMaxHeight,
                                         LCastUtil::calculateSizeOfString(text, descLabel()->font(), kDescMeasureWidth).height());
    descLabel()->setFrame(QRectF(0, 0, kContentWidth, height));
    // The content is exactly as wide as the scroll view, so only the height can exceed it.
    descScrollView()->setContentSize(QSizeF(descScrollView()->frame().width(), descLabel()->frame().height()));
    const double buttonsY = descScrollView()->frame().bottom();
    cancelButton()->setFrame(QRectF(20, buttonsY, 60, 40));
    confirmButton()->setFrame(QRectF(120, buttonsY, 60, 40));
}

void LCImageAlertView::resizeEvent(QResizeEvent* e)
{
    ui::View::resizeEvent(e);
    layoutSubviews();
}

void LCImageAlertView::loadAlertView()
{
    // Hides the panel before the readiness test, so an empty panel is not seen while it waits.
    setAlpha(0);
    if (!LCPromotionViews::contentIsReady(this, [this] { loadAlertView(); }))
        return;
    // Being ready does not mean there is an image promotion. Without one the panel stays
    // invisible, and it is no longer registered for the notification.
    LCastAPI* api = LCastAPI::sharedManager();
    if (!api->imageAppDO())
        return;
    m_appDO = api->imageAppDO();
    loadView();
}

void LCImageAlertView::loadView()
{
    layoutSubviews();
    setBackgroundColor(Qt::transparent);
    titleLabel()->setText(m_appDO->normaAppDO.appName);
    descLabel()->setText(m_appDO->normaAppDO.appDesc);
    if (!m_appDO->bigIconUrl.isEmpty())
        clients::WebImageLoader::shared().load(QUrl(m_appDO->bigIconUrl), imageView(),
                                               [this](const QUrl&, const fnd::Image& image) { pictureArrived(image); });
    // The description's height depends on its text, which was set after the first layout, so the
    // frames are worked out again.
    layoutSubviews();
}

void LCImageAlertView::pictureArrived(const fnd::Image& image)
{
    if (image.isNull())
        return; // no picture: the panel stays invisible and records nothing
    setAlpha(1);
    imageView()->setImage(image);
    LCastUtil::saveDisplayInfoWithAppID(m_appDO->normaAppDO.appID, QString::fromLatin1(kLCAlertTypeImage));
    if (LCAlertViewDelegate* d = m_delegate.get())
        d->normalAlertViewDidLoadWithAppInfo(this, *m_appDO);
}

void LCImageAlertView::dismissAlertView()
{
    // This runs inside a button's own handler, and the button is a descendant of the panel.
    // deleteLater puts the deletion off until control is back in the event loop.
    removeFromSuperview();
    deleteLater();
}

void LCImageAlertView::jumbToApp()
{
    // The deletion is deferred, so m_appDO can still be read after this call. The click keeps its
    // own copy of the record and does not need the panel afterwards.
    dismissAlertView();
    if (m_appDO)
        m_click = LCPromotionClick::start(QString::fromLatin1(kLCAlertTypeImage), m_appDO->normaAppDO);
}

void LCImageAlertView::openAppUrl()
{
    if (m_click)
        m_click->openAppUrl();
}
