#pragma once
#include <QString>

// True when the text holds nothing but NUL, tab, line feed and space (so also for the empty text);
// a carriage return or any other character counts as content.
bool CheckIsEmpty(const QString& text);
