// Every kind of client that reads an answer, against a server whose answer never ends and one
// that announces and sends 2 GiB: the answer is stopped at the limit of its kind, the client
// reports one failure saying so, and the process's memory stays near where it was.
#include "LoopbackHttpServer.h"
#include "NoticeService.h"
#include "PLVRequest.h"
#include "TestSupport.h"
#include "LCast/service/LCDownloader.h"
#include "clients/Analytics.h"
#include "clients/WebImageLoader.h"
#include "clients/mixi/MixiClient.h"
#include "clients/oauth/OAuthFetcher.h"
#include "clients/sns/FacebookClient.h"
#include "foundation/AnswerReader.h"
#include "foundation/Defaults.h"
#include "ui/Application.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

using fakes::HttpRequest;
using fakes::HttpResponse;
using fakes::LoopbackHttpServer;

namespace {

constexpr int kHang = 60000; // bounds a hang only
// How far the peak may rise above the memory at the start of a case: the limits are a few MiB,
// the rest is room for the libraries' buffers.
constexpr qint64 kPeakRoom = 48 * 1024 * 1024;

// What a client reported.
struct Outcome {
    // Both are counters rather than flags, so that a client reporting twice, or reporting a
    // failure and then a success, is caught.
    int failures = 0;
    int successes = 0;
    QString text;
    void fail(const QString& why)
    {
        ++failures;
        text = why;
    }
};

// A client at work; destroyed at the end of its case.
using Holder = std::shared_ptr<void>;
using Start = std::function<Holder(const QUrl& address, Outcome& out)>;

// Built by the same function the clients' limit text is expected to come from, so a change of
// wording or limit does not need a second edit here.
const QString kServiceTooLarge = fnd::AnswerReader::tooLargeText(fnd::answer_limit::kServiceAnswer);

// Holds a plain pointer to the case's Outcome, so it must not outlive it. The test declares the
// holder after the Outcome, which destroys the holder first even when an ASSERT leaves early.
struct Recorder : QObject, sns::RequestDelegate {
    Outcome* out = nullptr;
    void requestDidLoad(sns::Request*, const QVariant&) override { ++out->successes; }
    void requestDidFailWithError(sns::Request*, const fnd::Error& e) override { out->fail(e.localizedDescription); }
};

// Owns the downloader and is also its delegate, so one holder keeps both ends of the callbacks
// alive. Partial data is ignored, because only the final report counts as an outcome.
struct Downloader : LCDownLoaderDelegate {
    Outcome* out = nullptr;
    LCDownloader downloader;
    void requestDidReceiveData(LCDownloader*, const QByteArray&, float) override {}
    void requestDidFinishLoad(LCDownloader*, const QByteArray&) override { ++out->successes; }
    void requestDidFailLoad(LCDownloader*, const QByteArray&, const QString& reason) override { out->fail(reason); }
};

// The notice services' shared request, as each service makes it.
struct ProbeNotice : NoticeService {
    // A null answer is how this kind of client reports failure. It brings no reason with it, hence
    // the empty expected text in its table entry.
    Outcome* out = nullptr;
    ProbeNotice() : NoticeService(QStringLiteral("AnswerLimitProbe_CheckTimes")) {}
    void ask(const QUrl& url) { countAndRequest(url.toString(), QStringLiteral("1")); }
    void answerReceived(const QJsonObject* answer) override
    {
        if (answer)
            ++out->successes;
        else
            out->fail(QString());
    }
};

// One row of the table: start() begins a single request to the given address, routes its reports
// into the Outcome and returns whatever must stay alive until the case is over.
struct Client {
    const char* what;
    QString expectedText; // empty: the client's failure carries no text
    Start start;
};

// Adding a kind of client means adding a row here; the test below runs it against each of its
// servers. A row that changes shared state also needs that state put back at the end of the loop
// body.
std::vector<Client> answerReaders()
{
    return {
        {"plain request (Tumblr, shortener, place search)", kServiceTooLarge,
         [](const QUrl& url, Outcome& out) -> Holder {
             auto r = std::make_shared<PLVRequest>(url, QString(), nullptr, [&out](PLVRequest* done) {
                 if (done->success())
                     ++out.successes;
                 else
                     out.fail(done->connectionError());
             }, QStringLiteral("GET"), true);
             return r;
         }},
        {"OAuth fetch (every OAuth sharer)", kServiceTooLarge,
         [](const QUrl& url, Outcome& out) -> Holder {
             // The fetcher is shared, so the holder is just the receiver object handed to it along
             // with the callbacks.
             auto receiver = std::make_shared<QObject>();
             oauth::Fetcher::shared().fetch(
                 oauth::Request(url, oauth::Consumer{QStringLiteral("ck"), QStringLiteral("cs")}), receiver.get(),
                 [&out](const oauth::Ticket&, const QByteArray&) { ++out.successes; },
                 [&out](const oauth::Ticket&, const fnd::Error& e) {
                     // The text alone could be matched by another kind of error, so the code is
                     // checked as well.
                     EXPECT_EQ(e.code, oauth::Fetcher::AnswerTooLarge);
                     out.fail(e.localizedDescription);
                 });
             return receiver;
         }},
        {"client-library request (Facebook, Renren, QZone)", kServiceTooLarge,
         [](const QUrl& url, Outcome& out) -> Holder {
             // The client joins its base address and a graph path, so the test address is split:
             // for a path of "/answer" the base keeps the host and port plus "/", and the path
             // passed below is "answer". The other addresses refuse connections, so a request sent
             // to the wrong one cannot pass as the expected failure text.
             auto client = std::make_shared<sns::FacebookClient>(sns::FacebookClient::Settings{
                 QStringLiteral("1"), fakes::refusedUrl(), url.adjusted(QUrl::RemovePath).toString() + "/",
                 fakes::refusedUrl(), fakes::refusedUrl()});
             client->setAccessToken(QStringLiteral("token"));
             auto rec = std::make_shared<Recorder>();
             rec->out = &out;
             client->requestWithGraphPath(url.path().mid(1), rec.get());
             // Client and delegate are kept together, since the answer arrives after this function
             // has returned.
             return std::make_shared<std::pair<std::shared_ptr<sns::FacebookClient>, std::shared_ptr<Recorder>>>(client, rec);
         }},
        {"mixi token exchange", kServiceTooLarge,
         [](const QUrl& url, Outcome& out) -> Holder {
             // This client is a process-wide singleton, so state left by an earlier case is
             // cleared before it is configured.
             mixi::Client* mixi = mixi::Client::sharedClient();
             mixi->resetForTesting();
             const QUrl redirect(QStringLiteral("panorama-mixi://callback"));
             mixi->setEndpoints({url, url, redirect});
             mixi->setup(mixi::ConfigTypeApplication, QStringLiteral("client"), QStringLiteral("secret"));
             QUrl handOver;
             // Catches the authorization address instead of opening it. The previous opener is
             // returned by the call and put back as soon as authorize() is done.
             const auto saved = ui::Application::shared()->setURLOpener([&handOver](const QUrl& u) {
                 handOver = u;
                 return true;
             });
             EXPECT_TRUE(mixi->authorize({QStringLiteral("w_photo")}));
             ui::Application::shared()->setURLOpener(saved);
             // Serves as the connection context: destroying it disconnects both lambdas, which
             // refer to an Outcome that the shared client outlives.
             auto watch = std::make_shared<QObject>();
             QObject::connect(mixi, &mixi::Client::authorizationFinished, watch.get(), [&out] { ++out.successes; });
             QObject::connect(mixi, &mixi::Client::authorizationFailed, watch.get(),
                              [&out](const fnd::Error& e) { out.fail(e.localizedDescription); });
             // Plays the part of the redirect back from the login page. The state is copied from
             // the address that authorize() handed over, so the answer belongs to this attempt,
             // and handling it starts the token request that meets the oversized answer.
             QUrl answer = redirect;
             answer.setQuery(QStringLiteral("code=c0de&state=") +
                             QUrlQuery(handOver).queryItemValue(QStringLiteral("state")));
             EXPECT_TRUE(mixi->handleOpenURL(answer));
             return watch;
         }},
        {"notice request (update, push, other)", QString(),
         [](const QUrl& url, Outcome& out) -> Holder {
             auto notice = std::make_shared<ProbeNotice>();
             notice->out = &out;
             notice->ask(url);
             return notice;
         }},
        {"promotion download", kServiceTooLarge,
         [](const QUrl& url, Outcome& out) -> Holder {
             auto d = std::make_shared<Downloader>();
             d->out = &out;
             d->downloader.setDelegate(d.get());
             d->downloader.requestWithUrl(url.toString(), 600);
             return d;
         }},
        {"analytics post (its answer is not kept)", QString(),
         [](const QUrl& url, Outcome& out) -> Holder {
             // The address is read from the defaults store, so it must be set before startSession.
             // The loop removes it again after each case.
             fnd::Defaults::standard().setValue(clients::Analytics::kURLSetting, url.toString());
             auto watch = std::make_shared<QObject>();
             // The analytics object is shared too, so the watch object ends the connection
             // together with the case. The void cast gives both branches of the conditional the
             // same type.
             QObject::connect(&clients::Analytics::shared(), &clients::Analytics::sessionPosted, watch.get(),
                              [&out](bool ok) { ok ? void(++out.successes) : out.fail(QString()); });
             clients::Analytics::shared().startSession(QStringLiteral("KEY"));
             return watch;
         }},
        {"web image", QString(),
         [](const QUrl& url, Outcome& out) -> Holder {
             // The loader is passed as its own receiver, and a null image is its only sign of
             // failure.
             auto loader = std::make_shared<clients::WebImageLoader>(QString());
             loader->load(url, loader.get(), [&out](const QUrl&, const fnd::Image& image) {
                 image.isNull() ? out.fail(QString()) : void(++out.successes);
             });
             return loader;
         }},
    };
}

} // namespace

