/*
 * Exercises the exchange of script texts with translators, from records written as PO or CSV and
 * read back, through matching and migration, to the helpers that spread such work over files and
 * threads. A typical format test builds RecordRow values with row(), hands them to a writer, reads
 * the bytes into TranslationEntry values and compares. The import tests go on from entries to the
 * texts stored for the records. A slot whose name ends in _data fills a table, and the slot of the
 * same name without the suffix runs once per table row, fetching each column by name and exact
 * type. The class has no data members, so each test builds its own input and none depends on the
 * order of the others.
 */
#include "cli/Batch.h"
#include "script/ThreadCodec.h"
#include "ScriptBuilder.h"
#include "parser/ScriptInterpreter.h"
#include "script/DatObject.h"
#include "script/exchange/CsvFormat.h"
#include "script/exchange/ExchangeImport.h"
#include "script/exchange/Migration.h"
#include "script/exchange/PoFormat.h"
#include "script/exchange/TextEscapes.h"
#include "script/exchange/TranslationMatch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

namespace {

// Opcode 0x75 drops the voice, whether given or defaulted, so a scene title can be made without
// naming one. The byte count is taken from the UTF-8 form of the source, not from the Shift-JIS
// form: "一" counts 3 here, while a record exported from a walked script counts 2 for such a
// character. Expected texts that quote a source size must use the UTF-8 figure.
RecordRow row(int index, const QString &source, const QString &translation = QString(),
              int opcode = 0x03, const QString &voice = QStringLiteral("V0001"))
{
    RecordRow r;
    r.index = index;
    r.opcode = opcode;
    r.voice = opcode == 0x75 ? QString() : voice;
    r.source = source;
    r.translation = translation;
    r.bytes = source.toUtf8().size();
    return r;
}

TranslationEntry entry(int index, const QString &source, const QString &translation,
                       bool fuzzy = false)
{
    TranslationEntry e;
    e.context = QString::number(index);
    e.hasContext = true;
    e.source = source;
    e.translation = translation;
    e.fuzzy = fuzzy;
    e.line = 10 + index;
    return e;
}

// The revision date is a fixed moment in UTC, never the current time, so poLayout can compare a
// whole written file as text. A local time would make the expected offset +0000 depend on the
// machine.
ExchangeHeader header(const QString &scriptFile = QStringLiteral("game.dat"))
{
    ExchangeHeader h;
    h.scriptFile = scriptFile;
    h.codecName = QStringLiteral("Shift-JIS");
    h.language = QStringLiteral("ru");
    h.revisionDate = QDateTime(QDate(2024, 5, 1), QTime(12, 30), Qt::UTC);
    return h;
}

// The texts every exchange format must carry unchanged.
void addTextColumns()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("Japanese") << QStringLiteral("おはよう！　今日も港へ");
    QTest::newRow("Cyrillic") << QStringLiteral("Доброе утро, Алан!");
    // The formats part ways on this row: a PO file gives no entry for a record with an empty
    // source, while a CSV file keeps its row. The two round-trip tests therefore expect different
    // entry counts for it.
    QTest::newRow("empty") << QString();
    QTest::newRow("inner line feed") << QStringLiteral("一行目\n二行目");
    QTest::newRow("trailing line feed") << QStringLiteral("строка\n");
    QTest::newRow("leading line feed") << QStringLiteral("\nстрока");
    QTest::newRow("only line feeds") << QStringLiteral("\n\n");
    QTest::newRow("double quotes") << QStringLiteral("\"quoted\" and \"\"");
    QTest::newRow("backslashes") << QStringLiteral("C:\\path\\ and \\n literally \\");
    QTest::newRow("tabs") << QStringLiteral("\ttab\tbetween\t");
    // These characters must come back exactly as they went in, although matchTranslations later
    // treats CRLF and LF as equal when it compares sources. Readers may not normalise line ends
    // inside a text.
    QTest::newRow("carriage returns") << QStringLiteral("dos\r\nline\r");
    QTest::newRow("control characters") << QStringLiteral("bell\a back\b esc\x1b del\x7f");
    QTest::newRow("comma and semicolon") << QStringLiteral("a, b; c,");
    // Holds a real line feed followed by what would be a flag line. A PO writer that left the
    // quotes or the line feed unescaped would produce a file in which the reader sees a new
    // keyword and a fuzzy flag instead of text.
    QTest::newRow("looks like a PO keyword") << QStringLiteral("msgstr \"x\"\n#, fuzzy");
    QTest::newRow("spaces around") << QStringLiteral("  padded  ");
}

// Reads a compiled .mo file: every translated msgctxt + EOT + msgid -> msgstr.
QHash<QByteArray, QByteArray> readMoFile(const QByteArray &mo)
{
    // An input shorter than the 28-byte header or with another magic number gives an empty hash
    // rather than an error. The caller still notices, because its lookup of the header entry then
    // finds nothing. Only little-endian files are recognised.
    QHash<QByteArray, QByteArray> result;
    if (mo.size() < 28)
        return result;
    const auto u32 = [&mo](int at) { return qFromLittleEndian<quint32>(mo.constData() + at); };
    if (u32(0) != 0x950412de)
        return result;
    const quint32 count = u32(8), originals = u32(12), translations = u32(16);
    // The header gives the number of messages and the offsets of two parallel tables, one for keys
    // and one for translations. Each table slot is 8 bytes, the length first and the offset of the
    // string second. For message 2 the key's length is read at originals + 16 and its position at
    // originals + 20, and the same steps from translations find its value.
    for (quint32 i = 0; i < count; ++i) {
        const QByteArray key = mo.mid(int(u32(originals + 8 * i + 4)), int(u32(originals + 8 * i)));
        const QByteArray value =
            mo.mid(int(u32(translations + 8 * i + 4)), int(u32(translations + 8 * i)));
        result.insert(key, value);
    }
    return result;
}

} // namespace

// Test tables store their cells as QVariant, so addColumn and QFETCH compile for these types only
// once they are declared as metatypes. The declarations must come before the first _data function
// that uses them and stand at global scope, outside the anonymous namespace, because the macro
// specialises a Qt template.
Q_DECLARE_METATYPE(QVector<TranslationEntry>)
Q_DECLARE_METATYPE(QVector<RecordRow>)
Q_DECLARE_METATYPE(EscapeStyle)

class CliFormatsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the tests through the private slots and runs them in the order declared here.
    // A test function declared outside this section would compile but not run, and a _data slot
    // whose name differs from its test's would leave that test without its table.
    void escapes_data();
    void escapes();

    // Shares one table with csvRoundTrip, so a text added to addTextColumns() is tried in both
    // formats at once.
    void poRoundTrip_data() { addTextColumns(); }
    void poRoundTrip();
    void poLayout();
    void poMsgfmtReadsTheSameTexts();
    void poReading_data();
    void poReading();
    void poMalformed_data();
    void poMalformed();
    void poLineFeedMismatches();
    void poContexts_data();
    void poContexts();
    void poEarlierFormNamesTheIndex();
    void poReviewMarksAndClosingLineFeed();
    void importKeepsEveryLineFeedOfATranslation_data();
    void importKeepsEveryLineFeedOfATranslation();

    void csvRoundTrip_data() { addTextColumns(); }
    void csvRoundTrip();
    void csvLayout();
    void csvReading_data();
    void csvReading();
    void csvMalformed_data();
    void csvMalformed();

    void matching_data();
    void matching();
    void recordsOfAWalkedScript();
    void migration_data();
    void migration();
    void formatsByNameAndFile_data();
    void formatsByNameAndFile();

    void findScriptsInFolders();
    void extensionsAndPaths_data();
    void extensionsAndPaths();
    void threadsFitTheAddressSpace_data();
    void threadsFitTheAddressSpace();
    void runInOrderDeliversEveryResultInOrder_data();
    void runInOrderDeliversEveryResultInOrder();

    void threadFriendlyCodecConvertsAsTheToolkit_data();
    void threadFriendlyCodecConvertsAsTheToolkit();
    void threadFriendlyCodecLeavesNothingBehind_data();
    void threadFriendlyCodecLeavesNothingBehind();
    void threadFriendlyCodecOnManyThreads();
};

void CliFormatsTest::escapes_data()
{
    QTest::addColumn<EscapeStyle>("style");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString hard = QStringLiteral("a\\b\"c\td\ne\rf\x01g\x1fh\x7fяあé");
    QTest::newRow("table cell: quotes stay, other controls and DEL as \\x")
        << EscapeStyle::TableCell << hard
        << QStringLiteral("a\\\\b\"c\\td\\ne\\rf\\x01g\\x1fh\\x7fяあé");
    // The NUL is added as a QChar because a QString made from a char pointer ends at the first
    // NUL, which would leave an empty input.
    QTest::newRow("table cell: NUL")
        << EscapeStyle::TableCell << QString(QChar(0)) + "z" << QStringLiteral("\\x00z");
    QTest::newRow("JSON: controls as \\u, DEL stays")
        << EscapeStyle::Json << hard
        << QStringLiteral("a\\\\b\\\"c\\td\\ne\\rf\\u0001g\\u001fh\x7fяあé");
    // The octal escapes are expected with three digits, even for character 1. A shorter \1
    // followed by a digit of the text, say 2, would be read back as \12, a line feed.
    QTest::newRow("PO: controls and DEL in octal")
        << EscapeStyle::Po << hard
        << QStringLiteral("a\\\\b\\\"c\\td\\ne\\rf\\001g\\037h\\177яあé");
    QTest::newRow("empty") << EscapeStyle::Po << QString() << QString();
    // Ends with a low surrogate that has no partner, a plain letter, and a high surrogate as the
    // very last unit. The escaper must pass all of them through in UTF-16. In the UTF-8 form it
    // must treat them just as toUtf8() does, including the pair of the emoji, which has to become
    // one four-byte sequence rather than two converted halves.
    const QString surrogates =
        QStringLiteral("é€😀\t") + QChar(0xDC00) + QStringLiteral("x") + QChar(0xD800);
    QTest::newRow("surrogates paired and unpaired")
        << EscapeStyle::Json << surrogates
        << QStringLiteral("é€😀\\t") + QChar(0xDC00) + QStringLiteral("x") + QChar(0xD800);
}

