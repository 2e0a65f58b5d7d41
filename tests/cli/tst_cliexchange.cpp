// zelvar-cli's PO and CSV files in the hands of the translators' own tools: gettext's msgmerge,
// msgattrib and msgfmt across a game update, polib and Python's csv module editing review marks,
// and round trips that must give the script back byte for byte. Each tool that is missing skips
// its cases with the reason.
#include "CliFixtures.h"
#include "ScriptBuilder.h"
#include "TextPatchBytes.h"
#include "script/ReviewMarks.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace TextPatchBytes;

namespace {

// One record of a forged script: a scene title, or a dialogue line with its voice file.
struct Line {
    bool title = false;
    // Empty for a title, and for a dialogue line that has no voice file.
    QByteArray voice;
    QString text;
};

// This and said() take UTF-8 literals. The text stays a QString until scriptOf() encodes it, so
// the tests can compare it directly with what they read from patches.
Line title(const char *text)
{
    return {true, QByteArray(), QString::fromUtf8(text)};
}

Line said(const char *voice, const char *text)
{
    return {false, QByteArray(voice), QString::fromUtf8(text)};
}

// The records are the first commands, so that a record's command index is its position.
QByteArray scriptOf(const QVector<Line> &lines)
{
    // The builder gets the records in list order with nothing put before them, which is what makes
    // a position in the list usable as the record's index in marks, patches and CSV rows.
    ScriptBuilder b;
    for (const Line &line : lines) {
        if (line.title)
            b.sceneTitle(ScriptBuilder::sjis(line.text));
        else
            b.dialogue(line.voice, ScriptBuilder::sjis(line.text));
    }
    b.end();
    return b.script();
}

// A scene, with repeated lines with and without voices and voice-only lines of no text.
QVector<Line> oldScene()
{
    // Positions matter here: the tests name records by index, such as 3 for いいえ and 8 for さようなら,
    // and newScene() edits by index. A record added or moved here shifts those numbers, and the
    // count of kept records in the msgmerge test as well.
    return {title("第一話"),
            said("V001", "おはよう"),
            said("V002", "はい"),
            said("V003", "いいえ"),
            said("V004", "はい"),
            said("", "……"),
            said("V006", ""),
            said("", "……"),
            said("V008", "さようなら"),
            said("V009", "また明日"),
            said("V010", "変わる前の文"),
            said("V011", "消える文"),
            said("V012", ""),
            said("V013", "終わり")};
}

// Its translation, record by record; an empty text: untranslated.
QStringList oldTranslations()
{
    // One entry for each of the fourteen records of oldScene(). Equal sources have different
    // translations on purpose: はい is "Да" at 2 and "Ага" at 4, and …… is "…" at 5 and "Хм…" at 7,
    // so a merge that mixes up repeated lines shows. Of the three empty ones, 6 and 12 have no
    // source text, while 9 is a real line left untranslated.
    return {"Глава первая", "Доброе утро", "Да", "Нет",          "Ага",      "…", "",
            "Хм…",          "До свидания", "",   "Старый текст", "Исчезнет", "",  "Конец"};
}

// The game update: two records inserted in front, one in the middle, one removed, one changed.
QVector<Line> newScene()
{
    QVector<Line> lines = oldScene();
    // The order of the edits keeps the indices those of the old scene: the change at 10 and the
    // removal at 11 come first, then the insertion at 8, and the two at the front last. The final
    // insertion puts the title at 0 and V100 at 1, so the old record 0 ends at 2 and the result
    // has 14 - 1 + 3 = 16 records.
    lines[10].text = QStringLiteral("変わった後の文");
    lines.remove(11);
    lines.insert(8, said("V101", "もう一つ新しい"));
    lines.insert(0, said("V100", "新しい行"));
    lines.insert(0, title("序章"));
    return lines;
}

// The patch the command-line tool saves (texts as typed, untranslated ones their source) or the
// one the desktop tool saves (every text stored with the editor's closing line feed).
QByteArray patchFor(const QVector<Line> &lines, const QStringList &translations, bool desktop)
{
    // translations is indexed in step with lines and must be at least as long.
    QStringList texts;
    for (int i = 0; i < lines.size(); ++i) {
        QString text = translations[i].isEmpty() ? lines[i].text : translations[i];
        // A text that already ends in a line feed gets no second one. An untranslated record of no
        // text becomes a lone line feed in the desktop form, which is why the msgmerge test
        // accepts both an empty text and "\n" for it.
        if (desktop && !text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        texts << text;
    }
    return patchOf(texts);
}

// Empty when the program is not on the search path; callers take that as the sign to skip.
QString toolPath(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// The outcome of an outside tool. The exit code stays -1 and err stays empty when the tool did not
// start, crashed or ran out of time, so a check for 0 covers those cases too.
struct ToolRun {
    int exitCode = -1;
    QByteArray err;
};

ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    // waitForFinished() is false both for a program that could not start and for one still running
    // after 60 seconds. The exit status is tested apart from that because a crashed process has
    // finished as well, but its exit code means nothing.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.err = process.readAllStandardError();
    return run;
}

// A Python 3 that has the module; empty when none has it.
QString pythonWith(const char *module)
{
    // The fixed path comes second because the python3 found first on the search path may be
    // another installation, without the module. Each candidate is tried by really importing the
    // module, and the first that exits with 0 is used.
    for (const QString &candidate :
         {toolPath("python3"), QStringLiteral("/usr/bin/python3"), toolPath("python")}) {
        if (candidate.isEmpty() || !QFileInfo(candidate).isExecutable())
            continue;
        if (runTool(candidate,
                    {QStringLiteral("-c"), QStringLiteral("import %1").arg(QLatin1String(module))})
                .exitCode == 0)
            return candidate;
    }
    return QString();
}

// The review marks stored with a patch, for a script of that many records. A failed load gives a
// warning and not a test failure, since QVERIFY cannot return from a function with a result; the
// caller's comparison has to catch it.
ReviewMarks marksBeside(const QString &patch, int records)
{
    ReviewMarks marks;
    QString error;
    if (!loadReviewMarks(patch, readFile(patch), records, &marks, nullptr, &error))
        qWarning("%s", qPrintable(error));
    return marks;
}

} // namespace

// Each test forges a script and a patch in the temporary directory, runs the tool's own commands
// on them, often lets an outside program rewrite the exchange file in between, and then reads the
// resulting patch, marks or built script back from disk. The tests share no files, as init()
// replaces the directory before each of them.
class CliExchangeTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void msgmergeCarriesTranslationsAcrossAnUpdate_data();
    void msgmergeCarriesTranslationsAcrossAnUpdate();
    void desktopExportPassesMsgfmtCheck();
    void exportThenImportBuildsTheSameScript_data();
    void exportThenImportBuildsTheSameScript();

