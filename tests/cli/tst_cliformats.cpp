#include "cli/Batch.h"
#include "cli/CsvFile.h"
#include "cli/PoFile.h"
#include "cli/TextEscapes.h"
#include "cli/ThreadCodec.h"
#include "cli/Translations.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

namespace {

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
    e.source = source;
    e.translation = translation;
    e.fuzzy = fuzzy;
    e.line = 10 + index;
    return e;
}

PoHeader header()
{
    PoHeader h;
    h.project = QStringLiteral("game.dat");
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
    QTest::newRow("empty") << QString();
    QTest::newRow("inner line feed") << QStringLiteral("一行目\n二行目");
    QTest::newRow("trailing line feed") << QStringLiteral("строка\n");
    QTest::newRow("leading line feed") << QStringLiteral("\nстрока");
    QTest::newRow("only line feeds") << QStringLiteral("\n\n");
    QTest::newRow("double quotes") << QStringLiteral("\"quoted\" and \"\"");
    QTest::newRow("backslashes") << QStringLiteral("C:\\path\\ and \\n literally \\");
    QTest::newRow("tabs") << QStringLiteral("\ttab\tbetween\t");
    QTest::newRow("carriage returns") << QStringLiteral("dos\r\nline\r");
    QTest::newRow("control characters") << QStringLiteral("bell\a back\b esc\x1b del\x7f");
    QTest::newRow("comma and semicolon") << QStringLiteral("a, b; c,");
    QTest::newRow("looks like a PO keyword") << QStringLiteral("msgstr \"x\"\n#, fuzzy");
    QTest::newRow("spaces around") << QStringLiteral("  padded  ");
}

// Reads a compiled .mo file: every translated msgctxt + EOT + msgid -> msgstr.
QHash<QByteArray, QByteArray> readMoFile(const QByteArray &mo)
{
    QHash<QByteArray, QByteArray> result;
    if (mo.size() < 28)
        return result;
    const auto u32 = [&mo](int at) { return qFromLittleEndian<quint32>(mo.constData() + at); };
    if (u32(0) != 0x950412de)
        return result;
    const quint32 count = u32(8), originals = u32(12), translations = u32(16);
    for (quint32 i = 0; i < count; ++i) {
        const QByteArray key = mo.mid(int(u32(originals + 8 * i + 4)), int(u32(originals + 8 * i)));
        const QByteArray value =
            mo.mid(int(u32(translations + 8 * i + 4)), int(u32(translations + 8 * i)));
        result.insert(key, value);
    }
    return result;
}

} // namespace

Q_DECLARE_METATYPE(QVector<TranslationEntry>)
Q_DECLARE_METATYPE(EscapeStyle)

class CliFormatsTest : public QObject {
    Q_OBJECT

private slots:
    void escapes_data();
    void escapes();

    void poRoundTrip_data() { addTextColumns(); }
    void poRoundTrip();
    void poLayout();
    void poMsgfmtReadsTheSameTexts();
    void poReading_data();
    void poReading();
    void poMalformed_data();
    void poMalformed();
    void poLineFeedMismatches();

    void csvRoundTrip_data() { addTextColumns(); }
    void csvRoundTrip();
    void csvLayout();
    void csvReading_data();
    void csvReading();
    void csvMalformed_data();
    void csvMalformed();

    void matching_data();
    void matching();

    void findScriptsInFolders();
    void extensionsAndPaths_data();
    void extensionsAndPaths();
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
    const QString hard = QStringLiteral("a\\b\"c\td\ne\rf\x01g\x1fh\x7fяあ");
    QTest::newRow("table cell: quotes and other controls stay")
        << EscapeStyle::TableCell << hard
        << QStringLiteral("a\\\\b\"c\\td\\ne\\rf\x01g\x1fh\x7fяあ");
    QTest::newRow("JSON: controls as \\u, DEL stays")
        << EscapeStyle::Json << hard
        << QStringLiteral("a\\\\b\\\"c\\td\\ne\\rf\\u0001g\\u001fh\x7fяあ");
    QTest::newRow("PO: controls and DEL in octal")
        << EscapeStyle::Po << hard << QStringLiteral("a\\\\b\\\"c\\td\\ne\\rf\\001g\\037h\\177яあ");
    QTest::newRow("empty") << EscapeStyle::Po << QString() << QString();
}