void CliFormatsTest::escapes()
{
    QFETCH(EscapeStyle, style);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The output starts with some text so that a function which overwrote its target instead of
    // appending to it would fail.
    QString out = QStringLiteral("kept ");
    appendEscaped(out, text, style);
    QCOMPARE(out, QStringLiteral("kept ") + expected);
    // Escaped straight into UTF-8, the same bytes as the escaped text converted.
    QByteArray bytes = "kept ";
    appendEscaped(bytes, text, style);
    QCOMPARE(bytes, (QStringLiteral("kept ") + expected).toUtf8());
}

void CliFormatsTest::poRoundTrip()
{
    QFETCH(QString, text);
    // The text is tried as a source and as a translation. In the second row its source is "x", so
    // that row has an entry even when the text is empty. This is why entries.last() is command 7
    // in both cases: with an empty text the list holds that entry alone. No text in the table
    // equals "x", so the two sources differ and need no msgctxt.
    const QVector<RecordRow> rows{row(3, text, text), row(7, QStringLiteral("x"), text, 0x75)};
    const QByteArray po = writePoFile(header(), rows);
    QVector<TranslationEntry> entries;
    QString error;
    QVERIFY2(readPoFile(po, &entries, &error), qPrintable(error));
    // A record with an empty source has no entry; each source occurs once, so no context: the
    // reference names the record.
    QCOMPARE(entries.size(), text.isEmpty() ? 1 : 2);
    if (!text.isEmpty()) {
        QCOMPARE(entries[0].referenceIndex, 3);
        QVERIFY(!entries[0].hasContext);
        QCOMPARE(entries[0].source, text);
        QCOMPARE(entries[0].translation, text);
        QVERIFY(!entries[0].fuzzy);
    }
    QCOMPARE(entries.last().referenceIndex, 7);
    QCOMPARE(entries.last().source, QStringLiteral("x"));
    QCOMPARE(entries.last().translation, text);
    QVERIFY(!po.contains("msgctxt"));
}

void CliFormatsTest::poLayout()
{
    // Each row covers one branch of the writer: a source of two lines with voice and speaker, a
    // scene title with a translation, a line without a voice, and a translated record whose source
    // is empty. The last one must leave no trace in the expected file, since its msgid would be
    // the same as the header's.
    QVector<RecordRow> rows{
        row(5, QStringLiteral("一\n二"), QString(), 0x03, QStringLiteral("V0012")),
        row(9, QStringLiteral("場面"), QStringLiteral("Сцена"), 0x75),
        row(10, QStringLiteral("無声"), QString(), 0x03, QString()),
        row(11, QString(), QStringLiteral("Пусто"), 0x03, QStringLiteral("V0013")),
    };
    rows[0].speaker = QStringLiteral("Алан");
    const QString po =
        QString::fromUtf8(writePoFile(header(QStringLiteral("games/my game.dat")), rows));
    // The project name is the file name alone, while the references keep the path, wrapped in
    // U+2068 and U+2069 because it holds a space. Both dates come from the one revision date of
    // the header. The first source counts 7 bytes because row() measures UTF-8: 3 for each
    // character and 1 for the line feed. The version is pasted in from ZELVAR_VERSION, so the text
    // stays right when the version changes.
    const QString expected = QStringLiteral("msgid \"\"\n"
                                            "msgstr \"\"\n"
                                            "\"Project-Id-Version: my game.dat\\n\"\n"
                                            "\"POT-Creation-Date: 2024-05-01 12:30+0000\\n\"\n"
                                            "\"PO-Revision-Date: 2024-05-01 12:30+0000\\n\"\n"
                                            "\"Last-Translator: \\n\"\n"
                                            "\"Language-Team: \\n\"\n"
                                            "\"Language: ru\\n\"\n"
                                            "\"MIME-Version: 1.0\\n\"\n"
                                            "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                                            "\"Content-Transfer-Encoding: 8bit\\n\"\n"
                                            "\"X-Generator: zelvar-cli " ZELVAR_VERSION "\\n\"\n"
                                            "\"X-Source-Language: ja\\n\"\n"
                                            "\n"
                                            "#. voice: V0012\n"
                                            "#. speaker: Алан\n"
                                            "#. limit: 156 bytes in Shift-JIS; source: 7 bytes\n"
                                            "#: \u2068games/my game.dat\u2069:5\n"
                                            "msgid \"\"\n"
                                            "\"一\\n\"\n"
                                            "\"二\"\n"
                                            "msgstr \"\"\n"
                                            "\n"
                                            "#. scene title\n"
                                            "#. limit: 156 bytes in Shift-JIS; source: 6 bytes\n"
                                            "#: \u2068games/my game.dat\u2069:9\n"
                                            "msgid \"場面\"\n"
                                            "msgstr \"Сцена\"\n"
                                            "\n"
                                            "#. limit: 156 bytes in Shift-JIS; source: 6 bytes\n"
                                            "#: \u2068games/my game.dat\u2069:10\n"
                                            "msgid \"無声\"\n"
                                            "msgstr \"\"\n");
    QCOMPARE(po, expected);

    // A line break in a file name would end the reference line early.
    const QString broken =
        QString::fromUtf8(writePoFile(header(QStringLiteral("two\nlines.dat")), {rows.first()}));
    // The line feed in the name becomes a space. The pattern ends with an empty msgid because the
    // first row's source has two lines, which the writer starts on a line of their own.
    QVERIFY2(broken.contains(QStringLiteral("\n#: \u2068two lines.dat\u2069:5\nmsgid \"\"\n")),
             qPrintable(broken));
    // No comment line ends in a blank.
    for (const QString &line : po.split(QLatin1Char('\n'))) {
        // Holds for these rows because none has a note. The blanks at the end of a translator's
        // note are kept, as poReviewMarksAndClosingLineFeed expects, so this rule must not be
        // applied to a file with notes.
        if (line.startsWith(QLatin1Char('#')))
            QVERIFY2(!line.endsWith(QLatin1Char(' ')), qPrintable(line));
    }
}

// Puts the written file before gettext's own compiler, so that a misreading shared by our writer
// and our reader cannot hide. The compiled result is then read with readMoFile() and compared text
// by text. Without msgfmt on the search path the test is skipped, not failed.
void CliFormatsTest::poMsgfmtReadsTheSameTexts()
{
    const QString msgfmt = QStandardPaths::findExecutable(QStringLiteral("msgfmt"));
    if (msgfmt.isEmpty())
        QSKIP("msgfmt (gettext) is not installed");
    // Every text of the table, translated into itself (msgfmt wants the line feeds at both ends
    // to agree) and once untranslated.
    QVector<RecordRow> rows;
    const QStringList table = {
        QStringLiteral("おはよう！"),
        QStringLiteral("Доброе утро"),
        QStringLiteral("一\n二"),
        QStringLiteral("строка\n"),
        QStringLiteral("\n"),
        QStringLiteral("\"q\" \\ \t"),
        QStringLiteral("dos\r\nline\r"),
        QStringLiteral("bell\a esc\x1b del\x7f"),
        QStringLiteral("msgstr \"x\"\n#, fuzzy"),
        QString(),
    };
    for (int i = 0; i < table.size(); ++i)
        rows << row(i, table[i], table[i]);
    rows << row(table.size(), QStringLiteral("untranslated"));
    QTemporaryDir dir;
    const QString po = dir.filePath(QStringLiteral("game.po"));
    const QString mo = dir.filePath(QStringLiteral("game.mo"));
    QFile file(po);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(writePoFile(header(), rows));
    // Closing the file flushes what QFile still buffers. msgfmt is another process and sees only
    // what has reached the disk.
    file.close();
    QProcess process;
    process.start(msgfmt, {QStringLiteral("--check"), QStringLiteral("-o"), mo, po});
    // False after 30 seconds without an end, and also when the process could not start, so the
    // exit code below is read only from a run that finished.
    QVERIFY(process.waitForFinished(30000));
    const QByteArray complaints = process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0, complaints.constData());
    // msgfmt can print warnings and still exit with 0. Requiring empty error output makes a mere
    // warning fail the test too.
    QVERIFY2(complaints.isEmpty(), complaints.constData());

    QFile compiled(mo);
    QVERIFY(compiled.open(QIODevice::ReadOnly));
    const QHash<QByteArray, QByteArray> messages = readMoFile(compiled.readAll());
    for (int i = 0; i < table.size(); ++i) {
        // Each source occurs once: no context.
        const QByteArray key = table[i].toUtf8();
        if (table[i].isEmpty()) {
            // msgid "" is the header's alone: a record with an empty source has no entry.
            QVERIFY(messages.value(key).startsWith("Project-Id-Version: "));
            continue;
        }
        QVERIFY2(messages.contains(key), qPrintable(table[i]));
        QCOMPARE(QString::fromUtf8(messages.value(key)), table[i]);
    }
    // msgfmt leaves entries with an empty msgstr out of the compiled file, so an untranslated
    // record must be missing there instead of mapping to an empty text.
    QVERIFY(!messages.contains("untranslated"));
}

