#include "script/exchange/PoFormat.h"

#include "script/ScriptBytes.h"
#include "script/TextCodecs.h"
#include "script/Utf8.h"
#include "script/exchange/TextEscapes.h"

#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QStringList>
#include <QTextCodec>

#include <algorithm>

namespace {

// The translator comment that marks an entry whose stored text ends in the record editor's
// closing line feed, which msgstr leaves out. A comment, not a flag: msgmerge, msgcat and
// msgattrib drop flags they do not know, but keep translator comments with their entry.
const char ClosingLineFeedMark[] = "zelvar-closing-newline";
// The header field listing the command indices of records with an empty source (which have no
// entry) whose stored text is that line feed alone.
const char EmptyRecordsField[] = "X-Zelvar-Closing-Newline";

// A PO string literal of text with C escapes; everything above U+001F but DEL stays as it is.
void appendQuoted(QByteArray &out, QStringView text)
{
    out += '"';
    appendEscaped(out, text, EscapeStyle::Po);
    out += '"';
}

// `keyword "text"`, or for a text with inner line feeds `keyword ""` and one line per piece,
// each ending after its line feed, as PO editors show it.
void appendString(QByteArray &out, const char *keyword, QStringView text)
{
    out += keyword;
    out += ' ';
    // A text without a line feed, or with one only at its very end, stays on the keyword's line:
    // "a\n" is one piece. "a\nb" becomes an empty string followed by the pieces "a\n" and "b". An
    // empty text takes the short way too and gives a bare pair of quotes.
    const int firstBreak = int(text.indexOf(QLatin1Char('\n')));
    if (firstBreak < 0 || firstBreak == text.size() - 1) {
        appendQuoted(out, text);
        out += '\n';
        return;
    }
    out += "\"\"\n";
    int start = 0;
    while (start < text.size()) {
        int end = int(text.indexOf(QLatin1Char('\n'), start));
        // The piece includes its line feed, so start moves past it and the pieces joined again
        // give the text unchanged.
        end = end < 0 ? int(text.size()) : end + 1;
        appendQuoted(out, text.mid(start, end - start));
        out += '\n';
        start = end;
    }
}

// Comments are one line each: line breaks inside a voice name become blanks.
QString commentText(const QString &text)
{
    // All characters below U+0020 count, tabs included. Each is replaced by one blank, so the
    // length stays the same. A line feed left in would end the comment and have its rest read as
    // PO syntax.
    const auto isBreak = [](QChar c) { return c.unicode() < 0x20; };
    if (std::none_of(text.cbegin(), text.cend(), isBreak))
        return text;
    QString blanked = text;
    std::replace_if(blanked.begin(), blanked.end(), isBreak, QLatin1Char(' '));
    return blanked;
}

// A comment's text as UTF-8.
void appendComment(QByteArray &out, const QString &text)
{
    Utf8::appendUtf8(out, commentText(text));
}

// A reference holding white space is wrapped in Unicode isolates, as xgettext does, so that
// tools reading "#:" do not split it.
QString referenceText(const QString &file)
{
    for (const QChar c : file) {
        // U+2068 opens the isolate and U+2069 closes it. referenceIndexOf drops both and keeps the
        // blanks between them as part of the name.
        if (c.isSpace())
            return QChar(0x2068) + file + QChar(0x2069);
    }
    return file;
}

// A line of the file, or a piece of one, where it lies in the file's bytes.
struct Line {
    // Points into bytes held elsewhere and owns nothing, so the buffer must stay alive and
    // unchanged. No terminating zero follows the piece; length alone bounds it.
    const char *data = nullptr;
    int length = 0;

