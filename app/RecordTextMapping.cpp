#include "app/RecordTextMapping.h"

namespace {

constexpr QChar BlockSeparator(0x2029);

// The characters that setPlainText turns into a block separator, besides CR and LF: the
// paragraph separator and the two frame markers of the document.
bool isBlockBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == BlockSeparator ||
           c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// The length of the line end at pos, 0 when there is none: CRLF counts as one.
int lineEndLength(const QString &text, int pos)
{
    if (!isBlockBreak(text.at(pos)))
        return 0;
    if (text.at(pos) == QLatin1Char('\r') && pos + 1 < text.size() &&
        text.at(pos + 1) == QLatin1Char('\n'))
        return 2;
    return 1;
}

QString firstLineEnd(const QString &text, const QString &otherwise)
{
    for (int i = 0; i < text.size(); ++i) {
        const int length = lineEndLength(text, i);
        // The frame markers are no line end a translator would type.
        if (length && text.at(i) != QChar(0xFDD0) && text.at(i) != QChar(0xFDD1))
            return text.mid(i, length);
    }
    return otherwise.isEmpty() ? QStringLiteral("\n") : otherwise;
}

} // namespace

QString RecordTextMapping::documentRawText(const QString &text)
{
    QString raw;
    raw.reserve(text.size());
    for (int i = 0; i < text.size();) {
        const int length = lineEndLength(text, i);
        raw += length ? BlockSeparator : text.at(i);
        i += length ? length : 1;
    }
    return raw;
}

void RecordTextMapping::reset(const QString &text, const QString &preferredLineEnd)
{
    stored = text;
    map();
    lineEnd = firstLineEnd(stored, preferredLineEnd);
}

void RecordTextMapping::map()
{
    raw.clear();
    storedStart.clear();
    raw.reserve(stored.size());
    storedStart.reserve(stored.size() + 1);
    for (int i = 0; i < stored.size();) {
        const int length = lineEndLength(stored, i);
        storedStart.append(i);
        raw += length ? BlockSeparator : stored.at(i);
        i += length ? length : 1;
    }
    storedStart.append(stored.size());
}

const QString &RecordTextMapping::update(const QString &rawText)
{
    if (rawText == raw)
        return stored;
    const int shorter = qMin(raw.size(), rawText.size());
    int prefix = 0;
    while (prefix < shorter && raw.at(prefix) == rawText.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix &&
           raw.at(raw.size() - 1 - suffix) == rawText.at(rawText.size() - 1 - suffix))
        ++suffix;

    QString middle;
    for (int i = prefix; i < rawText.size() - suffix; ++i)
        middle += rawText.at(i) == BlockSeparator ? lineEnd : QString(rawText.at(i));
    const QString keptStart = stored.left(storedStart.at(prefix));
    const QString keptEnd = stored.mid(storedStart.at(raw.size() - suffix));
    QString edited = keptStart + middle + keptEnd;
    // A typed line end can join a kept CR into a CRLF; the document's text then wins, with the
    // text's own line end for every separator, so that what is stored is what is shown.
    if (documentRawText(edited) != rawText) {
        edited.clear();
        for (QChar c : rawText)
            edited += c == BlockSeparator ? lineEnd : QString(c);
    }
    stored = edited;
    map();
    return stored;
}