void CliFormatsTest::poReading_data()
{
    // The four lists run in parallel: position i in each describes entry i of the result. The
    // header entry is never among them, so a file with a header and one message expects lists of
    // length one.
    QTest::addColumn<QByteArray>("po");
    QTest::addColumn<QStringList>("contexts");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("translations");
    QTest::addColumn<QList<bool>>("fuzzy");

    const QByteArray head =
        "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    QTest::newRow("fuzzy flag among others")
        << head + "#, c-format, fuzzy\nmsgctxt \"1\"\nmsgid \"a\"\nmsgstr \"b\"\n"
        << QStringList{"1"} << QStringList{"a"} << QStringList{"b"} << QList<bool>{true};
    QTest::newRow("fuzzy stays with its own entry")
        << head + "#, fuzzy\nmsgctxt \"1\"\nmsgid \"a\"\nmsgstr \"b\"\n\nmsgctxt \"2\"\nmsgid "
                  "\"c\"\nmsgstr \"d\"\n"
        << QStringList{"1", "2"} << QStringList{"a", "c"} << QStringList{"b", "d"}
        << QList<bool>{true, false};
    // A flag line belongs to the entry that follows it. Here that entry is obsolete, so the flag
    // has to be dropped together with it; if it were only remembered, the live entry after it
    // would come out as fuzzy.
    QTest::newRow("obsolete entries are dropped with their flags")
        << head + "#, fuzzy\n#~ msgctxt \"1\"\n#~ msgid \"a\"\n#~ msgstr \"b\"\n\nmsgctxt "
                  "\"2\"\nmsgid \"c\"\nmsgstr \"d\"\n"
        << QStringList{"2"} << QStringList{"c"} << QStringList{"d"} << QList<bool>{false};
    // The pieces are joined with nothing between them, so the blank inside "one " is what
    // separates the words. The last piece is indented, which the reader must accept.
    QTest::newRow("strings continued over lines, as editors wrap them")
        << head +
               "msgctxt \"12\"\nmsgid \"\"\n\"one \"\n\"two\"\nmsgstr \"\"\n\"раз \"\n   \"два\"\n"
        << QStringList{"12"} << QStringList{"one two"} << QStringList{"раз два"}
        << QList<bool>{false};
    QTest::newRow("entries without blank lines between them")
        << head + "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"b\"\nmsgctxt \"2\"\nmsgid \"c\"\nmsgstr "
                  "\"d\"\n"
        << QStringList{"1", "2"} << QStringList{"a", "c"} << QStringList{"b", "d"}
        << QList<bool>{false, false};
    // There is no header here, so the text is read as UTF-8 without being told. The byte-order
    // mark must not stick to the first keyword, and the CR at each line end must go, while the
    // line feed written as an escape inside the strings stays.
    QTest::newRow("CRLF line ends and a byte-order mark")
        << QByteArray("\xEF\xBB\xBFmsgctxt \"1\"\r\nmsgid \"a\\n\"\r\nmsgstr \"b\\n\"\r\n")
        << QStringList{"1"} << QStringList{"a\n"} << QStringList{"b\n"} << QList<bool>{false};
    QTest::newRow("previous-msgid and other comments")
        << head + "# translator\n#. voice: V1\n#: game.dat:1\n#| msgid \"old\"\nmsgctxt "
                  "\"1\"\nmsgid \"a\"\nmsgstr \"b\"\n"
        << QStringList{"1"} << QStringList{"a"} << QStringList{"b"} << QList<bool>{false};
    // The doubled backslashes reach the reader as single ones. Octal 101 is 64 + 1 = 65, the
    // letter A; hex 42 is 66, the letter B; octal 033 is 24 + 3 = 27, which the expected
    // translation writes as \x1b.
    QTest::newRow("escapes: octal, hex, named")
        << head + "msgctxt \"1\"\nmsgid \"\\101\\x42\\a\\v\\f\\'\\?\"\nmsgstr \"\\033\"\n"
        << QStringList{"1"} << QStringList{"AB\a\v\f'?"} << QStringList{"\x1b"}
        << QList<bool>{false};
    QTest::newRow("plural entry: the first form")
        << head + "msgctxt \"1\"\nmsgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"b\"\nmsgstr[1] "
                  "\"bs\"\n"
        << QStringList{"1"} << QStringList{"a"} << QStringList{"b"} << QList<bool>{false};
    // Continuation lines belong to the form that was opened last. A reader that ignored msgstr[1]
    // but still appended its continuation lines to the translation would return "bbsss" instead of
    // "b".
    QTest::newRow("plural forms continued over lines")
        << head + "msgctxt \"1\"\nmsgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"\"\n\"b\"\n"
                  "msgstr[1] \"\"\n\"bs\"\nmsgstr[2] \"b\"\n\"ss\"\n"
        << QStringList{"1"} << QStringList{"a"} << QStringList{"b"} << QList<bool>{false};
    QTest::newRow("a tab between keyword and string")
        << head + "msgctxt\t\"1\"\nmsgid\t\"a\"\nmsgstr \t\"b\"\n"
        << QStringList{"1"} << QStringList{"a"} << QStringList{"b"} << QList<bool>{false};
    // The six bytes of the translation are letters only in the charset the header names; taken as
    // UTF-8 they would be invalid. The strings can therefore be decoded only once the header entry
    // has been seen.
    QTest::newRow("the header's charset decodes the texts")
        << QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CP1251\\n\"\n\n"
                      "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\xCF\xF0\xE8\xE2\xE5\xF2\"\n")
        << QStringList{"1"} << QStringList{"a"} << QStringList{"Привет"} << QList<bool>{false};
    // Only an empty msgid without a msgctxt is the header. With a context it is an ordinary entry
    // that must be returned, even though its source and translation are both empty.
    QTest::newRow("an empty source with a context is no header")
        << head + "msgctxt \"4\"\nmsgid \"\"\nmsgstr \"\"\n"
        << QStringList{"4"} << QStringList{""} << QStringList{""} << QList<bool>{false};
}

void CliFormatsTest::poReading()
{
    QFETCH(QByteArray, po);
    QFETCH(QStringList, contexts);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, translations);
    QFETCH(QList<bool>, fuzzy);
    QVector<TranslationEntry> entries;
    QString error;
    QVERIFY2(readPoFile(po, &entries, &error), qPrintable(error));
    // A failed QCOMPARE returns from the test function, so this check also keeps the indexing
    // below within both lists.
    QCOMPARE(entries.size(), contexts.size());
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].context, contexts[i]);
        QCOMPARE(entries[i].source, sources[i]);
        QCOMPARE(entries[i].translation, translations[i]);
        QCOMPARE(entries[i].fuzzy, fuzzy[i]);
    }
}

void CliFormatsTest::poContexts_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("voices");
    QTest::addColumn<QStringList>("contexts"); // "-": no msgctxt
    QTest::newRow("each source once: none")
        << QStringList{"a", "b", "c"} << QStringList{"V1", "V2", ""} << QStringList{"-", "-", "-"};
    // A source that occurs once needs no context. Once it repeats, each of its records is told
    // apart by its voice, and the unrepeated sources around it stay without one.
    QTest::newRow("a repeated source: its voices")
        << QStringList{"a", "hai", "b", "hai"} << QStringList{"V1", "V2", "V3", "V4"}
        << QStringList{"-", "V2", "-", "V4"};
    QTest::newRow("repeated without voices: the occurrence")
        << QStringList{"...", "x", "...", "..."} << QStringList{"", "V1", "", ""}
        << QStringList{"#1", "-", "#2", "#3"};
    // A voice can serve as context only if it picks out one record among those with the same
    // source. V1 belongs to two of them, so both get a number, while V2 is still unique and is
    // used as it is.
    QTest::newRow("one voice twice with one source: numbered")
        << QStringList{"hai", "hai", "hai"} << QStringList{"V1", "V1", "V2"}
        << QStringList{"#1", "#2", "V2"};
    // A context made only of digits is read back as a command index, so "0012" would point at
    // record 12. A voice spelled "#1" would be mistaken for the numbered form. Both records get a
    // number instead, and only V3 names its own.
    QTest::newRow("a voice that reads as an index or as #N is not used")
        << QStringList{"hai", "hai", "hai"} << QStringList{"0012", "#1", "V3"}
        << QStringList{"#1", "#2", "V3"};
}

void CliFormatsTest::poContexts()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, voices);
    QFETCH(QStringList, contexts);
    QVector<RecordRow> rows;
    // Command indices far from the positions: no context may depend on them.
    for (int i = 0; i < sources.size(); ++i)
        rows << row(100 + 7 * i, sources[i], QString(), 0x03, voices[i]);
    const QByteArray po = writePoFile(header(), rows);
    QVector<TranslationEntry> entries;
    QString error;
    QVERIFY2(readPoFile(po, &entries, &error), qPrintable(error));
    QCOMPARE(entries.size(), sources.size());
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].referenceIndex, 100 + 7 * i);
        QCOMPARE(entries[i].context, contexts[i] == QLatin1String("-") ? QString() : contexts[i]);
        // Today's contexts name no command index: the reference does.
        QVERIFY(!entries[i].hasContext);
    }
    // Counted in the raw bytes because a context could also be lost or invented by the reader. For
    // the table row with the repeated "hai" this is 4 records less 2 dashes, so 2 lines.
    QCOMPARE(po.count("\nmsgctxt "), int(contexts.size() - contexts.count(QStringLiteral("-"))));
    // Inserting a record in front changes no context.
    rows.prepend(row(1, QStringLiteral("new line"), QString(), 0x03, QStringLiteral("V0")));
    // The old records move up by 3, so 100 becomes 103, as they would after an insertion in the
    // script. The added source is found nowhere else, so it repeats nothing. It takes the first
    // entry, which is why the comparison below looks at i + 1; that also relies on readPoFile
    // replacing what the list held from the first reading.
    for (int i = 1; i < rows.size(); ++i)
        rows[i].index += 3;
    QVERIFY(readPoFile(writePoFile(header(), rows), &entries, &error));
    for (int i = 0; i < contexts.size(); ++i)
        QCOMPARE(entries[i + 1].context,
                 contexts[i] == QLatin1String("-") ? QString() : contexts[i]);
}

void CliFormatsTest::poEarlierFormNamesTheIndex()
{
    // The earlier form: the command index as msgctxt, read as before.
    const QByteArray po = "msgid \"\"\nmsgstr \"\"\n\n#: game.dat:4\nmsgctxt \"4\"\nmsgid \"a\"\n"
                          "msgstr \"b\"\n\nmsgctxt \"V4\"\nmsgid \"a\"\nmsgstr \"c\"\n";
    QVector<TranslationEntry> entries;
    QString error;
    QVERIFY2(readPoFile(po, &entries, &error), qPrintable(error));
    QCOMPARE(entries.size(), 2);
    // The context "4" is a number, so it is taken as a command index and hasContext is set. "V4"
    // is not, so it stays a mere context, although both entries have the same source.
    QVERIFY(entries[0].hasContext);
    QCOMPARE(entries[0].context, QStringLiteral("4"));
    QVERIFY(!entries[1].hasContext);
    QCOMPARE(entries[1].context, QStringLiteral("V4"));
    const QVector<RecordRow> records{row(4, QStringLiteral("a")), row(9, QStringLiteral("a"))};
    const ImportResult result = matchTranslations(records, {entries[0]});
    // Both records have the source "a", and the index alone decides that command 4 gets the
    // translation. Command 9 finds no entry and is given its source as text.
    QCOMPARE(result.texts, (QStringList{"b", "a"}));
}

