#pragma once
// The "Setting" screen opened from home: one row per service of the fixed list with its icon, its
// title and its login state; a row opens the service's page. Coming back from a page keeps the
// scroll position; every other appearance starts at the top.
//
// The screen has its own instances of the service sharers; logins made through them are stored per
// service and seen by every other instance. Main thread only.
#include "RVTitleView.h"
#include "ShortcutSharerService.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <memory>

namespace Ui {
class RVSettingViewController;
}
class HomeViewController;

class RVSettingViewController : public ui::ViewController,
                                public RVTitleViewDelegate,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
    Q_OBJECT
public:
    explicit RVSettingViewController(QObject* parent = nullptr);
    ~RVSettingViewController() override;

    // Presents the screen modally on `presenter`, inside a navigation controller of its own.
    static void presentFrom(ui::ViewController* presenter);

    const QList<PLVSharerRef>& allSharers() const { return m_allSharers; }
    bool needsReload() const { return m_bNeedReload; }
    ui::TableView* tableView() const;
    RVTitleView* titleView() const { return m_titleView; }
    // The detail text of a service row.
    static QString loginStateText(PLVSharer* sharer);

    void viewWillAppear(bool animated) override;

    // RVTitleViewDelegate
    void titleViewLeftButtonPressed(RVTitleView* titleView) override;
    void titleViewRightButtonPressed(RVTitleView* titleView) override;
    // ui::TableViewDataSource
    int numberOfSectionsInTableView(ui::TableView* tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView* tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView* tableView, const ui::IndexPath& path) override;
    // ui::TableViewDelegate
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView* tableView, const ui::IndexPath& path) override;
    QWidget* tableViewViewForHeaderInSection(ui::TableView* tableView, int section) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView* tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView* tableView, const ui::IndexPath& path) override;

protected:
    void setupInterface(ui::View* root) override;
    void viewDidLoad() override;

private:
    std::unique_ptr<Ui::RVSettingViewController> m_ui;
    RVTitleView* m_titleView = nullptr;
    QList<PLVSharerRef> m_allSharers;
    bool m_bNeedReload = true;
};