void CliFormatsTest::escapes()
{
    QFETCH(EscapeStyle, style);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QString out = QStringLiteral("kept ");
    appendEscaped(out, text, style);
    QCOMPARE(out, QStringLiteral("kept ") + expected);
}

void CliFormatsTest::poRoundTrip()
{
    QFETCH(QString, text);
    const QVector<RecordRow> rows{row(3, text, text), row(7, QStringLiteral("x"), text, 0x75)};
    const QByteArray po = writePoFile(header(), QStringLiteral("game.dat"), rows);
    QVector<TranslationEntry> entries;
    QString error;
    QVERIFY2(readPoFile(po, &entries, &error), qPrintable(error));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].context, QStringLiteral("3"));
    QCOMPARE(entries[0].source, text);
    QCOMPARE(entries[0].translation, text);
    QCOMPARE(entries[1].context, QStringLiteral("7"));
    QCOMPARE(entries[1].translation, text);
    QVERIFY(!entries[0].fuzzy);
}

void CliFormatsTest::poLayout()
{
    const QVector<RecordRow> rows{
        row(5, QStringLiteral("一\n二"), QString(), 0x03, QStringLiteral("V0012")),
        row(9, QString(), QStringLiteral("Сцена"), 0x75),
    };
    const QString po =
        QString::fromUtf8(writePoFile(header(), QStringLiteral("my game.dat"), rows));
    const QString expected = QStringLiteral("msgid \"\"\n"
                                            "msgstr \"\"\n"
                                            "\"Project-Id-Version: game.dat\\n\"\n"
                                            "\"POT-Creation-Date: 2024-05-01 12:30+0000\\n\"\n"
                                            "\"PO-Revision-Date: 2024-05-01 12:30+0000\\n\"\n"
                                            "\"Last-Translator: \\n\"\n"
                                            "\"Language-Team: \\n\"\n"
                                            "\"Language: ru\\n\"\n"
                                            "\"MIME-Version: 1.0\\n\"\n"
                                            "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                                            "\"Content-Transfer-Encoding: 8bit\\n\"\n"
                                            "\"X-Generator: zelvar-cli " ZELVAR_VERSION "\\n\"\n"
                                            "\n"
                                            "#. voice: V0012\n"
                                            "#: \u2068my game.dat\u2069:5\n"
                                            "msgctxt \"5\"\n"
                                            "msgid \"\"\n"
                                            "\"一\\n\"\n"
                                            "\"二\"\n"
                                            "msgstr \"\"\n"
                                            "\n"
                                            "#. scene title\n"
                                            "#: \u2068my game.dat\u2069:9\n"
                                            "msgctxt \"9\"\n"
                                            "msgid \"\"\n"
                                            "msgstr \"Сцена\"\n");
    QCOMPARE(po, expected);

    // A line break in a file name would end the reference line early.
    const QString broken =
        QString::fromUtf8(writePoFile(header(), QStringLiteral("two\nlines.dat"), {rows.first()}));
    QVERIFY2(broken.contains(QStringLiteral("\n#: \u2068two lines.dat\u2069:5\nmsgctxt \"5\"\n")),
             qPrintable(broken));
}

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
    file.write(writePoFile(header(), QStringLiteral("game.dat"), rows));
    file.close();
    QProcess process;
    process.start(msgfmt, {QStringLiteral("--check"), QStringLiteral("-o"), mo, po});
    QVERIFY(process.waitForFinished(30000));
    const QByteArray complaints = process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0, complaints.constData());
    QVERIFY2(complaints.isEmpty(), complaints.constData());

    QFile compiled(mo);
    QVERIFY(compiled.open(QIODevice::ReadOnly));
    const QHash<QByteArray, QByteArray> messages = readMoFile(compiled.readAll());
    for (int i = 0; i < table.size(); ++i) {
        const QByteArray key = QByteArray::number(i) + '\x04' + table[i].toUtf8();
        if (table[i].isEmpty()) {
            QVERIFY(!messages.contains(key));
            continue;
        }
        QVERIFY2(messages.contains(key), qPrintable(table[i]));
        QCOMPARE(QString::fromUtf8(messages.value(key)), table[i]);
    }
    QVERIFY(!messages.contains(QByteArray::number(table.size()) + "\x04untranslated"));
}

