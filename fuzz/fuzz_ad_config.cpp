// The ad-mediation service's configuration answer.
#include "FuzzSupport.h"
#include "clients/AdMediation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const auto config = clients::AdMediationConfig::fromJson(fuzzsupport::bytes(data, size), &error);
    if (config) {
        // What the client does with one: pick by weight among positive weights.
        double total = 0;
        for (const auto& n : config->networks)
            total += n.weight > 0 ? n.weight : 0;
        (void)total;
    }
    return 0;
}
