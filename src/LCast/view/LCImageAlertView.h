#pragma once
// The image panel: a promoted app's name over its large picture, a scrolling description and two
// buttons. Cancel removes the panel; confirm removes it, reports the click (alert type "2") and
// opens the app or its store page (LCPromotionClick). The panel shows (alpha 1) and records its
// display only once the picture has arrived; a missing or failed picture keeps it invisible.
//
// Made by +[LCastAPI loadImageAlertViewWithDelegate:]; the host gives it its frame and adds it to
// one of its views, which owns it until a button removes it; the panel then deletes itself.
// Main thread only.
#include "LCast/view/LCAlertViewDelegate.h"
#include "LCast/view/LCPromotionClick.h"
#include "ui/Button.h"
#include "ui/DelegateRef.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

#include <QPointer>
#include <optional>

class LCImageAlertView : public ui::View {
    Q_OBJECT
public:
    explicit LCImageAlertView(QWidget* parent = nullptr);
    ~LCImageAlertView() override;

    LCAlertViewDelegate* lcDelegate() const { return m_delegate.get(); }
    void setLcDelegate(LCAlertViewDelegate* d) { m_delegate = d; }

    // Takes the image promotion from the facade, or waits for "NOTIFICATION_ALL_ALERT_PREPARED".
    void loadAlertView();
    void loadView();
    // The cancel action: the panel goes.
    void dismissAlertView();
    // The confirm action.
    void jumbToApp();
    void openAppUrl();

    const std::optional<LCastAppImageAdDO>& appDO() const { return m_appDO; }
    LCNetService* netService() const { return m_click ? m_click->netService() : nullptr; }

    ui::View* contentView();
    ui::Label* titleLabel();
    ui::ImageView* imageView();
    ui::ScrollView* descScrollView();
    ui::Label* descLabel();
    ui::Button* cancelButton();
    ui::Button* confirmButton();

    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void pictureArrived(const fnd::Image& image);

    ui::DelegateRef<LCAlertViewDelegate> m_delegate;
    std::optional<LCastAppImageAdDO> m_appDO;
    QPointer<LCPromotionClick> m_click;
    QPointer<ui::View> m_contentView;
    QPointer<ui::Label> m_titleLabel;
    QPointer<ui::ImageView> m_imageView;
    QPointer<ui::ScrollView> m_descScrollView;
    QPointer<ui::Label> m_descLabel;
    QPointer<ui::Button> m_cancelButton;
    QPointer<ui::Button> m_confirmButton;
};
