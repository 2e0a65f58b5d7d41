/*
 * Converts translation records to CSV bytes and CSV bytes back to translation entries or plain
 * rows. Both readers decode the bytes as strict UTF-8, let separatorOf choose the separator from
 * the first row, and have parseRows cut the text into fields with line numbers. readCsvFile then
 * maps columns by header name and fills one entry per row, while readCsvRows hands the rows on as
 * they are. Writing goes through appendField, which alone decides about quoting. On failure the
 * readers return false with a text in error and leave the caller's result containers as they were.
 */
#include "script/exchange/CsvFormat.h"

#include "script/Utf8.h"

#include <QStringList>
#include <QTextCodec>

#include <algorithm>

namespace {

// A field as UTF-8, quoted when it holds a comma, a quote or a line break.
void appendField(QByteArray &out, const QString &field)
{
    // A semicolon or tab is not special: the header written below has only commas between its
    // names, so separatorOf settles on the comma when the file is read back.
    const auto special = [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
               c == QLatin1Char('\n');
    };
    if (std::none_of(field.cbegin(), field.cend(), special)) {
        Utf8::appendUtf8(out, field);
        return;
    }
    // The inner quotes are doubled so that parseRows can tell them from the closing one: say "hi"
    // becomes "say ""hi""".
    QString quoted = QStringLiteral("\"");
    for (const QChar c : field) {
        if (c == QLatin1Char('"'))
            quoted += QLatin1Char('"');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    Utf8::appendUtf8(out, quoted);
}

// One parsed row and the line it begins on. Quoted fields may span lines and blank lines are
// dropped, so the line cannot be worked out from the row's position in the list.
struct CsvRow {
    QStringList fields;
    int line = 0;
};

// The separator the header row uses most outside quotes; a comma when it uses none.
QChar separatorOf(const QString &text)
{
    const QChar candidates[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
    int counts[3] = {};
    bool quoted = false;
    // A doubled quote flips the flag twice and so changes nothing, and a line break inside a
    // quoted header name does not end the count.
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        for (int i = 0; i < 3 && !quoted; ++i)
            counts[i] += c == candidates[i] ? 1 : 0;
    }
    // The comparison is strict, so a tie goes to the earlier candidate: comma, then semicolon,
    // then tab. The header index;source;translation counts 0, 2, 0 and gives the semicolon.
    int best = 0;
    for (int i = 1; i < 3; ++i)
        best = counts[i] > counts[best] ? i : best;
    return candidates[best];
}

// Walks the text once, with pos on the next unread character and line on the line it stands in.
// Rows are appended to the list as they are completed, so after a failure it may hold the rows
// before the bad one; callers pass a list of their own and discard it then.
bool parseRows(const QString &text, QChar separator, QVector<CsvRow> *rows, QString *error)
{
    int line = 1;
    int pos = 0;
    const int size = text.size();
    while (pos < size) {
        CsvRow row;
        row.line = line;
        bool rowDone = false;
        while (!rowDone) {
            QString field;
            if (pos < size && text[pos] == QLatin1Char('"')) {
                const int openedAt = line;
                ++pos;
                bool closed = false;
                while (pos < size) {
                    const QChar c = text[pos++];
                    if (c == QLatin1Char('"')) {
                        // Two quotes in a row stand for one quote in the text; a single one closes
                        // the field.
                        if (pos < size && text[pos] == QLatin1Char('"')) {
                            field += c;
                            ++pos;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    // A CR alone or a CRLF is one line break, as a LF is.
                    if (c == QLatin1Char('\n') ||
                        (c == QLatin1Char('\r') && (pos >= size || text[pos] != QLatin1Char('\n'))))
                        ++line;
                    field += c;
                }
                if (!closed) {
                    *error = QStringLiteral("line %1: the quoted field has no closing quote")
                                 .arg(openedAt);
                    return false;
                }
                if (pos < size && text[pos] != separator && text[pos] != QLatin1Char('\r') &&
                    text[pos] != QLatin1Char('\n')) {
                    *error = QStringLiteral("line %1: text after the closing quote of a field")
                                 .arg(line);
                    return false;
                }
            } else {
                // Quotes count only as the first character of a field. Here they are ordinary
                // text, so 5" pipe is read as it stands.
                while (pos < size && text[pos] != separator && text[pos] != QLatin1Char('\r') &&
                       text[pos] != QLatin1Char('\n'))
                    field += text[pos++];
            }
            row.fields << field;
            if (pos >= size) {
                rowDone = true;
            } else if (text[pos] == separator) {
                // The row stays open after a separator, even at the end of the text: "a," goes
                // round once more and yields two fields, the second empty.
                ++pos;
            } else {
                // A CRLF is stepped over as a whole; otherwise its LF would be taken for another
                // line and the numbers in messages would drift.
                if (text[pos] == QLatin1Char('\r') && pos + 1 < size &&
                    text[pos + 1] == QLatin1Char('\n'))
                    ++pos;
                ++pos;
                ++line;
                rowDone = true;
            }
        }
        // A blank line between rows carries nothing.
        if (row.fields.size() == 1 && row.fields[0].isEmpty())
            continue;
        *rows << row;
    }
    return true;
}

// A needs_review cell: empty or a no, else a yes; false for anything else.
bool readReviewCell(const QString &cell, bool *needsReview)
{
    const QString value = cell.trimmed().toLower();
    static const QStringList no{QString(), QStringLiteral("no"), QStringLiteral("0"),
                                QStringLiteral("false"), QStringLiteral("n")};
    static const QStringList yes{QStringLiteral("yes"), QStringLiteral("1"), QStringLiteral("true"),
                                 QStringLiteral("y"), QStringLiteral("x")};
    *needsReview = yes.contains(value);
    return *needsReview || no.contains(value);
}

} // namespace

// The column order here must match the header text. The result starts without a byte-order mark,
// and every row, the last included, ends in CRLF.
QByteArray writeCsvFile(const QVector<RecordRow> &records)
{
    QByteArray out = "index,kind,voice,source,translation,bytes,speaker,translation_bytes,"
                     "needs_review,note\r\n";
    out.reserve(out.size() + records.size() * 160);
    for (const RecordRow &record : records) {
        out += QByteArray::number(record.index);
        out += ',';
        appendField(out, recordKindName(record.opcode));
        out += ',';
        appendField(out, record.voice);
        out += ',';
        appendField(out, record.source);
        out += ',';
        appendField(out, record.translation);
        out += ',';
        out += QByteArray::number(record.bytes);
        out += ',';
        appendField(out, record.speaker);
        out += ',';
        // An untranslated record gets an empty cell rather than a number.
        if (!record.translation.isEmpty())
            out += QByteArray::number(record.translationBytes);
        out += ',';
        // No review is written as an empty cell, which readReviewCell takes for a no.
        if (record.needsReview)
            out += "yes";
        out += ',';
        appendField(out, record.note);
        out += "\r\n";
    }
    return out;
}

void appendCsvField(QByteArray &out, const QString &field)
{
    appendField(out, field);
}

bool readCsvRows(const QByteArray &data, QVector<QStringList> *rows, QVector<int> *lines,
                 QString *error)
{
    const QByteArray body = data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(body.constData(), body.size(), &state);
    // The converter replaces bad bytes instead of failing, so its counts are checked: invalidChars
    // for malformed sequences, remainingChars for one cut short at the end of the data.
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        *error = QStringLiteral("the file is not valid UTF-8");
        return false;
    }
    QVector<CsvRow> read;
    if (!parseRows(text, separatorOf(text), &read, error))
        return false;
    // Cleared only once parsing has succeeded. The two lists stay parallel: lines[i] is where
    // rows[i] begins. Empty input succeeds with both empty.
    rows->clear();
    lines->clear();
    for (const CsvRow &row : qAsConst(read)) {
        *rows << row.fields;
        *lines << row.line;
    }
    return true;
}

bool readCsvFile(const QByteArray &data, QVector<TranslationEntry> *entries, QString *error)
{
    const QByteArray body = data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(body.constData(), body.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        *error = QStringLiteral("the file is not valid UTF-8");
        return false;
    }
    QVector<CsvRow> rows;
    const QChar separator = separatorOf(text);
    if (!parseRows(text, separator, &rows, error))
        return false;
    if (rows.isEmpty()) {
        *error = QStringLiteral("the file has no header row");
        return false;
    }
    int indexColumn = -1, sourceColumn = -1, translationColumn = -1, voiceColumn = -1,
        reviewColumn = -1, noteColumn = -1;
    const QStringList &header = rows[0].fields;
    // Names match regardless of case and surrounding spaces. Of repeated columns the first counts,
    // and unknown ones are ignored.
    for (int i = 0; i < header.size(); ++i) {
        const QString name = header[i].trimmed().toLower();
        if (name == QLatin1String("index") && indexColumn < 0)
            indexColumn = i;
        else if (name == QLatin1String("source") && sourceColumn < 0)
            sourceColumn = i;
        else if (name == QLatin1String("translation") && translationColumn < 0)
            translationColumn = i;
        else if (name == QLatin1String("voice") && voiceColumn < 0)
            voiceColumn = i;
        else if (name == QLatin1String("needs_review") && reviewColumn < 0)
            reviewColumn = i;
        else if (name == QLatin1String("note") && noteColumn < 0)
            noteColumn = i;
    }
    const char *missing = indexColumn < 0         ? "index"
                          : sourceColumn < 0      ? "source"
                          : translationColumn < 0 ? "translation"
                                                  : nullptr;
    if (missing) {
        QStringList found;
        for (const QString &name : header)
            found << QLatin1Char('"') + name + QLatin1Char('"');
        *error = QStringLiteral("line %1: the header row has no \"%2\" column; its columns are %3")
                     .arg(rows[0].line)
                     .arg(QLatin1String(missing))
                     .arg(found.join(QStringLiteral(", ")));
        return false;
    }
    QVector<TranslationEntry> result;
    result.reserve(rows.size() - 1);
    for (int r = 1; r < rows.size(); ++r) {
        const CsvRow &row = rows[r];
        // A column the header lacks (-1) and a cell beyond the end of a short row both read as
        // empty.
        const auto field = [&row](int column) {
            return column >= 0 && column < row.fields.size() ? row.fields[column] : QString();
        };
        TranslationEntry entry;
        entry.context = field(indexColumn);
        // An index cell of spaces alone counts as no context, though its text is kept unchanged.
        entry.hasContext = !entry.context.trimmed().isEmpty();
        entry.voice = field(voiceColumn);
        entry.source = field(sourceColumn);
        entry.translation = field(translationColumn);
        entry.note = field(noteColumn);
        entry.line = row.line;
        bool needsReview = false;
        if (!readReviewCell(field(reviewColumn), &needsReview)) {
            *error = QStringLiteral("line %1: the needs_review cell holds \"%2\"; it takes yes or "
                                    "no (also 1 or 0, true or false, or nothing for no)")
                         .arg(row.line)
                         .arg(field(reviewColumn));
            return false;
        }
        entry.fuzzy = needsReview;
        // Cells beyond the header's width do not reject the row; they are counted for the caller.
        // With the header index,source,translation the row 5,Hello, world,Hallo has four fields:
        // the translation becomes " world" and extraFields is 1.
        entry.extraFields = qMax(0, int(row.fields.size()) - int(header.size()));
        // A comma in a text that was not put in quotes splits it: the usual cause.
        if (entry.extraFields > 0 && separator != QLatin1Char('\t'))
            entry.extraFieldsHint =
                QStringLiteral("a \"%1\" inside a text that is not in quotes splits it")
                    .arg(separator);
        result << entry;
    }
    *entries = result;
    return true;
}

namespace {

// Adapts the two functions above to the ExchangeFormat interface. It has no state, and writing
// ignores the exchange header because the table has no place for it.
class CsvFormat : public ExchangeFormat {
public:
    QString name() const override { return QStringLiteral("csv"); }
    QString extension() const override { return QStringLiteral(".csv"); }
    bool read(const QByteArray &data, QVector<TranslationEntry> *entries,
              QString *error) const override
    {
        return readCsvFile(data, entries, error);
    }
    QByteArray write(const ExchangeHeader &, const QVector<RecordRow> &records) const override
    {
        return writeCsvFile(records);
    }
};

} // namespace

const ExchangeFormat &csvFormat()
{
    // Built on the first call and shared by all callers, so the reference stays valid until the
    // program ends.
    static const CsvFormat format;
    return format;
}