// Follows the editor's closing line feed through a PO file and back. gettext wants source and
// translation to agree on a final line feed, so the writer takes the extra one off and leaves a
// mark, and the import puts it back. The third row needs no mark, because its source ends in a
// line feed of its own.
void CliFormatsTest::poReviewMarksAndClosingLineFeed()
{
    QVector<RecordRow> rows{row(1, QStringLiteral("一"), QStringLiteral("Раз\n")),
                            row(2, QStringLiteral("二"), QString()),
                            row(3, QStringLiteral("三\n"), QStringLiteral("Три\n")),
                            row(4, QString(), QString())};
    rows[0].closingLineFeed = true;
    rows[0].needsReview = true;
    rows[0].note = QStringLiteral("проверить\n\n  отступ  ");
    rows[1].closingLineFeed = true; // untranslated, stored as its source and the line feed
    rows[3].closingLineFeed = true; // an empty source stored as the line feed alone
    const QByteArray po = writePoFile(header(), rows);
    // Each line of the note becomes a comment line of its own. An empty line turns into a bare
    // "#", and the two blanks that indent the last line follow the one after "#", which makes
    // three.
    QVERIFY2(po.contains("\n# проверить\n#\n#   отступ  \n# zelvar-closing-newline\n"),
             po.constData());
    QVERIFY2(po.contains("#, fuzzy\nmsgid \"一\"\nmsgstr \"Раз\"\n"), po.constData());
    // The record with an empty source has no entry to carry a mark, so its command index is listed
    // in a header field instead. Reading turns that field into an entry with nothing but a
    // reference, the fourth one below.
    QVERIFY(po.contains("\"X-Zelvar-Closing-Newline: 4\\n\""));
    // The search is case-sensitive, so the header field with its capitals is not counted. The two
    // hits are the marks of the first and second row.
    QCOMPARE(po.count("zelvar-closing-newline"), 2);
    // The first row's stored translation ends in a line feed its source lacks, but the mark
    // explains it. The same texts without the mark do count, as poLineFeedMismatches shows.
    QCOMPARE(countLineFeedMismatches(rows), 0);
    QVector<TranslationEntry> entries;
    QString error;
    QVERIFY2(readPoFile(po, &entries, &error), qPrintable(error));
    QCOMPARE(entries.size(), 4); // three entries and the empty record's mark
    QCOMPARE(entries[0].translation, QStringLiteral("Раз"));
    QVERIFY(entries[0].closingLineFeed);
    QVERIFY(entries[0].fuzzy);
    QCOMPARE(entries[0].note, rows[0].note);
    QVERIFY(entries[1].closingLineFeed);
    QVERIFY(!entries[2].closingLineFeed);
    QVERIFY(entries[2].note.isEmpty());
    QCOMPARE(entries[3].referenceIndex, 4);

    ExchangeImport imported;
    QVERIFY2(importEntries(rows, entries, false, &imported, &error), qPrintable(error));
    // The fuzzy translation is stored and its record marked for review; matchTranslations, by
    // contrast, leaves such a record with its source. The second record gets its source with the
    // line feed given back, the fourth the line feed alone.
    QCOMPARE(imported.texts, (QStringList{"Раз\n", "二\n", "Три\n", "\n"}));
    QVERIFY(imported.marks.needsReview(0));
    QCOMPARE(imported.marks.note(0), rows[0].note);
    // The marks are keyed by the position in the record list, not by the command index: the first
    // row has index 1 and is found under 0.
    QCOMPARE(imported.marks.records(), QList<int>{0});
    QCOMPARE(imported.fuzzy, 1);
    QCOMPARE(imported.translated, 1);
    // The three counts divide the four records without overlap: the first is fuzzy, the third
    // translated, the second and fourth untranslated, although the last two still receive a stored
    // text.
    QCOMPARE(imported.untranslated, 2);
}

void CliFormatsTest::importKeepsEveryLineFeedOfATranslation_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<bool>("closingLineFeedMark");
    QTest::addColumn<QString>("stored");
    // A CSV cell holds the stored text whole; a PO entry without the editor's closing line feed
    // and the mark that gives it back.
    QTest::addRow("CSV, the editor's line feed") << "Раз\n" << false << "Раз\n";
    QTest::addRow("CSV, an empty line typed before it") << "Раз\n\n" << false << "Раз\n\n";
    QTest::addRow("CSV, no line feed") << "Раз" << false << "Раз";
    QTest::addRow("PO mark, one line feed") << "Раз" << true << "Раз\n";
    // The mark adds one line feed without checking whether the text already ends in one. If it
    // were added only when missing, the empty line typed by the translator would be lost.
    QTest::addRow("PO mark, an empty line typed before it") << "Раз\n" << true << "Раз\n\n";
}

void CliFormatsTest::importKeepsEveryLineFeedOfATranslation()
{
    QFETCH(QString, translation);
    QFETCH(bool, closingLineFeedMark);
    QFETCH(QString, stored);
    TranslationEntry e = entry(1, QStringLiteral("一"), translation);
    e.closingLineFeed = closingLineFeedMark;
    ExchangeImport imported;
    QString error;
    QVERIFY2(importEntries({row(1, QStringLiteral("一"))}, {e}, false, &imported, &error),
             qPrintable(error));
    // The table expects the import to neither trim nor add on its own: without the mark the
    // translation is stored as it came, with the mark it grows by exactly one character.
    QCOMPARE(imported.texts, QStringList{stored});
}

void CliFormatsTest::poMalformed_data()
{
    QTest::addColumn<QByteArray>("po");
    QTest::addColumn<QString>("line");
    QTest::newRow("string without a closing quote")
        << QByteArray("msgctxt \"1\"\nmsgid \"a\nmsgstr \"\"\n") << "line 2";
    QTest::newRow("unknown keyword")
        << QByteArray("msgctxt \"1\"\nmsgid \"a\"\nmsgtxt \"b\"\n") << "line 3";
    QTest::newRow("msgstr without msgid")
        << QByteArray("msgctxt \"1\"\nmsgstr \"b\"\n") << "line 2";
    QTest::newRow("text after the closing quote")
        << QByteArray("msgid \"a\" x\nmsgstr \"\"\n") << "line 1";
    QTest::newRow("a string with no keyword")
        << QByteArray("\"a\"\nmsgid \"a\"\nmsgstr \"\"\n") << "line 1";
    QTest::newRow("unknown escape") << QByteArray("msgid \"\\q\"\nmsgstr \"\"\n") << "line 1";
    QTest::newRow("entry without msgstr")
        << QByteArray("msgctxt \"1\"\nmsgid \"a\"\n\nmsgctxt \"2\"\nmsgid \"b\"\nmsgstr \"\"\n")
        << "line 1";
    // In UTF-8 the byte E9 announces two more bytes, and the letter t cannot be one of them. The
    // bad text stands on the third line, yet the expected line is 1, the start of its entry.
    QTest::newRow("not UTF-8") << QByteArray("msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\xE9t\xE9\"\n")
                               << "line 1";
    QTest::newRow("two msgid in one entry")
        << QByteArray("msgid \"a\"\nmsgid \"b\"\nmsgstr \"\"\n") << "line 2";
}

void CliFormatsTest::poMalformed()
{
    QFETCH(QByteArray, po);
    QFETCH(QString, line);
    QVector<TranslationEntry> entries;
    QString error;
    QVERIFY(!readPoFile(po, &entries, &error));
    QVERIFY2(error.startsWith(line + QLatin1Char(':')), qPrintable(error));
}

void CliFormatsTest::poLineFeedMismatches()
{
    const QVector<RecordRow> rows{
        row(0, QStringLiteral("a"), QStringLiteral("b\n")),   // the editor's trailing line feed
        row(1, QStringLiteral("a\n"), QStringLiteral("b\n")), // agrees
        row(2, QStringLiteral("\na"), QStringLiteral("b")),   // leading
        row(3, QStringLiteral("a"), QString()),               // untranslated
        row(4, QString(), QStringLiteral("b\n")),             // msgfmt leaves empty sources be
    };
    // Rows 0 and 2 are the two: one translation adds a line feed at the end, the other drops the
    // one at the start. A record without a translation has nothing to compare and must not be
    // counted.
    QCOMPARE(countLineFeedMismatches(rows), 2);
}

void CliFormatsTest::csvRoundTrip()
{
    QFETCH(QString, text);
    const QVector<RecordRow> rows{row(3, text, text), row(7, QStringLiteral("x"), text, 0x75)};
    QVector<TranslationEntry> entries;
    QString error;
    QVERIFY2(readCsvFile(writeCsvFile(rows), &entries, &error), qPrintable(error));
    // Two entries for every text, the empty one included. A CSV row names its record in the index
    // column, so an empty source needs no special treatment as it does in PO.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].context, QStringLiteral("3"));
    QCOMPARE(entries[0].source, text);
    QCOMPARE(entries[0].translation, text);
    QCOMPARE(entries[1].source, QStringLiteral("x"));
    QCOMPARE(entries[1].translation, text);
}

void CliFormatsTest::csvLayout()
{
    QVector<RecordRow> rows{
        row(5, QStringLiteral("say \"hi\", then go"), QStringLiteral("line\nbreak"), 0x03,
            QStringLiteral("V,1")),
        row(9, QStringLiteral("plain"), QString(), 0x75),
        row(12, QString(), QString(), 0x69, QString()),
    };
    rows[0].speaker = QStringLiteral("Мира, сестра");
    // Set by hand to 11 although the translation has 10 characters, so the expected file shows
    // that the writer prints this field and does not measure the text itself.
    rows[0].translationBytes = 11;
    rows[0].needsReview = true;
    rows[1].note = QStringLiteral("длинно, \"очень\"\nвторая строка");
    // A field is quoted when it holds a comma, a quote or a line break, and quotes inside it are
    // doubled. Rows end in CRLF, while a line feed inside a cell stays a bare LF. The 17 is the
    // length of the unescaped source, counted before its quotes are doubled. A size of zero is
    // written as 0 in the bytes column, while a missing translation leaves translation_bytes
    // empty.
    const QByteArray expected =
        "index,kind,voice,source,translation,bytes,speaker,translation_bytes,needs_review,note\r\n"
        "5,dialogue 0x03,\"V,1\",\"say \"\"hi\"\", then go\",\"line\nbreak\",17,"
        "\"Мира, сестра\",11,yes,\r\n"
        "9,scene title 0x75,,plain,,5,,,,\"длинно, \"\"очень\"\"\nвторая строка\"\r\n"
        "12,dialogue 0x69,,,,0,,,,\r\n";
    QCOMPARE(writeCsvFile(rows), expected);
}

