#include "script/exchange/PoFormat.h"

#include "script/ScriptBytes.h"
#include "script/TextCodecs.h"
#include "script/exchange/TextEscapes.h"

#include <QFileInfo>
#include <QStringList>
#include <QTextCodec>

namespace {

// A PO string literal of text with C escapes; everything above U+001F but DEL stays as it is.
void appendQuoted(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    appendEscaped(out, text, EscapeStyle::Po);
    out += QLatin1Char('"');
}

// `keyword "text"`, or for a text with inner line feeds `keyword ""` and one line per piece,
// each ending after its line feed, as PO editors show it.
void appendString(QString &out, const char *keyword, const QString &text)
{
    out += QLatin1String(keyword);
    out += QLatin1Char(' ');
    const int firstBreak = text.indexOf(QLatin1Char('\n'));
    if (firstBreak < 0 || firstBreak == text.size() - 1) {
        appendQuoted(out, text);
        out += QLatin1Char('\n');
        return;
    }
    out += QLatin1String("\"\"\n");
    int start = 0;
    while (start < text.size()) {
        int end = text.indexOf(QLatin1Char('\n'), start);
        end = end < 0 ? text.size() : end + 1;
        appendQuoted(out, text.mid(start, end - start));
        out += QLatin1Char('\n');
        start = end;
    }
}

// Comments are one line each: line breaks inside a voice name become blanks.
QString commentText(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    }
    return text;
}

// A reference holding white space is wrapped in Unicode isolates, as xgettext does, so that
// tools reading "#:" do not split it.
QString referenceText(const QString &file)
{
    for (const QChar c : file) {
        if (c.isSpace())
            return QChar(0x2068) + file + QChar(0x2069);
    }
    return file;
}

struct PoString {
    QByteArray bytes;
    bool present = false;
};

