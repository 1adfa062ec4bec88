#pragma once
// The icon switch: a small view that shows the icon of one promoted app at a time and switches
// to another, picked by weight, every `timeInterval` seconds for the rest of the run. A touch on
// the icon reports the click (alert type "3") and opens the app or its store page
// (LCPromotionClick). Each icon shown is recorded as a display.
//
// Made by +[LCastAPI loadIconSwitchViewWithDelegate:]; the host gives it its frame and adds it to
// one of its views. It stays invisible (alpha 0) until every icon of the list has arrived; an
// icon that never arrives keeps it so. Main thread only.
#include "LCast/view/LCAlertViewDelegate.h"
#include "LCast/view/LCPromotionClick.h"
#include "foundation/Clock.h"
#include "ui/Button.h"
#include "ui/DelegateRef.h"
#include "ui/ImageView.h"
#include "ui/View.h"

#include <QPointer>
#include <optional>

class LCIconSwitchView : public ui::View {
    Q_OBJECT
public:
    // Draws of the weighted pick before it gives up on a list whose ranges leave gaps.
    static constexpr int kMaxDraws = 16;
    // The shortest switching interval, in seconds.
    static constexpr int kMinTimeInterval = 1;

    explicit LCIconSwitchView(QWidget* parent = nullptr);
    ~LCIconSwitchView() override;

    LCAlertViewDelegate* lcDelegate() const { return m_delegate.get(); }
    void setLcDelegate(LCAlertViewDelegate* d) { m_delegate = d; }

    // Takes the icon list from the facade, or waits for "NOTIFICATION_ALL_ALERT_PREPARED".
    void loadAlertView();
    // The content as loadAlertView takes it from the facade: the list, the sum of its weights and
    // the seconds between switches; then loadView.
    void loadWithContent(const QList<LCastAPPIconAdDO>& list, int totalWeight, int timeInterval);
    void loadView();
    // The weighted pick: the index of the record whose range (minNumber, maxNumber] holds r + 1 for
    // r = a random number modulo the total weight; nothing when the total is 0 or less, or when no
    // range holds the draws.
    std::optional<int> getDisplayAppInfo() const;
    void finishLoadImages();
    // Shows the next icon.
    void loadIconByPercentage();
    void addSelectedAppDOIntoInfoList();
    void clickIconButton(ui::Control* sender);
    void openAppUrl();

    const QList<LCastAPPIconAdDO>& iconAppList() const { return m_iconAppList; }
    int timeInterval() const { return m_timeInterval; }
    int totalAppWeight() const { return m_totalAppWeight; }
    int downloadedImageCount() const { return m_downloadedImageCount; }
    int pendingImageViews() const { return int(m_imageViewList.size()); }
    // The icon record on show, if any.
    const LCastAPPIconAdDO* selectedAppDO() const;
    bool isSwitching() const { return m_switchTimer != 0; }
    LCNetService* netService() const { return m_click ? m_click->netService() : nullptr; }

    ui::View* contentView();
    ui::ImageView* imageView();
    ui::Button* iconButton();

    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void iconArrived(const fnd::Image& image);
    void scheduleSwitch(double delay);

    ui::DelegateRef<LCAlertViewDelegate> m_delegate;
    QList<LCastAPPIconAdDO> m_iconAppList;
    QList<QPointer<ui::ImageView>> m_imageViewList;
    int m_timeInterval = 15;
    int m_totalAppWeight = 0;
    int m_downloadedImageCount = 0;
    std::optional<int> m_selected;
    quint64 m_visibleTicket = 0;
    fnd::Clock::TimerId m_switchTimer = 0;
    QPointer<ui::View> m_contentView;
    QPointer<ui::ImageView> m_imageView;
    QPointer<ui::Button> m_iconButton;
    QPointer<LCPromotionClick> m_click;
};
