// The sharers' answers: the microblog services' JSON (read by the shared answer reader, with an
// unsuccessful HTTP status too), Flickr's upload answer (XML, or JSON), and Twitter's status
// answer (its "error" text) and image host answer (its <url> element).
#include "FuzzSupport.h"
#include "Flickr/PLVFlickr.h"
#include "PLVServiceAnswer.h"
#include "Twitter/PLVTwitter.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    fuzzsupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzzsupport::bytes(data, size);
    if (const auto o = PLVServiceAnswer::object(body)) {
        for (auto it = o->begin(); it != o->end(); ++it) {
            (void)PLVServiceAnswer::integer(it.value());
            (void)PLVServiceAnswer::truth(it.value());
            (void)PLVServiceAnswer::text(it.value());
        }
    }
    for (const int status : {200, 403, 503}) {
        oauth::Ticket ticket;
        ticket.status = status;
        ticket.succeeded = status == 200;
        (void)PLVServiceAnswer::readRetAnswer(ticket, body);
        if (!ticket.succeeded)
            (void)PLVServiceAnswer::httpFailure(ticket, body);
        (void)PLVTwitter::statusRefusal(ticket.succeeded, body);
    }
    (void)PLVFlickr::uploadRefusal(body);
    (void)PLVTwitter::pictureAddress(body);
    return 0;
}
