/*
 * Declares a controller that serves as data source and delegate of its own table and as delegate
 * of its title bar, so the callbacks of both arrive in one object. The outlets are null until
 * setupInterface has run, and titleView() is null until viewDidLoad.
 */
#pragma once
// The about screen: the app's name, one table row with the version, the maker's web site link,
// under a title bar whose left button goes back home.
#include "RVTitleView.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <memory>

namespace Ui {
// Declared only by name, which keeps the generated form header out of the files that include this
// one.
class RVPubSettingVersionsController;
}

class RVPubSettingVersionsController : public ui::ViewController,
                                       public RVTitleViewDelegate,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
    Q_OBJECT
public:
    explicit RVPubSettingVersionsController(QObject* parent = nullptr);
    ~RVPubSettingVersionsController() override;

    int numberOfSectionsInTableView(ui::TableView* tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView* tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView* tableView, const ui::IndexPath& path) override;

    void httpButtonClick();
    void titleViewLeftButtonPressed(RVTitleView* titleView) override;
    void titleViewRightButtonPressed(RVTitleView* titleView) override;

    RVTitleView* titleView() const { return m_titleView; }

    // Outlets.
    ui::TableView* m_tableView = nullptr;
    ui::ImageView* m_bgImageView = nullptr;
    // Form views that viewDidLoad hands to the table as its header and footer.
    ui::View* tableHeaderView = nullptr;
    ui::View* tableFooterView = nullptr;
    ui::Label* appNameLabel = nullptr;

protected:
    void setupInterface(ui::View* root) override;
    void viewDidLoad() override;

private:
    std::unique_ptr<Ui::RVPubSettingVersionsController> m_ui;
    // Created in viewDidLoad, not taken from the form.
    RVTitleView* m_titleView = nullptr;
};
