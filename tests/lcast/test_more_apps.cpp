// The more-apps screen, opened from the home screen's More button under the offscreen platform
// against the loopback promotion server: the list (installed apps left out, runs of equal weight
// shuffled), the rows and their icons, a tapped row's click report and its store page opened
// once, the failures of the list request, and how the screen is shown and closed.
#include "AppDelegate.h"
#include "HomeViewController.h"
#include "LCTestSupportMore.h"

using namespace lctest;

TEST_F(MoreApps, FromHomesMoreButtonARowTappedIsReportedAndItsStorePageOpensOnce)
{
    const QString red = server.addIcon("red", QColor(220, 40, 40)), green = server.addIcon("green", QColor(40, 200, 60));
    // The two weights differ, so nothing is shuffled and the rows keep the order sent. The second
    // weight comes as text, as the server may send either form.
    server.setMoreApps({PromotionServerFake::app("101", "Bremix Jorn", 5, "jorn://", red),
                        PromotionServerFake::app("102", "Bremix Velk", "3", "velk://", green)});
    LCMoreViewController* more = openFromHome();
    ASSERT_NE(more, nullptr);
    // This has to be checked before any events are handled for the list, since the overlay goes
    // away as soon as the answer is in.
    EXPECT_TRUE(overlay()->isBlockingInput()) << "the overlay covers the app while the list loads";
    ASSERT_TRUE(waitFor([&] { return !more->isLoadingList(); }));
    EXPECT_FALSE(overlay()->isVisible());
    ASSERT_EQ(server.queriesFor("startMore").size(), 1);

    // Home's artwork and styles.
    EXPECT_EQ(more->titleLabel->text(), "More Apps");
    EXPECT_EQ(more->closeButton->currentTitle(), "Back");
    EXPECT_EQ(more->closeButton->frame(), QRectF(10, 3, 62, 37)) << "home's back-button style";
    EXPECT_EQ(more->topbarBG->image().size(), QSizeF(320, 44));
    EXPECT_FALSE(more->mainBGImageView->image().isNull());

    const QList<LCMoreCell*> cells = visibleCells(more);
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[0]->titleLabel()->text(), "Bremix Jorn");
    EXPECT_EQ(cells[1]->titleLabel()->text(), "Bremix Velk");
    EXPECT_EQ(cells[0]->titleLabel()->textColor(), QColor(Qt::white)) << "home's cell title style";
    EXPECT_EQ(cells[0]->getitButton()->currentTitle(), "FREE");
    EXPECT_EQ(cells[0]->frame().height(), 70);
    // The icons are fetched separately and come after the list. A cell's spinner stops when its
    // icon is set, so the pixels may only be read after this wait.
    ASSERT_TRUE(waitFor([&] { return !cells[0]->spinner()->isAnimating() && !cells[1]->spinner()->isAnimating(); }));
    EXPECT_EQ(QColor(cells[0]->iconImageView()->image().upright().pixel(25, 25)), QColor(220, 40, 40));
    EXPECT_EQ(QColor(cells[1]->iconImageView()->image().upright().pixel(25, 25)), QColor(40, 200, 60));
    testsupport::saveArtifact(app()->window()->grab().toImage(), "more_apps");

    // Tap the second row: the report reaches the server and the page opens once, at once.
    tapRow(more, 1);
    // The clock is not advanced between the tap and this wait, so it is the report's answer that
    // opens the page and not the timer.
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
    const QList<QUrlQuery> clicks = server.queriesFor("adsClick");
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0].queryItemValue("alertType"), "4");
    EXPECT_EQ(clicks[0].queryItemValue("clickAppId"), "102");
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://apps.store.example/app/102")});
    EXPECT_FALSE(overlay()->isVisible());
    // Moves just past the delay, so that a timer left running after the answer would fire now and
    // open the page again.
    fnd::Clock::advance(LCMoreViewController::kOpenDelay + 1);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(opened.size(), 1) << "the 2-second timer does not open it a second time";
    EXPECT_TRUE(server.violations().isEmpty()) << server.violations().join("; ").toStdString();
    EXPECT_TRUE(server.protocolFaults().isEmpty());
}