    void reviewMarksThroughPolib();
    void reviewMarksThroughPythonCsv();

    void earlierFormGivesNoHeaderToAnEmptySource();
    void emptyFilesAreRefused_data();
    void emptyFilesAreRefused();
    void csvRowWithAStrayComma();
    void importThatCannotWriteSaysWhy();

private:
    QString path(const QString &name) const { return dir->filePath(name); }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString file = path(name);
        // qFatal() ends the whole run, because a helper that returns a value cannot use QVERIFY,
        // and a test going on without its input file would fail later for a misleading reason.
        if (!writeFile(file, bytes))
            qFatal("cannot write %s", qPrintable(file));
        return file;
    }
    // Imports translations into script and applies the patch: the built script, or empty.
    QByteArray importAndBuild(const QString &script, const QString &translations,
                              const QString &patch, const QString &built);
    // Replacing or destroying the QTemporaryDir deletes the directory with its files.
    QScopedPointer<QTemporaryDir> dir;
};

void CliExchangeTest::init()
{
    // Qt Test calls init() before each test function and again for each data row. A fresh
    // directory per row matters to the checks that an output file does not exist: a file left by
    // an earlier row would break them.
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

QByteArray CliExchangeTest::importAndBuild(const QString &script, const QString &translations,
                                           const QString &patch, const QString &built)
{
    // Two steps: import turns the translations into a patch, apply builds a script from it. If
    // either fails, its error output goes to the log and the result is empty, so callers must test
    // for empty before they compare.
    const CliRun imported = runCli({"import", script, translations, "-o", patch, "-q"});
    if (imported.exitCode != 0) {
        qWarning("import: %s", imported.err.constData());
        return QByteArray();
    }
    const CliRun applied = runCli({"apply", script, patch, "-o", built});
    if (applied.exitCode != 0) {
        qWarning("apply: %s", applied.err.constData());
        return QByteArray();
    }
    return readFile(built);
}

void CliExchangeTest::msgmergeCarriesTranslationsAcrossAnUpdate_data()
{
    // The two flags are independent, and the four rows cover their combinations: who saved the old
    // patch, and whether the fuzzy flags are cleared between msgmerge and the import.
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("clearFuzzy");
    QTest::addRow("patch of the command-line tool") << false << false;
    QTest::addRow("patch of the desktop tool") << true << false;
    QTest::addRow("command-line patch, fuzzy cleared") << false << true;
    QTest::addRow("desktop patch, fuzzy cleared") << true << true;
}

void CliExchangeTest::msgmergeCarriesTranslationsAcrossAnUpdate()
{
    QFETCH(bool, desktop);
    QFETCH(bool, clearFuzzy);
    const QString msgmerge = toolPath("msgmerge"), msgattrib = toolPath("msgattrib");
    if (msgmerge.isEmpty() || msgattrib.isEmpty())
        QSKIP("msgmerge and msgattrib (gettext) are not installed");
    const QVector<Line> oldLines = oldScene(), newLines = newScene();
    const QStringList translations = oldTranslations();
    const QString oldScript = write("old.dat", scriptOf(oldLines));
    const QString newScript = write("new.dat", scriptOf(newLines));
    const QString oldPatch = write("old.ztp", patchFor(oldLines, translations, desktop));
    QCOMPARE(runCli({"export", oldScript, oldPatch, "-o", path("old.po")}).exitCode, 0);
    // The new script is exported without a patch, so it gives a template of sources alone. The
    // translations can then reach the new script only through msgmerge.
    QCOMPARE(runCli({"export", newScript, "-o", path("new.pot")}).exitCode, 0);
    // The order of the inputs counts: msgmerge takes the translated old file first and the new
    // template second. The result has the template's entries, with suggestions for similar sources
    // flagged fuzzy.
    const ToolRun merged =
        runTool(msgmerge, {"-q", path("old.po"), path("new.pot"), "-o", path("merged.po")});
    QVERIFY2(merged.exitCode == 0, merged.err.constData());
    QString po = path("merged.po");
    if (clearFuzzy) {
        // Clearing the flag turns msgmerge's suggestions into ordinary translations, as a
        // translator might do in bulk. The import can then no longer tell them from finished ones,
        // so the checks below ask less of changed records in this case.
        const ToolRun cleared = runTool(msgattrib, {"--clear-fuzzy", po, "-o", path("clear.po")});
        QVERIFY2(cleared.exitCode == 0, cleared.err.constData());
        po = path("clear.po");
    }
    const QString newPatch = path("new.ztp");
    const CliRun imported = runCli({"import", newScript, po, "-o", newPatch});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    const QStringList texts = patchTexts(readFile(newPatch));
    // Checked before the loop, which indexes texts by the positions of newLines.
    QCOMPARE(texts.size(), newLines.size());
    const ReviewMarks marks = marksBeside(newPatch, newLines.size());

    // An old record is the same in the new script when its voice and text are, the n-th of
    // those: its stored text. (No line of this update moves past an equal one.)
    const auto keyOf = [](const QVector<Line> &lines, int i) {
        // n counts the equal records before this one, which keeps repeated lines apart. The two ……
        // without a voice at 5 and 7 get n = 0 and n = 1, so "…" and "Хм…" are expected in that
        // order. The two はい differ in voice already, and both have n = 0.
        int n = 0;
        for (int j = 0; j < i; ++j)
            n += lines[j].voice == lines[i].voice && lines[j].text == lines[i].text ? 1 : 0;
        return lines[i].voice + '\n' + lines[i].text.toUtf8() + '\n' + QByteArray::number(n);
    };
    QHash<QByteArray, QString> stored;
    // The expected texts are read back from the saved patch and not taken from oldTranslations(),
    // so they include the sources stored for untranslated records and, in the desktop form, the
    // closing line feeds.
    const QStringList oldTexts = patchTexts(readFile(oldPatch));
    for (int i = 0; i < oldLines.size(); ++i)
        stored.insert(keyOf(oldLines, i), oldTexts[i]);
    const QStringList ownTexts = oldTexts;
    int kept = 0;
    for (int i = 0; i < newLines.size(); ++i) {
        const Line &line = newLines[i];
        const QString text = texts[i];
        // A PO header is the entry whose msgid is empty, so a record with an empty source is the
        // one at risk of receiving the header as its translation. The check still runs on each
        // record.
        QVERIFY2(!text.contains(QLatin1String("Project-Id-Version")), qPrintable(text));
        if (line.text.isEmpty()) {
            // Left as it is: empty, or the editor's line feed alone.
            QVERIFY2(text.isEmpty() || text == QLatin1String("\n"), qPrintable(text));
            QVERIFY(!marks.needsReview(i));
            continue;
        }
        const auto old = stored.constFind(keyOf(newLines, i));
        if (old != stored.constEnd()) {
            // Unchanged: its own translation, exactly as stored, and nothing to review.
            QCOMPARE(text, old.value());
            QVERIFY2(!marks.needsReview(i), qPrintable(line.text));
            ++kept;
            continue;
        }
        // Changed or new: "needs review" with what msgmerge suggested, or untranslated; after
        // --clear-fuzzy the suggestion stands as it is, but it is never the header.
        QVERIFY2(clearFuzzy || marks.needsReview(i) || text == line.text ||
                     text == line.text + QLatin1Char('\n'),
                 qPrintable(QStringLiteral("%1: %2").arg(i).arg(text)));
        // Without a mark the text must not be an old record's stored text, unless it is this
        // record's own source: a borrowed translation has to carry "needs review".
        if (!clearFuzzy && !marks.needsReview(i))
            QVERIFY(!ownTexts.contains(text) || text == line.text);
    }
    // Keeps the loop from passing without having compared translations. Of the 16 new records, 2
    // have no text (V006, V012) and 4 are new or changed (序章, V100, V101, V010), which leaves 10.
    QCOMPARE(kept, 10);
}

void CliExchangeTest::desktopExportPassesMsgfmtCheck()
{
    const QString msgfmt = toolPath("msgfmt");
    if (msgfmt.isEmpty())
        QSKIP("msgfmt (gettext) is not installed");
    const QVector<Line> lines = oldScene();
    const QString script = write("s.dat", scriptOf(lines));
    // The desktop form is the hard case: its texts end in a line feed that the sources lack, and
    // msgfmt --check reports a msgid and msgstr that do not agree on a final line feed.
    const QString patch = write("s.ztp", patchFor(lines, oldTranslations(), true));
    const CliRun exported = runCli({"export", script, patch, "-o", path("s.po")});
    QCOMPARE(exported.exitCode, 0);
    // Nothing for msgfmt to complain of: the editor's line feeds are marked, not in msgstr.
    QVERIFY2(exported.err.isEmpty(), exported.err.constData());
    const ToolRun check = runTool(msgfmt, {"--check", "-c", "-o", path("s.mo"), path("s.po")});
    QVERIFY2(check.exitCode == 0, check.err.constData());
    // msgfmt can print warnings and still exit with 0, so its error output must be empty too.
    QVERIFY2(check.err.isEmpty(), check.err.constData());
}

void CliExchangeTest::exportThenImportBuildsTheSameScript_data()
{
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<QString>("format");
    QTest::addRow("command-line patch through PO") << false << "po";
    QTest::addRow("desktop patch through PO") << true << "po";
    QTest::addRow("command-line patch through CSV") << false << "csv";
    QTest::addRow("desktop patch through CSV") << true << "csv";
}

void CliExchangeTest::exportThenImportBuildsTheSameScript()
{
    QFETCH(bool, desktop);
    QFETCH(QString, format);
    // The two records added below become 14 and 15, and their translations are added in the same
    // order to keep both lists in step. In the desktop form record 14 gets a closing line feed,
    // while record 15 keeps the one it has.
    QVector<Line> lines = oldScene();
    // A source in CRLF and one that ends in a line feed of its own.
    lines << said("V020", "一行目\r\n二行目") << said("V021", "改行で終わる\n");
    QStringList translations = oldTranslations();
    translations << QStringLiteral("Строка\r\nещё") << QStringLiteral("С переводом строки\n");
    const QString script = write("s.dat", scriptOf(lines));
    const QString patch = write("s.ztp", patchFor(lines, translations, desktop));
    // Review marks beside the patch: they come back beside the imported one.
    ReviewMarks marks;
    marks.setNeedsReview(3, true);
    // The comma and the line break in this note make it need quotes in CSV and more than one
    // comment line in PO.
    marks.setNote(4, QStringLiteral("уточнить у редактора,\nкто говорит"));
    QString error;
    QVERIFY2(writePatchWithReview(patch, readFile(patch), marks, &error), qPrintable(error));
    const QString exchange = path("s." + format);
    const CliRun exported = runCli({"export", script, patch, "-o", exchange});
    QVERIFY2(exported.exitCode == 0, exported.err.constData());

    // The reference is the script built straight from the patch, without the exchange file.
    // Comparing built scripts shows that the detour changes nothing in the final bytes.
    const CliRun original = runCli({"apply", script, patch, "-o", path("original.dat")});
    QVERIFY2(original.exitCode == 0, original.err.constData());
    const QByteArray built = importAndBuild(script, exchange, path("again.ztp"), path("again.dat"));
    QVERIFY(!built.isEmpty());
    QCOMPARE(built, readFile(path("original.dat")));
    QCOMPARE(marksBeside(path("again.ztp"), lines.size()), marks);
}

void CliExchangeTest::reviewMarksThroughPolib()
{
    const QString python = pythonWith("polib");
    if (python.isEmpty())
        QSKIP("no Python 3 with polib (python3-polib) is installed");
    const QVector<Line> lines = oldScene();
    const QString script = write("s.dat", scriptOf(lines));
    const QString patch = write("s.ztp", patchFor(lines, oldTranslations(), true));
    ReviewMarks marks;
    // The export has to turn this mark into a fuzzy flag: the Python code below removes the flag
    // from that entry, and remove() raises an error when it is not there, which fails the run of
    // the script.
    marks.setNeedsReview(1, true);
    QString error;
    QVERIFY2(writePatchWithReview(patch, readFile(patch), marks, &error), qPrintable(error));
    QCOMPARE(runCli({"export", script, patch, "-o", path("s.po")}).exitCode, 0);
    // A reviewer clears the mark of one entry, marks another and writes a note on a third.
    const QString edit = write("edit.py", R"(
import sys, polib
po = polib.pofile(sys.argv[1])
for entry in po:
    if entry.msgid == 'おはよう':
        entry.flags.remove('fuzzy')
    elif entry.msgid == 'いいえ':
        entry.flags.append('fuzzy')
    elif entry.msgid == 'さようなら':
        entry.tcomment = (entry.tcomment + '\n' if entry.tcomment else '') + 'Слишком длинно?'
po.save(sys.argv[1])
)");
    const ToolRun edited = runTool(python, {edit, path("s.po")});
    QVERIFY2(edited.exitCode == 0, edited.err.constData());
    const QString again = path("again.ztp");
    const CliRun imported = runCli({"import", script, path("s.po"), "-o", again});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    ReviewMarks expected;
    // The mark on record 1 is gone, 3 (いいえ) has the new one and 8 (さようなら) has the note.
    expected.setNeedsReview(3, true);
    expected.setNote(8, QStringLiteral("Слишком длинно?"));
    QCOMPARE(marksBeside(again, lines.size()), expected);
    // polib keeps the closing line feed's mark: the texts come back as stored.
    QCOMPARE(patchTexts(readFile(again)), patchTexts(readFile(patch)));
    const CliRun checked = runCli({"check", script, again});
    QCOMPARE(checked.exitCode, 0);
    QCOMPARE(checked.errText(), again + QStringLiteral(": needs review 1, notes 1\n"));
}

void CliExchangeTest::reviewMarksThroughPythonCsv()
{
    const QString python = pythonWith("csv");
    if (python.isEmpty())
        QSKIP("no Python 3 is installed");
    const QVector<Line> lines = oldScene();
    const QString script = write("s.dat", scriptOf(lines));
    const QString patch = write("s.ztp", patchFor(lines, oldTranslations(), false));
    ReviewMarks marks;
    marks.setNeedsReview(1, true);
    // The Python code leaves this note alone. It must survive the rewriting of the whole file, and
    // with the one added to record 8 it makes the "notes 2" expected at the end.
    marks.setNote(2, QStringLiteral("старая заметка"));
    QString error;
    QVERIFY2(writePatchWithReview(patch, readFile(patch), marks, &error), qPrintable(error));
    QCOMPARE(runCli({"export", script, patch, "-o", path("s.csv")}).exitCode, 0);
    // Opening with newline='' leaves line ends to the csv module, so breaks inside quoted fields
    // are not altered. The field names come from the first row read, which writes the exported
    // columns back in their order. The new note has a comma and quotes, so the import also meets a
    // field quoted by another program.
    const QString edit = write("edit.py", R"(
import sys, csv
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.DictReader(f))
for row in rows:
    if row['source'] == 'おはよう':
        row['needs_review'] = ''
    elif row['source'] == 'いいえ':
        row['needs_review'] = 'yes'
    elif row['source'] == 'さようなら':
        row['note'] = 'Слишком длинно, "правда"?'
with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:
    writer = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
    writer.writeheader()
    writer.writerows(rows)
)");
    const ToolRun edited = runTool(python, {edit, path("s.csv")});
    QVERIFY2(edited.exitCode == 0, edited.err.constData());
    const QString again = path("again.ztp");
    const CliRun imported = runCli({"import", script, path("s.csv"), "-o", again});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    ReviewMarks expected;
    expected.setNote(2, QStringLiteral("старая заметка"));
    expected.setNeedsReview(3, true);
    expected.setNote(8, QStringLiteral("Слишком длинно, \"правда\"?"));
    QCOMPARE(marksBeside(again, lines.size()), expected);
    const CliRun checked = runCli({"check", script, again});
    QCOMPARE(checked.errText(), again + QStringLiteral(": needs review 1, notes 2\n"));
}