    int size() const { return length; }
    char operator[](int i) const { return data[i]; }
    bool isEmpty() const { return length == 0; }
    bool startsWith(const char *prefix) const
    {
        const int length = int(qstrlen(prefix));
        // The length is compared first so that std::equal does not read past the end of the piece.
        return this->length >= length && std::equal(prefix, prefix + length, data);
    }
    // Neither mid nor left checks its argument; callers pass positions within the piece, such as
    // the length of a prefix that startsWith has just confirmed.
    Line mid(int pos) const { return {data + pos, length - pos}; }
    Line left(int n) const { return {data, n}; }
    // Without the white space at both ends, as QByteArray::trimmed takes it.
    Line trimmed() const
    {
        const auto space = [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        };
        int begin = 0, end = length;
        while (begin < end && space(data[begin]))
            ++begin;
        while (end > begin && space(data[end - 1]))
            --end;
        return {data + begin, end - begin};
    }
    bool operator==(const char *text) const
    {
        return length == int(qstrlen(text)) && std::equal(data, data + length, text);
    }
    QByteArray toByteArray() const { return QByteArray(data, length); }
    // Decodes as UTF-8 whatever the file's charset is. It serves references and error texts; the
    // entries' own strings go through the header's codec in readPoFile.
    QString toText() const { return QString::fromUtf8(data, length); }
};

// The bytes of one PO string: while they are one run of the file without escapes, where they
// lie in it; once an escape or a second line joins them, a copy of their own.
class PoString {
public:
    bool present = false;

    void append(const char *bytes, int length)
    {
        // An empty run is simply replaced. parseQuoted appends nothing for an empty literal, so a
        // string written as "" with one plain piece on the next line still needs no copy.
        if (!owned && run.length == 0) {
            run = {bytes, length};
            return;
        }
        own();
        copy.append(bytes, length);
    }
    void append(char c)
    {
        // A decoded escape is a byte that does not stand in the file in that form, so the string
        // must have its own copy from here on.
        own();
        copy += c;
    }
    // When the string is owned this points into copy, so the result holds until the next append or
    // the end of the object.
    Line bytes() const { return owned ? Line{copy.constData(), int(copy.size())} : run; }

private:
    void own()
    {
        // The run is copied once; on later calls copy already holds everything and must not be
        // overwritten.
        if (!owned)
            copy = run.toByteArray();
        owned = true;
    }

    Line run;
    QByteArray copy;
    bool owned = false;
};

struct PoEntryBytes {
    PoString context, id, plural, str;
    PoString otherForms; // msgstr[1] and further: read and dropped
    Line voice;          // from "#. voice: V"
    QByteArray note;     // translator comments, one line each
    bool hasNote = false;
    bool closingLineFeed = false;
    int referenceIndex = -1;
    bool fuzzy = false;
    int line = 0;
    // Comments alone do not start an entry. The plural and further forms need no test, since
    // readPoFile refuses them without a msgid.
    bool started() const { return context.present || id.present || str.present; }
};

} // namespace

