// Arbitrary bytes as every exchange file, PO and CSV. What is read is written again as records
// and read back: the same sources, translations and review marks, in order (a PO file leaves
// out the records with an empty source).
#include "FuzzSupport.h"

#include "script/exchange/ExchangeFormat.h"
#include "script/exchange/ExchangeImport.h"
#include "script/exchange/PoFormat.h"

using namespace FuzzSupport;

namespace {

// The entries read, as the records of a script whose command indices count from 0.
QVector<RecordRow> asRecords(const QVector<TranslationEntry> &entries)
{
    QVector<RecordRow> records;
    for (int i = 0; i < entries.size(); ++i) {
        RecordRow row;
        row.index = i;
        row.opcode = i % 3 == 0 ? 0x75 : 0x03;
        row.voice = row.opcode == 0x75 ? QString() : QStringLiteral("v%1").arg(i);
        row.source = entries.at(i).source;
        row.translation = entries.at(i).translation;
        row.bytes = row.source.size();
        row.needsReview = entries.at(i).fuzzy;
        row.note = entries.at(i).note;
        records.append(row);
    }
    return records;
}

// A note that PO translator comments carry as it is: no control characters but line feeds,
// and no line that reads as the closing line feed's mark.
bool commentSafe(const QString &note)
{
    for (const QChar c : note) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\n'))
            return false;
    }
    for (const QString &line : note.split(QLatin1Char('\n'))) {
        if (line.trimmed() == QLatin1String("zelvar-closing-newline"))
            return false;
    }
    return true;
}

void checkRoundTrip(const QVector<TranslationEntry> &first, const QVector<TranslationEntry> &again,
                    bool isPo, const char *format)
{
    int j = 0;
    for (int i = 0; i < first.size(); ++i) {
        if (isPo && first.at(i).source.isEmpty())
            continue;
        FUZZ_CHECK(j < again.size(), format);
        const TranslationEntry &entry = again.at(j++);
        FUZZ_CHECK(isPo ? entry.referenceIndex == i : entry.context == QString::number(i), format);
        FUZZ_CHECK_EQUAL(entry.source, first.at(i).source, format);
        FUZZ_CHECK_EQUAL(entry.translation, first.at(i).translation, format);
        FUZZ_CHECK(entry.fuzzy == first.at(i).fuzzy, format);
        if (!isPo || commentSafe(first.at(i).note))
            FUZZ_CHECK_EQUAL(entry.note, first.at(i).note, format);
    }
    FUZZ_CHECK(j == again.size(), format);
}

// Importing the entries into the records they came from: every record gets its own text, an
// entry with an empty source none, and each record is counted once.
void checkImport(const QVector<RecordRow> &records, const QVector<TranslationEntry> &entries)
{
    ExchangeImport result;
    QString error;
    if (!importEntries(records, entries, false, &result, &error)) {
        FUZZ_CHECK(!error.isEmpty(), "a refused import says why");
        return;
    }
    FUZZ_CHECK(result.texts.size() == records.size(), "one text per record");
    FUZZ_CHECK(result.translated + result.untranslated + result.fuzzy == records.size(),
               "every record is translated, untranslated or fuzzy");
    for (int i = 0; i < records.size(); ++i) {
        const QString &source = records.at(i).source;
        const bool translated = !source.isEmpty() && !records.at(i).translation.isEmpty();
        QString expected = translated ? records.at(i).translation : source;
        // A translation takes its source's line breaks, but for the record editor's closing
        // line feed (a lone one where the source ends in no line break).
        const bool closingLineFeed =
            translated && expected.size() > 1 && expected.endsWith(QLatin1Char('\n')) &&
            !expected.endsWith(QLatin1String("\r\n")) && !source.endsWith(QLatin1Char('\n')) &&
            !source.endsWith(QLatin1Char('\r'));
        if (closingLineFeed)
            expected.chop(1);
        if (translated) {
            expected.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            const int cr = source.indexOf(QLatin1Char('\r'));
            if (cr >= 0)
                expected.replace(QLatin1Char('\n'), source.mid(cr, 2) == QLatin1String("\r\n")
                                                        ? QStringLiteral("\r\n")
                                                        : QStringLiteral("\r"));
        }
        if (closingLineFeed)
            expected += QLatin1Char('\n');
        FUZZ_CHECK_EQUAL(result.texts.at(i), expected, "a record takes its own entry's text");
        if (!source.isEmpty())
            FUZZ_CHECK(result.marks.needsReview(i) == records.at(i).needsReview,
                       "a record keeps its own review mark");
    }
}

// Texts that a PO or CSV file cannot carry as they are come back changed; a finding only where
// the file could have kept them.
bool storable(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return false;
    }
    return true;
}

bool allStorable(const QVector<TranslationEntry> &entries)
{
    for (const TranslationEntry &entry : entries) {
        if (!storable(entry.source) || !storable(entry.translation) || !storable(entry.note))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    codecNamed("UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    // libFuzzer's copy of the input is exactly its size: a read past it is caught.
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), int(size));

    ExchangeHeader header;
    header.scriptFile = QStringLiteral("fuzz.dat");
    header.language = QStringLiteral("ru");
    header.revisionDate = QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC);
    header.codecName = QStringLiteral("Shift-JIS");
    for (const ExchangeFormat *format : exchangeFormats()) {
        QVector<TranslationEntry> entries;
        QString error;
        if (!format->read(data, &entries, &error)) {
            FUZZ_CHECK(!error.isEmpty(), "a refused file says why");
            continue;
        }
        if (!allStorable(entries))
            continue;
        const QVector<RecordRow> records = asRecords(entries);
        const QByteArray written = format->write(header, records);
        QVector<TranslationEntry> again;
        FUZZ_CHECK(format->read(ExactBytes(written).view(), &again, &error),
                   "a written file reads again");
        checkRoundTrip(entries, again, format == &poFormat(),
                       "a file written and read back keeps every entry");
        checkImport(records, again);
    }
    return 0;
}
