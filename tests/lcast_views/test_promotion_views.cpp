// The promotion library's four views against the loopback promotion server: the weighted pick of
// the icon switch and its interval, views made before and after the library is ready, the image
// panel's layout, and the click: one report, one open, web store pages only.
#include "LCast/view/LCIconSwitchView.h"
#include "LCast/view/LCImageAlertView.h"
#include "LCast/view/LCNormalAlertView.h"
#include "LCast/view/LCUpdateAlertView.h"
#include "LCastTestSupport.h"
#include "PromotionServerFake.h"
#include "clients/WebImageLoader.h"
#include "foundation/Clock.h"

#include <QJsonArray>
#include <QTest>

using namespace lctest;
using fakes::PromotionServerFake;

namespace {

// Records what a view reports when it has loaded. Each call appends to both lists, so views[i] and
// infos[i] belong to the same report and the list size is the number of reports. Assigning a new
// Loaded() empties it in place, so a view that was handed &loaded keeps a valid pointer.
struct Loaded : LCAlertViewDelegate {
    QList<QObject*> views;
    // LCAlertAppInfo is a variant. The image panel reports an LCastAppImageAdDO and the icon
    // switch a whole QList of LCastAPPIconAdDO, so std::get must name the type that fits the view
    // or it throws.
    QList<LCAlertAppInfo> infos;
    void normalAlertViewDidLoadWithAppInfo(QObject* view, const LCAlertAppInfo& info) override
    {
        views << view;
        infos << info;
    }
};

// Shared fixture. The tests hand start answers straight to the facade; the loopback server is
// there for the icons and the click reports. Two kinds of time are in play: the manual clock,
// which moves when a test advances it, and real time, which passes inside waitFor while network
// traffic and events are handled.
struct Views : LCastTest {
    PromotionServerFake server;
    LCastAPI* api = LCastAPI::sharedManager();
    std::unique_ptr<ui::View> host;
    Loaded loaded;

    void SetUp() override
    {
        LCastTest::SetUp();
        // With the clock in manual mode, delays and switching intervals can be checked just before
        // and just after they fall due, without sleeping.
        fnd::Clock::setManual(true);
        ASSERT_TRUE(server.listen());
        pointAt(server.address());
        // App ids such as c1 and i1 recur across the tests, so a picture cached by an earlier one
        // must not stand in for a load that this test waits for.
        clients::WebImageLoader::shared().clearMemoryCache();
        // The size matters: the image panel takes these bounds as its frame, and the layout test
        // expects positions worked out for 320 by 480.
        host = std::make_unique<ui::View>(QRectF(0, 0, 320, 480));
        host->setBackgroundColor(QColor(40, 60, 90));
    }
    void TearDown() override
    {
        // Lets the delayed open of a click that is still pending run out while the host and its
        // views exist. It has to come before host.reset().
        fnd::Clock::advance(LCPromotionClick::kOpenDelay + 1);
        host.reset();
        // Qt carries out deleteLater() from an event loop; here the pending deletions are
        // delivered by hand, so that objects of this test are gone before the base class tears
        // down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LCastTest::TearDown();
    }