// The macro specializes a Qt template in the global namespace, which is why the unnamed namespace
// is closed and opened again around it. Being movable lets QVector relocate elements as raw
// memory; that holds because neither type keeps a pointer to its own address.
Q_DECLARE_TYPEINFO(PoString, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(PoEntryBytes, Q_MOVABLE_TYPE);

namespace {

// The -1 for any other character is what ends the digit loop of the \x escape.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes the C escapes of one quoted PO string that starts at pos; appends the bytes.
bool parseQuoted(const Line &line, int pos, PoString *out, QString *error)
{
    // pos must be at the opening quote. On failure, bytes decoded so far may already be in out, so
    // callers give up on the whole file.
    if (pos >= line.size() || line[pos] != '"') {
        *error = QStringLiteral("a quoted string is expected");
        return false;
    }
    ++pos;
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"') {
            // Blanks after the closing quote are allowed; anything else there is an error, so one
            // line holds one literal.
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
                ++pos;
            if (pos != line.size()) {
                *error = QStringLiteral("text after the closing quote");
                return false;
            }
            return true;
        }
        if (c != '\\') {
            // The plain run up to the next quote or escape in one piece.
            int run = pos;
            while (run < line.size() && line[run] != '"' && line[run] != '\\')
                ++run;
            // pos is already one past c, so the run starts at pos - 1. For the literal "ab\n", 'a'
            // is read at 1 and pos is 2; the run stops at the backslash at 3, and 3 - 2 + 1 = 2
            // bytes are appended from 1.
            out->append(line.data + pos - 1, run - pos + 1);
            pos = run;
            continue;
        }
        // A backslash as the last character has nothing to escape; the loop is left for the
        // missing closing quote error.
        if (pos >= line.size())
            break;
        const char e = line[pos++];
        switch (e) {
        case 'n':
            out->append('\n');
            break;
        case 't':
            out->append('\t');
            break;
        case 'r':
            out->append('\r');
            break;
        case 'a':
            out->append('\a');
            break;
        case 'b':
            out->append('\b');
            break;
        case 'f':
            out->append('\f');
            break;
        case 'v':
            out->append('\v');
            break;
        case '\\':
        case '"':
        case '\'':
        case '?':
            out->append(e);
            break;
        case 'x': {
            // Takes at most two digits: \x414 gives the byte 0x41 and then a plain '4'. The result
            // is a byte, not a character, so a UTF-8 character may be spelled as several escapes
            // and is put together when the string is decoded.
            int value = 0, digits = 0;
            while (pos < line.size() && digits < 2 && hexDigitValue(line[pos]) >= 0) {
                value = value * 16 + hexDigitValue(line[pos]);
                ++pos;
                ++digits;
            }
            if (digits == 0) {
                *error = QStringLiteral("\\x without hex digits");
                return false;
            }
            out->append(char(value));
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                // The first digit is already in e, so up to two more follow: \101 gives 1, 8, then
                // 65, the letter A.
                int value = e - '0', digits = 1;
                while (pos < line.size() && digits < 3 && line[pos] >= '0' && line[pos] <= '7') {
                    value = value * 8 + (line[pos] - '0');
                    ++pos;
                    ++digits;
                }
                out->append(char(value));
                break;
            }
            *error = QStringLiteral("unknown escape \\%1").arg(QLatin1Char(e));
            return false;
        }
    }
    *error = QStringLiteral("the string has no closing quote");
    return false;
}

// The index of the first reference of a "#:" line that ends in ":NUMBER" (FILE:index); a
// reference may be wrapped in Unicode isolates when its file name holds white space.
int referenceIndexOf(const Line &references)
{
    // The last colon counts, so "C:/ch1.dat:12" gives 12. A part with no colon, with no number
    // after it or with a number too large for int gives -1.
    const auto indexOfPart = [](const QString &part) {
        const int colon = part.lastIndexOf(QLatin1Char(':'));
        bool isNumber = false;
        const int index = colon < 0 ? -1 : part.mid(colon + 1).toInt(&isNumber, 10);
        return isNumber && index >= 0 ? index : -1;
    };
    const QString text = references.toText();
    QString part;
    part.reserve(text.size());
    bool isolated = false;
    for (const QChar c : text) {
        if (c == QChar(0x2068)) {
            isolated = true;
        } else if (c == QChar(0x2069)) {
            isolated = false;
        } else if (c.isSpace() && !isolated) {
            // A blank outside isolates ends a reference. One without an index is dropped and the
            // next is tried.
            const int index = part.isEmpty() ? -1 : indexOfPart(part);
            if (index >= 0)
                return index;
            part.resize(0);
        } else {
            part += c;
        }
    }
    // The last reference has no blank after it, so it is examined here.
    return part.isEmpty() ? -1 : indexOfPart(part);
}

