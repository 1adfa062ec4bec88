// The place search against a loopback HTTPS place-search service: the query it sends for each
// kind of query, the places it reads back, every way an answer fails, and queries that replace
// one another.
#include "PLVLocGoogle.h"
#include "PLVRequest.h"
#include "PlacesFake.h"
#include "TestSupport.h"
#include "foundation/Defaults.h"

#include <gtest/gtest.h>

namespace {

// Exercises PLVLocGoogle end to end over a loopback TLS connection. The fixture points the querier
// at the fake through a stored host setting, and Recorder turns the delegate calls into a list of
// event names. A test starts a query, waits until enough ends are counted, drains what is still
// queued and then compares the whole list, so a late or doubled report shows up as an extra entry.
// The host setting, the trust in the test authority and the default time-out lie outside the
// fixture object, so they have to be set before a query starts.
struct Recorder : PLVLocQuerierDelegate {
    QStringList events;
    // Empty both before the first finish and after a finish without results; only the events list
    // tells the two apart.
    std::optional<QList<PLVLocItem>> results;
    fnd::Error error;
    void locQuerierStartedQuerying(PLVLocQuerier*) override { events << "started"; }
    void locQuerierQueryDidFaildeWithError(PLVLocQuerier*, const fnd::Error& e) override
    {
        events << "failed";
        error = e;
    }
    void locQuerierFinishedQueryingWithResults(PLVLocQuerier*, const std::optional<QList<PLVLocItem>>& r) override
    {
        // An engaged but empty list would be recorded as "finished"; "finished:nil" stands for no
        // list at all.
        events << (r ? "finished" : "finished:nil");
        results = r;
    }
    // The count matches whole strings, so "finished:nil" is not counted a second time under
    // "finished".
    int ends() const { return int(events.count("failed") + events.count("finished") + events.count("finished:nil")); }
};

struct PlaceSearch : ::testing::Test {
    // Declared before the querier, as is the recorder, so both are still there when the querier is
    // destroyed: members go in reverse order.
    fakes::PlacesFake fake;
    Recorder recorder;
    std::unique_ptr<PLVLocGoogle> querier;

    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs, with a querier
        // that is still null.
        ASSERT_TRUE(fake.start());
        testsupport::trustTestCa(true);
        fnd::Defaults::standard().setValue(QStringLiteral("PLVLocGoogle/Host"), fake.host());
        querier = std::make_unique<PLVLocGoogle>();
        querier->setKey(fake.key);
        querier->setDelegate(&recorder);
    }
    void TearDown() override
    {
        // The querier goes first, while the recorder it was given as delegate still exists and
        // before the settings it was run with are removed.
        querier.reset();
        fnd::Defaults::standard().remove(QStringLiteral("PLVLocGoogle/Host"));
        // Two tests shorten this process-wide time-out to 0.5; without this call their value would
        // carry over into later tests.
        PLVRequest::setDefaultTimeout(0);
    }
    // Waits for the end of the query in flight.
    void finish(int ends)
    {
        // The argument is the total number of ends since the recorder was last reset, not a number
        // of further ones. Surplus ends pass here and are caught when the events are compared. A
        // failed assertion leaves only this helper, not the calling test.
        ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.ends() >= ends; }));
        testsupport::drain();
    }
};

// Compared as one string, so the order of the types and the separators count as well as the set of
// names.
const char* const kTypes =
    "airport|amusement_park|aquarium|art_gallery|bakery|bar|beauty_salon|bicycle_store|book_store|bus_station|"
    "cafe|city_hall|clothing_store|convenience_store|courthouse|department_store|food|hair_care|hardware_store|"
    "health|home_goods_store|library|movie_rental|movie_theater|moving_company|museum|night_club|painter|park|"
    "pet_store|restaurant|rv_park|school|shoe_store|shopping_mall|spa|stadium|storage|store|subway_station|"
    "university|zoo";

} // namespace