// Names wrap onto a second line; one longer than two lines ends in an ellipsis.
TEST_F(MoreApps, LongNamesWrapOntoTwoLinesAndEndInAnEllipsis)
{
    const QString longName = "Bremix Panorama Camera Deluxe Edition with Filters and Stickers";
    // The weights 2 and 1 are different, which keeps the short name in the first row and the long
    // one in the second.
    server.setMoreApps({PromotionServerFake::app("1", "Bremix Panorama Camera Pro", 2),
                        PromotionServerFake::app("2", longName, 1)});
    LCMoreViewController* more = openFromHome();
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(waitFor([&] { return !more->isLoadingList(); }));
    const QList<LCMoreCell*> cells = visibleCells(more);
    ASSERT_EQ(cells.size(), 2);
    testsupport::saveArtifact(app()->window()->grab().toImage(), "more_apps_long_names");
    const QStringList two = cells[0]->titleLabel()->visibleLines();
    EXPECT_EQ(two.size(), 2);
    EXPECT_EQ(two.join(' '), "Bremix Panorama Camera Pro") << "wrapped at a word, nothing cut";
    const QStringList cut = cells[1]->titleLabel()->visibleLines();
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut[1].endsWith(QChar(0x2026))) << cut[1].toStdString();
    // The lines are joined with a space and the ellipsis is removed; what remains must be the
    // beginning of the full name. This holds only if the first line broke at a space and no
    // letters were lost there.
    EXPECT_TRUE(longName.startsWith(cut.join(' ').chopped(1))) << cut.join('|').toStdString();
}

