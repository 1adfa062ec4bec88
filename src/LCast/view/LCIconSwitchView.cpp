/*
 * Shows one promoted app's icon at a time and changes it on a timer, choosing by weight.
 * loadWithContent() stores the list, and loadView() fetches each icon once into hidden views. When
 * all have arrived, finishLoadImages() tells the delegate and starts the timer. Each tick runs
 * loadIconByPercentage(), which draws an app, records the display and puts the icon in the visible
 * view. Clicks and display records both go by m_selected, the index of the last draw.
 */
#include "LCast/view/LCIconSwitchView.h"

#include "LCast/LCastAPI.h"
#include "LCast/util/LCastUtil.h"
#include "clients/WebImageLoader.h"
#include "foundation/NotificationCenter.h"

#include <algorithm>

LCIconSwitchView::LCIconSwitchView(QWidget* parent) : ui::View(parent) {}

LCIconSwitchView::~LCIconSwitchView()
{
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    // The timer's callback uses this object, so it must not fire after the destructor.
    if (m_switchTimer)
        fnd::Clock::cancel(m_switchTimer);
    // The preloading views have no parent, so they must be deleted here; a QPointer is null for
    // one already gone.
    for (const QPointer<ui::ImageView>& v : m_imageViewList)
        delete v.data();
}

ui::View* LCIconSwitchView::contentView()
{
    if (!m_contentView) {
        m_contentView = new ui::View(this);
        m_contentView->setClipsToBounds(true);
    }
    return m_contentView;
}

ui::ImageView* LCIconSwitchView::imageView()
{
    if (!m_imageView)
        m_imageView = new ui::ImageView(contentView());
    return m_imageView;
}

ui::Button* LCIconSwitchView::iconButton()
{
    if (!m_iconButton) {
        m_iconButton = ui::Button::buttonWithType(ui::ButtonType::Custom, contentView());
        m_iconButton->addTarget(this, [this](ui::Control* sender) { clickIconButton(sender); },
                                ui::ControlEvent::TouchUpInside);
        m_iconButton->raise();
    }
    return m_iconButton;
}

void LCIconSwitchView::layoutSubviews()
{
    contentView()->setFrame(bounds());
    imageView()->setFrame(bounds());
    iconButton()->setFrame(bounds());
    // The button covers the image and has to stay on top to receive the clicks.
    iconButton()->raise();
}

void LCIconSwitchView::resizeEvent(QResizeEvent* e)
{
    ui::View::resizeEvent(e);
    layoutSubviews();
}

void LCIconSwitchView::loadAlertView()
{
    // Hidden before the readiness check, so the view is invisible while it waits as well as while
    // icons load.
    setAlpha(0);
    if (!LCPromotionViews::contentIsReady(this, [this] { loadAlertView(); }))
        return;
    LCastAPI* api = LCastAPI::sharedManager();
    if (api->iconAppList().isEmpty())
        return;
    loadWithContent(api->iconAppList(), api->totalIconAppWeight(), api->iconAppTimeInterval());
}

void LCIconSwitchView::loadWithContent(const QList<LCastAPPIconAdDO>& list, int totalWeight, int timeInterval)
{
    m_iconAppList = list;
    m_totalAppWeight = totalWeight;
    m_timeInterval = timeInterval;
    loadView();
}

void LCIconSwitchView::loadView()
{
    setClipsToBounds(true);
    layoutSubviews();
    // iconArrived() compares this count with the size of the current list, so each load starts
    // from zero.
    m_downloadedImageCount = 0;
    for (const QPointer<ui::ImageView>& v : m_imageViewList)
        delete v.data();
    m_imageViewList.clear();
    // Iterates over a copy, because an icon already in memory can arrive inside load() and reach
    // the delegate, which may replace m_iconAppList during the loop.
    const QList<LCastAPPIconAdDO> list = m_iconAppList;
    for (const LCastAPPIconAdDO& icon : list) {
        // The preloading views are not shown; each one's arrival shows its icon in the visible view.
        auto* preload = new ui::ImageView;
        m_imageViewList << preload;
        clients::WebImageLoader::shared().load(QUrl(icon.smallIconUrl), preload,
                                               [this, preload](const QUrl&, const fnd::Image& image) {
                                                   if (image.isNull())
                                                       return; // not arrived: the switch stays invisible
                                                   preload->setImage(image);
                                                   iconArrived(image);
                                               });
    }
}

void LCIconSwitchView::iconArrived(const fnd::Image& image)
{
    ++m_downloadedImageCount;
    imageView()->setImage(image);
    // With three icons the third arrival starts the switching; two arrivals and one failure leave
    // the count at 2 and the view hidden.
    if (m_downloadedImageCount == m_iconAppList.size())
        finishLoadImages();
}