QByteArray charsetOf(const QByteArray &header)
{
    // The header's escapes are decoded by now, so its fields are split at real line feeds. Names
    // are compared in lower case, while the value is cut from the unchanged field.
    for (const QByteArray &field : header.split('\n')) {
        const QByteArray trimmed = field.trimmed();
        if (!trimmed.toLower().startsWith("content-type:"))
            continue;
        const int at = trimmed.toLower().indexOf("charset=");
        if (at < 0)
            return QByteArray();
        // Skips the eight characters of "charset=". From "text/plain; charset=UTF-8" this leaves
        // "UTF-8"; a further parameter after a semicolon is cut off.
        QByteArray name = trimmed.mid(at + 8);
        const int end = name.indexOf(';');
        return (end < 0 ? name : name.left(end)).trimmed();
    }
    return QByteArray();
}

} // namespace

namespace {

// A voice file name that could stand for a record among equal sources: one that is not a
// number (the earlier form's contexts were command indices) and does not look like "#N".
bool isContextVoice(const QString &voice)
{
    if (voice.isEmpty() || voice.startsWith(QLatin1Char('#')))
        return false;
    bool isNumber = false;
    voice.trimmed().toLongLong(&isNumber, 10);
    return !isNumber;
}

// The msgctxt of each record that goes into the file: none (a null string) for a source that
// occurs once, else the voice file where no other record of that source has it, else "#N", the
// record's place among the others of that source. None depends on the command index, so that
// msgmerge finds an entry again after lines were inserted or removed before it.
QStringList contextsOf(const QVector<RecordRow> &records)
{
    QHash<QString, int> bySource;
    QHash<QPair<QString, QString>, int> bySourceAndVoice;
    for (const RecordRow &record : records) {
        ++bySource[record.source];
        ++bySourceAndVoice[qMakePair(record.source, record.voice)];
    }
    QHash<QString, int> numbered;
    QStringList contexts;
    contexts.reserve(records.size());
    for (const RecordRow &record : records) {
        if (bySource.value(record.source) == 1)
            contexts << QString();
        else if (isContextVoice(record.voice) &&
                 bySourceAndVoice.value(qMakePair(record.source, record.voice)) == 1)
            contexts << record.voice;
        else
            contexts << QStringLiteral("#%1").arg(++numbered[record.source]);
    }
    return contexts;
}

// The text a PO entry carries for a record's stored text: without the editor's closing line
// feed, which the entry's mark stands for.
QString poTranslation(const RecordRow &record)
{
    if (record.closingLineFeed && record.translation.endsWith(QLatin1Char('\n')))
        return record.translation.left(record.translation.size() - 1);
    return record.translation;
}

// A note as translator comments, one line each; an empty line as "#" alone.
void appendNote(QByteArray &out, const QString &note)
{
    if (note.isEmpty())
        return;
    for (const QString &line : note.split(QLatin1Char('\n'))) {
        out += '#';
        if (!line.isEmpty()) {
            out += ' ';
            appendComment(out, line);
        }
        out += '\n';
    }
}

} // namespace

