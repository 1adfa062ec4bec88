// The place search's answer: its status and the places of its results.
#include "FuzzSupport.h"
#include "PLVLocGoogle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PLVLocGoogle::Answer answer = PLVLocGoogle::readAnswer(fuzzsupport::bytes(data, size));
    if (!answer.places.isEmpty() && answer.status != QLatin1String("OK"))
        __builtin_trap(); // places come only with "OK"
    for (qsizetype i = 0; i < answer.places.size(); ++i)
        if (answer.places[i].no != quint64(i))
            __builtin_trap();
    return 0;
}