void CliFormatsTest::csvReading_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("contexts");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("translations");

    QTest::newRow("LF row ends") << QByteArray("index,source,translation\n1,a,b\n2,c,d\n")
                                 << QStringList{"1", "2"} << QStringList{"a", "c"}
                                 << QStringList{"b", "d"};
    QTest::newRow("CR row ends, no final one")
        << QByteArray("index,source,translation\r1,a,b\r2,c,d") << QStringList{"1", "2"}
        << QStringList{"a", "c"} << QStringList{"b", "d"};
    // Blank lines are no rows, neither after the header nor at the end. The byte-order mark must
    // not become part of the first column name, or the index column would not be found.
    QTest::newRow("byte-order mark and blank lines")
        << QByteArray("\xEF\xBB\xBFindex,source,translation\r\n\r\n1,a,b\r\n\r\n")
        << QStringList{"1"} << QStringList{"a"} << QStringList{"b"};
    // Columns are found by name, whatever their case and position. A reader that relied on the
    // order would take "x" for the index here.
    QTest::newRow("columns moved, others added, names in capitals")
        << QByteArray("Note,Translation,Source,Index\nx,b,a,1\n") << QStringList{"1"}
        << QStringList{"a"} << QStringList{"b"};
    QTest::newRow("quoted fields with commas, quotes and line breaks")
        << QByteArray("index,source,translation\n\"1\",\"a,\"\"b\"\"\",\"c\r\nd\"\n")
        << QStringList{"1"} << QStringList{"a,\"b\""} << QStringList{"c\r\nd"};
    QTest::newRow("short row: missing fields are empty")
        << QByteArray("index,source,translation\n1,a\n") << QStringList{"1"} << QStringList{"a"}
        << QStringList{""};
    QTest::newRow("quoted empty field") << QByteArray("index,source,translation\n1,\"\",\"\"\n")
                                        << QStringList{"1"} << QStringList{""} << QStringList{""};
    // A spreadsheet in a locale whose decimal mark is the comma saves with semicolons.
    QTest::newRow("semicolons, commas inside fields")
        << QByteArray("index;source;translation\r\n1;a, b;\"c; d\"\r\n") << QStringList{"1"}
        << QStringList{"a, b"} << QStringList{"c; d"};
    QTest::newRow("tabs") << QByteArray("index\tsource\ttranslation\n1\ta,b;c\td\n")
                          << QStringList{"1"} << QStringList{"a,b;c"} << QStringList{"d"};
    // The separator has to be found by looking outside the quotes; the first cell would otherwise
    // speak for the semicolon. That cell is also not the index column, although it starts like
    // one, so the context is the 1 of the second field and not the 0 of the first.
    QTest::newRow("a quoted header cell holding another separator")
        << QByteArray("\"index;x\",index,source,translation\n0,1,a,b\n") << QStringList{"1"}
        << QStringList{"a"} << QStringList{"b"};
}

void CliFormatsTest::csvReading()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, contexts);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, translations);
    QVector<TranslationEntry> entries;
    QString error;
    QVERIFY2(readCsvFile(csv, &entries, &error), qPrintable(error));
    QCOMPARE(entries.size(), contexts.size());
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].context, contexts[i]);
        QCOMPARE(entries[i].source, sources[i]);
        QCOMPARE(entries[i].translation, translations[i]);
        QVERIFY(!entries[i].fuzzy);
    }
}

void CliFormatsTest::csvMalformed_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("error");
    QTest::newRow("quote never closed") << QByteArray("index,source,translation\n1,\"a,b\n")
                                        << "line 2: the quoted field has no closing quote";
    QTest::newRow("text after a closing quote")
        << QByteArray("index,source,translation\n1,\"a\"b,c\n")
        << "line 2: text after the closing quote of a field";
    QTest::newRow("no translation column")
        << QByteArray("index,source,text\n1,a,b\n")
        << "line 1: the header row has no \"translation\" column; its columns are \"index\", "
           "\"source\", \"text\"";
    QTest::newRow("no source column")
        << QByteArray("index,translation\n1,b\n")
        << "line 1: the header row has no \"source\" column; its columns are \"index\", "
           "\"translation\"";
    QTest::newRow("cut inside a quoted field after CR line ends")
        << QByteArray("index,source,translation\r1,a,b\r2,\"c\rd\r3,e,f\r")
        << "line 3: the quoted field has no closing quote";
    QTest::newRow("cut inside a quoted field after CRLF breaks in cells")
        << QByteArray("index,source,translation\r\n1,\"a\r\nb\",c\r\n2,d,\"e\r\n")
        << "line 4: the quoted field has no closing quote";
    // A fault of the whole file carries no line number, unlike the row errors above.
    QTest::newRow("empty file") << QByteArray() << "the file has no header row";
    QTest::newRow("not UTF-8") << QByteArray("index,source,translation\n1,a,\xE9t\xE9\n")
                               << "the file is not valid UTF-8";
}

void CliFormatsTest::csvMalformed()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, error);
    QVector<TranslationEntry> entries;
    // Named differently from usual because QFETCH has already declared a local variable called
    // error from the column of that name.
    QString why;
    QVERIFY(!readCsvFile(csv, &entries, &why));
    QCOMPARE(why, error);
}

// Takes the entry by value and returns the changed copy, so it can be nested inside the braces of
// a table row. The index in the context stays, which lets a row set voice and index against each
// other.
TranslationEntry withVoice(TranslationEntry e, const QString &voice)
{
    e.voice = voice;
    return e;
}

// Produces what readPoFile gives for a source that occurs once: no context, and the record named
// by the reference alone. An index of -1 stands for an entry without a reference, which leaves
// only the source to go by.
TranslationEntry withoutContext(TranslationEntry e, int referenceIndex)
{
    e.context.clear();
    e.hasContext = false;
    e.referenceIndex = referenceIndex;
    return e;
}

void CliFormatsTest::matching_data()
{
    // Two sums hold for each row and help when adding one. Translated, untranslated and fuzzy
    // together give the 7 records of the script, and the number of reports equals moved plus left
    // out. An entry that lands at its own index is not reported.
    QTest::addColumn<QVector<TranslationEntry>>("entries");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QVector<int>>("counts"); // translated, untranslated, fuzzy, moved, left out
    QTest::addColumn<int>("reports");
    using Entries = QVector<TranslationEntry>;

    // The script: 2 "a" V1, 5 "b" V2, 9 "c" V3, 12 "a" V4, 20 "a" V5, 30 "x\r\ny", 31 "p\nq".
    const QStringList sources{"a", "b", "c", "a", "a", "x\r\ny", "p\nq"};
    QTest::newRow("every entry at its index")
        << Entries{entry(2, "a", "A"), entry(5, "b", "B"), entry(9, "c", "C"), entry(12, "a", "D"),
                   entry(20, "a", "E")}
        << QStringList{"A", "B", "C", "D", "E", "x\r\ny", "p\nq"} << QVector<int>{5, 2, 0, 0, 0}
        << 0;
    QTest::newRow("no entries: sources")
        << Entries{} << sources << QVector<int>{0, 7, 0, 0, 0} << 0;
    QTest::newRow("empty translation counts as none")
        << Entries{entry(2, "a", ""), entry(5, "b", "B")}
        << QStringList{"a", "B", "c", "a", "a", "x\r\ny", "p\nq"} << QVector<int>{1, 6, 0, 0, 0}
        << 0;
    QTest::newRow("fuzzy counts as none") << Entries{entry(2, "a", "A", true), entry(5, "b", "B")}
                                          << QStringList{"a", "B", "c", "a", "a", "x\r\ny", "p\nq"}
                                          << QVector<int>{1, 5, 1, 0, 0} << 0;
    QTest::newRow("other source at its index: moved to the record with its source")
        << Entries{entry(5, "c", "C")} << QStringList{"a", "b", "C", "a", "a", "x\r\ny", "p\nq"}
        << QVector<int>{1, 6, 0, 1, 0} << 1;
    // Index 13 is 1 away from command 12, 7 from command 20 and 11 from command 2, so the text
    // goes to the fourth record.
    QTest::newRow("index of no record: the nearest of equal sources")
        << Entries{entry(13, "a", "N")} << QStringList{"a", "b", "c", "N", "a", "x\r\ny", "p\nq"}
        << QVector<int>{1, 6, 0, 1, 0} << 1;
    QTest::newRow("the same voice before the nearest index")
        << Entries{withVoice(entry(13, "a", "N"), "V5")}
        << QStringList{"a", "b", "c", "a", "N", "x\r\ny", "p\nq"} << QVector<int>{1, 6, 0, 1, 0}
        << 1;
    // Exact matches are settled before any entry is moved, whatever the order in the file. If
    // entry 13 were placed first, it would take command 12 as the nearest and push out the entry
    // that names it. Its next choice is command 20 at distance 7, before command 2 at distance 11.
    QTest::newRow("records taken at their index are not taken again")
        << Entries{entry(13, "a", "N"), entry(12, "a", "D")}
        << QStringList{"a", "b", "c", "D", "N", "x\r\ny", "p\nq"} << QVector<int>{2, 5, 0, 1, 0}
        << 1;
    QTest::newRow("no msgctxt: the reference's index")
        << Entries{withoutContext(entry(12, "a", "D"), 12)}
        << QStringList{"a", "b", "c", "D", "a", "x\r\ny", "p\nq"} << QVector<int>{1, 6, 0, 0, 0}
        << 0;
    // Found without any doubt, since "b" occurs once, but still counted and reported as moved: no
    // index confirmed the place.
    QTest::newRow("no msgctxt and no reference: by source")
        << Entries{withoutContext(entry(5, "b", "B"), -1)}
        << QStringList{"a", "B", "c", "a", "a", "x\r\ny", "p\nq"} << QVector<int>{1, 6, 0, 1, 0}
        << 1;
    TranslationEntry notANumber = entry(5, "b", "B");
    notANumber.context = QStringLiteral("five");
    QTest::newRow("context that is no number: by source")
        << Entries{notANumber} << QStringList{"a", "B", "c", "a", "a", "x\r\ny", "p\nq"}
        << QVector<int>{1, 6, 0, 1, 0} << 1;
    QTest::newRow("source of no record: left out")
        << Entries{entry(5, "gone", "G"), entry(9, "c", "C")}
        << QStringList{"a", "b", "C", "a", "a", "x\r\ny", "p\nq"} << QVector<int>{1, 6, 0, 0, 1}
        << 1;
    // The first entry in the file wins. The second one is not moved elsewhere either, as no other
    // record has its source.
    QTest::newRow("second entry for a record: left out")
        << Entries{entry(5, "b", "B"), entry(5, "b", "X")}
        << QStringList{"a", "B", "c", "a", "a", "x\r\ny", "p\nq"} << QVector<int>{1, 6, 0, 0, 1}
        << 1;
    QTest::newRow("every record of the source taken: left out")
        << Entries{entry(9, "c", "C"), entry(40, "c", "X")}
        << QStringList{"a", "b", "C", "a", "a", "x\r\ny", "p\nq"} << QVector<int>{1, 6, 0, 0, 1}
        << 1;
    // Index and source both fit command 2, but that record has voice V1. The voice outweighs the
    // index, so the text goes to command 12.
    QTest::newRow("another voice at its index: to the record of its own voice")
        << Entries{withVoice(entry(2, "a", "N"), "V4")}
        << QStringList{"a", "b", "c", "N", "a", "x\r\ny", "p\nq"} << QVector<int>{1, 6, 0, 1, 0}
        << 1;
    QTest::newRow("a voice no record with its source has: left out")
        << Entries{withVoice(entry(2, "a", "N"), "V9")} << sources << QVector<int>{0, 7, 0, 0, 1}
        << 1;
    // Commands 12 and 20 are both 4 away from 16. Choosing either could put a translation under
    // the wrong line, so the entry is reported and the records keep their sources.
    QTest::newRow("equally near records with its source: left out, not guessed")
        << Entries{entry(16, "a", "N")} << sources << QVector<int>{0, 7, 0, 0, 1} << 1;
    QTest::newRow("no index and several records with its source: left out, not guessed")
        << Entries{withoutContext(entry(0, "a", "N"), -1)} << sources << QVector<int>{0, 7, 0, 0, 1}
        << 1;
    // By distance alone, 100 would take command 20 and 101 the next nearest, command 12. The voice
    // V1 sends the second one to command 2 instead, even though that is the farthest.
    QTest::newRow("entries out of order find their own voices, not the nearest")
        << Entries{withVoice(entry(100, "a", "E"), "V5"), withVoice(entry(101, "a", "A"), "V1")}
        << QStringList{"A", "b", "c", "a", "E", "x\r\ny", "p\nq"} << QVector<int>{2, 5, 0, 2, 0}
        << 2;
    // A spreadsheet writes its cells' line breaks as CRLF, a PO editor as LF.
    QTest::newRow("line ends compared as LF, the translation in the source's form")
        << Entries{entry(30, "x\ny", "X\nY"), entry(31, "p\r\nq", "P\r\nQ")}
        << QStringList{"a", "b", "c", "a", "a", "X\r\nY", "P\nQ"} << QVector<int>{2, 5, 0, 0, 0}
        << 0;
}