QByteArray writePoFile(const ExchangeHeader &header, const QVector<RecordRow> &records)
{
    const QString project = QFileInfo(header.scriptFile).fileName();
    const QString codecName =
        header.codecName.isEmpty() ? QStringLiteral("Shift-JIS") : header.codecName;
    // A record with an empty source has no entry: msgid "" is the header's, and msgmerge would
    // give such an entry the header as its translation.
    QVector<RecordRow> entries;
    entries.reserve(records.size());
    QStringList emptyWithLineFeed;
    for (const RecordRow &record : records) {
        if (!record.source.isEmpty())
            entries << record;
        else if (record.closingLineFeed && record.translation.isEmpty())
            emptyWithLineFeed << QString::number(record.index);
    }
    const QStringList contexts = contextsOf(entries);
    QByteArray out;
    out.reserve(256 + entries.size() * 240);
    const QString date = header.revisionDate.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                         QStringLiteral("+0000");
    out += "msgid \"\"\nmsgstr \"\"\n";
    QStringList fields = {
        QStringLiteral("Project-Id-Version: ") + project,
        QStringLiteral("POT-Creation-Date: ") + date,
        QStringLiteral("PO-Revision-Date: ") + date,
        QStringLiteral("Last-Translator: "),
        QStringLiteral("Language-Team: "),
        QStringLiteral("Language: ") + header.language,
        QStringLiteral("MIME-Version: 1.0"),
        QStringLiteral("Content-Type: text/plain; charset=UTF-8"),
        QStringLiteral("Content-Transfer-Encoding: 8bit"),
        QStringLiteral("X-Generator: zelvar-cli " ZELVAR_VERSION),
        QStringLiteral("X-Source-Language: ja"),
    };
    if (!emptyWithLineFeed.isEmpty())
        fields << QLatin1String(EmptyRecordsField) + QStringLiteral(": ") +
                      emptyWithLineFeed.join(QLatin1Char(' '));
    for (const QString &field : qAsConst(fields)) {
        appendQuoted(out, commentText(field) + QLatin1Char('\n'));
        out += '\n';
    }
    // The parts every entry repeats, made once.
    QByteArray limit = "#. limit: " + QByteArray::number(RecordByteLimit) + " bytes in ";
    Utf8::appendUtf8(limit, codecName);
    limit += "; source: ";
    QByteArray reference = "#: ";
    Utf8::appendUtf8(reference, referenceText(commentText(header.scriptFile)));
    reference += ':';
    for (int i = 0; i < entries.size(); ++i) {
        const RecordRow &record = entries[i];
        out += '\n';
        appendNote(out, record.note);
        if (record.closingLineFeed) {
            out += "# ";
            out += ClosingLineFeedMark;
            out += '\n';
        }
        if (record.opcode == ScriptBytes::SceneNameOpcode) {
            out += "#. scene title\n";
        } else if (!record.voice.isEmpty()) {
            out += "#. voice: ";
            appendComment(out, record.voice);
            out += '\n';
        }
        if (!record.speaker.isEmpty()) {
            out += "#. speaker: ";
            appendComment(out, record.speaker);
            out += '\n';
        }
        out += limit;
        appendNumber(out, record.bytes);
        out += " bytes\n";
        out += reference;
        appendNumber(out, record.index);
        out += '\n';
        if (record.needsReview)
            out += "#, fuzzy\n";
        if (!contexts[i].isNull())
            appendString(out, "msgctxt", contexts[i]);
        appendString(out, "msgid", record.source);
        appendString(out, "msgstr", poTranslation(record));
    }
    return out;
}