void CliExchangeTest::earlierFormGivesNoHeaderToAnEmptySource()
{
    // What msgmerge and msgattrib --clear-fuzzy made of the earlier form: the entry of a record
    // with an empty source took the header as its translation.
    ScriptBuilder b;
    // Record 0 has a text and a translation, record 1 has a voice and no text.
    b.dialogue("V1", ScriptBuilder::sjis(QStringLiteral("一"))).dialogue("V2", QByteArray()).end();
    const QString script = write("s.dat", b.script());
    const QString po = write("s.po", "msgid \"\"\nmsgstr \"Project-Id-Version: s.dat\\n\"\n\n"
                                     "#: s.dat:0\nmsgctxt \"0\"\nmsgid \"一\"\nmsgstr \"Раз\"\n\n"
                                     "#: s.dat:1\nmsgctxt \"1\"\nmsgid \"\"\n"
                                     "msgstr \"Project-Id-Version: s.dat\\n\"\n");
    const QString out = path("out.ztp");
    const CliRun run = runCli({"import", script, po, "-o", out});
    // Code 5 goes with a patch that was written although an entry was left out; the refused
    // imports in the tests below give 2 and write nothing.
    QCOMPARE(run.exitCode, 5);
    QCOMPARE(run.errText(),
             po +
                 QStringLiteral(": line 10: an entry with an empty source is no record's "
                                "translation, left out\n") +
                 script +
                 QStringLiteral(": translated 1, untranslated 1, fuzzy 0, moved 0, left out 1\n"));
    // Record 1 counts as untranslated and keeps its empty source. QString() compares equal to an
    // empty text here.
    QCOMPARE(patchTexts(readFile(out)), (QStringList{QStringLiteral("Раз"), QString()}));
}