void CliFormatsTest::matching()
{
    QFETCH(QVector<TranslationEntry>, entries);
    QFETCH(QStringList, texts);
    QFETCH(QVector<int>, counts);
    QFETCH(int, reports);
    // The texts of the result follow this order, so position 3 is command 12 and position 4
    // command 20. The last two rows use the default voice of row(), which none of the table's
    // entries asks for.
    const QVector<RecordRow> records{row(2, "a", {}, 0x03, "V1"),
                                     row(5, "b", {}, 0x03, "V2"),
                                     row(9, "c", {}, 0x03, "V3"),
                                     row(12, "a", {}, 0x03, "V4"),
                                     row(20, "a", {}, 0x03, "V5"),
                                     row(30, "x\r\ny"),
                                     row(31, "p\nq")};
    const ImportResult result = matchTranslations(records, entries);
    QCOMPARE(result.texts, texts);
    // The extra parentheses keep the commas of the braced list from being read as separators
    // between the macro's arguments.
    QCOMPARE((QVector<int>{result.translated, result.untranslated, result.fuzzy, result.moved,
                           result.leftOut}),
             counts);
    QCOMPARE(result.reports.size(), reports);
}

// Runs the way a real script takes: bytes are walked by the interpreter, the walk fills the model,
// localized texts are set on it, and exchangeRecords turns it into rows. Unlike the rows made by
// row(), these get their speaker, voice and sizes from the script itself.
void CliFormatsTest::recordsOfAWalkedScript()
{
    const auto sjis = ScriptBuilder::sjis;
    ScriptBuilder script;
    script.byte(0x3D)
        .byte(0x01)
        .u16(1)
        .u16(0) // name plate: speaker 1
        .byte(0x30)
        .raw(QByteArray::fromHex("01000200")) // a face expression, as in the game
        .dialogue("V1", sjis(QStringLiteral("一")))
        .dialogue("V2", sjis(QStringLiteral("二")))
        .byte(0x3D)
        .byte(0x03)
        .u16(0) // name plate removed
        .sceneTitle(sjis(QStringLiteral("題")))
        .dialogue("V3", sjis(QStringLiteral("三")))
        .end();
    QByteArray data = script.script();
    int cursor = 8;
    QVector<int> returnStack;
    DatObject model;
    model.sourceCodec = QTextCodec::codecForName("Shift-JIS");
    QString discarded;
    WalkState state{data, cursor, model.sourceCodec, returnStack, false, true, model};
    const WalkResult walked = runInterpreter(state, discarded);
    // On failure the last 300 characters of the interpreter's output are shown, which is where a
    // walk that stopped early left off.
    QVERIFY2(walked.status == WalkStatus::Completed, qPrintable(discarded.right(300)));
    // Collects the positions of the text commands, which setLocalizedText needs. The name plate
    // and face commands lie between them, so the n-th text is not the n-th command.
    const QVector<int> records = [&] {
        QVector<int> list;
        for (int i = 0; i < model.commands.size(); ++i) {
            if (model.isTextCommand(i))
                list << i;
        }
        return list;
    }();
    QCOMPARE(records.size(), 4);
    // Covers the ways a record can count as untranslated: a stored text equal to its source, the
    // source with a closing line feed, and, for the last record, no stored text at all. Only the
    // second record has a real translation, so only that one may appear in the exported rows.
    model.setLocalizedText(records[0], QStringLiteral("一")); // the source itself: untranslated
    model.setLocalizedText(records[1], QStringLiteral("Два"));
    // What the record editor stores by showing a record: its source and the closing line feed.
    model.setLocalizedText(records[2], QStringLiteral("題\n"));

    const QVector<RecordRow> rows =
        exchangeRecords(model, QTextCodec::codecForName("Shift-JIS"), true);
    QCOMPARE(rows.size(), 4);
    const QString alan = QStringLiteral("Алан");
    // The name plate stays in force from one line to the next until it is removed. It covers the
    // first two lines, while the scene title and V3 come after its removal and have no speaker.
    QCOMPARE((QStringList{rows[0].speaker, rows[1].speaker, rows[2].speaker, rows[3].speaker}),
             (QStringList{alan, alan, QString(), QString()}));
    QCOMPARE(rows[0].translation, QString());
    QCOMPARE(rows[0].translationBytes, 0);
    QCOMPARE(rows[1].translation, QStringLiteral("Два"));
    // Three Cyrillic letters at two bytes each in Shift-JIS. The source size below is measured the
    // same way, one character in 2 bytes.
    QCOMPARE(rows[1].translationBytes, 6); // two bytes a letter, as it will be written
    QCOMPARE(rows[1].bytes, 2);
    QCOMPARE(rows[2].opcode, 0x75);
    QCOMPARE(rows[2].translation, QString());
    QCOMPARE(rows[3].voice, QStringLiteral("V3"));
    // Without translations the texts stay out.
    QCOMPARE(exchangeRecords(model, QTextCodec::codecForName("Shift-JIS"), false)[1].translation,
             QString());
}

// "kept 0>0", "new >1", "removed 5>": one word per row of a migration.
QStringList describe(const MigrationResult &result)
{
    // A negative index means the row has no record on that side and prints as nothing. Both
    // separators are written regardless, so an added line reads "new >1" and a missing one
    // "removed 5>".
    QStringList out;
    for (const MigrationRow &row : result.rows) {
        out << migrationStatusName(row.status) + QLatin1Char(' ') +
                   (row.oldIndex < 0 ? QString() : QString::number(row.oldIndex)) +
                   QLatin1Char('>') +
                   (row.newIndex < 0 ? QString() : QString::number(row.newIndex));
    }
    return out;
}

