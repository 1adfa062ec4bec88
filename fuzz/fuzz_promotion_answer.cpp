// The promotion server's answers (the More screen's list, the facade's requests), with the rules
// that read them, and the kept list of apps shown (a keyed archive on disk).
#include "FuzzSupport.h"
#include "LCast/data/LCLocalDisplayAppDO.h"
#include "LCast/service/LCNetService.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    if (const std::optional<QJsonObject> answer = parseAnswer(bytes)) {
        (void)answerStatusIsTrue(*answer);
        for (auto it = answer->begin(); it != answer->end(); ++it) {
            (void)lcIntValue(it.value());
            for (const QJsonValue& item : it.value().toArray())
                (void)lcIntValue(item);
        }
    }
    if (const auto records = LCDisplayArchive::decode(bytes))
        if (!LCDisplayArchive::decode(LCDisplayArchive::encode(*records)))
            __builtin_trap(); // what was read writes back readable
    return 0;
}