    // Builds one app of an alert list and registers its two icons with the server, so the server
    // must already be listening. A null local leaves appLocalUrl out. A null store gives the
    // default address made from the id, while a store that is not null is sent exactly as given,
    // even when it has no characters.
    QJsonObject app(const QString& id, int weight, const QString& local = QString(), const QString& store = QString())
    {
        // The two icons differ in colour, red for the small one and green for the big one, so a
        // pixel check can tell which of them a view has loaded.
        QJsonObject o{{"appID", id}, {"appName", "App " + id}, {"appDesc", "All about " + id},
                      {"appAddress", store.isNull() ? "https://apps.store.example/" + id : store}, {"appWeight", weight},
                      {"smallIconUrl", server.addIcon("s" + id, QColor(200, 40, 40))},
                      {"bigIconUrl", server.addIcon("b" + id, QColor(40, 160, 60))}};
        if (!local.isEmpty())
            o.insert("appLocalUrl", local);
        return o;
    }
    // A negative interval leaves timeInterval out of the entry. Zero is a value of its own and is
    // sent, which the test of a zero interval depends on.
    static QJsonObject entry(int type, const QJsonArray& apps, int interval = -1)
    {
        QJsonObject e{{"alertType", type}, {"appList", apps}};
        if (interval >= 0)
            e.insert("timeInterval", interval);
        return e;
    }
    // The start answer as the facade handles it: content for every view, and the notification.
    void startAnswer(const QJsonArray& alertList, bool update = true)
    {
        QJsonObject answer{{"status", true}, {"serverTime", "2026-03-14-03-04-05"}, {"alertList", alertList}};
        // Without update the four update keys are absent altogether, so the answer offers nothing
        // to the update alert.
        if (update) {
            answer.insert("updateStatus", true);
            answer.insert("updateVersion", "3.2");
            answer.insert("updateVerDesc", "Sharper seams");
            answer.insert("updateAppUrl", "https://apps.store.example/update");
        }
        api->handleCommonService(nullptr, answer);
    }
    // Gives content to all four views at once: type 1 feeds the normal alert, type 2 the image
    // panel, type 3 the icon switch, and the default update keys the update alert.
    void fullAnswer()
    {
        startAnswer({entry(1, {app("n1", 1, "jorn://open")}), entry(2, {app("i1", 1, "velk")}),
                     entry(3, {app("c1", 3), app("c2", 1)}, 30)});
    }
    static QStringList alertTitles()
    {
        QStringList out;
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            out << a->title();
        return out;
    }
    // Turns the stored display records into text of the form id/type x count: "c1/3x2" says that
    // app c1 was shown twice by alert type 3. The order is that of the stored list, so a test with
    // several records sorts them first.
    static QStringList displays()
    {
        QStringList out;
        for (const LCLocalDisplayAppDO& r : LCastUtil::getLocalAppInfoList())
            out << r.appId + "/" + r.alertType + "x" + r.showTimes;
        return out;
    }
    // Icons and pictures come from the loopback server; the switch's first pick is at once.
    static bool settle(const std::function<bool()>& shown)
    {
        return waitFor([&] {
            fnd::Clock::advance(0.001);
            return shown();
        });
    }
    // The overlay counts as up while it blocks input, which is what the user notices between a
    // click and the opening of the page.
    bool overlayUp() { return api->lcPubLoadingView()->isBlockingInput(); }
};

// The range includes min and excludes max: with (0, 3) and (3, 4), the value 2 belongs to the
// first icon and 3 to the second. Equal bounds make an empty range that no value can hit.
LCastAPPIconAdDO icon(const QString& id, int min, int max)
{
    LCastAPPIconAdDO i;
    i.normaAppDO.appID = id;
    i.normaAppDO.minNumber = min;
    i.normaAppDO.maxNumber = max;
    return i; // no icon address: nothing is fetched
}

} // namespace