// Runs each of the eight clients against each of the three answers, 24 cases in all. Every case
// starts one request, waits for a report, waits for the connection to close, and then checks the
// number of reports, the text, the memory peak and the bytes sent.
TEST(AnswerLimits, EveryClientStopsAnEndlessOrHugeAnswerWithOneFailureAndLittleMemory)
{
    struct Server {
        const char* what;
        HttpResponse answer;
    };
    // The third answer opens with the PNG signature and an image type, so that the image client
    // also meets an endless body that looks like a picture from its first bytes.
    const Server servers[] = {
        {"an answer without end", fakes::scripted::endless()},
        {"an answer of 2 GiB", fakes::scripted::huge()},
        {"an endless picture", fakes::scripted::endless(200, "\x89PNG\r\n\x1a\n", "image/png")},
    };
    for (const Client& client : answerReaders()) {
        for (const Server& s : servers) {
            SCOPED_TRACE(std::string(client.what) + ", " + s.what);
            // A fresh server per case keeps the stream and byte counts from carrying over.
            LoopbackHttpServer server;
            ASSERT_TRUE(server.listen());
            server.route("/answer", [&](const HttpRequest&) { return s.answer; });
            // Objects that earlier cases left to deleteLater() are freed first, so their memory
            // does not raise the starting figure. The peak is then reset after that figure is
            // taken, so it covers this case alone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const qint64 before = testsupport::residentMemory();
            testsupport::resetPeakMemory();

            Outcome out;
            Holder running = client.start(QUrl(server.baseUrl().toString() + "/answer"), out);
            ASSERT_TRUE(testsupport::waitUntil([&] { return out.failures + out.successes > 0; }, kHang));
            // The client hung up: the server's answer ends with the connection.
            EXPECT_TRUE(testsupport::waitUntil([&] { return server.openStreams() == 0; }, kHang));
            // Leaves time for a late second report; without it the exact counts below could pass
            // too early.
            testsupport::drain(100);
            EXPECT_EQ(out.failures, 1);
            EXPECT_EQ(out.successes, 0);
            if (!client.expectedText.isEmpty()) {
                EXPECT_EQ(out.text, client.expectedText);
            }
            const qint64 peak = testsupport::peakMemory();
            // A reading of zero would make the difference below meaningless. With a start of 60
            // MiB, for example, the peak has to stay under 108 MiB.
            ASSERT_GT(before, 0);
            EXPECT_LT(peak - before, kPeakRoom) << "peak " << peak / 1048576 << " MiB, from " << before / 1048576
                                                << " MiB; the server sent " << server.streamedBytes() / 1048576
                                                << " MiB";
            // The bound is 256 MiB, an eighth of the huge answer. It is far above the clients'
            // limits because bytes the server has sent may still sit in socket buffers when the
            // client hangs up.
            EXPECT_LT(server.streamedBytes(), qint64(256) << 20) << "the client went on reading";
            // The client goes before the shared state is put back, and the short drain lets events
            // still pending run while the server and Outcome exist.
            running.reset();
            mixi::Client::sharedClient()->resetForTesting();
            fnd::Defaults::standard().remove(clients::Analytics::kURLSetting);
            testsupport::drain(20);
        }
    }
}

