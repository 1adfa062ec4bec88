#pragma once
// Reading the answers of the microblog services (Tencent, Sina, NetEase, Twitter), the same way in
// every sharer.
//
// Services send numbers sometimes as JSON numbers and sometimes as texts ("ret": "3"); a field read
// as a number takes both, so an error code sent as a text is never read as success.
//
// A post ends in exactly one report; PostOutcome says which:
//
//     const PLVServiceAnswer::PostOutcome o = PLVServiceAnswer::readRetAnswer(ticket, body);
//     if (o.finished) sendDidFinish(); else sendDidFailWithError(o.error);
#include "clients/oauth/OAuthFetcher.h"
#include "foundation/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace PLVServiceAnswer {

// The body read as UTF-8 JSON, when it is an object.
std::optional<QJsonObject> object(const QByteArray& body);

// A number: a JSON number (cut toward zero) or a text of a whole number, blanks around it allowed.
// Anything else (absent, null, a text that is not a number, a list...) gives none.
std::optional<qint64> integer(const QJsonValue& value);
// A flag: true, a non-zero number, or a text of a non-zero number or "true".
bool truth(const QJsonValue& value);
// A text: a string as it is, a whole number as its decimal text; anything else gives a null string.
QString text(const QJsonValue& value);

struct PostOutcome {
    bool finished = false;
    fnd::Error error; // when not finished
};

// What an unsuccessful HTTP answer means, alike for the four services: a status above 499 gives
// "The service encountered an error. Please try again later."; a status from 400 to 499 whose JSON
// body has an "error" member gives that member's text; any other one gives "There was an error
// while sharing".
fnd::Error httpFailure(const oauth::Ticket& ticket, const QByteArray& body);

// A post answered in the "ret"/"msg" shape (Tencent, NetEase): a successful ticket whose body is
// a JSON object with members finishes when "ret" is absent or reads as 0, else fails with "msg"
// as text; a body that is no object, or an empty one, fails with "There was an error while
// sharing"; an unsuccessful ticket fails as httpFailure says.
PostOutcome readRetAnswer(const oauth::Ticket& ticket, const QByteArray& body);

} // namespace PLVServiceAnswer
