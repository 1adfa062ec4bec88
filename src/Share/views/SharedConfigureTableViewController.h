#pragma once
// The page of one service: a Login or Logout row and, for a logged-in service that can follow the
// maker's account, a row with the follow switch. Pushed by the share screen's and the settings
// screen's service rows.
//
// While the page exists it is its sharer's delegate (for the login and logout reports; the other
// reports keep the sharer's own feedback). A login switches the service on for sharing.
// Main thread only.
#include "RVTitleView.h"
#include "ShortcutSharerService.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <memory>

namespace Ui {
class SharedConfigureTableViewController;
}

class SharedConfigureTableViewController : public ui::ViewController,
                                           public RVTitleViewDelegate,
                                           public PLVSharerDelegate,
                                           public ui::TableViewDataSource,
                                           public ui::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kHeaderHeight = 50;

    explicit SharedConfigureTableViewController(QObject* parent = nullptr);
    ~SharedConfigureTableViewController() override;

    const PLVSharerRef& sharer() const { return m_sharer; }
    void setSharer(const PLVSharerRef& sharer);

    void switchValueChange(ui::Control* sender);

    ui::TableView* tableView() const;
    RVTitleView* titleView() const { return m_titleView; }
    // The follow switch while its row shows, else null.
    ui::Switch* followSwitch();

    // RVTitleViewDelegate
    void titleViewLeftButtonPressed(RVTitleView* titleView) override;
    void titleViewRightButtonPressed(RVTitleView* titleView) override;
    // PLVSharerDelegate
    bool sharerFinishedAuthorizing(PLVSharer* sharer) override;
    bool sharerDidLogout(PLVSharer* sharer) override;
    // ui::TableViewDataSource
    int numberOfSectionsInTableView(ui::TableView* tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView* tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView* tableView, const ui::IndexPath& path) override;
    // ui::TableViewDelegate
    QWidget* tableViewViewForHeaderInSection(ui::TableView* tableView, int section) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView* tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView* tableView, const ui::IndexPath& path) override;

protected:
    void setupInterface(ui::View* root) override;
    void viewDidLoad() override;

private:
    std::unique_ptr<Ui::SharedConfigureTableViewController> m_ui;
    RVTitleView* m_titleView = nullptr;
    PLVSharerRef m_sharer;
};

// The header label of the settings screens: (0, 0, 320, 50), white bold 18-point text.
QWidget* makeSettingsHeaderLabel(const QString& text);