struct PoEntryBytes {
    PoString context, id, plural, str;
    PoString otherForms; // msgstr[1] and further: read and dropped
    QByteArray voice;    // from "#. voice: V"
    int referenceIndex = -1;
    bool fuzzy = false;
    int line = 0;
    bool started() const { return context.present || id.present || str.present; }
};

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
bool parseQuoted(const QByteArray &line, int pos, QByteArray *out, QString *error)
{
    if (pos >= line.size() || line[pos] != '"') {
        *error = QStringLiteral("a quoted string is expected");
        return false;
    }
    ++pos;
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"') {
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
                ++pos;
            if (pos != line.size()) {
                *error = QStringLiteral("text after the closing quote");
                return false;
            }
            return true;
        }
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (pos >= line.size())
            break;
        const char e = line[pos++];
        switch (e) {
        case 'n':
            *out += '\n';
            break;
        case 't':
            *out += '\t';
            break;
        case 'r':
            *out += '\r';
            break;
        case 'a':
            *out += '\a';
            break;
        case 'b':
            *out += '\b';
            break;
        case 'f':
            *out += '\f';
            break;
        case 'v':
            *out += '\v';
            break;
        case '\\':
        case '"':
        case '\'':
        case '?':
            *out += e;
            break;
        case 'x': {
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
            *out += char(value);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0', digits = 1;
                while (pos < line.size() && digits < 3 && line[pos] >= '0' && line[pos] <= '7') {
                    value = value * 8 + (line[pos] - '0');
                    ++pos;
                    ++digits;
                }
                *out += char(value);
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
int referenceIndexOf(const QByteArray &references)
{
    const QString text = QString::fromUtf8(references);
    QString current;
    bool isolated = false;
    QStringList parts;
    for (const QChar c : text) {
        if (c == QChar(0x2068)) {
            isolated = true;
        } else if (c == QChar(0x2069)) {
            isolated = false;
        } else if (c.isSpace() && !isolated) {
            if (!current.isEmpty())
                parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        parts << current;
    for (const QString &part : qAsConst(parts)) {
        const int colon = part.lastIndexOf(QLatin1Char(':'));
        bool isNumber = false;
        const int index = colon < 0 ? -1 : part.mid(colon + 1).toInt(&isNumber, 10);
        if (isNumber && index >= 0)
            return index;
    }
    return -1;
}

QByteArray charsetOf(const QByteArray &header)
{
    for (const QByteArray &field : header.split('\n')) {
        const QByteArray trimmed = field.trimmed();
        if (!trimmed.toLower().startsWith("content-type:"))
            continue;
        const int at = trimmed.toLower().indexOf("charset=");
        if (at < 0)
            return QByteArray();
        QByteArray name = trimmed.mid(at + 8);
        const int end = name.indexOf(';');
        return (end < 0 ? name : name.left(end)).trimmed();
    }
    return QByteArray();
}

} // namespace

QByteArray writePoFile(const ExchangeHeader &header, const QVector<RecordRow> &records)
{
    const QString project = QFileInfo(header.scriptFile).fileName();
    const QString codecName =
        header.codecName.isEmpty() ? QStringLiteral("Shift-JIS") : header.codecName;
    QString out;
    out.reserve(256 + records.size() * 160);
    const QString date = header.revisionDate.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                         QStringLiteral("+0000");
    out += QLatin1String("msgid \"\"\nmsgstr \"\"\n");
    const QString fields[] = {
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
    };
    for (const QString &field : fields) {
        appendQuoted(out, commentText(field) + QLatin1Char('\n'));
        out += QLatin1Char('\n');
    }
    const QString reference = referenceText(commentText(header.scriptFile));
    for (const RecordRow &record : records) {
        out += QLatin1Char('\n');
        if (record.opcode == ScriptBytes::SceneNameOpcode)
            out += QLatin1String("#. scene title\n");
        else
            out += QLatin1String("#. voice: ") + commentText(record.voice) + QLatin1Char('\n');
        if (!record.speaker.isEmpty())
            out += QLatin1String("#. speaker: ") + commentText(record.speaker) + QLatin1Char('\n');
        out += QStringLiteral("#. limit: %1 bytes in %2; source: %3 bytes\n")
                   .arg(RecordByteLimit)
                   .arg(codecName)
                   .arg(record.bytes);
        out += QLatin1String("#: ") + reference + QLatin1Char(':') + QString::number(record.index) +
               QLatin1Char('\n');
        appendString(out, "msgctxt", QString::number(record.index));
        appendString(out, "msgid", record.source);
        appendString(out, "msgstr", record.translation);
    }
    return out.toUtf8();
}

bool readPoFile(const QByteArray &data, QVector<TranslationEntry> *entries, QString *error)
{
    QVector<PoEntryBytes> parsed;
    PoEntryBytes current;
    PoString *continued = nullptr; // the string that a line starting with a quote extends
    QByteArray headerBytes;
    bool headerSeen = false;

    const auto finish = [&]() {
        if (current.started()) {
            if (!current.context.present && current.id.present && current.id.bytes.isEmpty()) {
                if (!headerSeen)
                    headerBytes = current.str.bytes;
                headerSeen = true;
            } else {
                parsed << current;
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
        QByteArray line = data.mid(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        const auto fail = [&](const QString &why) {
            *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
            return false;
        };

        if (trimmed.isEmpty()) {
            continued = nullptr;
            continue;
        }
        if (trimmed.startsWith('#')) {
            if (current.str.present)
                finish();
            continued = nullptr;
            if (trimmed.startsWith("#~")) {
                // An obsolete entry: it and the comments in front of it are dropped.
                current = PoEntryBytes();
            } else if (trimmed.startsWith("#,")) {
                for (const QByteArray &flag : trimmed.mid(2).split(','))
                    current.fuzzy = current.fuzzy || flag.trimmed() == "fuzzy";
            } else if (trimmed.startsWith("#.")) {
                const QByteArray comment = trimmed.mid(2).trimmed();
                if (comment.startsWith("voice:"))
                    current.voice = comment.mid(6).trimmed();
            } else if (trimmed.startsWith("#:") && current.referenceIndex < 0) {
                current.referenceIndex = referenceIndexOf(trimmed.mid(2));
            }
            continue;
        }
        if (trimmed.startsWith('"')) {
            if (!continued)
                return fail(QStringLiteral("a string without a keyword"));
            QString why;
            if (!parseQuoted(trimmed, 0, &continued->bytes, &why))
                return fail(why);
            continue;
        }

        int space = 0;
        while (space < trimmed.size() && trimmed[space] != ' ' && trimmed[space] != '\t')
            ++space;
        const QByteArray keyword = trimmed.left(space);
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
            return fail(QStringLiteral("unknown keyword \"%1\"").arg(QString::fromUtf8(keyword)));
        }
        if (target->present)
            return fail(QStringLiteral("a second %1 in one entry").arg(QString::fromUtf8(keyword)));
        if ((keyword.startsWith("msgstr") || keyword == "msgid_plural") && !current.id.present)
            return fail(QStringLiteral("%1 without msgid").arg(QString::fromUtf8(keyword)));
        if (!current.line)
            current.line = lineNumber;
        target->present = true;
        QString why;
        int quote = space;
        while (quote < trimmed.size() && (trimmed[quote] == ' ' || trimmed[quote] == '\t'))
            ++quote;
        if (!parseQuoted(trimmed, quote, &target->bytes, &why))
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
        const auto decode = [&](const QByteArray &bytes) {
            QTextCodec::ConverterState state;
            const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
            valid = valid && state.invalidChars == 0 && state.remainingChars == 0;
            return text;
        };
        TranslationEntry out;
        out.context = decode(entry.context.bytes);
        out.hasContext = entry.context.present;
        out.voice = decode(entry.voice);
        out.referenceIndex = entry.referenceIndex;
        out.source = decode(entry.id.bytes);
        out.translation = decode(entry.str.bytes);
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
        if (record.translation.startsWith(lineFeed) != record.source.startsWith(lineFeed) ||
            record.translation.endsWith(lineFeed) != record.source.endsWith(lineFeed))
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
        const int mismatches = countLineFeedMismatches(records);
        if (mismatches == 0)
            return {};
        return {QStringLiteral("%1 translations begin or end with a line feed where their source "
                               "does not, or the other way round; msgfmt --check reports such "
                               "entries. The texts are kept as they are.")
                    .arg(mismatches)};
    }
};

} // namespace

const ExchangeFormat &poFormat()
{
    static const PoFormat format;
    return format;
}