bool readPoFile(const QByteArray &data, QVector<TranslationEntry> *entries, QString *error)
{
    QVector<PoEntryBytes> parsed;
    // About one entry for each msgid that starts a line: room for them at once.
    parsed.reserve(data.count("\nmsgid ") + 1);
    PoEntryBytes current;
    PoString *continued = nullptr; // the string that a line starting with a quote extends
    QByteArray headerBytes;
    bool headerSeen = false;

    const auto finish = [&]() {
        if (current.started()) {
            if (!current.context.present && current.id.present && current.id.bytes().isEmpty()) {
                if (!headerSeen)
                    headerBytes = current.str.bytes().toByteArray();
                headerSeen = true;
            } else {
                parsed.append(std::move(current));
            }
        }
        current = PoEntryBytes();
        continued = nullptr;
    };

    int lineNumber = 0;
    int start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start <= data.size()) {
        int end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        Line line{data.constData() + start, end - start};
        start = end + 1;
        ++lineNumber;
        if (line.length > 0 && line[line.length - 1] == '\r')
            --line.length;
        const Line trimmed = line.trimmed();
        const auto fail = [&](const QString &why) {
            *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
            return false;
        };

        if (trimmed.isEmpty()) {
            continued = nullptr;
            continue;
        }
        if (trimmed.startsWith("#")) {
            if (current.str.present)
                finish();
            continued = nullptr;
            if (trimmed.startsWith("#~")) {
                // An obsolete entry: it and the comments in front of it are dropped.
                current = PoEntryBytes();
            } else if (trimmed.startsWith("#,")) {
                for (const QByteArray &flag : trimmed.mid(2).toByteArray().split(',')) {
                    current.fuzzy = current.fuzzy || flag.trimmed() == "fuzzy";
                    current.closingLineFeed =
                        current.closingLineFeed || flag.trimmed() == ClosingLineFeedMark;
                }
            } else if (trimmed == "#" || trimmed.startsWith("# ") || trimmed.startsWith("#\t")) {
                // A translator comment: a line of the note, its blanks kept but for the one
                // after "#".
                const Line rest{trimmed.data, int(line.data + line.length - trimmed.data)};
                const Line text = rest.size() == 1 ? rest.mid(1) : rest.mid(2);
                if (text.trimmed() == ClosingLineFeedMark) {
                    current.closingLineFeed = true;
                } else {
                    if (current.hasNote)
                        current.note += '\n';
                    current.note.append(text.data, text.length);
                    current.hasNote = true;
                }
            } else if (trimmed.startsWith("#.")) {
                const Line comment = trimmed.mid(2).trimmed();
                if (comment.startsWith("voice:"))
                    current.voice = comment.mid(6).trimmed();
            } else if (trimmed.startsWith("#:") && current.referenceIndex < 0) {
                current.referenceIndex = referenceIndexOf(trimmed.mid(2));
            }
            continue;
        }
        if (trimmed.startsWith("\"")) {
            if (!continued)
                return fail(QStringLiteral("a string without a keyword"));
            QString why;
            if (!parseQuoted(trimmed, 0, continued, &why))
                return fail(why);
            continue;
        }

        int space = 0;
        while (space < trimmed.length && trimmed[space] != ' ' && trimmed[space] != '\t')
            ++space;
        const Line keyword = trimmed.left(space);
        PoString *target = nullptr;
        if (keyword == "msgctxt" || keyword == "msgid") {
            if (current.str.present || (keyword == "msgctxt" && current.id.present))
                finish();
            target = keyword == "msgctxt" ? &current.context : &current.id;
        } else if (keyword == "msgid_plural") {
            target = &current.plural;
        } else if (keyword == "msgstr" || keyword == "msgstr[0]") {
            target = &current.str;
        } else if (keyword.startsWith("msgstr[")) {
            // Further plural forms: read and dropped, but each must be well formed.
            current.otherForms = PoString();
            target = &current.otherForms;
        } else {
            return fail(QStringLiteral("unknown keyword \"%1\"").arg(keyword.toText()));
        }
        if (target->present)
            return fail(QStringLiteral("a second %1 in one entry").arg(keyword.toText()));
        if ((keyword.startsWith("msgstr") || keyword == "msgid_plural") && !current.id.present)
            return fail(QStringLiteral("%1 without msgid").arg(keyword.toText()));
        if (!current.line)
            current.line = lineNumber;
        target->present = true;
        QString why;
        int quote = space;
        while (quote < trimmed.length && (trimmed[quote] == ' ' || trimmed[quote] == '\t'))
            ++quote;
        if (!parseQuoted(trimmed, quote, target, &why))
            return fail(why);
        continued = target;
    }
    finish();

    QByteArray charset = charsetOf(headerBytes);
    if (charset.isEmpty() || charset.toUpper() == "CHARSET")
        charset = "UTF-8";
    QTextCodec *codec = QTextCodec::codecForName(charset);
    if (!codec) {
        *error = QStringLiteral("unknown charset \"%1\"").arg(QString::fromLatin1(charset));
        return false;
    }
    QVector<TranslationEntry> result;
    result.reserve(parsed.size());
    for (const PoEntryBytes &entry : parsed) {
        if (!entry.id.present || !entry.str.present) {
            *error =
                QStringLiteral("line %1: an entry without %2")
                    .arg(entry.line)
                    .arg(entry.id.present ? QStringLiteral("msgstr") : QStringLiteral("msgid"));
            return false;
        }
        bool valid = true;
        const auto decode = [&](const Line &bytes) {
            QTextCodec::ConverterState state;
            const QString text =
                codec->toUnicode(bytes.data ? bytes.data : "", bytes.length, &state);
            valid = valid && state.invalidChars == 0 && state.remainingChars == 0;
            return text;
        };
        TranslationEntry out;
        out.context = decode(entry.context.bytes());
        // Only the earlier form's contexts, command indices, name a record.
        bool isIndex = false;
        out.context.trimmed().toInt(&isIndex, 10);
        out.hasContext = entry.context.present && isIndex;
        out.note = decode(Line{entry.note.constData(), int(entry.note.size())});
        out.closingLineFeed = entry.closingLineFeed;
        out.voice = decode(entry.voice);
        out.referenceIndex = entry.referenceIndex;
        out.source = decode(entry.id.bytes());
        out.translation = decode(entry.str.bytes());
        if (!valid) {
            *error = QStringLiteral("line %1: the text is not valid %2")
                         .arg(entry.line)
                         .arg(QString::fromLatin1(charset));
            return false;
        }
        out.fuzzy = entry.fuzzy;
        out.line = entry.line;
        result << out;
    }
    // The records with an empty source whose stored text is the closing line feed alone.
    for (const QByteArray &field : headerBytes.split('\n')) {
        const int colon = field.indexOf(':');
        if (colon < 0 || field.left(colon).trimmed() != EmptyRecordsField)
            continue;
        for (const QByteArray &number : field.mid(colon + 1).simplified().split(' ')) {
            bool isNumber = false;
            const int index = number.toInt(&isNumber, 10);
            if (!isNumber || index < 0)
                continue;
            TranslationEntry out;
            out.referenceIndex = index;
            out.closingLineFeed = true;
            out.line = 1;
            result << out;
        }
    }
    *entries = result;
    return true;
}

