// The rate prompt over launches: counted in the defaults store, shown every sixth launch until the
// user rates; Rate sets the done flag before the store's review page opens.
#include "RateMeUtility.h"
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Application.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The URL opener is replaced by one that records, so no test leaves the program unless it puts the
// saved opener back.
struct RatePrompt : ::testing::Test {
    std::vector<QUrl> opened;
    // Runs parallel to `opened`: entry i is the done flag as stored at the moment URL i was
    // opened, which is how the order of the two steps is checked.
    std::vector<bool> flagWhenOpened;
    ui::Application::UrlOpener saved;

    void SetUp() override
    {
        fnd::Clock::setManual(true);
        // The store is shared between tests, so the count and the done flag are cleared for each
        // test to begin as a first launch.
        fnd::Defaults::standard().remove(RateMeUtility::kCheckTimesKey);
        fnd::Defaults::standard().remove(RateMeUtility::kDontCheckAgainKey);
        // Returning true reports the URL as opened, so the https fallback is not taken. The lambda
        // captures this fixture, so TearDown must put the old opener back.
        saved = ui::Application::shared()->setURLOpener([this](const QUrl& u) {
            opened.push_back(u);
            flagWhenOpened.push_back(fnd::Defaults::standard().boolForKey(RateMeUtility::kDontCheckAgainKey));
            return true;
        });
    }
    void TearDown() override
    {
        // An alert left by a test that stopped early would otherwise be returned by the next
        // test's launch().
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            delete a;
        ui::Application::shared()->setURLOpener(saved);
        fnd::Clock::advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One launch: the check, and what it showed (null: nothing).
    static ui::AlertView* launch(const QString& id = QStringLiteral("436912380"))
    {
        // Any alert still visible counts as shown, so a test that launches again after a prompt
        // has to close it first.
        RateMeUtility::initAndCheckRate(id);
        const auto alerts = ui::AlertView::visibleAlerts();
        return alerts.isEmpty() ? nullptr : alerts.last();
    }
    static qint64 count() { return fnd::Defaults::standard().integerForKey(RateMeUtility::kCheckTimesKey); }
    // Index 0 is Cancel and 1 is Rate. The clock step afterwards lets the alert finish closing.
    // The assertion leaves only this helper, not the calling test.
    static void click(ui::AlertView* a, int index)
    {
        ui::Button* b = a->buttonAtIndex(index);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        fnd::Clock::advance(0.5);
    }
};

// Thirteen launches cover both prompts and the launch after each. The count runs on through 7
// instead of starting again, and 12 is the next one due.
TEST_F(RatePrompt, ShowsOnTheSixthAndTwelfthLaunchWhenCancelled)
{
    // launch -> prompt shown; every prompt is cancelled.
    for (int n = 1; n <= 13; ++n) {
        SCOPED_TRACE(n);
        ui::AlertView* alert = launch();
        EXPECT_EQ(count(), n);
        const bool due = n == 6 || n == 12;
        ASSERT_EQ(alert != nullptr, due);
        if (alert) {
            const fnd::Bundle texts = fnd::Bundle::mainBundle().subBundle("RateMeUtility.bundle");
            EXPECT_EQ(alert->title(), texts.localizedString("rateme_alert_title"));
            // If the lookup merely gave back the key, the comparison above would still pass; this
            // one would not.
            EXPECT_NE(alert->title(), "rateme_alert_title") << "the bundle's table is there";
            EXPECT_EQ(alert->message(), texts.localizedString("rateme_alert_message"));
            EXPECT_EQ(alert->cancelButtonIndex(), 0);
            EXPECT_EQ(alert->buttonTitleAtIndex(0), texts.localizedString("rateme_alert_cancel_button"));
            EXPECT_EQ(alert->buttonTitleAtIndex(1), texts.localizedString("rateme_alert_rate_button"));
            click(alert, 0);
            EXPECT_TRUE(ui::AlertView::visibleAlerts().isEmpty());
        }
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(fnd::Defaults::standard().boolForKey(RateMeUtility::kDontCheckAgainKey));
}

// Launches 7 to 13 include the twelfth, where a prompt would be due again. The count staying at 6
// shows that the done flag stops the counting as well as the prompt.
TEST_F(RatePrompt, RateSetsTheFlagBeforeTheStoreOpensAndNothingCountsAfterwards)
{
    ui::AlertView* alert = nullptr;
    // Overwritten on each launch, so after the loop it holds what the sixth one showed.
    for (int n = 1; n <= 6; ++n)
        alert = launch();
    ASSERT_NE(alert, nullptr);
    click(alert, 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(flagWhenOpened[0]) << "the flag is written before the store opens";
    EXPECT_EQ(opened[0].toString(),
              "itms-apps://apps.store.example/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=436912380");
    for (int n = 7; n <= 13; ++n)
        EXPECT_EQ(launch(), nullptr) << n;
    EXPECT_EQ(count(), 6);
}

// Where the store's scheme cannot be opened (the desktop's opener refuses it), Rate opens the
// same review page over https on the store host.
struct UrlCatcher : QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    // Qt finds this slot by its name, "open", through the meta-object, which is why the class
    // needs Q_OBJECT and the moc include at the end.
    void open(const QUrl& u) { urls.push_back(u); }
};

TEST_F(RatePrompt, WithoutTheStoreSchemeRateOpensTheReviewPageOverHttps)
{
    fnd::Defaults::standard().setValue(RateMeUtility::kStoreHostSetting, "reviews.example");
    // The application's own opener, which hands https to the desktop, caught there.
    ui::Application::shared()->setURLOpener(saved);
    UrlCatcher desktop;
    // Both schemes are caught: had the store address reached the desktop as well, two URLs would
    // be recorded instead of one.
    QDesktopServices::setUrlHandler("https", &desktop, "open");
    QDesktopServices::setUrlHandler("itms-apps", &desktop, "open");
    ui::AlertView* alert = nullptr;
    for (int n = 1; n <= 6; ++n)
        alert = launch();
    ASSERT_NE(alert, nullptr);
    click(alert, 1);
    // The handlers point to the local `desktop`, so they are removed before the assertions below,
    // which may end the test early.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("itms-apps");
    fnd::Defaults::standard().remove(RateMeUtility::kStoreHostSetting);
    ASSERT_EQ(desktop.urls.size(), 1u) << "the store scheme is refused before it reaches the desktop";
    EXPECT_EQ(desktop.urls[0].toString(),
              "https://reviews.example/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=436912380");
}

// Six launches would be enough for a prompt. The key must be absent altogether, which is stricter
// than a count of zero.
TEST_F(RatePrompt, AMissingStoreIdentifierNeitherCountsNorPrompts)
{
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(launch(QString()), nullptr);
    EXPECT_FALSE(fnd::Defaults::standard().contains(RateMeUtility::kCheckTimesKey));
}

TEST_F(RatePrompt, TheStoreHostIsASetting)
{
    fnd::Defaults::standard().setValue(RateMeUtility::kStoreHostSetting, "reviews.example");
    // The identifier contains a percent sequence to show that it ends up in the address unchanged
    // and is not read as a format.
    const QString url = RateMeUtility::getAppReviewsURLString("12%d");
    // SetUp clears only the count and the done flag, so the host setting has to be removed here or
    // later tests would see it.
    fnd::Defaults::standard().remove(RateMeUtility::kStoreHostSetting);
    EXPECT_EQ(url, "itms-apps://reviews.example/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=12%d");
}

} // namespace

#include "test_rate_prompt.moc"