void CliExchangeTest::emptyFilesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::addRow("0-byte PO") << "t.po" << QByteArray() << "the file is empty.";
    QTest::addRow("0-byte CSV") << "t.csv" << QByteArray() << "the file is empty.";
    // Both "alone" rows are well formed but hold no translation. They must be told apart from a
    // file of 0 bytes, hence the second reason.
    QTest::addRow("PO header alone")
        << "t.po"
        << QByteArray("msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n")
        << "the file holds no entries.";
    QTest::addRow("CSV header row alone")
        << "t.csv" << QByteArray("index,source,translation\r\n") << "the file holds no entries.";
}

void CliExchangeTest::emptyFilesAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString script = write("s.dat", scriptOf(oldScene()));
    const QString translations = write(name, content);
    const CliRun run = runCli({"import", script, translations, "-o", path("out.ztp")});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errText(), translations + QStringLiteral(": ") + reason +
                                QStringLiteral(" Nothing was written.\n"));
    QVERIFY(!QFile::exists(path("out.ztp")));
}

void CliExchangeTest::csvRowWithAStrayComma()
{
    ScriptBuilder b;
    b.dialogue("V1", ScriptBuilder::sjis(QStringLiteral("一"))).end();
    const QString script = write("s.dat", b.script());
    // The header names 3 columns, but the unquoted comma makes 4 fields of the row: 0, 一, Раз and
    // " два".
    const QString csv = write("s.csv", "index,source,translation\n0,一,Раз, два\n");
    const QString out = path("out.ztp");
    const CliRun refused = runCli({"import", script, csv, "-o", out});
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.errText(),
             csv + QStringLiteral(": line 2: the row has 1 more field than the header row "
                                  "(likely a \",\" inside a text that is not in quotes splits "
                                  "it). Nothing was written. Give --force to read such rows by "
                                  "their header's columns.\n"));
    // This also shows that the patch read after the forced run below comes from that run.
    QVERIFY(!QFile::exists(out));

    const CliRun forced = runCli({"import", script, csv, "-o", out, "--force"});
    QCOMPARE(forced.exitCode, 0);
    QVERIFY2(forced.errText().startsWith(csv + QStringLiteral(": line 2: the row has 1 more "
                                                              "field than the header row")),
             qPrintable(forced.errText()));
    // With --force the fields go by the header's columns, so the third one is the translation and
    // the extra " два" is dropped.
    QCOMPARE(patchTexts(readFile(out)), QStringList{QStringLiteral("Раз")});
}

