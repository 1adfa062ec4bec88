// The notice server's answer (update, recommended-app and other notices), read as its object, and
// the fields the notices look at.
#include "FuzzSupport.h"
#include "NoticeService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QJsonObject> answer = NoticeService::answerObject(fuzzsupport::bytes(data, size));
    if (answer)
        for (auto it = answer->begin(); it != answer->end(); ++it)
            (void)NoticeService::isOpenableAddress(QUrl(it.value().toString()));
    return 0;
}
