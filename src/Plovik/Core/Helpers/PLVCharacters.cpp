/*
 * Counts and cuts text by walking Qt's grapheme boundaries, so both functions agree on what one
 * character is.
 */
#include "PLVCharacters.h"

#include <QTextBoundaryFinder>

namespace PLVCharacters {

int count(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QString left(const QString& text, int n)
{
    if (n <= 0)
        return QString(text.isNull() ? QString() : QStringLiteral(""));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    while (seen < n) {
        const qsizetype next = finder.toNextBoundary();
        // No boundary is left, so the text has fewer than n characters.
        if (next < 0)
            return text;
        end = next;
        ++seen;
    }
    return text.left(end);
}

} // namespace PLVCharacters