void CliFormatsTest::poReading_data()
{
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
    QTest::newRow("obsolete entries are dropped with their flags")
        << head + "#, fuzzy\n#~ msgctxt \"1\"\n#~ msgid \"a\"\n#~ msgstr \"b\"\n\nmsgctxt "
                  "\"2\"\nmsgid \"c\"\nmsgstr \"d\"\n"
        << QStringList{"2"} << QStringList{"c"} << QStringList{"d"} << QList<bool>{false};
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
    QTest::newRow("CRLF line ends and a byte-order mark")
        << QByteArray("\xEF\xBB\xBFmsgctxt \"1\"\r\nmsgid \"a\\n\"\r\nmsgstr \"b\\n\"\r\n")
        << QStringList{"1"} << QStringList{"a\n"} << QStringList{"b\n"} << QList<bool>{false};
    QTest::newRow("previous-msgid and other comments")
        << head + "# translator\n#. voice: V1\n#: game.dat:1\n#| msgid \"old\"\nmsgctxt "
                  "\"1\"\nmsgid \"a\"\nmsgstr \"b\"\n"
        << QStringList{"1"} << QStringList{"a"} << QStringList{"b"} << QList<bool>{false};
    QTest::newRow("escapes: octal, hex, named")
        << head + "msgctxt \"1\"\nmsgid \"\\101\\x42\\a\\v\\f\\'\\?\"\nmsgstr \"\\033\"\n"
        << QStringList{"1"} << QStringList{"AB\a\v\f'?"} << QStringList{"\x1b"}
        << QList<bool>{false};
    QTest::newRow("plural entry: the first form")
        << head + "msgctxt \"1\"\nmsgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"b\"\nmsgstr[1] "
                  "\"bs\"\n"
        << QStringList{"1"} << QStringList{"a"} << QStringList{"b"} << QList<bool>{false};
    QTest::newRow("plural forms continued over lines")
        << head + "msgctxt \"1\"\nmsgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"\"\n\"b\"\n"
                  "msgstr[1] \"\"\n\"bs\"\nmsgstr[2] \"b\"\n\"ss\"\n"
        << QStringList{"1"} << QStringList{"a"} << QStringList{"b"} << QList<bool>{false};
    QTest::newRow("a tab between keyword and string")
        << head + "msgctxt\t\"1\"\nmsgid\t\"a\"\nmsgstr \t\"b\"\n"
        << QStringList{"1"} << QStringList{"a"} << QStringList{"b"} << QList<bool>{false};
    QTest::newRow("the header's charset decodes the texts")
        << QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CP1251\\n\"\n\n"
                      "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\xCF\xF0\xE8\xE2\xE5\xF2\"\n")
        << QStringList{"1"} << QStringList{"a"} << QStringList{"Привет"} << QList<bool>{false};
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
    QCOMPARE(entries.size(), contexts.size());
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].context, contexts[i]);
        QCOMPARE(entries[i].source, sources[i]);
        QCOMPARE(entries[i].translation, translations[i]);
        QCOMPARE(entries[i].fuzzy, fuzzy[i]);
    }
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
    QCOMPARE(countLineFeedMismatches(rows), 2);
}

void CliFormatsTest::csvRoundTrip()
{
    QFETCH(QString, text);
    const QVector<RecordRow> rows{row(3, text, text), row(7, QStringLiteral("x"), text, 0x75)};
    QVector<TranslationEntry> entries;
    QString error;
    QVERIFY2(readCsvFile(writeCsvFile(rows), &entries, &error), qPrintable(error));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].context, QStringLiteral("3"));
    QCOMPARE(entries[0].source, text);
    QCOMPARE(entries[0].translation, text);
    QCOMPARE(entries[1].source, QStringLiteral("x"));
    QCOMPARE(entries[1].translation, text);
}

