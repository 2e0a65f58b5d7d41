#pragma once

#include <QString>

// Replaces the Cyrillic letters that have Latin look-alikes by those Latin letters, so that a
// text looks the same and takes one byte per replaced letter in Shift-JIS instead of two.
QString cyrillicToLatin(const QString &text);
