#pragma once
// What a user types into a text input of the simulated phone: every letter in both cases, the
// arrow keys among them. The phone-turning keys of the motion simulator (arrows, Q, E, V) are
// text while a text input has the focus.
#include <QTest>
#include <QWidget>

namespace testsupport {

// A sentence holding every letter, lower and upper case.
inline QString everyLetter()
{
    return QStringLiteral("Sunset over Church St me@example.com "
                          "the quick brown fox jumps over the lazy dog "
                          "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG");
}

// Types everyLetter(), lower and upper case, into `target`; moves the caret
// two to the left, types "v", two to the right, types "E", then presses Up and Down (which move
// the caret only). Answers the text the input must then hold (when it started empty).
inline QString typeEveryLetterAndArrow(QWidget* target)
{
    const QString letters = everyLetter();
    QTest::keyClicks(target, letters);
    QTest::keyClick(target, Qt::Key_Left);
    QTest::keyClick(target, Qt::Key_Left);
    QTest::keyClicks(target, QStringLiteral("v"));
    QTest::keyClick(target, Qt::Key_Right);
    QTest::keyClick(target, Qt::Key_Right);
    QTest::keyClicks(target, QStringLiteral("E"));
    QTest::keyClick(target, Qt::Key_Up);
    QTest::keyClick(target, Qt::Key_Down);
    return letters.left(letters.size() - 2) + QStringLiteral("v") + letters.right(2) + QStringLiteral("E");
}

} // namespace testsupport