TEST_F(MoreApps, AReportThatNeverAnswersOpensThePageAfterTwoSeconds)
{
    server.setMoreApps({PromotionServerFake::app("7", "Seven", 1)});
    // With the last field false the fake records the request but never answers it, so only the
    // timer can open the page.
    server.setResponse("adsClick", fakes::HttpResponse{200, "application/json", "{}", {}, false});
    LCMoreViewController* more = openAndLoad();
    ASSERT_EQ(more->applist().size(), 1);
    tapRow(more, 0);
    ASSERT_TRUE(waitFor([&] { return server.queriesFor("adsClick").size() == 1; }));
    EXPECT_TRUE(overlay()->isBlockingInput());
    // The two steps stand on either side of the 2-second limit: 1.9 is too early, and 1.9 + 0.2 =
    // 2.1 is past it.
    fnd::Clock::advance(1.9);
    EXPECT_TRUE(opened.isEmpty());
    fnd::Clock::advance(0.2);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://apps.store.example/app/7")});
    EXPECT_FALSE(overlay()->isVisible());
    fnd::Clock::advance(30); // the report's own time-out passes too
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // After another 30 seconds the report has failed as well. Its failure also ends in the code
    // that opens the page, so the page must be remembered as already opened.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(MoreApps, StorePagesAreOpenedOnlyWhenTheyAreWebAddresses)
{
    // The three weights are equal and therefore form one run that gets shuffled; the fixed random
    // source below makes the resulting order known.
    server.setMoreApps({PromotionServerFake::app("1", "Local", 1, QString(), QString(), "file:///etc/passwd"),
                        PromotionServerFake::app("2", "Script", 1, QString(), QString(), "javascript:alert(1)"),
                        PromotionServerFake::app("3", "Web", 1, QString(), QString(), "http://apps.store.example/3")});
    LCastUtil::setRandomSource([] { return 0u; }); // each app goes in front: the rows are 3, 2, 1
    LCMoreViewController* more = openAndLoad();
    ASSERT_EQ(more->applist().size(), 3);
    for (int row = 0; row < 3; ++row) {
        tapRow(more, row);
        // The click is reported for every row, also for those whose page is not opened. The count
        // is row + 1 because the queries of earlier taps stay on record.
        ASSERT_TRUE(waitFor([&] { return server.queriesFor("adsClick").size() == row + 1; }));
        // The overlay holds back touches while a report runs, so it must be gone before the next
        // row can be tapped.
        ASSERT_TRUE(waitFor([&] { return !overlay()->isVisible(); }));
    }
    // Of the three addresses only the http one reaches the application; the file and javascript
    // ones are dropped without ending the flow.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("http://apps.store.example/3")});
}

TEST_F(MoreApps, EqualWeightsNextToEachOtherAreShuffledOnly)
{
    // This makes three runs: a and b, then c alone, then d and e. The text "3" equals the number
    // 3, so b belongs with a. d and e have the same weight as a and b but are not next to them, so
    // the two pairs never mix. The heavier c is not moved to the front either.
    const QJsonArray apps = {PromotionServerFake::app("a", "A", 3), PromotionServerFake::app("b", "B", "3"),
                             PromotionServerFake::app("c", "C", 5), PromotionServerFake::app("d", "D", 3),
                             PromotionServerFake::app("e", "E", 3)};
    QSet<QString> firstPairs, lastPairs;
    for (quint32 seed = 0; seed < 8; ++seed) {
        quint32 state = seed;
        // A counter scrambled by a multiplication gives a spread of values that is the same in
        // every run of the test. The lambda refers to `state`, which lives for one pass only, so
        // each pass sets a new source before it shuffles.
        LCastUtil::setRandomSource([&state] { return state++ * 2654435761u >> 7; });
        QStringList ids;
        for (const QJsonObject& o : LCMoreViewController::resortAndPickApp(apps))
            ids << o.value("appID").toString();
        ASSERT_EQ(ids.size(), 5) << seed;
        EXPECT_EQ(QSet<QString>(ids.begin(), ids.begin() + 2), (QSet<QString>{"a", "b"})) << ids.join(",").toStdString();
        EXPECT_EQ(ids[2], "c") << ids.join(",").toStdString();
        EXPECT_EQ(QSet<QString>(ids.begin() + 3, ids.end()), (QSet<QString>{"d", "e"})) << ids.join(",").toStdString();
        // The sets collect the orders seen over the eight seeds. A size of 2 means that both
        // orders came up, so the pairs are really shuffled and not just left alone.
        firstPairs << ids[0] + ids[1];
        lastPairs << ids[3] + ids[4];
    }
    EXPECT_EQ(firstPairs.size(), 2) << "both orders of the first two occur";
    EXPECT_EQ(lastPairs.size(), 2) << "both orders of the last two occur";

    // Shuffling inserts each app at random % (size + 1): with 0 every app goes in front.
    LCastUtil::setRandomSource([] { return 0u; });
    // Traced with 0: the list goes "1", then "2 1", then "3 2 1".
    const QList<QJsonObject> r = LCMoreViewController::shuffled({{{"appID", "1"}}, {{"appID", "2"}}, {{"appID", "3"}}});
    EXPECT_EQ(r[0].value("appID").toString() + r[1].value("appID").toString() + r[2].value("appID").toString(), "321");
}

TEST_F(MoreApps, InstalledAppsAreNeverListed)
{
    ui::Application::shared()->setCanOpenURL([](const QUrl& u) { return u.scheme() == "jorn" || u.scheme() == "velk"; });
    struct Case {
        const char* what;
        QJsonArray apps;
        QStringList rows;
    };
    const Case cases[] = {
        {"installed apps of any weight", {PromotionServerFake::app("1", "Jorn", 9, "jorn://"), PromotionServerFake::app("2", "New", 1, "new://"),
                                          PromotionServerFake::app("3", "Velk", 1, "velk://open"), PromotionServerFake::app("4", "Plain", 1)},
         {"2", "4"}},
        {"all installed", {PromotionServerFake::app("1", "Jorn", 3, "jorn://"), PromotionServerFake::app("3", "Velk", 3, "velk://")}, {}},
    };
    // The first app goes to 1 % 1 = 0 and the second to 1 % 2 = 1, behind it. This holds for runs
    // of two; a third app would go to 1 % 3 = 1, between them.
    LCastUtil::setRandomSource([] { return 1u; }); // keeps runs in their order
    for (const Case& c : cases) {
        QStringList ids;
        for (const QJsonObject& o : LCMoreViewController::resortAndPickApp(c.apps))
            ids << o.value("appID").toString();
        EXPECT_EQ(ids, c.rows) << c.what;
    }
    // On the screen: an empty table when all are installed.
    server.setMoreApps(cases[1].apps);
    // An empty list is a normal result: the screen loads and shows a table without rows.
    LCMoreViewController* more = openAndLoad();
    EXPECT_EQ(more->tableView->numberOfRowsInSection(0), 0);
}

TEST_F(MoreApps, RowsAlternateTheirBackgroundsAndReusedRowsShowTheirOwnIcon)
{
    QJsonArray apps;
    for (int i = 0; i < 12; ++i) {
        // The icons of the rows below the first screenful never arrive.
        const QString icon = server.addIcon(QString("i%1").arg(i), QColor(20 * i, 100, 150), i < 7);
        // The weights fall from 12 to 1, all different, so nothing is shuffled and row i shows app
        // i. The checks on the reused rows depend on that.
        apps << PromotionServerFake::app(QString::number(i), QString("App %1").arg(i), 12 - i, QString(), icon);
    }
    server.setMoreApps(apps);
    LCMoreViewController* more = openAndLoad();
    ASSERT_EQ(more->applist().size(), 12);
    HomeViewController* h = home();
    QList<LCMoreCell*> cells = visibleCells(more);
    ASSERT_GE(cells.size(), 3);
    const QImage even = h->cellImage1().upright(), odd = h->cellImage2().upright();
    // If home's two pictures were equal, the alternation checks below would pass without showing
    // anything.
    ASSERT_NE(even, odd);
    EXPECT_EQ(cells[0]->bgImageview()->image().upright(), even);
    EXPECT_EQ(cells[1]->bgImageview()->image().upright(), odd);
    EXPECT_EQ(cells[2]->bgImageview()->image().upright(), even);
    ASSERT_TRUE(waitFor([&] { return !cells[0]->spinner()->isAnimating(); }));
    // This is the state that matters for the reuse below: the cell now holds a real icon, which
    // must not be seen again in another row.
    EXPECT_NE(cells[0]->iconImageView()->image().upright(), more->defaultPhoto().upright());

    // Scrolled to the end: the cells are reused for rows whose icons have not come.
    more->tableView->setContentOffset(QPointF(0, 12 * 70), false);
    // Forces the table to lay out its rows now, so that the cells are handed to the new rows
    // before they are looked at.
    more->tableView->layoutIfNeeded();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (LCMoreCell* c : visibleCells(more)) {
        const int row = more->tableView->indexPathForCell(c)->row;
        // The icons of rows 0 to 6 may have arrived, so what those cells show is not fixed. From
        // row 7 on no icon ever comes, and the cell must show the default photo instead of the
        // picture of its former row.
        if (row < 7)
            continue;
        EXPECT_EQ(c->iconImageView()->image().upright(), more->defaultPhoto().upright()) << "row " << row;
        EXPECT_EQ(c->titleLabel()->text(), QString("App %1").arg(row));
        EXPECT_EQ(c->bgImageview()->image().upright(), row % 2 ? odd : even) << "row " << row;
    }
}

TEST_F(MoreApps, ALateIconForTheRowACellShowedBeforeIsNotApplied)
{
    const QString first = server.addIcon("first", QColor(255, 0, 0));
    const QString second = server.addIcon("second", QColor(0, 0, 255), false); // never answered
    // The cell is used without a table, so the test decides exactly when it is given to another
    // row.
    LCMoreCell cell(QStringLiteral("Cell"));
    const fnd::Image placeholder(QImage(50, 50, QImage::Format_ARGB32));
    cell.loadIcon(*loader, QUrl(first), placeholder);
    cell.loadIcon(*loader, QUrl(second), placeholder); // reused for another row at once
    // The wait looks at the loader's cache and not at the cell, because the cell must never show
    // this icon. Once it is cached, handling events gives a late callback its chance to do harm.
    ASSERT_TRUE(waitFor([&] { return !loader->cachedImage(QUrl(first)).isNull(); })) << "the first icon has come";
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(cell.iconImageView()->image().upright(), placeholder.upright());
    // The spinner belongs to the second icon, which is still on its way; the arrival of the first
    // must not stop it.
    EXPECT_TRUE(cell.spinner()->isAnimating());
    // Its own icon is applied when it comes (from the memory cache here).
    cell.loadIcon(*loader, QUrl(first), placeholder);
    // No wait is needed here: an icon that is in the memory cache is applied within the loadIcon()
    // call itself.
    EXPECT_EQ(QColor(cell.iconImageView()->image().upright().pixel(5, 5)), QColor(255, 0, 0));
    EXPECT_FALSE(cell.spinner()->isAnimating());
}

TEST_F(MoreApps, ListFailures)
{
    const QString refused = fakes::refusedUrl().toString();
    struct Case {
        const char* what;
        QString base;
        fakes::HttpResponse answer;
        double advance; // seconds on the clock after the request went out
        bool alert;
    };
    // An alert appears when no complete answer could be had: refused, timed out, broken off or too
    // long. A complete answer without a usable list, such as a 404, a web page or another status,
    // gives an empty table and no message. An empty `base` stands for the fake server.
    const Case cases[] = {
        {"nobody listening", refused, {}, 0, true},
        {"no answer within the time-out", QString(), {200, "application/json", "{}", {}, false}, LCMoreViewController::kListTimeout + 0.1, true},
        {"headers but never the list", QString(), fakes::scripted::stallAfterHeaders(), LCMoreViewController::kListTimeout + 0.1, true},
        {"broken off mid-answer", QString(), fakes::scripted::cutMidBody(200, R"({"status":1,"appList":[{"appID":"1","appName":"A"}]})"), 0, true},
        {"a list without end", QString(), fakes::scripted::endless(200, R"({"status":1,"appList":[{"appID":"1","appName":")"), 0, true},
        {"a list of 2 GiB", QString(), fakes::scripted::huge(), 0, true},
        {"404: no rows, no message", QString(), {404, "text/plain", "not found", {}, true}, 0, false},
        {"not JSON", QString(), {200, "text/html", "<html></html>", {}, true}, 0, false},
        {"status other than 1", QString(), PromotionServerFake::json({{"status", 2}, {"appList", QJsonArray{PromotionServerFake::app("1", "A", 1)}}}), 0, false},
        {"a server address that is not a web address", "file:///tmp", {}, 0, true},
    };
    for (const Case& c : cases) {
        pointAt(c.base.isEmpty() ? server.address() : c.base);
        server.setResponse("startMore", c.answer);
        LCMoreViewController* more = openFromHome();
        ASSERT_NE(more, nullptr) << c.what;
        if (c.advance > 0) {
            // The time-out runs from the moment the request goes out, so the clock may only be
            // moved after the server has seen it. Cases with an advance of 0 have to end without
            // any help from the clock.
            ASSERT_TRUE(waitFor([&] { return !server.queriesFor("startMore").isEmpty(); })) << c.what;
            fnd::Clock::advance(c.advance);
        }
        // Both conditions are needed: the list has stopped loading and the overlay has gone, so a
        // failure must not leave the app covered.
        ASSERT_TRUE(waitFor([&] { return !more->isLoadingList() && !overlay()->isVisible(); })) << c.what;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(more->tableView->numberOfRowsInSection(0), 0) << c.what;
        const QList<ui::AlertView*> alerts = ui::AlertView::visibleAlerts();
        EXPECT_EQ(alerts.size(), c.alert ? 1 : 0) << c.what;
        if (!alerts.isEmpty()) {
            EXPECT_EQ(alerts[0]->title(), "Error") << c.what;
            EXPECT_EQ(alerts[0]->message(), "Could not reach the server. Please try again later.") << c.what;
            EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK") << c.what;
            // The alert is closed so that the next case counts only its own.
            alerts[0]->pressButtonAtIndex(0);
        }
        closeMore();
        // The recorded queries are cleared too. Otherwise the wait for startMore in the next case
        // would be met by an old request, and the clock would move too early.
        server.clear();
    }
}

namespace {
// How far two pictures differ at the points given (the largest channel difference), with `dim`
// (an alert's black at 115 of 255) laid over the first one's pixels first.
int differenceAt(const QImage& seen, const QImage& app, const QList<QPoint>& points, int dim = 0)
{
    int worst = 0;
    for (const QPoint& p : points) {
        const QColor a = seen.pixelColor(p), b = app.pixelColor(p);
        // Black at alpha `dim` over a colour leaves (255 - dim) / 255 of it: a channel of 200
        // under 115 becomes 200 * 140 / 255 = 109, rounded down. A `dim` of 0 leaves the colour as
        // it is.
        const auto dimmed = [dim](int c) { return c * (255 - dim) / 255; };
        worst = std::max({worst, std::abs(a.red() - dimmed(b.red())), std::abs(a.green() - dimmed(b.green())),
                          std::abs(a.blue() - dimmed(b.blue()))});
    }
    return worst;
}
} // namespace

// The loading overlay and the failure alert lie over the app in windows of their own; each shows
// the screen that is there below it, as it is now, whether or not the window system composes.
TEST_F(MoreApps, TheOverlayAndTheFailureAlertShowTheScreenThatIsThere)
{
    // Around the overlay's small panel the app shows as it is.
    LCMoreViewController* more = openFromHome();
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(overlay()->isBlockingInput());
    const QList<QPoint> corners = {{20, 20}, {250, 20}, {30, 400}, {290, 460}}; // clear of panel and alert
    const QImage covered = overlay()->grab().toImage();
    testsupport::saveArtifact(covered, "more_apps_loading_overlay");
    // Outside its panel the overlay adds no shade of its own, so the pixels must match exactly.
    EXPECT_EQ(differenceAt(covered, app()->window()->grab().toImage(), corners), 0);
    ASSERT_TRUE(waitFor([&] { return !more->isLoadingList(); }));
    closeMore();

    // The list request fails while the screen still slides in; the alert's backdrop follows the
    // slide and ends on the More screen.
    pointAt(fakes::refusedUrl().toString());
    // The button is clicked directly so that the slide is still under way when the request fails
    // and the alert appears.
    ui::Button* button = home()->m_moreButton;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(waitFor([&] { return !ui::AlertView::visibleAlerts().isEmpty(); }));
    ui::AlertView* alert = ui::AlertView::visibleAlerts().first();
    // The alert came up over a moving screen. Ending the slide before the grab shows whether the
    // backdrop kept up or stayed at the picture it began with.
    fnd::Clock::advance(1); // the slide ends
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage seen = alert->panelWindow()->grab().toImage();
    testsupport::saveArtifact(seen, "more_apps_failure_alert");
    const QImage below = app()->window()->grab().toImage();
    // The tolerance of 2 allows for rounding, since the window system's blending need not round
    // down as differenceAt() does.
    EXPECT_LE(differenceAt(seen, below, corners, 115), 2) << "the More screen, dimmed";
    alert->pressButtonAtIndex(0);
    closeMore();
}

TEST_F(MoreApps, ShownModallyPushedOrNotAtAll)
{
    // No presenter: made, not shown.
    auto* alone = LCastAPI::showMoreApp(nullptr, 1, home());
    EXPECT_FALSE(alone->isViewLoaded());
    EXPECT_EQ(alone->presentingViewController(), nullptr);
    // Without a presenter no other controller holds the screen, so the caller owns it and deletes
    // it here.
    delete alone;

    // Pushed on a navigation controller: the bar is hidden and the close button pops it.
    auto* root = new ui::ViewController;
    auto* nav = new ui::NavigationController(root);
    home()->presentModalViewController(nav, false);
    auto* pushed = LCastAPI::showMoreApp(root, 0, home());
    // The push is animated on the test clock; one second is enough to finish it, and the same goes
    // for the pop and the dismissals below.
    fnd::Clock::advance(1);
    EXPECT_EQ(nav->topViewController(), pushed);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // While the list loads the overlay takes the touches, so a click on the close button would be
    // lost before this point.
    ASSERT_TRUE(waitFor([&] { return !pushed->isLoadingList(); }));
    QTest::mouseClick(pushed->closeButton, Qt::LeftButton, {}, pushed->closeButton->rect().center());
    fnd::Clock::advance(1);
    EXPECT_EQ(nav->topViewController(), root);
    // Home can present its next screen only after the navigation controller is gone; openAndLoad()
    // below needs that.
    home()->dismissModalViewControllerAnimated(false);
    fnd::Clock::advance(1);

    // Modal, from home: the close button dismisses it.
    LCMoreViewController* more = openAndLoad();
    QTest::mouseClick(more->closeButton, Qt::LeftButton, {}, more->closeButton->rect().center());
    fnd::Clock::advance(1);
    EXPECT_EQ(home()->presentedViewController(), nullptr);
}

TEST_F(MoreApps, AScreenClosedWhileAReportRunsOpensNothingLater)
{
    server.setMoreApps({PromotionServerFake::app("7", "Seven", 1)});
    // The report is left unanswered so that both it and the 2-second timer are still pending when
    // the screen is closed.
    server.setResponse("adsClick", fakes::HttpResponse{200, "application/json", "{}", {}, false});
    LCMoreViewController* more = openAndLoad();
    tapRow(more, 0);
    ASSERT_TRUE(waitFor([&] { return server.queriesFor("adsClick").size() == 1; }));
    home()->dismissModalViewControllerAnimated(false);
    fnd::Clock::advance(1);
    // Delivers any deferred deletion now, since processEvents() alone may leave it waiting. From
    // here on `more` may point to a deleted object and must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(overlay()->isVisible()) << "the overlay goes with the screen";
    // Thirty seconds go past both the delay for opening the page and the report's own time-out.
    // Neither may open a page or reach into the screen that is gone.
    fnd::Clock::advance(30);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(opened.isEmpty());
}