TEST_F(Views, IconSwitchWeightedPick)
{
    // random is the raw number before it is reduced by total, picked is an index into list rather
    // than an app id, and maxDraws is an upper limit on the calls to the random source.
    struct Case {
        const char* name;
        QList<LCastAPPIconAdDO> list;
        int total;
        quint32 random;
        std::optional<int> picked;
        int maxDraws;
    };
    const QList<LCastAPPIconAdDO> threeAndOne = {icon("a", 0, 3), icon("b", 3, 4)};
    // The raw number is taken modulo the total: 2 + 4 * 1000 = 4002 leaves 2 and picks index 0,
    // while 0xFFFFFFFF leaves 3 and picks index 1. In the zero weight row 2 skips the empty range
    // 2 to 2 and lands in 2 to 5, index 2. A total of 0 must return before any draw, as there is
    // nothing to divide by. In the last row 5 lies in no range, and since the source keeps giving
    // 5, only the limit on draws ends the search.
    const Case cases[] = {
        {"weights 3 and 1, r 0", threeAndOne, 4, 0, 0, 1},
        {"weights 3 and 1, r 1", threeAndOne, 4, 1, 0, 1},
        {"weights 3 and 1, r 2", threeAndOne, 4, 2 + 4 * 1000, 0, 1},
        {"weights 3 and 1, r 3", threeAndOne, 4, 3, 1, 1},
        {"weights 3 and 1, r 3 of a large draw", threeAndOne, 4, 0xFFFFFFFFu, 1, 1},
        {"a zero weight is never picked", {icon("a", 0, 2), icon("z", 2, 2), icon("c", 2, 5)}, 5, 2, 2, 1},
        {"all weights 0", {icon("a", 0, 0), icon("b", 0, 0)}, 0, 1, std::nullopt, 0},
        {"a range left out: no endless drawing", {icon("a", 0, 3)}, 10, 5, std::nullopt, LCIconSwitchView::kMaxDraws},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting starts before loadWithContent, so a limit of 1 covers loading and picking
        // together.
        int draws = 0;
        LCastUtil::setRandomSource([&] { ++draws; return c.random; });
        LCIconSwitchView view;
        view.loadWithContent(c.list, c.total, 15);
        EXPECT_EQ(view.getDisplayAppInfo(), c.picked);
        EXPECT_LE(draws, c.maxDraws);
    }
}

// Here the ranges are not written by hand but come from the facade, which has to add up the
// weights 3 and 1 into 0 to 3 and 3 to 4 with a total of 4. The random values 0 to 7 run through
// that total twice, so each remainder is checked with and without a wrap.
TEST_F(Views, WeightsFromTheStartAnswerGiveTheRanges)
{
    startAnswer({entry(3, {app("c1", 3), app("c2", 1)})});
    ASSERT_EQ(api->iconAppList().size(), 2);
    const char* expected[] = {"c1", "c1", "c1", "c2"};
    for (quint32 r = 0; r < 8; ++r) {
        LCastUtil::setRandomSource([r] { return r; });
        LCIconSwitchView view;
        view.loadWithContent(api->iconAppList(), api->totalIconAppWeight(), 15);
        const std::optional<int> picked = view.getDisplayAppInfo();
        // Stops the test before an empty optional is dereferenced in the next check.
        ASSERT_TRUE(picked) << r;
        EXPECT_EQ(api->iconAppList()[*picked].normaAppDO.appID, expected[r % 4]) << r;
    }
}

