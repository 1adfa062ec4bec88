// A form-encoded body from a service: the OAuth token answer and any parameter list.
#include "FuzzSupport.h"
#include "clients/oauth/OAuthSigner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzzsupport::bytes(data, size);
    const oauth::Params params = oauth::parseFormEncoded(body);
    const oauth::Token token = oauth::Token::fromFormEncoded(body);
    (void)params.size();
    (void)token.hasKey();
    // What was read encodes back without fault.
    (void)oauth::formEncode(params).size();
    return 0;
}
