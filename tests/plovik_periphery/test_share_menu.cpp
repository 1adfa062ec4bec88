// The share action sheet and the share menu: which entries they offer, hidden entries, and what
// a press starts.
#include "PLVActionSheet.h"
#include "PLVCopy.h"
#include "PLVMail.h"
#include "PLVPhotoAlbum.h"
#include "PLVShareMenu.h"
#include "PeripheryFixture.h"
#include "foundation/Defaults.h"
#include "ui/Pasteboard.h"
#include "ui/Window.h"

namespace {

// Services of the menu's tests: one per kind of item, switched by their per-service switch.
class PLVLinkService : public PLVSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVLinkService)
public:
    using PLVSharer::PLVSharer;
};
// Two of the three services take images, so switching this one or the other off still leaves one
// image service to be listed.
class PLVPictureService : public PLVSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVPictureService)
public:
    using PLVSharer::PLVSharer;
};
class PLVAnotherPictureService : public PLVSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVAnotherPictureService)
public:
    using PLVSharer::PLVSharer;
};

// The menu over the test's own list of configured sharers.
class TestMenu : public PLVCustomShareMenu {
    Q_OBJECT
public:
    using PLVCustomShareMenu::PLVCustomShareMenu;

protected:
    // Replaces the menu's source of configured sharers, so the expected rows depend on this list
    // and on what SetUp registers and switches on.
    QVariantMap sharersDictionary() const override
    {
        // The names stand in neither title order nor alphabetical order, so a sorted result has to
        // come from the menu. PLVNotAClass has no sharer class here and appears in none of the
        // expected rows: an unknown name must be skipped without upsetting its neighbours.
        return {{"actions", QStringList{"PLVPhotoAlbum", "PLVMail", "PLVCopy", "PLVNotAClass"}},
                {"services", QStringList{"PLVPictureService", "PLVLinkService", "PLVAnotherPictureService"}}};
    }
};

} // namespace

PLV_DEFINE_SHARER_CLASS(PLVLinkService, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("links");
    c.titleIsLocalized = false;
    c.canShareURL = true;
})
PLV_DEFINE_SHARER_CLASS(PLVPictureService, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Pictures");
    c.titleIsLocalized = false;
    c.canShareImage = true;
})
PLV_DEFINE_SHARER_CLASS(PLVAnotherPictureService, PLVSharer, [](PLVSharerClass& c) {
    // The lower-case "albums" is expected before "Pictures". A plain comparison by character code
    // would put "P" (80) before "a" (97), so the order only holds if the sort ignores case.
    c.title = QStringLiteral("albums");
    c.titleIsLocalized = false;
    c.canShareImage = true;
})

namespace {

// Ground for the sheet and menu tests: registers the three services beside the device actions,
// clears the stored choices, and reads menus back as plain strings that can be compared in one go.
struct ShareMenu : ActionScreens {
    void SetUp() override
    {
        ActionScreens::SetUp();
        // The switch belongs to the class and not to a sharer object, and some tests turn one off,
        // so each test begins by turning all three on.
        for (const PLVSharerClass* c : {&PLVSharerRegistry::add<PLVLinkService>(), &PLVSharerRegistry::add<PLVPictureService>(),
                                        &PLVSharerRegistry::add<PLVAnotherPictureService>()})
            c->setCanShare(true);
        // With this key absent nothing is hidden; a test that wants hidden entries stores its own
        // map before it builds a menu.
        fnd::Defaults::standard().remove(PLVShareMenu::kExcludedKey);
        for (int type = PLVItemShareTypeURL; type <= PLVItemShareTypeFile; ++type)
            fnd::Defaults::standard().remove(QString("PLV_FAVS_%1").arg(type)); // the built-in favourites
    }
    void TearDown() override
    {
        // A sheet still open, for example after a failed assertion, is closed through its cancel
        // index rather than a sharer's, and before the screen ground under it is taken down.
        for (ui::ActionSheet* s : ui::ActionSheet::visibleSheets())
            s->dismissWithClickedButtonIndex(s->cancelButtonIndex(), false);
        ActionScreens::TearDown();
    }
    static QStringList buttons(ui::ActionSheet* s)
    {
        QStringList out;
        for (int i = 0; i < s->numberOfButtons(); ++i)
            out << s->buttonTitleAtIndex(i);
        return out;
    }
    // "header: row, row" per section, as the table shows them.
    static QStringList shown(PLVShareMenu* menu)
    {
        ui::TableView* t = menu->tableView();
        // Rows are read and pressed through their cells, so pending layout is carried out first.
        t->layoutIfNeeded();
        QStringList out;
        for (int s = 0; s < t->numberOfSections(); ++s) {
            QStringList rows;
            for (int r = 0; r < t->numberOfRowsInSection(s); ++r) {
                QString text = menu->rowDataAtIndexPath({s, r}).value("name").toString();
                if (t->isEditing()) {
                    // The state is read from the switch in the cell, so it tells what the user
                    // would see and not what the menu has stored. A row without a switch reads as
                    // "[off]".
                    ui::TableViewCell* cell = t->cellForRowAtIndexPath({s, r});
                    ui::Switch* sw = menu->switchOfCell(cell);
                    text += sw && sw->isOn() ? " [on]" : " [off]";
                }
                rows << text;
            }
            // A section without rows or header comes out as ": ", which is how the tests tell an
            // empty section from a missing one.
            out << t->dataSource()->tableViewTitleForHeaderInSection(t, s) + ": " + rows.join(", ");
        }
        return out;
    }
    // Presses a row with a real click: while editing this flips the row's switch, otherwise it
    // shares the item. The row needs a cell, because click reads its width and height straight
    // away.
    static void pressRow(PLVShareMenu* menu, const ui::IndexPath& p)
    {
        ui::TableView* t = menu->tableView();
        t->layoutIfNeeded();
        click(t->cellForRowAtIndexPath(p));
    }
};

} // namespace