TEST_F(PlaceSearch, EachKindOfQuerySendsItsParameters)
{
    // The longitude tells the precisions apart: from a double, 139.6917064 is sent as 139.691706,
    // while a detour through single precision would give 139.691711.
    const PLVLocCoordinate tokyo{35.6894875, 139.6917064};
    using Step = std::function<void(PLVLocGoogle&)>;
    struct Case {
        const char* name;
        // The steps share one querier, so a list of two shows whether anything of the first query
        // leaks into the second.
        QList<Step> queries;             // one after another; the last one is checked
        QMap<QString, QString> expected; // a null value: the name is absent
    };
    const Step keyword = [](PLVLocGoogle& q) { q.queryByKeyword("ramen"); };
    const Step position = [&](PLVLocGoogle& q) { q.queryByLocation(tokyo); };
    // An unset radius goes out as the literal 500, a set one with six decimals. A keyword query
    // sends its own fixed location and radius even after setRadius(10), and a position query after
    // a keyword query must not carry the old name.
    const Case cases[] = {
        {"keyword", {[](PLVLocGoogle& q) { q.queryByKeyword(QString::fromUtf8("Café & Bar=1+2")); }},
         {{"location", "0,0"}, {"radius", "50000000"}, {"name", QString::fromUtf8("Café & Bar=1+2")}}},
        {"position, radius unset", {position},
         {{"location", "35.689487,139.691706"}, {"radius", "500"}, {"name", QString()}}},
        {"position, radius 250", {[&](PLVLocGoogle& q) { q.setRadius(250); q.queryByLocation(tokyo); }},
         {{"location", "35.689487,139.691706"}, {"radius", "250.000000"}, {"name", QString()}}},
        {"position after keyword", {keyword, [](PLVLocGoogle& q) { q.queryByLocation({-33.5, -70.25}); }},
         {{"location", "-33.500000,-70.250000"}, {"radius", "500"}, {"name", QString()}}},
        {"keyword after position with a radius", {[&](PLVLocGoogle& q) { q.setRadius(10); q.queryByLocation(tokyo); }, keyword},
         {{"location", "0,0"}, {"radius", "50000000"}, {"name", "ramen"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, the number of queries checked below would include those of the earlier
        // cases.
        fake.server.clear();
        recorder = Recorder();
        // A fresh querier for each case keeps a radius set in one from reaching the next.
        PLVLocGoogle q;
        q.setKey(fake.key);
        q.setDelegate(&recorder);
        for (const Step& step : c.queries) {
            // Waiting for one more end before the next step matters: a query started while another
            // is in flight replaces it, and the replaced one never reports an end.
            const int before = recorder.ends();
            step(q);
            ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.ends() > before; }));
        }
        testsupport::drain();
        ASSERT_EQ(fake.queries().size(), c.queries.size());
        const QUrlQuery got = fake.queries().last();
        // Sensor, key and types go with both kinds of query; with location and radius that makes
        // five items, and a keyword's name is the sixth.
        EXPECT_EQ(got.queryItemValue("sensor"), "false");
        EXPECT_EQ(got.queryItemValue("key"), fake.key);
        // Full decoding is asked for because the default form may leave reserved characters
        // percent-escaped, and the comparison is with the plain text.
        EXPECT_EQ(got.queryItemValue("types", QUrl::FullyDecoded), kTypes);
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            if (it.value().isNull())
                EXPECT_FALSE(got.hasQueryItem(it.key())) << it.key().toStdString();
            else
                EXPECT_EQ(got.queryItemValue(it.key(), QUrl::FullyDecoded), it.value()) << it.key().toStdString();
        }
        // Every value is one escaped item: nothing leaks into another parameter.
        EXPECT_EQ(got.queryItems().size(), c.expected.values().count(QString()) ? 5 : 6);
        EXPECT_EQ(recorder.events.last(), "finished:nil") << "the fake knows no places";
    }
}

