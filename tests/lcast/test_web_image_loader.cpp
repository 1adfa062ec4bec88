// The web image loader the more-apps rows take their icons from: memory and disk caches, one
// fetch per address, failures, and completions that never reach a cancelled ticket or a
// receiver that has gone.
#include "LCastTestSupport.h"
#include "LoopbackHttpServer.h"
#include "clients/WebImageLoader.h"

#include <QBuffer>
#include <QUuid>

using namespace lctest;
using clients::WebImageLoader;
using fakes::HttpResponse;

namespace {
// Encodes a one-colour square in memory, so the routes can serve a real picture without any file.
QByteArray png(const QColor& c, int size = 8)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

struct Loader : ::testing::Test {
    fakes::LoopbackHttpServer server;
    // A fresh directory for each test, so a picture cached on disk by another test can never
    // answer a request here.
    QString cacheDir = testsupport::tempDir() + "/webimages-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<WebImageLoader> loader;
    struct Outcome {
        QUrl url;
        fnd::Image image;
    };
    QList<Outcome> outcomes;
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        // The max-age header lets the disk cache answer later without asking the server again,
        // which the second loader in the cache test needs.
        server.route("/red.png", [](const fakes::HttpRequest&) {
            return HttpResponse{200, "image/png", png(Qt::red), {{"Cache-Control", "max-age=3600"}}, true};
        });
        // The type claims a PNG but the bytes are text, so the failure has to come from decoding
        // and not from the header.
        server.route("/text.png", [](const fakes::HttpRequest&) { return HttpResponse{200, "image/png", "not a picture", {}, true}; });
        server.route("/big.png", [](const fakes::HttpRequest&) {
            return HttpResponse{200, "image/png", QByteArray(WebImageLoader::kMaxImageBytes + 10, 'x'), {}, true};
        });
        server.route("/slow.png", [](const fakes::HttpRequest&) { return HttpResponse{200, "image/png", {}, {}, false}; });
        loader = std::make_unique<WebImageLoader>(cacheDir);
    }
    QUrl at(const QString& path) const { return QUrl(server.baseUrl().toString() + path); }
    // Each completion is appended in the order it arrives. A null receiver ties the load to no
    // object's lifetime.
    WebImageLoader::Ticket load(WebImageLoader& l, const QUrl& url, QObject* receiver = nullptr)
    {
        return l.load(url, receiver, [this](const QUrl& u, const fnd::Image& img) { outcomes << Outcome{u, img}; });
    }
};
} // namespace

TEST_F(Loader, MemoryThenDiskCache)
{
    load(*loader, at("/red.png"));
    // Called before any event is processed, so the first fetch is still under way and both
    // completions have to come from one request.
    load(*loader, at("/red.png")); // shares the fetch
    ASSERT_TRUE(waitFor([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(server.requestsTo("/red.png").size(), 1);
    EXPECT_EQ(QColor(outcomes[0].image.upright().pixel(2, 2)), QColor(Qt::red));

    // In memory: handed over before load() returns.
    outcomes.clear();
    load(*loader, at("/red.png"));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_FALSE(outcomes[0].image.isNull());

    // A new loader on the same disk cache: no second request to the server.
    loader.reset();
    // The first loader is gone, and its memory cache with it, so only the directory they share can
    // supply the picture without a request.
    WebImageLoader second(cacheDir);
    outcomes.clear();
    load(second, at("/red.png"));
    ASSERT_TRUE(waitFor([&] { return outcomes.size() == 1; }));
    EXPECT_FALSE(outcomes[0].image.isNull());
    EXPECT_EQ(server.requestsTo("/red.png").size(), 1) << "answered from the disk cache";
}

// Every failure ends in exactly one completion with a null image and the address asked for,
// including addresses that are refused without any request.
TEST_F(Loader, Failures)
{
    const std::pair<const char*, QUrl> cases[] = {
        {"404", at("/missing.png")},
        {"not an image", at("/text.png")},
        {"over the size limit", at("/big.png")},
        {"a file address", QUrl("file:///etc/hostname")},
        {"another scheme", QUrl("ftp://127.0.0.1/red.png")},
        {"no address", QUrl()},
    };
    for (const auto& [what, url] : cases) {
        outcomes.clear();
        load(*loader, url);
        EXPECT_TRUE(outcomes.isEmpty()) << what << ": told later, not from inside load()";
        ASSERT_TRUE(waitFor([&] { return outcomes.size() == 1; })) << what;
        EXPECT_TRUE(outcomes[0].image.isNull()) << what;
        EXPECT_EQ(outcomes[0].url, url) << what;
    }
    // Of the six addresses, the missing, text and oversized ones reach the server. The file, ftp
    // and empty ones have to be turned down before that.
    EXPECT_EQ(server.requests().size(), 3) << "only the web addresses were fetched";
}

TEST_F(Loader, CancelledTicketsAndGoneReceiversGetNothing)
{
    server.route("/late.png", [](const fakes::HttpRequest&) { return HttpResponse{200, "image/png", png(Qt::blue), {}, true}; });
    // All three loads are made before events run, so they share a fetch. Cancelling the first must
    // not stop it for the third, whose completion also proves that the answer came.
    const auto t = load(*loader, at("/late.png"));
    loader->cancel(t);
    auto receiver = std::make_unique<QObject>();
    load(*loader, at("/late.png"), receiver.get());
    receiver.reset();
    load(*loader, at("/late.png")); // this one stays
    ASSERT_TRUE(waitFor([&] { return !outcomes.isEmpty(); }));
    // Gives a completion wrongly kept for the cancelled ticket or the deleted receiver time to
    // arrive before the count.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(outcomes.size(), 1);
    EXPECT_FALSE(outcomes[0].image.isNull());
}