void CliFormatsTest::migration_data()
{
    QTest::addColumn<QVector<RecordRow>>("oldRecords");
    QTest::addColumn<QVector<RecordRow>>("newRecords");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("summary");

    const QVector<RecordRow> before{row(0, "a", "A", 0x03, "V1"), row(1, "b", "B", 0x03, "V2"),
                                    row(2, "c", "C", 0x03, "V3"), row(3, "T", "Т", 0x75),
                                    row(4, "d", "", 0x03, "V4"),  row(5, "e", "E", 0x03, "V5")};
    // Rows follow the new script, and removed records come after them: 7 rows, but only 6 texts,
    // one for each new record. "c edited" keeps voice V3, so it counts as changed and inherits the
    // translation "C". The title has no voice and is recognised by its source. The line "d" is
    // kept but had no translation, so its text is its source.
    QTest::newRow("a line inserted, one edited, one removed")
        << before
        << QVector<RecordRow>{row(0, "a", {}, 0x03, "V1"), row(1, "new", {}, 0x03, "V9"),
                              row(3, "b", {}, 0x03, "V2"), row(4, "c edited", {}, 0x03, "V3"),
                              row(6, "T", {}, 0x75),       row(7, "d", {}, 0x03, "V4")}
        << QStringList{"kept 0>0", "new >1",   "kept 1>3",  "changed 2>4",
                       "kept 3>6", "kept 4>7", "removed 5>"}
        << QStringList{"A", "new", "B", "C", "Т", "d"}
        << "kept 4, moved 0, new 1, changed 1, removed 1";
    QTest::newRow("the same script")
        << before << before
        << QStringList{"kept 0>0", "kept 1>1", "kept 2>2", "kept 3>3", "kept 4>4", "kept 5>5"}
        << QStringList{"A", "B", "C", "Т", "d", "E"}
        << "kept 6, moved 0, new 0, changed 0, removed 0";
    // Only one of the two can keep its place relative to the other. Both still get their
    // translations; the status merely tells the reader which one changed its position.
    QTest::newRow("two lines swapped: one of them moved")
        << QVector<RecordRow>{row(0, "x", "X", 0x03, "V1"), row(1, "y", "Y", 0x03, "V2")}
        << QVector<RecordRow>{row(0, "y", {}, 0x03, "V2"), row(1, "x", {}, 0x03, "V1")}
        << QStringList{"moved 1>0", "kept 0>1"} << QStringList{"Y", "X"}
        << "kept 1, moved 1, new 0, changed 0, removed 0";
    // With neither source nor voice in common, nothing ties the new line to the old one. The
    // translation "Y" must not be passed on, so the text is the new source.
    QTest::newRow("an edited line with another voice is new, the old one removed")
        << QVector<RecordRow>{row(0, "x", "X", 0x03, "V1"), row(1, "y", "Y", 0x03, "V2")}
        << QVector<RecordRow>{row(0, "x", {}, 0x03, "V1"), row(1, "z", {}, 0x03, "V3")}
        << QStringList{"kept 0>0", "new >1", "removed 1>"} << QStringList{"X", "z"}
        << "kept 1, moved 0, new 1, changed 0, removed 1";
    // Nothing was translated, so there is nothing to carry over. The text has to be the new source
    // "x2", not the old source, which would look like a translation.
    QTest::newRow("an edited untranslated line takes its new source")
        << QVector<RecordRow>{row(0, "x", "", 0x03, "V1")}
        << QVector<RecordRow>{row(0, "x2", {}, 0x03, "V1")} << QStringList{"changed 0>0"}
        << QStringList{"x2"} << "kept 0, moved 0, new 0, changed 1, removed 0";
}

void CliFormatsTest::migration()
{
    QFETCH(QVector<RecordRow>, oldRecords);
    QFETCH(QVector<RecordRow>, newRecords);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, texts);
    QFETCH(QString, summary);
    const MigrationResult result = migrateTranslations(oldRecords, newRecords);
    QCOMPARE(describe(result), rows);
    QCOMPARE(result.texts, texts);
    QCOMPARE(migrationSummaryText(result), summary);
    // A removed record's translation travels with it, so that nothing is lost.
    for (const MigrationRow &row : result.rows) {
        // Both statuses have an old record, so the search finds one. It goes by command index,
        // which is what oldIndex holds, and not by position in the list.
        if (row.status == MigrationRow::Removed || row.status == MigrationRow::Changed) {
            const auto old =
                std::find_if(oldRecords.begin(), oldRecords.end(),
                             [&](const RecordRow &r) { return r.index == row.oldIndex; });
            QCOMPARE(row.translation, old->translation);
        }
    }
}

void CliFormatsTest::formatsByNameAndFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected"); // the format's name; empty: none
    QTest::newRow("po") << "po"
                        << "a/b.po"
                        << "po";
    QTest::newRow("capitals") << "CSV"
                              << "B.CSV"
                              << "csv";
    QTest::newRow("a PO template") << "pot"
                                   << "b.pot"
                                   << "";
    QTest::newRow("no extension") << ""
                                  << "b"
                                  << "";
    QTest::newRow("a text patch") << "ztp"
                                  << "b.ztp"
                                  << "";
}

// Both lookups return a null pointer when no format fits, which is compared here as an empty name.
// Both ignore case, so "CSV" and "B.CSV" lead to the format named csv.
void CliFormatsTest::formatsByNameAndFile()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const ExchangeFormat *byName = exchangeFormatNamed(name);
    QCOMPARE(byName ? byName->name() : QString(), expected);
    const ExchangeFormat *byFile = exchangeFormatOfFile(file);
    // A template reads as the PO file it is, though "pot" names no format.
    const QString fileExpected =
        file.endsWith(QLatin1String(".pot")) ? QStringLiteral("po") : expected;
    QCOMPARE(byFile ? byFile->name() : QString(), fileExpected);
    if (byFile)
        QVERIFY(file.endsWith(byFile->extension(), Qt::CaseInsensitive) ||
                file.endsWith(QLatin1String(".pot")));
}

void CliFormatsTest::findScriptsInFolders()
{
    QTemporaryDir dir;
    for (const char *name : {"game/b.dat", "game/a.dat", "game/sub/c.DAT", "game/sub/notes.txt",
                             "game/z/deeper/d.dat", "empty/readme.txt", "direct.dat"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // The files are only created and stay empty, so the scripts must be found by name and
        // extension, not by content. b.dat is made before a.dat to show that the result does not
        // follow the order of creation.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList problems;
    const QVector<ScriptFile> scripts =
        findScripts({dir.filePath("direct.dat"), dir.filePath("game"), dir.filePath("missing.dat"),
                     dir.filePath("empty")},
                    &problems);
    QStringList relative, paths;
    for (const ScriptFile &s : scripts) {
        relative << s.relativePath;
        paths << s.path;
    }
    // The arguments keep their order, and the files within a folder come sorted. A path relative
    // to the given folder is reported for what was found inside it, the bare name for a file named
    // directly. A missing file is passed on like any other and adds no problem here; only the
    // folder without scripts does.
    QCOMPARE(relative, (QStringList{"direct.dat", "a.dat", "b.dat", "sub/c.DAT", "z/deeper/d.dat",
                                    "missing.dat"}));
    QCOMPARE(paths.first(), dir.filePath("direct.dat"));
    QCOMPARE(paths[3], dir.filePath("game/sub/c.DAT"));
    QCOMPARE(problems, QStringList{dir.filePath("empty") + ": no *.dat file in this folder."});
}

void CliFormatsTest::extensionsAndPaths_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "a.dat"
                           << "a.ztp";
    QTest::newRow("in folders") << "x/y/a.dat"
                                << "x/y/a.ztp";
    QTest::newRow("upper-case extension") << "A.DAT"
                                          << "A.ztp";
    QTest::newRow("two dots") << "a.b.dat"
                              << "a.b.ztp";
    QTest::newRow("dot in a folder name only") << "x.y/a"
                                               << "x.y/a.ztp";
    // The leading dot makes a hidden name, not an extension. Replacing it would leave a file
    // called just ".ztp", so the new extension is appended.
    QTest::newRow("hidden file") << "x/.dat"
                                 << "x/.dat.ztp";
}

void CliFormatsTest::extensionsAndPaths()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QCOMPARE(withExtension(relative, QStringLiteral(".ztp")), expected);
    QCOMPARE(pathBelow(QStringLiteral("out"), relative), QStringLiteral("out/") + relative);
    // A folder given with a closing slash leads to the same path as one without: no doubled
    // separator.
    QCOMPARE(pathBelow(QStringLiteral("out/"), relative), QStringLiteral("out/") + relative);
}

void CliFormatsTest::threadsFitTheAddressSpace_data()
{
    // Held in 64 bits because the products below do not fit an int: 4000 MiB is about 4.19
    // thousand million bytes.
    constexpr qint64 MiB = qint64(1) << 20;
    QTest::addColumn<int>("requested");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("inUse");
    QTest::addColumn<int>("threads");
    // 88 MiB a thread: an 8 MiB stack, a 64 MiB arena and some work.
    QTest::addRow("no limit") << 64 << qint64(0) << 100 * MiB << 64;
    QTest::addRow("room for all") << 4 << 4000 * MiB << 100 * MiB << 4;
    // The room is 1000 - 100 = 900 MiB, half of it 450, and 450 / 88 gives 5 whole threads. In the
    // row above, 1950 / 88 would allow 22, so the 4 asked for stand.
    QTest::addRow("half the room left, in whole threads") << 64 << 1000 * MiB << 100 * MiB << 5;
    // Half of the 150 MiB left is 75, less than one thread needs. The result still must not drop
    // to 0, or no work would be done at all.
    QTest::addRow("a tight limit leaves one") << 64 << 300 * MiB << 150 * MiB << 1;
    QTest::addRow("a limit below what is in use still leaves one")
        << 64 << 100 * MiB << 150 * MiB << 1;
    QTest::addRow("one asked for") << 1 << 4000 * MiB << 100 * MiB << 1;
}

void CliFormatsTest::threadsFitTheAddressSpace()
{
    QFETCH(int, requested);
    QFETCH(qint64, limit);
    QFETCH(qint64, inUse);
    QFETCH(int, threads);
    QCOMPARE(threadsWithinAddressSpace(requested, limit, inUse, qint64(88) << 20), threads);
}

void CliFormatsTest::runInOrderDeliversEveryResultInOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("count");
    QTest::newRow("one thread") << 1 << 50;
    QTest::newRow("more threads than results") << 16 << 3;
    QTest::newRow("eight threads, many results") << 8 << 400;
    QTest::newRow("nothing to do") << 4 << 0;
}

void CliFormatsTest::runInOrderDeliversEveryResultInOrder()
{
    QFETCH(int, threads);
    QFETCH(int, count);
    std::atomic<int> running{0}, mostRunning{0};
    QVector<int> delivered;
    const std::function<int(int)> work = [&](int i) {
        const int now = ++running;
        int seen = mostRunning.load();
        // Raises the maximum without a lock. A failed exchange loads the current value into seen,
        // so the loop tries again only while this thread's count is still the larger one and stops
        // once another thread has stored the same or more.
        while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {
        }
        // Early results take longest, so later ones finish first and must wait for their turn.
        std::this_thread::sleep_for(std::chrono::microseconds(((count - i) % 7) * 200));
        --running;
        return i * i;
    };
    // Appends to a plain vector without a lock, so the test relies on runInOrder calling deliver
    // one at a time. A failed QCOMPARE leaves only this lambda; the index is then missing from the
    // list, and the comparison of the order fails as well.
    const std::function<void(int, int &)> deliver = [&](int i, int &result) {
        QCOMPARE(result, i * i);
        delivered << i;
    };
    runInOrder<int>(count, threads, work, deliver);
    QVector<int> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(delivered, expected);
    QVERIFY(mostRunning.load() <= qMax(1, threads));
    // Overlap is demanded only of the row with 400 results. With 3 results, one thread might
    // finish them before another has started, and the test would then fail by chance.
    if (threads > 1 && count > 50)
        QVERIFY(mostRunning.load() > 1);
}