TEST_F(PlaceSearch, PlacesComeBackInOrderWithSinglePrecisionCoordinates)
{
    // The latitudes are chosen so that single precision cannot hold them exactly: 35.6585805
    // becomes about 35.6585808.
    fake.places = {
        {"Tower", "1-1 Shiba", 35.6585805, 139.7454329, "https://icons.example/tower.png"},
        {QString::fromUtf8("Café Ü"), "2 Rue", -12.0463731, -77.042754, "https://icons.example/cafe.png"},
    };
    querier->queryByKeyword("tower");
    finish(1);
    EXPECT_EQ(recorder.events, QStringList({"started", "finished"}));
    ASSERT_TRUE(recorder.results);
    ASSERT_EQ(recorder.results->size(), 2);
    for (int i = 0; i < 2; ++i) {
        const PLVLocItem& item = recorder.results->at(i);
        const fakes::Place& p = fake.places[i];
        // The number is the zero-based position in the answer.
        EXPECT_EQ(item.no, quint64(i));
        EXPECT_EQ(item.name, p.name);
        EXPECT_EQ(item.address, p.vicinity);
        EXPECT_EQ(item.iconURL, p.icon);
        EXPECT_EQ(item.location.latitude, double(float(p.lat)));
        EXPECT_EQ(item.location.longitude, double(float(p.lng)));
        // Guards the test data: with a latitude such as 1.5 the two comparisons above would hold
        // without any narrowing.
        EXPECT_NE(item.location.latitude, p.lat) << "the record carries the single-precision value";
        // Stays null although the search was made by keyword; the record does not take over the
        // search text.
        EXPECT_TRUE(item.keyword.isNull());
        EXPECT_TRUE(item.category.isNull());
    }
}

TEST_F(PlaceSearch, EveryFailingAnswerEndsInOneFailureWithItsText)
{
    const QString problem = "There was a problem querying your position.";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString description;
    };
    // Two sources of text: a failed transfer or an answer without a readable status gives the
    // fixed sentence, while a status sent by the service is passed on word for word. The last case
    // shows that such a status is not used as a format string.
    const Case cases[] = {
        {"server error", [&] { fake.override = [](const fakes::HttpRequest&) { return fakes::scripted::serverError(500); }; }, problem},
        {"client error", [&] { fake.override = [](const fakes::HttpRequest&) { return fakes::scripted::clientError(403); }; }, problem},
        {"cut mid-body", [&] { fake.override = [](const fakes::HttpRequest&) { return fakes::scripted::cutMidBody(200); }; }, problem},
        {"not JSON", [&] { fake.override = [](const fakes::HttpRequest&) { return fakes::scripted::nonJson(200); }; }, problem},
        {"no status", [&] { fake.override = [](const fakes::HttpRequest&) { return fakes::scripted::emptyObject(200); }; }, problem},
        {"refused connection", [&] { fnd::Defaults::standard().setValue("PLVLocGoogle/Host", QString("127.0.0.1:%1").arg(fakes::closedPort())); }, problem},
        {"wrong key", [&] { querier->setKey("not-the-key"); }, "REQUEST_DENIED"},
        {"service status", [&] { fake.override = [](const fakes::HttpRequest&) { return fakes::PlacesFake::status("OVER_QUERY_LIMIT"); }; }, "OVER_QUERY_LIMIT"},
        {"status with format directives", [&] { fake.override = [](const fakes::HttpRequest&) { return fakes::PlacesFake::status("%@ %d %i %% %s %n"); }; }, "%@ %d %i %% %s %n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = Recorder();
        // One querier serves the whole table, so override, key and host are put back before
        // arrange changes one of them. With no override the fake judges the key itself, which the
        // wrong-key case relies on.
        fake.override = nullptr;
        querier->setKey(fake.key);
        fnd::Defaults::standard().setValue("PLVLocGoogle/Host", fake.host());
        // Runs after the querier was built; the refused connection can only come about because the
        // host setting is read later than construction.
        c.arrange();
        querier->queryByLocation({1, 2});
        finish(1);
        EXPECT_EQ(recorder.events, QStringList({"started", "failed"}));
        EXPECT_EQ(recorder.error.domain, "plovik");
        EXPECT_EQ(recorder.error.code, 1);
        EXPECT_EQ(recorder.error.localizedDescription, c.description);
    }
}

