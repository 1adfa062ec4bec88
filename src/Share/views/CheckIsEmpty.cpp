/*
 * Scans the text by UTF-16 unit and stops at the first non-blank one.
 */
#include "CheckIsEmpty.h"

bool CheckIsEmpty(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u != 0x0000 && u != 0x0009 && u != 0x000A && u != 0x0020)
            return false;
    }
    return true;
}