TEST_F(ShareMenu, TheSheetOffersTheFavouritesThatCanShareThenMoreAndCancel)
{
    struct Case {
        const char* name;
        int type;
        QStringList favourites; // null: the built-in ones
        bool canMail;
        QStringList buttons;
    } cases[] = {
        {"built-in image favourites", PLVItemShareTypeImage, {}, true, {"Email", "Copy", "More...", "Cancel"}},
        {"mail on a device without mail", PLVItemShareTypeImage, {}, false, {"Copy", "More...", "Cancel"}},
        {"built-in URL favourites, none registered", PLVItemShareTypeURL, {}, true, {"More...", "Cancel"}},
        {"a switched-off service", PLVItemShareTypeImage, {"PLVPictureService", "PLVPhotoAlbum"}, true,
         {"Save to Photo Album", "More...", "Cancel"}},
        {"no usable favourite", PLVItemShareTypeFile, {}, false, {"More...", "Cancel"}},
    };
    // Holds for every case but shows only in the fourth, where the service is named as a favourite
    // and must still be left out.
    PLVPictureService::staticSharerClass().setCanShare(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what an earlier case stored for the same type; an empty list in the case then
        // leaves the built-in favourites in force.
        fnd::Defaults::standard().remove(QString("PLV_FAVS_%1").arg(c.type));
        if (!c.favourites.isEmpty())
            PLV::setFavorites(c.favourites, c.type);
        deviceCanMail = c.canMail;
        std::unique_ptr<PLVActionSheet> sheet(PLVActionSheet::actionSheetForType(c.type));
        EXPECT_EQ(sheet->title(), "Share");
        EXPECT_EQ(buttons(sheet.get()), c.buttons);
        EXPECT_EQ(sheet->cancelButtonIndex(), c.buttons.size() - 1);
        // All buttons but the last two stand for sharers: Email, Copy, More..., Cancel gives 4 - 2
        // = 2, and a sheet with only More... and Cancel gives 0.
        EXPECT_EQ(sheet->sharers().size(), c.buttons.size() - 2);
        EXPECT_EQ(sheet->item().shareType(), c.type);
    }
}