// Runs each kind of view through both orders of events: view first and start answer later, or the
// other way round. Both must end in the same state, with the same display record and the same
// number of delegate calls.
TEST_F(Views, MadeBeforeOrAfterTheLibraryIsReady)
{
    // A constant 0 falls into the first range, so the icon switch picks c1 and its display record
    // can be predicted.
    LCastUtil::setRandomSource([] { return 0u; });
    // make creates the view and, where it is not an alert, places it in the host. shown tells
    // whether its content is visible. A null display means that showing this view leaves no
    // record.
    struct Kind {
        const char* name;
        std::function<QObject*()> make;
        std::function<bool(QObject*)> shown;
        QString display;
        int told; // the facade gives the alerts no delegate
    };
    const Kind kinds[] = {
        {"icon switch",
         [&]() -> QObject* {
             LCIconSwitchView* v = LCastAPI::loadIconSwitchViewWithDelegate(&loaded);
             host->addSubview(v);
             v->setFrame(QRectF(10, 10, 57, 57));
             return v;
         },
         [](QObject* o) { auto* v = static_cast<LCIconSwitchView*>(o); return v->alpha() == 1 && !v->imageView()->image().isNull(); },
         "c1/3x1", 1},
        {"image panel",
         [&]() -> QObject* {
             LCImageAlertView* v = LCastAPI::loadImageAlertViewWithDelegate(&loaded);
             host->addSubview(v);
             v->setFrame(host->bounds());
             return v;
         },
         [](QObject* o) { auto* v = static_cast<LCImageAlertView*>(o); return v->alpha() == 1 && !v->imageView()->image().isNull(); },
         "i1/2x1", 1},
        {"normal alert", [] { return static_cast<QObject*>(LCastAPI::showNormalAlertView()); },
         [](QObject*) { return alertTitles() == QStringList{"App n1"}; }, "n1/1x1", 0},
        {"update alert", [] { return static_cast<QObject*>(LCastAPI::showUpdateAlertView()); },
         [](QObject*) { return alertTitles() == QStringList{"Update to version: 3.2"}; }, QString(), 0},
    };
    for (const Kind& k : kinds) {
        for (bool before : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (before ? ", made before" : ", made after"));
            // Takes the library back to the state before its start answer. Without this the second
            // round would begin with a library that is already ready.
            api->resetForTesting();
            // Display counts are stored apart from the views, so a record from the previous round
            // would turn the expected x1 into x2.
            LCastUtil::saveLocalAppInfoList({});
            loaded = Loaded();
            if (!before)
                fullAnswer();
            // A QPointer turns null when its object is deleted, so the cleanup below can tell
            // whether the view still exists.
            QPointer<QObject> view = k.make();
            if (before) {
                fnd::Clock::advance(1);
                // The condition is always false, so this spends the full 100 milliseconds handling
                // events. That gives a view that wrongly shows early the chance to do so before
                // the checks.
                waitFor([] { return false; }, 100);
                EXPECT_FALSE(k.shown(view)) << "nothing shows before the library is ready";
                EXPECT_TRUE(displays().isEmpty());
                fullAnswer();
            }
            ASSERT_TRUE(settle([&] { return k.shown(view); }));
            EXPECT_EQ(displays(), k.display.isNull() ? QStringList() : QStringList{k.display});
            EXPECT_EQ(loaded.views.size(), k.told) << "told once, with its content";
            // Alerts are dismissed without animation, so none is left on screen to add its title
            // to alertTitles() in the next round.
            for (ui::AlertView* a : ui::AlertView::visibleAlerts())
                a->dismissWithClickedButtonIndex(0, false);
            // Only the views that were placed in the host are deleted directly. Alerts have been
            // dismissed above, and a deletion they may have posted is delivered next.
            if (view && !qobject_cast<ui::AlertView*>(view.data()))
                delete view.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // A ready library without content: nothing shows and nothing is recorded.
    api->resetForTesting();
    LCastUtil::saveLocalAppInfoList({});
    startAnswer({}, false);
    QPointer<LCNormalAlertView> normal = LCastAPI::showNormalAlertView();
    QPointer<LCUpdateAlertView> update = LCastAPI::showUpdateAlertView();
    std::unique_ptr<LCIconSwitchView> icons(LCastAPI::loadIconSwitchViewWithDelegate(&loaded));
    std::unique_ptr<LCImageAlertView> panel(LCastAPI::loadImageAlertViewWithDelegate(&loaded));
    // Gives anything scheduled for a first display time to run, so the checks below do not pass
    // merely because the clock stood still.
    fnd::Clock::advance(1);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(icons->alpha(), 0);
    EXPECT_EQ(panel->alpha(), 0);
    EXPECT_TRUE(displays().isEmpty());
    // If an alert has already deleted itself its QPointer is null, and deleting null does nothing.
    delete normal.data();
    delete update.data();
}

// Follows a click through all its stages for the three views that advertise an app: the report
// reaches the server, the overlay blocks input until the answer or the delay, and then one address
// is opened or none. The reported type and app id must match the view that was clicked.
TEST_F(Views, AClickIsReportedAndOpensTheAppOrItsStorePageOnce)
{
    // local comes last and has a default, so the rows that do not test the local address can leave
    // it out. A null store stands for the default store page of app X, not for a missing one.
    struct Case {
        const char* name;
        QString alertType;
        bool reportAnswers;
        bool installed;
        QString store;
        QString opened; // empty: nothing
        QString local = QStringLiteral("jorn://open");
    };
    const QString storePage = QStringLiteral("https://apps.store.example/X");
    // Where the app is installed and its address has its own scheme, that address wins over the
    // store page, although the row carries both. In the rows with a general-purpose scheme the
    // probe says the address can be opened, so the store page can only result from a check of the
    // scheme itself. The row in capitals makes sure that check ignores case.
    const Case cases[] = {
        {"normal alert, store page", "1", true, false, QString(), "https://apps.store.example/X"},
        {"normal alert, installed, report silent", "1", false, true, QString(), "jorn://open"},
        {"image panel, store page, report silent", "2", false, false, QString(), "https://apps.store.example/X"},
        {"icon switch, installed", "3", true, true, QString(), "jorn://open"},
        {"icon switch, store page", "3", true, false, QString(), "https://apps.store.example/X"},
        {"store page that is a script", "1", true, false, "javascript:alert(1)", QString()},
        {"store page that is a file", "2", true, false, "file:///etc/passwd", QString()},
        {"no store page at all", "3", true, true, "", QString()},
        // A local address on a general-purpose scheme is never opened, though the platform can
        // open it: the store page is.
        {"local address that writes a mail", "1", true, true, QString(), storePage, "mailto:boss@example.com?subject=Hi&body=x"},
        {"local address on the web", "2", true, true, QString(), storePage, "https://evil.example/phish"},
        {"local address that calls", "3", true, true, QString(), storePage, "tel:+15550100"},
        {"local address that sends a message", "1", true, true, QString(), storePage, "sms:+15550100"},
        {"local address that is a file", "3", true, true, QString(), storePage, "file:///etc/passwd"},
        {"local address that is a script", "1", true, true, QString(), storePage, "javascript:alert(1)"},
        {"local address that is data", "3", true, true, QString(), storePage, "data:text/html,hi"},
        {"local address in capitals", "1", true, true, QString(), storePage, "MAILTO:boss@example.com"},
    };
    LCastUtil::setRandomSource([] { return 0u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api->resetForTesting();
        server.clear();
        opened.clear();
        ui::Application::shared()->setCanOpenURL([](const QUrl&) { return false; }); // nothing installed yet
        // With a silent server the report stays unanswered, so the open has to come from
        // kOpenDelay alone.
        server.setResponse("adsClick", c.reportAnswers ? PromotionServerFake::json(QJsonObject{{"status", true}})
                                                       : fakes::scripted::neverAnswer());
        const QString id = "X";
        const QJsonObject promoted = app(id, 1, c.local, c.store);
        startAnswer({entry(c.alertType.toInt(), {promoted})}, false);
        // From here on the promoted app counts as installed (or not); the desktop opens every
        // general-purpose scheme.
        ui::Application::shared()->setCanOpenURL([&c](const QUrl& u) { return u.scheme() == "jorn" ? c.installed : true; });

        QPointer<QObject> view;
        if (c.alertType == "1") {
            LCNormalAlertView* alert = LCastAPI::showNormalAlertView();
            // The alert must be up as soon as the call returns, since the library is ready and no
            // picture has to load first.
            ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1);
            alert->pressButtonAtIndex(1);
        } else if (c.alertType == "2") {
            LCImageAlertView* panel = LCastAPI::loadImageAlertViewWithDelegate(nullptr);
            view = panel;
            host->addSubview(panel);
            panel->setFrame(host->bounds());
            // Waits until the panel is fully visible, because the click goes to a button inside
            // it.
            ASSERT_TRUE(settle([&] { return panel->alpha() == 1; }));
            QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
            EXPECT_EQ(panel->superview(), nullptr) << "the panel goes at once";
        } else {
            LCIconSwitchView* sw = LCastAPI::loadIconSwitchViewWithDelegate(nullptr);
            view = sw;
            host->addSubview(sw);
            sw->setFrame(QRectF(0, 0, 57, 57));
            // The switch has no app until its first pick, and the report needs one to name.
            ASSERT_TRUE(settle([&] { return sw->selectedAppDO() != nullptr; }));
            QTest::mouseClick(sw->iconButton(), Qt::LeftButton);
        }
        // waitFor runs on real time and leaves the manual clock alone, so the opening delay has
        // not begun to run down when the report arrives.
        ASSERT_TRUE(waitFor([&] { return server.queriesFor("adsClick").size() == 1; }));
        const QUrlQuery report = server.queriesFor("adsClick").first();
        EXPECT_EQ(report.queryItemValue("alertType"), c.alertType);
        EXPECT_EQ(report.queryItemValue("clickAppId"), id);
        if (c.reportAnswers) {
            // The clock has not moved since the click, so it must be the answer and not the delay
            // that takes the overlay away.
            ASSERT_TRUE(waitFor([&] { return !overlayUp(); })) << "the answer hides the overlay";
        } else {
            // One tenth of a second short of the delay nothing may have changed: the overlay still
            // blocks and no address has been opened.
            fnd::Clock::advance(LCPromotionClick::kOpenDelay - 0.1);
            EXPECT_TRUE(overlayUp());
            EXPECT_TRUE(opened.isEmpty());
        }
        // Goes past the full delay in both kinds of row. If an answered report left its timer
        // running, the second open would show up here as an extra entry in opened.
        fnd::Clock::advance(LCPromotionClick::kOpenDelay + 0.1);
        waitFor([] { return false; }, 50);
        EXPECT_FALSE(overlayUp());
        EXPECT_EQ(opened, c.opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(c.opened)}) << "once per click";
        EXPECT_TRUE(server.violations().isEmpty()) << server.violations().join("; ").toStdString();
        // Only the icon switch is deleted here. For the normal alert view was left null, and the
        // image panel has already removed itself from the host.
        if (view && !qobject_cast<LCImageAlertView*>(view.data()))
            delete view.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Cancelling opens nothing, and the OK of the update alert opens an address only if it is a web
// page. The row with a usable address is the counterpart that shows the button works at all. No
// row may send a click report, since that belongs to promoted apps.
TEST_F(Views, AlertButtonsThatOpenNothing)
{
    struct Case {
        const char* name;
        bool normal;
        int button;
        QString updateAddress;
        QList<QUrl> opened;
    };
    const Case cases[] = {
        {"normal alert, AlertCancel", true, 0, QString(), {}},
        {"update alert, AlertCancel", false, 0, "https://apps.store.example/update", {}},
        {"update alert, AlertOK", false, 1, "https://apps.store.example/update", {QUrl("https://apps.store.example/update")}},
        {"update alert, AlertOK without an address", false, 1, "", {}},
        {"update alert, AlertOK with a script address", false, 1, "javascript:alert(1)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api->resetForTesting();
        server.clear();
        opened.clear();
        LCastUtil::saveLocalAppInfoList({});
        // The answer is written out here because startAnswer has a fixed update address. It
        // carries content for both alerts in every row, so the one that shows depends on the call
        // below and not on what is available.
        api->handleCommonService(nullptr, QJsonObject{{"status", true},
                                                      {"updateStatus", true},
                                                      {"updateVersion", "3.2"},
                                                      {"updateAppUrl", c.updateAddress},
                                                      {"alertList", QJsonArray{entry(1, {app("n1", 1)})}}});
        if (c.normal)
            LCastAPI::showNormalAlertView();
        else
            LCastAPI::showUpdateAlertView();
        ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1);
        ui::AlertView* alert = ui::AlertView::visibleAlerts().first();
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
        alert->pressButtonAtIndex(c.button);
        // Waits past the delay on the manual clock, then in real time, so a late open or a stray
        // report would have arrived before the checks.
        fnd::Clock::advance(LCPromotionClick::kOpenDelay + 1);
        waitFor([] { return false; }, 100);
        EXPECT_EQ(opened, c.opened);
        EXPECT_TRUE(server.queriesFor("adsClick").isEmpty());
        EXPECT_FALSE(overlayUp());
        // The normal alert recorded its display when it showed; the update alert records nothing.
        EXPECT_EQ(displays(), c.normal ? QStringList{"n1/1x1"} : QStringList());
    }
}

TEST_F(Views, TheImagePanelsLayout)
{
    startAnswer({entry(2, {app("i1", 1)})}, false);
    LCImageAlertView* panel = LCastAPI::loadImageAlertViewWithDelegate(&loaded);
    host->addSubview(panel);
    panel->setFrame(host->bounds());
    ASSERT_TRUE(settle([&] { return panel->alpha() == 1; }));
    // The height of the description depends on the font, so it is read from the label and only
    // bounded here; the expected frames below then use the measured value.
    const double descHeight = panel->descLabel()->frame().height();
    EXPECT_GT(descHeight, 0);
    EXPECT_LE(descHeight, 1000);
    struct Row { const char* name; QWidget* element; QRectF frame; };
    // Frames are relative to the parent view. The content is 200 wide in a host of 320, hence x =
    // 60. Inside it the parts stack up: the title ends at 21, a gap of 10 puts the picture at 31,
    // it ends at 211, another gap puts the scroller at 221, and its height of 100 puts the buttons
    // at 321.
    const Row rows[] = {
        {"content", panel->contentView(), QRectF(60, 80, 200, 360)},
        {"title", panel->titleLabel(), QRectF(0, 0, 200, 21)},
        {"picture", panel->imageView(), QRectF(10, 31, 180, 180)},
        {"description scroller", panel->descScrollView(), QRectF(0, 221, 200, 100)},
        {"description", panel->descLabel(), QRectF(0, 0, 200, descHeight)},
        {"cancel", panel->cancelButton(), QRectF(20, 321, 60, 40)},
        {"confirm", panel->confirmButton(), QRectF(120, 321, 60, 40)},
    };
    // The elements are kept as QWidget pointers and cast back without a check, so a new row must
    // hold a ui::View.
    for (const Row& r : rows)
        EXPECT_EQ(static_cast<ui::View*>(r.element)->frame(), r.frame) << r.name;
    // The content is as tall as the label, so a description higher than the 100 of the scroller
    // can be scrolled to its end.
    EXPECT_EQ(panel->descScrollView()->contentSize(), QSizeF(200, descHeight));
    EXPECT_EQ(panel->titleLabel()->text(), "App i1");
    EXPECT_EQ(panel->descLabel()->text(), "All about i1");
    ASSERT_EQ(loaded.infos.size(), 1);
    EXPECT_EQ(std::get<LCastAppImageAdDO>(loaded.infos.first()).normaAppDO.appID, "i1");
    testsupport::saveArtifact(host->snapshot(), "promotion_image_panel");

    // Cancel: the panel goes, and nothing is reported or opened.
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(host->subviews().isEmpty());
    // Three seconds is longer than the opening delay, so an open started by Cancel would have
    // happened by now.
    fnd::Clock::advance(3);
    EXPECT_TRUE(server.queriesFor("adsClick").isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Views, TheIconSwitchKeepsSwitchingAtItsInterval)
{
    // Draws: c1, c2, c2, c1 ... (weights 3 and 1: r < 3 is c1).
    QList<quint32> draws = {0, 3, 3, 1, 3};
    // The lambda refers to the list itself, so assigning new values to draws later steers the next
    // picks. Once the list is empty each draw is 0, which means c1.
    LCastUtil::setRandomSource([&] { return draws.isEmpty() ? 0u : draws.takeFirst(); });
    startAnswer({entry(3, {app("c1", 3, "jorn://c1"), app("c2", 1, "jorn://c2")}, 30)}, false);
    LCIconSwitchView* sw = LCastAPI::loadIconSwitchViewWithDelegate(&loaded);
    host->addSubview(sw);
    sw->setFrame(QRectF(20, 20, 57, 57));
    EXPECT_EQ(sw->timeInterval(), 30);
    ASSERT_TRUE(settle([&] { return sw->selectedAppDO() != nullptr; }));
    ASSERT_EQ(loaded.views.size(), 1);
    EXPECT_EQ(std::get<QList<LCastAPPIconAdDO>>(loaded.infos.first()).size(), 2);
    EXPECT_EQ(sw->pendingImageViews(), 0) << "the preloading views are dropped";
    // The first pick came at most one settling step before t0; the next ones every 30 seconds.
    const double t0 = fnd::Clock::now();
    // Moves to an absolute time instead of adding steps, so small offsets do not build up over the
    // intervals. The target must not lie before the current time.
    const auto advanceTo = [](double t) { fnd::Clock::advance(t - fnd::Clock::now()); };
    QStringList shown{sw->selectedAppDO()->normaAppDO.appID};
    // Looks a tenth of a second before and after each switch, for instance at 29.9 and 30.1, which
    // leaves room for the millisecond that t0 may lag behind the first pick.
    for (int i = 1; i <= 3; ++i) {
        advanceTo(t0 + 30 * i - 0.1);
        EXPECT_EQ(sw->selectedAppDO()->normaAppDO.appID, shown.last()) << "not before the interval";
        advanceTo(t0 + 30 * i + 0.1);
        shown << sw->selectedAppDO()->normaAppDO.appID;
    }
    EXPECT_EQ(shown, QStringList({"c1", "c2", "c2", "c1"}));
    QStringList recorded = displays();
    recorded.sort();
    // c2 is drawn twice in a row, which the selected app alone cannot show. The count of 2 proves
    // that picking the same app again is recorded as a new display.
    EXPECT_EQ(recorded, QStringList({"c1/3x2", "c2/3x2"}));
    ASSERT_TRUE(waitFor([&] { return !sw->imageView()->image().isNull(); }));
    // Red is the colour of the small icon, so this also shows that the switch does not load the
    // big one.
    EXPECT_EQ(sw->imageView()->image().bitmap().pixelColor(25, 25), QColor(200, 40, 40));
    testsupport::saveArtifact(host->snapshot(), "promotion_icon_switch");

    // The app opened is the one on show when the open happens, not when the click was.
    server.setResponse("adsClick", fakes::scripted::neverAnswer());
    draws = {3};
    // The click comes 1.5 seconds before the switch at 120. The open must fall between 120.1 and
    // 120.6, so these times hold only for a kOpenDelay between 1.6 and 2.1 seconds and have to
    // move with it.
    advanceTo(t0 + 118.5); // c1 on show, c2 next
    QTest::mouseClick(sw->iconButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return server.queriesFor("adsClick").size() == 1; }));
    // The report names the app on show at the click, c1, although the page opened later is that of
    // c2.
    EXPECT_EQ(server.queriesFor("adsClick").first().queryItemValue("clickAppId"), "c1");
    advanceTo(t0 + 120.1);
    EXPECT_EQ(sw->selectedAppDO()->normaAppDO.appID, "c2");
    EXPECT_TRUE(opened.isEmpty());
    advanceTo(t0 + 120.6);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://apps.store.example/c2")});
}

TEST_F(Views, ASwitchIntervalOfZeroStillWaitsASecond)
{
    int picks = 0;
    LCastUtil::setRandomSource([&] { ++picks; return 0u; });
    startAnswer({entry(3, {app("c1", 1)}, 0)}, false);
    // The facade passes the zero on unchanged, so the minimum of one second has to come from the
    // view.
    ASSERT_EQ(api->iconAppTimeInterval(), 0);
    std::unique_ptr<LCIconSwitchView> sw(LCastAPI::loadIconSwitchViewWithDelegate(nullptr));
    ASSERT_TRUE(settle([&] { return sw->selectedAppDO() != nullptr; }));
    // Drops the first pick from the count, so that only picks made by the interval are counted
    // from here.
    picks = 0;
    fnd::Clock::advance(0.5);
    EXPECT_EQ(picks, 0);
    // Brings the time since the first pick to about 1.1 seconds. Exactly one pick is expected:
    // none would mean the switch had stopped, more that it ran faster than once a second.
    fnd::Clock::advance(0.6);
    EXPECT_EQ(picks, 1);
}
