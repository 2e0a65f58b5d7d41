// Arbitrary bytes as every exchange file, PO and CSV. What is read is written again as records
// and read back: the same sources and translations, in order.
#include "FuzzSupport.h"

#include "script/exchange/ExchangeFormat.h"
#include "script/exchange/TranslationMatch.h"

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
        records.append(row);
    }
    return records;
}

void checkRoundTrip(const QVector<TranslationEntry> &first, const QVector<TranslationEntry> &again,
                    const char *format)
{
    FUZZ_CHECK(again.size() == first.size(), format);
    for (int i = 0; i < first.size(); ++i) {
        FUZZ_CHECK(again.at(i).context == QString::number(i), format);
        FUZZ_CHECK_EQUAL(again.at(i).source, first.at(i).source, format);
        FUZZ_CHECK_EQUAL(again.at(i).translation, first.at(i).translation, format);
        FUZZ_CHECK(!again.at(i).fuzzy, format);
    }
}

// Matching the entries against the records they came from: every record gets a text, each
// entry is counted once.
void checkMatch(const QVector<RecordRow> &records, const QVector<TranslationEntry> &entries)
{
    const ImportResult result = matchTranslations(records, entries);
    FUZZ_CHECK(result.texts.size() == records.size(), "one text per record");
    FUZZ_CHECK(result.translated + result.untranslated == records.size(),
               "every record is translated or not");
    for (int i = 0; i < records.size(); ++i) {
        const QString &source = records.at(i).source;
        QString expected = records.at(i).translation.isEmpty() ? source : records.at(i).translation;
        // A translation takes its source's line breaks.
        if (!records.at(i).translation.isEmpty()) {
            expected.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            const int cr = source.indexOf(QLatin1Char('\r'));
            if (cr >= 0)
                expected.replace(QLatin1Char('\n'), source.mid(cr, 2) == QLatin1String("\r\n")
                                                        ? QStringLiteral("\r\n")
                                                        : QStringLiteral("\r"));
        }
        FUZZ_CHECK_EQUAL(result.texts.at(i), expected, "a record takes its own entry's text");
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
        if (!storable(entry.source) || !storable(entry.translation))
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
        checkRoundTrip(entries, again, "a file written and read back keeps every entry");
        checkMatch(records, again);
    }
    return 0;
}