void CliFormatsTest::csvLayout()
{
    const QVector<RecordRow> rows{
        row(5, QStringLiteral("say \"hi\", then go"), QStringLiteral("line\nbreak"), 0x03,
            QStringLiteral("V,1")),
        row(9, QStringLiteral("plain"), QString(), 0x75),
        row(12, QString(), QString(), 0x69, QString()),
    };
    const QByteArray expected =
        "index,kind,voice,source,translation,bytes\r\n"
        "5,dialogue 0x03,\"V,1\",\"say \"\"hi\"\", then go\",\"line\nbreak\",17\r\n"
        "9,scene title 0x75,,plain,,5\r\n"
        "12,dialogue 0x69,,,,0\r\n";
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
    QTest::newRow("byte-order mark and blank lines")
        << QByteArray("\xEF\xBB\xBFindex,source,translation\r\n\r\n1,a,b\r\n\r\n")
        << QStringList{"1"} << QStringList{"a"} << QStringList{"b"};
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
    QTest::newRow("no translation column") << QByteArray("index,source,text\n1,a,b\n")
                                           << "the header row has no \"translation\" column";
    QTest::newRow("no source column")
        << QByteArray("index,translation\n1,b\n") << "the header row has no \"source\" column";
    QTest::newRow("empty file") << QByteArray() << "the file has no header row";
    QTest::newRow("not UTF-8") << QByteArray("index,source,translation\n1,a,\xE9t\xE9\n")
                               << "the file is not valid UTF-8";
}

void CliFormatsTest::csvMalformed()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, error);
    QVector<TranslationEntry> entries;
    QString why;
    QVERIFY(!readCsvFile(csv, &entries, &why));
    QCOMPARE(why, error);
}

void CliFormatsTest::matching_data()
{
    QTest::addColumn<QVector<TranslationEntry>>("entries");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QVector<int>>("counts"); // translated, untranslated, fuzzy, mismatched
    QTest::addColumn<int>("reports");

    // The script: records 2 "a", 5 "b", 9 "c".
    QTest::newRow("all translated")
        << QVector<TranslationEntry>{entry(2, "a", "A"), entry(5, "b", "B"), entry(9, "c", "C")}
        << QStringList{"A", "B", "C"} << QVector<int>{3, 0, 0, 0} << 0;
    QTest::newRow("no entries: sources")
        << QVector<TranslationEntry>{} << QStringList{"a", "b", "c"} << QVector<int>{0, 3, 0, 0}
        << 0;
    QTest::newRow("empty translation counts as none")
        << QVector<TranslationEntry>{entry(2, "a", ""), entry(5, "b", "B")}
        << QStringList{"a", "B", "c"} << QVector<int>{1, 2, 0, 0} << 0;
    QTest::newRow("fuzzy counts as none")
        << QVector<TranslationEntry>{entry(2, "a", "A", true), entry(5, "b", "B")}
        << QStringList{"a", "B", "c"} << QVector<int>{1, 1, 1, 0} << 0;
    QTest::newRow("changed source: reported, source kept")
        << QVector<TranslationEntry>{entry(2, "old a", "A"), entry(5, "b", "B")}
        << QStringList{"a", "B", "c"} << QVector<int>{1, 1, 0, 1} << 1;
    QTest::newRow("index of no record")
        << QVector<TranslationEntry>{entry(3, "a", "A"), entry(5, "b", "B")}
        << QStringList{"a", "B", "c"} << QVector<int>{1, 2, 0, 1} << 1;
    QTest::newRow("second entry for a record")
        << QVector<TranslationEntry>{entry(5, "b", "B"), entry(5, "b", "X")}
        << QStringList{"a", "B", "c"} << QVector<int>{1, 2, 0, 1} << 1;
    QTest::newRow("equal lines stay apart by index")
        << QVector<TranslationEntry>{entry(9, "c", "Z"), entry(2, "a", "Y")}
        << QStringList{"Y", "b", "Z"} << QVector<int>{2, 1, 0, 0} << 0;
    TranslationEntry notANumber = entry(2, "a", "A");
    notANumber.context = QStringLiteral("two");
    QTest::newRow("context that is no number")
        << QVector<TranslationEntry>{notANumber} << QStringList{"a", "b", "c"}
        << QVector<int>{0, 3, 0, 1} << 1;
}

void CliFormatsTest::matching()
{
    QFETCH(QVector<TranslationEntry>, entries);
    QFETCH(QStringList, texts);
    QFETCH(QVector<int>, counts);
    QFETCH(int, reports);
    const QVector<RecordRow> records{row(2, "a"), row(5, "b"), row(9, "c")};
    const ImportResult result = matchTranslations(records, entries);
    QCOMPARE(result.texts, texts);
    QCOMPARE(
        (QVector<int>{result.translated, result.untranslated, result.fuzzy, result.mismatched}),
        counts);
    QCOMPARE(result.reports.size(), reports);
}