namespace {

// Byte strings built from the bytes where Shift-JIS changes its mind: ASCII, trail-only bytes,
// lead bytes, half-width katakana and the bytes no character starts with.
QVector<QByteArray> randomByteTexts(quint32 seed, int count)
{
    static const unsigned char alphabet[] = {0x00, 0x0A, 0x41, 0x5C, 0x7F, 0x80, 0x81,
                                             0x82, 0x83, 0x9F, 0xA0, 0xA4, 0xDF, 0xE0,
                                             0xEF, 0xF0, 0xFC, 0xFD, 0xFF, 0x40, 0x3F};
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    QRandomGenerator random(seed);
    QVector<QByteArray> texts;
    for (int i = 0; i < count; ++i) {
        QByteArray text;
        // The bound is exclusive: lengths run from 0 to 8, and empty texts occur among the others
        // on purpose.
        const int length = random.bounded(9);
        for (int n = 0; n < length; ++n)
            text += char(alphabet[random.bounded(int(sizeof alphabet))]);
        texts << text;
    }
    return texts;
}

QVector<QString> randomUnicodeTexts(quint32 seed, int count)
{
    // The two halves of a surrogate pair are separate members, so the texts contain whole pairs,
    // single halves and halves in the wrong order. Lengths run from 0 to 6 units.
    static const char16_t alphabet[] = {u'a',   u'\n',  0x0416, 0x3042, 0xFF71, 0x20AC,
                                        0xD83D, 0xDE00, 0xFFFF, 0x00A5, 0x203E, 0x301C};
    QRandomGenerator random(seed);
    QVector<QString> texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        const int length = random.bounded(7);
        for (int n = 0; n < length; ++n)
            text += QChar(alphabet[random.bounded(int(sizeof alphabet / sizeof alphabet[0]))]);
        texts << text;
    }
    return texts;
}

} // namespace

void CliFormatsTest::threadFriendlyCodecConvertsAsTheToolkit_data()
{
    QTest::addColumn<QByteArray>("codecName");
    QTest::addColumn<QVector<QByteArray>>("bytes");
    QTest::addColumn<QVector<QString>>("texts");
    for (const char *name : {"Shift-JIS", "CP1251"}) {
        // The texts are converted in this order, one call each. In Shift-JIS, 83 5C and 82 A0 are
        // each one character, so a converter that kept the lead byte from the call before would
        // merge it with the next text.
        QTest::addRow("%s: a lead byte at the end, then a byte that would finish it", name)
            << QByteArray(name) << QVector<QByteArray>{"\x83", "\x5C", "\x82", "\xA0x", "\x81"}
            << QVector<QString>{};
        // An empty text must end the one before it as well. If a call with no input returned early
        // without starting afresh, the 82 before it could still join the A0 after it.
        QTest::addRow("%s: empty texts between others", name)
            << QByteArray(name) << QVector<QByteArray>{"", "\x82", "", "\xA0", "", "a"}
            << QVector<QString>{QString(), QStringLiteral("\u3042"), QString()};
        QTest::addRow("%s: invalid and unmapped bytes, then text", name)
            << QByteArray(name)
            << QVector<QByteArray>{"\x85\x40", "\xFD\xFE\xFF", "\x81\x7F", "\x98",
                                   "x",        "\xEF\xFC\x41"}
            << QVector<QString>{QStringLiteral("\uFFFF\u20AC"), QStringLiteral("\U0001F600"),
                                QString(QChar(0xDE00)) + QChar(0xD83D)};
        QTest::addRow("%s: half a surrogate pair at the end, then the other half", name)
            << QByteArray(name) << QVector<QByteArray>{}
            << QVector<QString>{QString(QChar(0xD83D)), QString(QChar(0xDE00)), "a"};
        QTest::addRow("%s: random texts", name)
            << QByteArray(name) << randomByteTexts(7, 3000) << randomUnicodeTexts(11, 3000);
    }
}

void CliFormatsTest::threadFriendlyCodecConvertsAsTheToolkit()
{
    QFETCH(QByteArray, codecName);
    QFETCH(QVector<QByteArray>, bytes);
    QFETCH(QVector<QString>, texts);
    QTextCodec *const toolkit = QTextCodec::codecForName(codecName);
    QTextCodec *const shared = threadFriendlyCodec(toolkit);
    QVERIFY(shared && shared != toolkit);
    // Asking twice for the same codec gives the same object, so callers may ask each time they
    // need it.
    QCOMPARE(threadFriendlyCodec(toolkit), shared);
    QCOMPARE(shared->mibEnum(), toolkit->mibEnum());
    // Constructing a QTextCodec enters it in Qt's own list, where it could take over its name. A
    // lookup by name must still give the toolkit's codec, or the comparisons below would test the
    // wrapper against itself.
    QCOMPARE(QTextCodec::codecForName(codecName), toolkit);
    // One after another, so that anything a text leaves behind would show in the next.
    for (const QByteArray &text : bytes)
        QCOMPARE(shared->toUnicode(text), toolkit->toUnicode(text));
    for (const QString &text : texts)
        QCOMPARE(shared->fromUnicode(text).toHex(), toolkit->fromUnicode(text).toHex());
}

void CliFormatsTest::threadFriendlyCodecLeavesNothingBehind_data()
{
    QTest::addColumn<QByteArray>("codecName");
    QTest::newRow("Shift-JIS") << QByteArray("Shift-JIS");
    QTest::newRow("CP1251") << QByteArray("CP1251");
}

// The wrapped converter gives what a fresh one gives as long as every text starts it fresh. A
// character of these codecs takes at most two bytes (one in CP1251), so all a text can leave in
// it is one unfinished lead byte, and in the other direction half a surrogate pair. Every such
// leftover comes from a text of one or two units, so trying them all, each followed by a
// witness that would join a leftover, shows that no text of any length leaves one behind.
void CliFormatsTest::threadFriendlyCodecLeavesNothingBehind()
{
    QFETCH(QByteArray, codecName);
    QTextCodec *const toolkit = QTextCodec::codecForName(codecName);
    QTextCodec *const shared = threadFriendlyCodec(toolkit);
    // 0x40 is a trail byte after every Shift-JIS lead byte, and a letter after half a surrogate
    // pair makes that half a character that cannot be encoded.
    const QByteArray byteWitness("\x40");
    const QString byteWitnessText = toolkit->toUnicode(byteWitness);
    const QString unitWitness = QStringLiteral("a");
    const QByteArray unitWitnessBytes = toolkit->fromUnicode(unitWitness);

    // Holds the empty text, 256 texts of one byte and 65536 of two, 65793 in all.
    QVector<QByteArray> bytes{QByteArray()};
    for (int first = 0; first < 256; ++first) {
        bytes << QByteArray(1, char(first));
        for (int second = 0; second < 256; ++second)
            bytes << QByteArray(1, char(first)) + char(second);
    }
    int wrong = 0;
    for (const QByteArray &text : qAsConst(bytes)) {
        // The witness is decoded right after the text and compared with what it gives on its own,
        // computed before the loops. A lead byte left in the converter would join it and change
        // the result.
        if (shared->toUnicode(text) != toolkit->toUnicode(text) ||
            shared->toUnicode(byteWitness) != byteWitnessText) {
            // Prints the first five differences and only counts the rest, since a broken converter
            // could differ in tens of thousands.
            if (++wrong <= 5)
                qWarning("decodes %s differently", text.toHex(' ').constData());
        }
    }
    QCOMPARE(wrong, 0);

    // Runs through all 65536 UTF-16 units, each half of a surrogate pair included. The counter is
    // still 0 here, as the check above would have returned otherwise, so this loop has five
    // warnings of its own.
    for (int unit = 0; unit < 0x10000; ++unit) {
        const QString text = QString(QChar(char16_t(unit)));
        if (shared->fromUnicode(text) != toolkit->fromUnicode(text) ||
            shared->fromUnicode(unitWitness) != unitWitnessBytes) {
            if (++wrong <= 5)
                qWarning("encodes U+%04X differently", unit);
        }
    }
    QCOMPARE(wrong, 0);
}

void CliFormatsTest::threadFriendlyCodecOnManyThreads()
{
    QTextCodec *const toolkit = QTextCodec::codecForName("Shift-JIS");
    QTextCodec *const shared = threadFriendlyCodec(toolkit);
    const QVector<QByteArray> bytes = randomByteTexts(23, 4000);
    const QVector<QString> texts = randomUnicodeTexts(29, 4000);
    QStringList decoded;
    QVector<QByteArray> encoded;
    // The expected results come from the toolkit's codec on this one thread before the others
    // start, so the threads use only the wrapper and compare with finished values.
    for (int i = 0; i < bytes.size(); ++i) {
        decoded << toolkit->toUnicode(bytes[i]);
        encoded << toolkit->fromUnicode(texts[i]);
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t]() {
            for (int n = 0; n < bytes.size(); ++n) {
                // 7 and 4000 have no common factor, so each thread meets every text exactly once.
                // The starts lie 131 apart, so at the same step the threads convert different
                // texts and a converter shared between them would mix them up.
                const int i = (n * 7 + t * 131) % bytes.size();
                // Mismatches are only counted here, because a QCOMPARE would return from the
                // lambda and not from the test. The count is checked after the threads have ended.
                if (shared->toUnicode(bytes[i]) != decoded[i] ||
                    shared->fromUnicode(texts[i]) != encoded[i])
                    ++wrong;
            }
        });
    }
    // Each thread refers to local variables of this function and must end before they go away. A
    // std::thread destroyed while still joinable would also terminate the program.
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
}

// Runs the tests with a QCoreApplication, so no display is needed. The generated moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(CliFormatsTest)
#include "tst_cliformats.moc"