int countLineFeedMismatches(const QVector<RecordRow> &records)
{
    int count = 0;
    for (const RecordRow &record : records) {
        if (record.translation.isEmpty() || record.source.isEmpty())
            continue;
        const QChar lineFeed = QLatin1Char('\n');
        const QString translation = poTranslation(record);
        if (translation.startsWith(lineFeed) != record.source.startsWith(lineFeed) ||
            translation.endsWith(lineFeed) != record.source.endsWith(lineFeed))
            ++count;
    }
    return count;
}

namespace {

class PoFormat : public ExchangeFormat {
public:
    QString name() const override { return QStringLiteral("po"); }
    QString extension() const override { return QStringLiteral(".po"); }
    bool read(const QByteArray &data, QVector<TranslationEntry> *entries,
              QString *error) const override
    {
        return readPoFile(data, entries, error);
    }
    QByteArray write(const ExchangeHeader &header, const QVector<RecordRow> &records) const override
    {
        return writePoFile(header, records);
    }
    QStringList notesOnWrite(const QVector<RecordRow> &records) const override
    {
        QStringList notes;
        const int emptyTranslated =
            int(std::count_if(records.cbegin(), records.cend(), [](const RecordRow &record) {
                return record.source.isEmpty() && !record.translation.isEmpty();
            }));
        if (emptyTranslated > 0)
            notes << QStringLiteral("%1 records with an empty source hold a text of their own; a "
                                    "PO file has no entry for such records, so those texts are "
                                    "not in it (a CSV file carries them).")
                         .arg(emptyTranslated);
        const int mismatches = countLineFeedMismatches(records);
        if (mismatches == 0)
            return notes;
        return notes << QStringLiteral(
                            "%1 translations begin or end with a line feed where their source "
                            "does not, or the other way round; msgfmt --check reports such "
                            "entries. The texts are kept as they are.")
                            .arg(mismatches);
    }
};

} // namespace

const ExchangeFormat &poFormat()
{
    // Built on the first call, so exchangeFormats() can ask for it while its own list is being set
    // up, whatever order the files are initialized in.
    static const PoFormat format;
    return format;
}
