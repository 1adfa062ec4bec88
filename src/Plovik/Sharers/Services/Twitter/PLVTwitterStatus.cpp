/*
 * Shortens a picture's message: 120 characters stay whole, 121 become 119 and "…".
 */
#include "PLVTwitterStatus.h"

#include "PLVCharacters.h"

namespace PLVTwitterStatus {

QString pictureMessage(const QString& status)
{
    if (PLVCharacters::count(status) <= kCutAbove)
        return status;
    return PLVCharacters::left(status, kCutTo) + QChar(0x2026);
}

} // namespace PLVTwitterStatus