TEST_F(PlaceSearch, ANewQueryReplacesTheOneInFlight)
{
    // The first query is never answered; it would fail at its time-out if it were still running.
    PLVRequest::setDefaultTimeout(0.5);
    fake.places = {{"Park", "Green 1", 1, 2, "i"}};
    fake.override = [this](const fakes::HttpRequest& r) {
        if (r.query.queryItemValue("name") == "first")
            return fakes::scripted::neverAnswer();
        fake.override = nullptr;
        return fakes::HttpResponse{200, "application/json", fakes::PlacesFake::resultsBody(fake.places), {}, true};
    };
    querier->queryByKeyword("first");
    // The first request must have reached the server, or the second query could replace it before
    // it was ever in flight.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fake.requests().size() == 1; }));
    querier->queryByKeyword("second");
    finish(1);
    testsupport::drain(1500); // past the first query's time-out
    // Two starts but one end: the replaced query reports neither a failure nor a finish.
    EXPECT_EQ(recorder.events, QStringList({"started", "started", "finished"}));
    ASSERT_TRUE(recorder.results);
    EXPECT_EQ(recorder.results->first().name, "Park");
}

TEST_F(PlaceSearch, ADelegateMayQueryAgainFromItsCallback)
{
    struct Again : Recorder {
        PLVLocGoogle* q = nullptr;
        void locQuerierFinishedQueryingWithResults(PLVLocQuerier* querier, const std::optional<QList<PLVLocItem>>& r) override
        {
            // Recording comes before the new query, so the first finish stands ahead of the second
            // start in the list.
            Recorder::locQuerierFinishedQueryingWithResults(querier, r);
            // Only the first finish starts another query. At the second one "started" is already
            // there twice, which ends the chain.
            if (events.count("started") == 1)
                q->queryByKeyword("again");
        }
    } again;
    again.q = querier.get();
    querier->setDelegate(&again);
    querier->queryByKeyword("once");
    // The fixture's finish() counts the ends of its own recorder, which is not the delegate here,
    // so the wait is written out.
    ASSERT_TRUE(testsupport::waitUntil([&] { return again.ends() >= 2; }));
    testsupport::drain();
    EXPECT_EQ(again.events, QStringList({"started", "finished:nil", "started", "finished:nil"}));
}

TEST_F(PlaceSearch, AReleasedQuerierTellsNothing)
{
    // Short enough that a failure by time-out would fall inside the drain below and be recorded.
    PLVRequest::setDefaultTimeout(0.5);
    fake.override = [](const fakes::HttpRequest&) { return fakes::scripted::neverAnswer(); };
    querier->queryByKeyword("gone");
    ASSERT_TRUE(testsupport::waitUntil([&] { return fake.requests().size() == 1; }));
    querier.reset();
    testsupport::drain(1000);
    EXPECT_EQ(recorder.events, QStringList({"started"}));
}

TEST_F(PlaceSearch, TheServiceIsAskedOverVerifiedHttpsOnly)
{
    // Withdrawn before the query, so the connection fails while the certificate is checked, before
    // an HTTP request is sent.
    testsupport::trustTestCa(false);
    querier->queryByKeyword("x");
    finish(1);
    testsupport::trustTestCa(true);
    EXPECT_EQ(recorder.events, QStringList({"started", "failed"}));
    EXPECT_TRUE(fake.requests().isEmpty()) << "nothing, the key included, goes to an unverified server";
    EXPECT_EQ(PLVLocGoogle::serviceURL().scheme(), "https");
    EXPECT_EQ(PLVLocGoogle::serviceURL().path(), "/maps/api/place/search/json");
}