void CliFormatsTest::findScriptsInFolders()
{
    QTemporaryDir dir;
    for (const char *name : {"game/b.dat", "game/a.dat", "game/sub/c.DAT", "game/sub/notes.txt",
                             "game/z/deeper/d.dat", "empty/readme.txt", "direct.dat"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList emptyFolders;
    const QVector<ScriptFile> scripts =
        findScripts({dir.filePath("direct.dat"), dir.filePath("game"), dir.filePath("missing.dat"),
                     dir.filePath("empty")},
                    &emptyFolders);
    QStringList relative, paths;
    for (const ScriptFile &s : scripts) {
        relative << s.relativePath;
        paths << s.path;
    }
    QCOMPARE(relative, (QStringList{"direct.dat", "a.dat", "b.dat", "sub/c.DAT", "z/deeper/d.dat",
                                    "missing.dat"}));
    QCOMPARE(paths.first(), dir.filePath("direct.dat"));
    QCOMPARE(paths[3], dir.filePath("game/sub/c.DAT"));
    QCOMPARE(emptyFolders, QStringList{dir.filePath("empty")});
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
    QTest::newRow("hidden file") << "x/.dat"
                                 << "x/.dat.ztp";
}

void CliFormatsTest::extensionsAndPaths()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QCOMPARE(withExtension(relative, QStringLiteral(".ztp")), expected);
    QCOMPARE(pathBelow(QStringLiteral("out"), relative), QStringLiteral("out/") + relative);
    QCOMPARE(pathBelow(QStringLiteral("out/"), relative), QStringLiteral("out/") + relative);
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
        while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {
        }
        // Early results take longest, so later ones finish first and must wait for their turn.
        std::this_thread::sleep_for(std::chrono::microseconds(((count - i) % 7) * 200));
        --running;
        return i * i;
    };
    const std::function<void(int, int &)> deliver = [&](int i, int &result) {
        QCOMPARE(result, i * i);
        delivered << i;
    };
    runInOrder<int>(count, threads, work, deliver);
    QVector<int> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(delivered, expected);
    QVERIFY(mostRunning.load() <= qMax(1, threads));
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
    QRandomGenerator random(seed);
    QVector<QByteArray> texts;
    for (int i = 0; i < count; ++i) {
        QByteArray text;
        const int length = random.bounded(9);
        for (int n = 0; n < length; ++n)
            text += char(alphabet[random.bounded(int(sizeof alphabet))]);
        texts << text;
    }
    return texts;
}

QVector<QString> randomUnicodeTexts(quint32 seed, int count)
{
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
        QTest::addRow("%s: a lead byte at the end, then a byte that would finish it", name)
            << QByteArray(name) << QVector<QByteArray>{"\x83", "\x5C", "\x82", "\xA0x", "\x81"}
            << QVector<QString>{};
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
    QCOMPARE(threadFriendlyCodec(toolkit), shared);
    QCOMPARE(shared->mibEnum(), toolkit->mibEnum());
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

    QVector<QByteArray> bytes{QByteArray()};
    for (int first = 0; first < 256; ++first) {
        bytes << QByteArray(1, char(first));
        for (int second = 0; second < 256; ++second)
            bytes << QByteArray(1, char(first)) + char(second);
    }
    int wrong = 0;
    for (const QByteArray &text : qAsConst(bytes)) {
        if (shared->toUnicode(text) != toolkit->toUnicode(text) ||
            shared->toUnicode(byteWitness) != byteWitnessText) {
            if (++wrong <= 5)
                qWarning("decodes %s differently", text.toHex(' ').constData());
        }
    }
    QCOMPARE(wrong, 0);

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
    for (int i = 0; i < bytes.size(); ++i) {
        decoded << toolkit->toUnicode(bytes[i]);
        encoded << toolkit->fromUnicode(texts[i]);
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t]() {
            for (int n = 0; n < bytes.size(); ++n) {
                const int i = (n * 7 + t * 131) % bytes.size();
                if (shared->toUnicode(bytes[i]) != decoded[i] ||
                    shared->fromUnicode(texts[i]) != encoded[i])
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(CliFormatsTest)
#include "tst_cliformats.moc"