void CliExchangeTest::importThatCannotWriteSaysWhy()
{
    // An immutable file cannot be written even by the superuser: the message gives the system's
    // reason, as every other command's does.
    const QString chattr = toolPath("chattr");
    // The content is no patch, just a marker to show at the end that the file was not touched.
    const QString out = write("out.ztp", "old");
    if (chattr.isEmpty() || runTool(chattr, {"+i", out}).exitCode != 0)
        QSKIP("chattr +i is not available here (needs the superuser and a file system with it)");
    const QString script = write("s.dat", scriptOf(oldScene()));
    const QString csv = write("s.csv", "index,source,translation\n1,おはよう,Доброе утро\n");
    const CliRun imported = runCli({"import", script, csv, "-o", out, "-q"});
    // The attribute is taken off before the first check, because a failed QCOMPARE leaves the
    // function at once, and the temporary directory could not delete a file that is still
    // immutable.
    runTool(chattr, {"-i", out});
    QCOMPARE(imported.exitCode, 2);
    // The message about the output file is the second line. value(1) gives an empty string if
    // there is none, so the check fails with the full output instead of reading past the end.
    const QString line = imported.errText().split(QLatin1Char('\n')).value(1);
    QVERIFY2(line.startsWith(out + QStringLiteral(": Error opening file for writing. (")),
             qPrintable(imported.errText()));
    QCOMPARE(readFile(out), QByteArray("old"));
}

// The guiless form creates a QCoreApplication, so the tests need no display. The .moc file is
// included after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(CliExchangeTest)
#include "tst_cliexchange.moc"
