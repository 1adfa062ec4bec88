#pragma once
// The "Share to SNS" screen: a thumbnail of the panorama with the message box, the switch that
// mentions the maker's account, and one row per service (a switch when logged in, "Config"
// otherwise; a row opens the service's page). Close leaves; Share checks that a service is logged
// in and switched on, closes the screen and hands a ready share run to the delegate.
//
// Main thread only. The delegate is not retained; it takes the share run it is given.
#include "RVTitleView.h"
#include "SharedElementsCell.h"
#include "SharedItemPreviewCell.h"
#include "ShortcutSharerService.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <QPointer>
#include <memory>

namespace Ui {
class SharedContainerTableViewController;
}
class SharedContainerTableViewController;

// Required.
class SharedContainerTableViewControllerDelegate {
public:
    virtual ~SharedContainerTableViewControllerDelegate() = default;
    virtual void sharedContainerTableViewControllerDidDetachedTheNewService(
        SharedContainerTableViewController* controller, std::unique_ptr<ShortcutSharerService> service) = 0;
};

class SharedContainerTableViewController : public ui::ViewController,
                                           public RVTitleViewDelegate,
                                           public ui::TableViewDataSource,
                                           public ui::TableViewDelegate {
    Q_OBJECT
public:
    explicit SharedContainerTableViewController(QObject* parent = nullptr);
    ~SharedContainerTableViewController() override;

    fnd::Image image() const { return m_image; }
    void setImage(const fnd::Image& image) { m_image = image; }
    SharedContainerTableViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(SharedContainerTableViewControllerDelegate* d) { m_delegate = d; }
    SharedItemPreviewCell* previewCell() const { return m_previewCell; }

    void close();
    void sharerCommit();

    // The longest account name of the services that can follow (logged in or not).
    static int longestFollowingUserName(const QList<PLVSharerRef>& sharers);

    const Ui::SharedContainerTableViewController* outlets() const { return m_ui.get(); }
    RVTitleView* titleView() const { return m_titleView; }
    ui::TableView* tableView() const;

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
    QWidget* tableViewViewForFooterInSection(ui::TableView* tableView, int section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView* tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView* tableView, const ui::IndexPath& path) override;

protected:
    void setupInterface(ui::View* root) override;
    void viewDidLoad() override;

private:
    std::unique_ptr<Ui::SharedContainerTableViewController> m_ui;
    RVTitleView* m_titleView = nullptr;
    QPointer<SharedItemPreviewCell> m_previewCell;
    fnd::Image m_image;
    ui::DelegateRef<SharedContainerTableViewControllerDelegate> m_delegate;
    bool m_committed = false;
};