TEST_F(ShareMenu, APressOnTheSheetStartsTheSharerOrOpensTheMenu)
{
    // Text is put on the pasteboard first, so an image found there later can only have come from
    // the Copy button.
    ui::Pasteboard::general().setString("before");
    PLVActionSheet* sheet = PLVActionSheet::actionSheetForItem(PLVItem::image(testPicture(), "pic"));
    ASSERT_EQ(buttons(sheet), (QStringList{"Email", "Copy", "More...", "Cancel"}));
    sheet->showInView(nullptr);
    ASSERT_TRUE(sheet->panelWindow());
    testsupport::saveArtifact(sheet->panelWindow()->grab().toImage(), "share_action_sheet");
    sheet->pressButtonAtIndex(1); // Copy
    settle(1);
    EXPECT_TRUE(ui::Pasteboard::general().hasImage());
    EXPECT_EQ(ui::Pasteboard::general().image().bitmap().size(), QSize(64, 48));
    EXPECT_TRUE(ui::ActionSheet::visibleSheets().isEmpty());

    // The first sheet was closed by its press, so each further press gets a new one with the same
    // button order.
    sheet = PLVActionSheet::actionSheetForItem(PLVItem::image(testPicture(), "pic"));
    sheet->showInView(nullptr);
    sheet->pressButtonAtIndex(2); // More...
    afterTransition();
    // More... puts the menu inside a navigation controller, so the menu is looked up as its top
    // controller and not as the current view itself.
    auto* nav = qobject_cast<ui::NavigationController*>(PLV::currentHelper()->currentView());
    ASSERT_TRUE(nav);
    auto* menu = qobject_cast<PLVCustomShareMenu*>(nav->topViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->item().title(), "pic");
    EXPECT_EQ(menu->navigationBar()->titleLabel()->text(), "Share");
    EXPECT_EQ(menu->navigationBar()->leftButton()->titleForState(ui::ControlState::Normal), "Cancel");
    EXPECT_EQ(menu->navigationBar()->rightButton()->titleForState(ui::ControlState::Normal), "Edit");
    EXPECT_TRUE(menu->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    click(menu->navigationBar()->leftButton());
    afterTransition();
    settle(1);
    EXPECT_FALSE(PLV::currentHelper()->currentView());

    sheet = PLVActionSheet::actionSheetForItem(PLVItem::image(testPicture(), "pic"));
    sheet->showInView(nullptr);
    sheet->pressButtonAtIndex(3); // Cancel
    afterTransition();
    EXPECT_FALSE(PLV::currentHelper()->currentView());
}

TEST_F(ShareMenu, SectionsHoldWhatCanTakeTheItemSortedByTitleAndEmptyOnesHaveNoHeader)
{
    struct Case {
        const char* name;
        int type;
        QStringList shown;
    } cases[] = {
        {"image", PLVItemShareTypeImage, {"Actions: Copy, Email, Save to Photo Album", "Services: albums, Pictures"}},
        {"URL", PLVItemShareTypeURL, {"Actions: Copy, Email", "Services: links"}},
        {"text", PLVItemShareTypeText, {"Actions: Email", ": "}},
        {"file", PLVItemShareTypeFile, {"Actions: Email", ": "}},
        {"none", PLVItemShareTypeNone, {": ", ": "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMenu menu;
        PLVItem item;
        // Only the type is set and no content, so the rows follow from what each sharer says it
        // can take.
        item.setShareType(c.type);
        menu.setItem(item);
        EXPECT_EQ(shown(&menu), c.shown);
    }
    // A device without mail and a switched-off service.
    deviceCanMail = false;
    PLVAnotherPictureService::staticSharerClass().setCanShare(false);
    TestMenu menu;
    menu.setItem(PLVItem::image(testPicture(), "p"));
    EXPECT_EQ(shown(&menu), (QStringList{"Actions: Copy, Save to Photo Album", "Services: Pictures"}));
}

TEST_F(ShareMenu, HiddenEntriesLeaveTheMenuAndTheFavouritesAndReturnWhileEditing)
{
    // Hidden entries are keyed by class name, not by title. The same map also governs the sheet,
    // which is why Copy is missing from its favourites below.
    fnd::Defaults::standard().setValue(PLVShareMenu::kExcludedKey, QVariantMap{{"PLVCopy", "1"}, {"PLVPictureService", "1"}});
    TestMenu menu;
    menu.setItem(PLVItem::image(testPicture(), "p"));
    EXPECT_EQ(shown(&menu), (QStringList{"Actions: Email, Save to Photo Album", "Services: albums"}));
    std::unique_ptr<PLVActionSheet> sheet(PLVActionSheet::actionSheetForType(PLVItemShareTypeImage));
    EXPECT_EQ(buttons(sheet.get()), (QStringList{"Email", "More...", "Cancel"}));

    // This menu is never presented, so it gets a fixed size by hand; the clicks and the check on
    // the names' width depend on it.
    menu.view()->resize(320, 480);
    click(menu.navigationBar()->rightButton()); // Edit
    EXPECT_TRUE(menu.tableView()->isEditing());
    EXPECT_EQ(menu.navigationBar()->rightButton()->titleForState(ui::ControlState::Normal), "Done");
    // Editing brings hidden entries back at their sorted place, marked off, so row numbers here
    // differ from those before Edit: row 0 is now Copy, not Email.
    EXPECT_EQ(shown(&menu), (QStringList{"Actions: Copy [off], Email [on], Save to Photo Album [on]",
                                         "Services: albums [on], Pictures [off]"}));
    auto img = menu.view()->grab().toImage();
    testsupport::saveArtifact(img, "share_menu_editing");
    // Beside its switch, each row's name shows whole.
    for (int r = 0; r < 3; ++r) {
        ui::TableViewCell* c = menu.tableView()->cellForRowAtIndexPath({0, r});
        ASSERT_TRUE(c);
        // One visible line equal to the full text means the name is neither wrapped nor cut short
        // by the switch.
        EXPECT_EQ(c->textLabel()->visibleLines(), QStringList{c->textLabel()->text()});
    }

    // Switch Copy on and Email off, then Done: stored, and the menu follows.
    pressRow(&menu, {0, 0});
    // Email is still row 1, since flipping Copy's switch neither moves nor removes a row while
    // editing.
    pressRow(&menu, {0, 1});
    EXPECT_EQ(shown(&menu), (QStringList{"Actions: Copy [on], Email [off], Save to Photo Album [on]",
                                         "Services: albums [on], Pictures [off]"}));
    EXPECT_FALSE(menu.tableView()->indexPathForSelectedRow());
    click(menu.navigationBar()->rightButton()); // Done
    EXPECT_FALSE(menu.tableView()->isEditing());
    EXPECT_EQ(menu.navigationBar()->rightButton()->titleForState(ui::ControlState::Normal), "Edit");
    // Traced from the start: {Copy, Picture} loses PLVCopy when it is switched on, gains PLVMail
    // when that is switched off, and keeps PLVPictureService, whose row was not touched.
    EXPECT_EQ(fnd::Defaults::standard().value(PLVShareMenu::kExcludedKey).toMap(),
              (QVariantMap{{"PLVMail", "1"}, {"PLVPictureService", "1"}}));
    EXPECT_EQ(shown(&menu), (QStringList{"Actions: Copy, Save to Photo Album", "Services: albums"}));
}

TEST_F(ShareMenu, FlippingSwitchesThenCancellingStoresNothing)
{
    auto* menu = new TestMenu;
    menu->setItem(PLVItem::image(testPicture(), "p"));
    ASSERT_TRUE(PLV::currentHelper()->showViewController(menu));
    afterTransition();
    menu->edit();
    pressRow(menu, {0, 0});
    pressRow(menu, {1, 1});
    // The flips are already held by the menu at this point, though not yet stored; row {1, 1} is
    // Pictures, after albums.
    EXPECT_EQ(menu->exclusions().keys(), (QStringList{"PLVCopy", "PLVPictureService"}));
    click(menu->navigationBar()->leftButton()); // Cancel
    afterTransition();
    settle(1);
    EXPECT_FALSE(PLV::currentHelper()->currentView());
    // SetUp removed the key, so its absence shows that Cancel wrote nothing at all, not even an
    // empty map.
    EXPECT_FALSE(fnd::Defaults::standard().contains(PLVShareMenu::kExcludedKey));
    // A second menu reads the stored state afresh and must show all entries again.
    TestMenu again;
    again.setItem(PLVItem::image(testPicture(), "p"));
    EXPECT_EQ(shown(&again), (QStringList{"Actions: Copy, Email, Save to Photo Album", "Services: albums, Pictures"}));
}

TEST_F(ShareMenu, ARowPressSharesTheItemAndClosesTheMenu)
{
    ui::Pasteboard::general().setString("before");
    auto* menu = new TestMenu;
    menu->setItem(PLVItem::image(testPicture(), "t"));
    ASSERT_TRUE(PLV::currentHelper()->showViewController(menu));
    afterTransition();
    ASSERT_EQ(shown(menu), (QStringList{"Actions: Copy, Email, Save to Photo Album", "Services: albums, Pictures"}));
    pressRow(menu, {0, 0}); // Copy
    // Checked right after the click with no waiting between, so the copy has to be finished within
    // the press itself; 64 by 48 is testPicture's default size.
    EXPECT_EQ(ui::Pasteboard::general().image().bitmap().size(), QSize(64, 48));
    // Read before the transition is waited for, while the overlay is still up.
    EXPECT_EQ(overlayText(), "Copied!");
    afterTransition();
    settle(1);
    EXPECT_FALSE(PLV::currentHelper()->currentView());
}

#include "test_share_menu.moc"
