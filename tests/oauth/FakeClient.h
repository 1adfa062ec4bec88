#pragma once
// Drives a fake with the app's signer and fetcher, one request at a time.
#include "clients/oauth/OAuthFetcher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace fakeclient {

constexpr int kHang = 30000; // bounds a hang only

struct Answer {
    int calls = 0;
    oauth::Ticket ticket;
    QByteArray body;
    fnd::Error error;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

inline Answer send(oauth::Fetcher& fetcher, QObject* context, const oauth::Request& req)
{
    auto out = std::make_shared<Answer>();
    fetcher.fetch(
        req, context,
        [out](const oauth::Ticket& t, const QByteArray& body) {
            ++out->calls;
            out->ticket = t;
            out->body = body;
        },
        [out](const oauth::Ticket& t, const fnd::Error& e) {
            ++out->calls;
            out->ticket = t;
            out->error = e;
        });
    EXPECT_TRUE(QTest::qWaitFor([&] { return out->calls > 0; }, kHang));
    return *out;
}

// A request signed for the consumer and token, OAuth fields in the Authorization header.
inline oauth::Request signedRequest(const QUrl& url, const oauth::Consumer& consumer, const oauth::Token& token,
                                    const QByteArray& method, const oauth::Params& params = {})
{
    oauth::Request req(url, consumer, token);
    req.setMethod(method);
    if (!params.isEmpty())
        req.setParameters(params);
    return req;
}

} // namespace fakeclient
