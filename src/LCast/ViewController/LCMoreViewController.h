#pragma once
// The more-apps screen: asks the promotion server for the maker's list ("startMore"), drops the
// apps installed on the device, shuffles runs of equal weight and shows the rest as rows with
// icon, name and a "free" badge. Tapping a row reports the click (alert type "4") and opens the
// app's store page once: when the report has been answered, or after 2 seconds, whichever comes
// first. The host gives the artwork and may restyle labels and buttons (the data source).
//
// The list request has a time-out; the loading overlay goes when the request ends in any way.
// Store pages and icons are used only when their addresses are http or https.
#include "LCast/ViewController/LCMoreViewControllerDataSource.h"
#include "clients/WebImageLoader.h"
#include "foundation/Clock.h"
#include "LCast/service/LCNetService.h"
#include "ui/DelegateRef.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "LCast/view/LCTableView.h"
#include "ui/ViewController.h"

#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <memory>



class LCMoreCell;

namespace Ui {
class LCMoreViewController;
}

class LCMoreViewController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public LCNetServiceDelegate {
    Q_OBJECT
public:
    static constexpr double kListTimeout = 20;  // seconds
    static constexpr double kOpenDelay = 2;     // seconds from a tap to the store page at the latest
    static constexpr double kRowHeight = 70;

    explicit LCMoreViewController(QObject* parent = nullptr);
    ~LCMoreViewController() override;

    int presentType() const { return m_presentType; }
    void setPresentType(int t) { m_presentType = t; }
    LCMoreViewControllerDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(LCMoreViewControllerDataSource* ds) { m_dataSource = ds; }

    // Outlets.
    LCTableView* tableView = nullptr;
    ui::Label* titleLabel = nullptr;
    ui::Button* closeButton = nullptr;
    ui::ImageView* topbarBG = nullptr;
    ui::ImageView* mainBGImageView = nullptr;

    void closeButtonClick(ui::Control* sender);

    // The rows, in display order.
    const QList<QJsonObject>& applist() const { return m_applist; }
    // The rows of a list answer: installed apps dropped, runs of equal weight shuffled.
    static QList<QJsonObject> resortAndPickApp(const QJsonArray& apps);
    static QList<QJsonObject> shuffled(const QList<QJsonObject>& run);
    fnd::Image defaultPhoto() const { return m_defaultPhoto; }
    fnd::Image cellImage() const { return m_cellImage; }
    fnd::Image cellImage2() const { return m_cellImage2; }
    fnd::Image getitButtonImage() const { return m_getitButtonImage; }
    LCNetService* netService() const { return m_netService; }
    // Whether the list request is still running.
    bool isLoadingList() const { return m_listReply != nullptr; }

    // The loader the rows take their icons from (the shared one unless a test sets another).
    static void setImageLoader(clients::WebImageLoader* loader);
    static clients::WebImageLoader& imageLoader();

    // Opens the app's store page once per tap; null app: only hides the overlay.
    void openAppUrl(int click);

    // TableViewDataSource / TableViewDelegate
    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView* table, const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, const ui::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView* table, const ui::IndexPath& path) override;

    // LCNetServiceDelegate
    void downloadServiceRequestDidFinishLoad(LCNetService* service, const QByteArray& data) override;

protected:
    void setupInterface(ui::View* root) override;
    void viewDidLoad() override;

private:
    void startListRequest();
    void listFinished();
    void listFailed();
    void endListRequest();

    std::unique_ptr<Ui::LCMoreViewController> m_ui;
    int m_presentType = 1;
    ui::DelegateRef<LCMoreViewControllerDataSource> m_dataSource;
    fnd::Image m_cellImage, m_cellImage2, m_getitButtonImage, m_defaultPhoto;
    QList<QJsonObject> m_applist;
    QPointer<QNetworkReply> m_listReply;
    fnd::Clock::TimerId m_listTimer = 0;
    QPointer<LCNetService> m_netService;
    // Taps whose store page is still to be opened: the app and its timer, by tap number.
    struct PendingOpen {
        QJsonObject app;
        fnd::Clock::TimerId timer = 0;
    };
    QMap<int, PendingOpen> m_pending;
    int m_clicks = 0;
};