void LCIconSwitchView::finishLoadImages()
{
    if (LCAlertViewDelegate* d = m_delegate.get())
        d->normalAlertViewDidLoadWithAppInfo(this, m_iconAppList);
    // The last arrival may still be on its way out of the loader: the views go later.
    for (const QPointer<ui::ImageView>& v : m_imageViewList)
        if (v)
            v->deleteLater();
    m_imageViewList.clear();
    scheduleSwitch(0);
}

void LCIconSwitchView::scheduleSwitch(double delay)
{
    // Keeps a single timer pending, so loading a new list does not leave two chains switching side
    // by side.
    if (m_switchTimer)
        fnd::Clock::cancel(m_switchTimer);
    m_switchTimer = fnd::Clock::schedule(delay, this, [this] {
        // This timer has fired, so its id is cleared before scheduleSwitch() could cancel it.
        m_switchTimer = 0;
        loadIconByPercentage();
        // The lower bound keeps a zero or negative interval from switching without pause.
        scheduleSwitch(std::max(m_timeInterval, kMinTimeInterval));
    });
}

std::optional<int> LCIconSwitchView::getDisplayAppInfo() const
{
    if (m_totalAppWeight <= 0)
        return std::nullopt;
    // With a total of 100 and the ranges 0 to 30 and 30 to 100, r = 29 counts as 30 and picks the
    // first app, while r = 30 counts as 31 and picks the second. A number outside every range is
    // drawn again, up to kMaxDraws times, and then there is no selection.
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        const int r = int(LCastUtil::random() % quint32(m_totalAppWeight));
        for (int i = 0; i < m_iconAppList.size(); ++i) {
            const LCastAppAdDO& app = m_iconAppList[i].normaAppDO;
            if (app.minNumber < r + 1 && r + 1 <= app.maxNumber)
                return i;
        }
    }
    return std::nullopt;
}

const LCastAPPIconAdDO* LCIconSwitchView::selectedAppDO() const
{
    // The list may have been replaced by a shorter one since the draw, so the index is checked
    // again on each use.
    if (!m_selected || *m_selected < 0 || *m_selected >= m_iconAppList.size())
        return nullptr;
    return &m_iconAppList[*m_selected];
}

void LCIconSwitchView::addSelectedAppDOIntoInfoList()
{
    if (const LCastAPPIconAdDO* icon = selectedAppDO())
        LCastUtil::saveDisplayInfoWithAppID(icon->normaAppDO.appID, QString::fromLatin1(kLCAlertTypeIcon));
}

void LCIconSwitchView::loadIconByPercentage()
{
    m_selected = getDisplayAppInfo();
    const LCastAPPIconAdDO* icon = selectedAppDO();
    if (icon)
        addSelectedAppDOIntoInfoList();
    clients::WebImageLoader& loader = clients::WebImageLoader::shared();
    // Otherwise a late image of the previous icon could overwrite the new one.
    if (m_visibleTicket)
        loader.cancel(m_visibleTicket);
    m_visibleTicket = 0;
    // Cleared first, because the null test after load() tells from it whether the icon was shown
    // at once. Only a load still running keeps its ticket for a later cancel.
    imageView()->setImage(fnd::Image());
    if (icon) {
        const quint64 ticket = loader.load(QUrl(icon->smallIconUrl), imageView(), [this](const QUrl&, const fnd::Image& image) {
            m_visibleTicket = 0;
            imageView()->setImage(image);
        });
        // An icon already in memory has been shown before load() returned.
        if (imageView()->image().isNull())
            m_visibleTicket = ticket;
    }
    // Also reached without a selection; the image is then blank and clicks do nothing.
    setAlpha(1);
}

void LCIconSwitchView::clickIconButton(ui::Control*)
{
    const LCastAPPIconAdDO* icon = selectedAppDO();
    if (!icon)
        return; // no icon on show: nothing to report or open
    // The view may be gone by the time the address opens, and the weak pointer then yields no app.
    // The app clicked is copied, since the timer may change the selection in the meantime.
    QPointer<LCIconSwitchView> self(this);
    const LCastAppAdDO clicked = icon->normaAppDO;
    // The app opened is the one on show when the open happens.
    m_click = LCPromotionClick::start(QString::fromLatin1(kLCAlertTypeIcon), clicked, [self]() -> std::optional<LCastAppAdDO> {
        if (!self || !self->selectedAppDO())
            return std::nullopt;
        return self->selectedAppDO()->normaAppDO;
    });
}

void LCIconSwitchView::openAppUrl()
{
    // There is no click object until the first click on an icon.
    if (m_click)
        m_click->openAppUrl();
}
