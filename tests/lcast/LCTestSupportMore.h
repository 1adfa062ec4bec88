/*
 * Drives the more-apps screen from the home screen with mouse clicks on the real widgets. SetUp
 * puts the manual clock, the server's address and the image loader in place before the launch, so
 * the application starts with all of them. A test opens the screen with openFromHome, or with
 * openAndLoad when it needs the list, then reads or taps rows. As the clock is manual, the helpers
 * advance it past the transitions themselves.
 */
#pragma once
// The more-apps screen's fixture: the app launched to its home screen (no launch checks), the
// promotion server fake, a web image loader of the test's own, a manual clock.
#include "AppDelegate.h"
#include "HomeViewController.h"
#include "LCast/ViewController/LCMoreViewController.h"
#include "LCast/view/LCMoreCell.h"
#include "LCastTestSupport.h"
#include "PromotionServerFake.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

namespace lctest {

using fakes::PromotionServerFake;

struct MoreApps : LCastTest {
    PromotionServerFake server;
    std::unique_ptr<clients::WebImageLoader> loader;
    AppDelegate::LaunchChecks saved;

    void SetUp() override
    {
        LCastTest::SetUp();
        fnd::Clock::setManual(true);
        ASSERT_TRUE(server.listen());
        pointAt(server.address());
        // The random name gives each test a path of its own, so no icons left by an earlier test
        // are found there.
        loader = std::make_unique<clients::WebImageLoader>(testsupport::tempDir() + "/icons-" +
                                                           QUuid::createUuid().toString(QUuid::WithoutBraces));
        LCMoreViewController::setImageLoader(loader.get());
        // launchChecks() hands out a reference to shared state, so it is copied before being
        // cleared and TearDown can put it back.
        saved = AppDelegate::launchChecks();
        AppDelegate::launchChecks() = {};
        ASSERT_TRUE(ui::ApplicationLaunch([] { return std::make_unique<AppDelegate>(); }));
    }
    void TearDown() override
    {
        AppDelegate::launchChecks() = saved;
        fnd::Clock::advance(2);
        ui::Application::shared()->setDelegate(nullptr);
        // Carries out the deletions queued by deleteLater while the loader still exists, since the
        // screens were given only a raw pointer to it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LCMoreViewController::setImageLoader(nullptr);
        loader.reset();
        LCastTest::TearDown();
    }
    AppDelegate* app() { return static_cast<AppDelegate*>(ui::Application::shared()->delegate()); }
    HomeViewController* home() { return app()->viewController(); }
    static LCPubLoadingView* overlay() { return LCastAPI::sharedManager()->lcPubLoadingView(); }

    LCMoreViewController* openFromHome()
    {
        ui::Button* more = home()->m_moreButton;
        QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
        fnd::Clock::advance(1); // the presentation's transition
        // Null when nothing, or a controller of another class, is presented.
        return qobject_cast<LCMoreViewController*>(home()->presentedViewController());
    }
    LCMoreViewController* openAndLoad()
    {
        LCMoreViewController* more = openFromHome();
        // gtest's ASSERT macros need a void function, hence EXPECT and a separate return.
        EXPECT_NE(more, nullptr);
        if (!more)
            return nullptr;
        EXPECT_TRUE(waitFor([&] { return !more->isLoadingList(); }));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return more;
    }
    void closeMore()
    {
        home()->dismissModalViewControllerAnimated(false);
        fnd::Clock::advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QList<LCMoreCell*> visibleCells(LCMoreViewController* more)
    {
        more->tableView->layoutIfNeeded();
        QList<LCMoreCell*> out;
        for (ui::TableViewCell* c : more->tableView->visibleCells())
            if (auto* m = qobject_cast<LCMoreCell*>(c))
                out << m;
        return out;
    }
    static void tapRow(LCMoreViewController* more, int row)
    {
        ui::TableView* table = more->tableView;
        const QRectF r = table->rectForRowAtIndexPath(ui::IndexPath::indexPathForRow(row, 0));
        // The row's rectangle is in content coordinates, so the scroll offset comes off: a row
        // centred at 500 in a table scrolled by 300 is clicked at 200. The row must be in view.
        const QPoint p = QPointF(r.center().x(), r.center().y() - table->contentOffset().y()).toPoint();
        QTest::mouseClick(table, Qt::LeftButton, {}, p);
    }
};

} // namespace lctest