// Answers within their limit still come whole, and an answer just over it fails: the limit is
// the body's size, whether or not the server announced it.
TEST(AnswerLimits, TheLimitIsTheBodysSizeAnnouncedOrNot)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    // Each size is tried with and without an announced length: a body of exactly the limit must
    // pass, and one more byte must fail.
    const qint64 limit = fnd::answer_limit::kServiceAnswer;
    struct Case {
        const char* what;
        HttpResponse answer;
        bool tooLarge;
    } cases[] = {
        {"exactly the limit", fakes::scripted::json(200, QByteArray(limit, 'a')), false},
        {"exactly the limit, chunked", fakes::scripted::chunked(200, QByteArray(limit, 'a')), false},
        {"one byte over", fakes::scripted::json(200, QByteArray(limit + 1, 'a')), true},
        {"one byte over, chunked", fakes::scripted::chunked(200, QByteArray(limit + 1, 'a')), true},
    };
    QNetworkAccessManager net;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.route("/answer", [&](const HttpRequest&) { return c.answer; });
        QNetworkReply* reply = net.get(QNetworkRequest(QUrl(server.baseUrl().toString() + "/answer")));
        // Attached before the event loop runs again, so no part of the body can arrive unwatched.
        fnd::AnswerReader* reader = fnd::AnswerReader::watch(reply, limit);
        int finished = 0;
        QObject::connect(reply, &QNetworkReply::finished, [&] { ++finished; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return finished > 0; }, kHang));
        testsupport::drain(20);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(reader->tooLarge(), c.tooLarge);
        // A body over the limit is dropped entirely rather than cut: the reader then holds 0
        // bytes, not the first 4 MiB.
        EXPECT_EQ(reader->body().size(), c.tooLarge ? 0 : limit);
        // Qt gives this error to a reply that was aborted, so it shows that the transfer was
        // stopped and did not merely end.
        EXPECT_EQ(reply->error() == QNetworkReply::OperationCanceledError, c.tooLarge);
        // Checked for the cases that pass as well: the text is there whatever the outcome, so
        // callers must decide by tooLarge() and not by whether the text is empty.
        EXPECT_EQ(reader->errorText(), QStringLiteral("The server's answer is larger than 4 MiB."));
        delete reply;
    }
}
