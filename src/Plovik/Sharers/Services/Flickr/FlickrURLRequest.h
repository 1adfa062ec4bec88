#pragma once
// An unsigned request that the OAuth fetcher runs, so that Flickr's calls (signed by their own
// api_sig, see FlickrURLGenerate) use the same fetcher and callbacks as the OAuth services. It
// gives up after 10 seconds without an answer.
#include "clients/oauth/OAuthSigner.h"

class FlickrURLRequest : public oauth::Request {
public:
    static constexpr double kTimeout = 10.0;
    explicit FlickrURLRequest(const QUrl& url) : oauth::Request(url) { setTimeout(kTimeout); }
};
