// zelvar-cli keeps translations where they belong: patches whose count is off, texts the codec
// cannot hold, exchange files that lost their contexts, and a game update.
#include "CliFixtures.h"
#include "ScriptBuilder.h"
#include "ShiftJisCodes.h"
#include "TextPatchBytes.h"
#include "script/ReviewMarks.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace TextPatchBytes;

namespace {

// Encodes a text as the bytes a Shift-JIS script stores, for building scripts and for searching
// written ones. The codec pointer is used unchecked, so the Qt in use must provide Shift-JIS.
QByteArray shiftJis(const QString &text)
{
    return QTextCodec::codecForName("Shift-JIS")->fromUnicode(text);
}

// Three records: a scene title and two lines spoken by speaker 1 (Алан) behind a name plate.
QByteArray threeRecords()
{
    // Two raw commands sit between the title and the dialogue, so record numbers and command
    // numbers differ: records 0, 1 and 2 are commands 0, 3 and 4. Expected outputs below name
    // commands 3 and 4 for that reason, and inserting or removing a command here shifts them.
    ScriptBuilder b;
    b.sceneTitle(shiftJis(QStringLiteral("第一話")));
    b.byte(0x3D).byte(0x01).u16(1).u16(0);
    b.byte(0x30).raw(QByteArray::fromHex("01000200"));
    b.dialogue("V0001", shiftJis(QStringLiteral("おはよう")));
    // The line feed inside this text is deliberate: the PO and CSV tests rely on one record that
    // spans two lines.
    b.dialogue("V0002", shiftJis(QStringLiteral("一行目\n二行目")));
    b.end();
    return b.script();
}

} // namespace

// Each test writes a script, and mostly a patch or exchange file, into a fresh directory, runs the
// command line through runCli() and compares exit code, output streams and files. The exit codes
// expected here are 0 for done, 1 for findings of check, 2 for a refusal that leaves no output
// file, and 5 for an import that finished but left entries out. Messages are compared word for
// word, so rewording one in the tool means changing it here too.
class CliTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void patchCountIsChecked_data();
    void patchCountIsChecked();
    void forcedPatchLeavesTheSurplusOut();
    void patchThatIsNotUtf8();
    void patchWithBytesBehindItsTexts();
    void extractThenApplyKeepsEveryShiftJisCode();

    void checkListsUnencodableCharacters();
    void applyRefusesLossyTexts();

    void exportCarriesSpeakerAndBudget();
    void exportTakesUntouchedTextsAsUntranslated();

    void importWithoutContexts_data();
    void importWithoutContexts();
    void importLeftOutExits5WithASummaryPerScript();
    void spreadsheetLineBreaksImport();

    void migrateCarriesTranslationsToTheUpdate();
    void migrateNeverHandsALineAnotherSpeakersText();
    void importNeverHandsALineAnotherSpeakersText();

private:
    // Needs the directory made by init(), so it can't be called from a _data() function, which Qt
    // Test runs before init().
    QString path(const QString &relative) const { return dir->filePath(relative); }
    QString script(const QString &name, const QByteArray &bytes);
    // Replaced by init() before each test function and each data row. Resetting the pointer
    // deletes the previous QTemporaryDir and with it the files on disk, so an output left by one
    // row can't satisfy or break an existence check in the next.
    QScopedPointer<QTemporaryDir> dir;
};

void CliTranslationsTest::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

// Writes a script below the test's directory and returns its full path, the form in which the
// tool's messages repeat it. A failed write ends the whole run through qFatal(), because QVERIFY
// returns without a value and so can't be used in a function that returns a QString.
QString CliTranslationsTest::script(const QString &name, const QByteArray &bytes)
{
    const QString file = path(name);
    // Names such as "v1/s.dat" need their folder first; for a plain name the folder is already
    // there and mkpath() simply succeeds.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!writeFile(file, bytes))
        qFatal("cannot write %s", qPrintable(file));
    return file;
}

void CliTranslationsTest::patchCountIsChecked_data()
{
    // The rows hold placeholders because the directory, and so the real paths, don't exist yet
    // when this function runs. No row may use 3 texts: that is the record count of threeRecords(),
    // and such a patch would be accepted.
    QTest::addColumn<QStringList>("command"); // SCRIPT and PATCH stand for the files
    QTest::addColumn<int>("texts");
    QTest::addRow("apply, fewer texts")
        << QStringList{"apply", "SCRIPT", "PATCH", "-o", "OUT"} << 2;
    QTest::addRow("apply, more texts") << QStringList{"apply", "SCRIPT", "PATCH", "-o", "OUT"} << 5;
    QTest::addRow("check, more texts") << QStringList{"check", "SCRIPT", "PATCH"} << 5;
    QTest::addRow("export, fewer texts")
        << QStringList{"export", "SCRIPT", "PATCH", "-o", "OUT"} << 1;
    QTest::addRow("an empty patch") << QStringList{"apply", "SCRIPT", "PATCH", "-o", "OUT"} << 0;
}

void CliTranslationsTest::patchCountIsChecked()
{
    QFETCH(QStringList, command);
    QFETCH(int, texts);
    const QString file = script("game.dat", threeRecords());
    QStringList list;
    for (int i = 0; i < texts; ++i)
        list << QStringLiteral("текст %1").arg(i);
    const QString patch = path("game.ztp");
    QVERIFY(writeFile(patch, patchOf(list)));
    const QString out = path("out.file");
    // Puts this row's real paths in place of the placeholders. The check row has no OUT, so the
    // later test for a missing output file holds trivially there.
    command.replaceInStrings(QStringLiteral("SCRIPT"), file);
    command.replaceInStrings(QStringLiteral("PATCH"), patch);
    command.replaceInStrings(QStringLiteral("OUT"), out);

    // The refusal has to come before any work: exit code 2, nothing on standard output and no
    // output file, whether the patch holds too few texts or too many. The message gives both
    // counts, for example 5 texts against 3 records.
    const CliRun refused = runCli(command);
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.errText(),
             patch + QStringLiteral(": The text patch holds %1 texts, but the script has 3 "
                                    "records. Nothing was loaded. Give --force to load the texts "
                                    "that have a record.\n")
                         .arg(texts));
    QVERIFY(refused.out.isEmpty());
    QVERIFY(!QFile::exists(out));

    // The same command again, now with --force appended. Exit code 1 is accepted next to 0 because
    // check uses it to report findings, which is not a refusal. The message must still begin with
    // the patch's path: forcing a load doesn't silence the mismatch.
    const CliRun forced = runCli(command << QStringLiteral("--force"));
    QVERIFY2(forced.exitCode == 0 || forced.exitCode == 1, forced.err.constData());
    QVERIFY2(forced.errText().startsWith(patch + QStringLiteral(": ")), forced.err.constData());
}

void CliTranslationsTest::forcedPatchLeavesTheSurplusOut()
{
    const QString file = script("game.dat", threeRecords());
    const QString patch = path("game.ztp");
    QVERIFY(writeFile(patch, patchOf({"Глава", "Доброе", "Строка", "лишняя", "последняя"})));
    // Five texts meet three records, so the first three are loaded by position and 5 - 3 = 2 are
    // reported as ignored. CP1251 is the target codec, so the searches in the output below have to
    // encode their words in CP1251 as well.
    const CliRun applied =
        runCli({"apply", file, patch, "-o", path("out.dat"), "--force", "--codec", "CP1251"});
    QCOMPARE(applied.exitCode, 0);
    QCOMPARE(applied.errText(),
             patch + ": 2 texts of the text patch beyond the script's 3 records were ignored.\n");
    const QByteArray out = readFile(path("out.dat"));
    // The third text must be there, which shows that the last record got its own text and that the
    // two absence checks below search a file that was really filled.
    QVERIFY(out.contains(QTextCodec::codecForName("CP1251")->fromUnicode("Строка")));
    // Nothing piled onto the last record.
    QVERIFY(!out.contains(QTextCodec::codecForName("CP1251")->fromUnicode("последняя")));
    QVERIFY(!out.contains(QTextCodec::codecForName("CP1251")->fromUnicode("лишняя")));
}

void CliTranslationsTest::patchThatIsNotUtf8()
{
    const QString file = script("game.dat", threeRecords());
    const QString patch = path("game.ztp");
    // The length is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end. The texts start at offset 6: "ok" takes 6 to 8 with its terminator, "caf"
    // takes 9 to 11, and 0xE9 stands at 12. In UTF-8 that byte opens a three-byte sequence, so the
    // zero after it makes the text invalid.
    QVERIFY(writeFile(patch, QByteArray("ZTP\0\3\0ok\0caf\xE9\0x\0", 16)));
    // The count of 3 agrees with the script, so the encoding is the one thing left to object to.
    // --force is given to show that it overrides a wrong count but not undecodable text.
    const CliRun refused = runCli({"apply", file, patch, "-o", path("out.dat"), "--force"});
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.errText(), patch + ": This text patch is damaged: text 2 is not valid UTF-8 "
                                        "at byte offset 12 (0xC). Nothing was loaded.\n");
    QVERIFY(!QFile::exists(path("out.dat")));
}

void CliTranslationsTest::patchWithBytesBehindItsTexts()
{
    const QString file = script("game.dat", threeRecords());
    const QString patch = path("game.ztp");
    // A fourth text the count of three leaves out.
    QByteArray bytes = patchOf({"Глава", "Доброе", "Строка", "лишняя"});
    // Lowers the count stored behind the four-byte "ZTP\0" header from 4 to 3. It now equals the
    // script's record count, so the count check passes and the leftover bytes are what the tool
    // must notice. They are "лишняя", six letters of two UTF-8 bytes each, plus the terminator: 13
    // bytes.
    bytes[4] = 3;
    QVERIFY(writeFile(patch, bytes));
    const QString out = path("out.dat");
    const CliRun refused = runCli({"apply", file, patch, "-o", out, "--codec", "CP1251"});
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.errText(), patch + ": This text patch is damaged: 13 bytes follow the last "
                                        "of the 3 texts its count names. Nothing was loaded. "
                                        "Give --force to load the counted texts all the same.\n");
    QVERIFY(!QFile::exists(out));

    // Unlike invalid UTF-8, this damage can be overridden, since the three counted texts are
    // intact. The warning stays on standard error although the exit code is 0.
    const CliRun forced = runCli({"apply", file, patch, "-o", out, "--codec", "CP1251", "--force"});
    QCOMPARE(forced.exitCode, 0);
    QCOMPARE(forced.errText(), patch + ": This text patch is damaged: 13 bytes follow the last "
                                       "of the 3 texts its count names. They were ignored "
                                       "(--force).\n");
    const QByteArray written = readFile(out);
    QVERIFY(written.contains(QTextCodec::codecForName("CP1251")->fromUnicode("Строка")));
    QVERIFY(!written.contains(QTextCodec::codecForName("CP1251")->fromUnicode("лишняя")));
}

// Extracts a script's texts to a patch and applies that patch unchanged, which must give back the
// same script byte for byte. A code that decodes to a character and is encoded back to a different
// code shows up as a difference, even if the text would look the same on screen.
void CliTranslationsTest::extractThenApplyKeepsEveryShiftJisCode()
{
    ScriptBuilder b;
    b.label("top");
    const QVector<QByteArray> texts = everyShiftJisCodeInTexts();
    for (int i = 0; i < texts.size(); ++i) {
        // Texts 3, 7, 11 and so on become scene titles and the rest dialogue, so both kinds of
        // record go through the round trip.
        if (i % 4 == 3)
            b.sceneTitle(texts[i]);
        else
            b.dialogue("V" + QByteArray::number(i), texts[i]);
        // A jump back to the start after texts 0, 16, 32 and so on puts commands that refer to a
        // position between the texts, so the byte comparison covers them too.
        if (i % 16 == 0)
            b.jumpTo("top");
    }
    b.end();
    const QString file = script("every.dat", b.script());
    const QString patch = path("every.ztp");
    const CliRun extracted = runCli({"extract", file, "-o", patch});
    QVERIFY2(extracted.exitCode == 0, extracted.err.constData());
    const QString out = path("out.dat");
    // No --codec here: apply has to write Shift-JIS by default, or the comparison with the
    // original bytes would fail.
    const CliRun applied = runCli({"apply", file, patch, "-o", out});
    QVERIFY2(applied.exitCode == 0, applied.err.constData());
    QCOMPARE(readFile(out), b.script());
}

void CliTranslationsTest::checkListsUnencodableCharacters()
{
    const QString file = script("game.dat", threeRecords());
    const QString patch = path("game.ztp");
    // Russian typography and Ukrainian letters: none of them in Shift-JIS.
    QVERIFY(writeFile(patch, patchOf({"Глава", "«Привет» — сказал он", "їжак і ґанок є"})));
    const CliRun checked = runCli({"check", file, patch});
    QCOMPARE(checked.exitCode, 1);
    // One tab-separated line per affected text: command number, kind of finding, then the
    // characters in the order they appear, with their code points. The second and third texts show
    // up as 3 and 4 because the numbers count commands, not records.
    QCOMPARE(checked.outText(),
             QStringLiteral("3\tunencodable\t« U+00AB, » U+00BB, — U+2014\n"
                            "4\tunencodable\tї U+0457, і U+0456, ґ U+0491, є U+0454\n"));
    // In CP1251 all of them fit.
    const CliRun cyrillic = runCli({"check", file, patch, "--codec", "CP1251"});
    QCOMPARE(cyrillic.exitCode, 0);
    QCOMPARE(cyrillic.outText(), QString());
}

void CliTranslationsTest::applyRefusesLossyTexts()
{
    const QString file = script("game.dat", threeRecords());
    const QString patch = path("game.ztp");
    // Two texts with unencodable characters, not one, to show that apply goes on past the first
    // and lists both before it gives up.
    QVERIFY(writeFile(patch, patchOf({"Глава", "«Привет»", "ґанок"})));
    const QString out = path("out.dat");
    const CliRun refused = runCli({"apply", file, patch, "-o", out});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY(refused.out.isEmpty());
    QCOMPARE(refused.errText(),
             file +
                 ": the text of command 3 holds characters that Shift-JIS cannot encode: « "
                 "U+00AB, » U+00BB.\n" +
                 file +
                 ": the text of command 4 holds characters that Shift-JIS cannot encode: "
                 "ґ U+0491.\n" +
                 file +
                 ": nothing was written: those characters would be lost. Give --lossy to "
                 "write them as \"?\".\n");
    QVERIFY(!QFile::exists(out));

    // With --lossy the second text is written as "?Привет?". The search covers just the letters
    // between the marks, which must survive the substitution.
    const CliRun lossy = runCli({"apply", file, patch, "-o", out, "--lossy"});
    QCOMPARE(lossy.exitCode, 0);
    QVERIFY(readFile(out).contains(shiftJis(QStringLiteral("Привет"))));
    // The same texts in CP1251 lose nothing.
    QCOMPARE(runCli({"apply", file, patch, "-o", path("cp.dat"), "--codec", "CP1251"}).exitCode, 0);
}

void CliTranslationsTest::exportCarriesSpeakerAndBudget()
{
    const QString file = script("game.dat", threeRecords());
    QCOMPARE(runCli({"export", file, "-o", path("game.po")}).exitCode, 0);
    const QString po = QString::fromUtf8(readFile(path("game.po")));
    // The position in the "#:" reference is the command number, here 3. The source size is counted
    // in encoded bytes, not characters: four kana at two bytes each make 8, and the title's three
    // characters make 6.
    QVERIFY2(po.contains(QStringLiteral("#. voice: V0001\n#. speaker: Алан\n#. limit: 156 bytes in "
                                        "Shift-JIS; source: 8 bytes\n#: %1:3\nmsgid \"おはよう\"\n")
                             .arg(file)),
             qPrintable(po));
    QVERIFY2(po.contains(QStringLiteral("#. scene title\n#. limit: 156 bytes in Shift-JIS; "
                                        "source: 6 bytes\n")),
             qPrintable(po));

    const QString patch = path("game.ztp");
    // Only the middle text differs from its source; the other two repeat the script's own text,
    // which export takes as not translated.
    QVERIFY(writeFile(patch, patchOf({"第一話", "Доброе утро", "一行目\n二行目"})));
    QCOMPARE(runCli({"export", file, patch, "-o", path("game.csv"), "--codec", "CP1251"}).exitCode,
             0);
    const QString csv = QString::fromUtf8(readFile(path("game.csv")));
    QVERIFY(csv.startsWith(
        QStringLiteral("index,kind,voice,source,translation,bytes,speaker,translation_bytes,"
                       "needs_review,note\r\n")));
    // translation_bytes as check measures it: in the codec, as the text will be written.
    QVERIFY2(csv.contains(
                 QStringLiteral("\r\n3,dialogue 0x03,V0001,おはよう,Доброе утро,4,Алан,11,,\r\n")),
             qPrintable(csv));
}

void CliTranslationsTest::exportTakesUntouchedTextsAsUntranslated()
{
    const QString file = script("game.dat", threeRecords());
    const QString patch = path("game.ztp");
    // An extracted patch holds the source texts themselves. Export must see that they equal the
    // script and leave the translation empty; otherwise an untouched script would look fully
    // translated.
    QCOMPARE(runCli({"extract", file, "-o", patch}).exitCode, 0);
    QCOMPARE(runCli({"export", file, patch, "-o", path("game.po")}).exitCode, 0);
    const QString po = QString::fromUtf8(readFile(path("game.po")));
    // Three entries and the header.
    QCOMPARE(po.count(QStringLiteral("\nmsgstr \"\"\n")), 4);
    QVERIFY(!po.contains(QStringLiteral("msgstr \"おはよう\"")));
    QCOMPARE(runCli({"export", file, patch, "-o", path("game.csv")}).exitCode, 0);
    // Between source and size the translation is empty, and so is translation_bytes after the
    // speaker: an untranslated record gets no size, not 0.
    QVERIFY(QString::fromUtf8(readFile(path("game.csv")))
                .contains(QStringLiteral("\r\n3,dialogue 0x03,V0001,おはよう,,8,Алан,,,\r\n")));
}

void CliTranslationsTest::importWithoutContexts_data()
{
    // What a translation tool's round trip leaves of the PO file.
    QTest::addColumn<bool>("dropContexts");
    QTest::addColumn<bool>("dropReferences");
    QTest::addColumn<QString>("summary");
    QTest::addRow("whole") << false << false
                           << "translated 3, untranslated 0, fuzzy 0, moved 0, left out 0";
    QTest::addRow("no msgctxt: the references") << true << false
                                                << "translated 3, untranslated 0, fuzzy 0, moved "
                                                   "0, left out 0";
    QTest::addRow("neither: by source text") << true << true
                                             << "translated 3, untranslated 0, fuzzy 0, moved 3, "
                                                "left out 0";
}

void CliTranslationsTest::importWithoutContexts()
{
    QFETCH(bool, dropContexts);
    QFETCH(bool, dropReferences);
    QFETCH(QString, summary);
    const QString file = script("game.dat", threeRecords());
    const QString patch = path("game.ztp");
    // The line break in the third text has to survive both the PO file and the filtering below.
    const QStringList translations{"Глава первая", "Доброе утро", "Строка\nвторая"};
    QVERIFY(writeFile(patch, patchOf(translations)));
    QCOMPARE(runCli({"export", file, patch, "-o", path("game.po")}).exitCode, 0);
    QStringList kept;
    // Plays the part of a tool that drops whole lines. Splitting and joining on the same character
    // leaves the other lines as they were, so a difference in the result comes from the missing
    // contexts or references.
    for (const QString &line : QString::fromUtf8(readFile(path("game.po"))).split('\n')) {
        if ((dropContexts && line.startsWith(QLatin1String("msgctxt "))) ||
            (dropReferences && line.startsWith(QLatin1String("#:"))))
            continue;
        kept << line;
    }
    QVERIFY(writeFile(path("game.po"), kept.join('\n').toUtf8()));
    const CliRun imported = runCli({"import", file, path("game.po"), "-o", path("back.ztp")});
    QCOMPARE(imported.exitCode, 0);
    // Compares just the end, since notes on single entries may come before the summary. The quiet
    // run below checks the complete output.
    QVERIFY2(imported.errText().endsWith(file + ": " + summary + "\n"), imported.err.constData());
    // However the entries were matched, the patch must come back with the same texts in the same
    // order.
    QCOMPARE(patchTexts(readFile(path("back.ztp"))), translations);
    // Quiet: the summary alone.
    const CliRun quiet = runCli({"import", file, path("game.po"), "-o", path("back.ztp"), "-q"});
    QCOMPARE(quiet.errText(), file + ": " + summary + "\n");
}

void CliTranslationsTest::importLeftOutExits5WithASummaryPerScript()
{
    const QString a = script("game/a.dat", threeRecords());
    const QString b = script("game/b.dat", threeRecords());
    // Exported without patches, so all three records of both scripts are untranslated. The folders
    // pair up by file name: game/b.dat, po/b.po and ztp/b.ztp.
    QCOMPARE(runCli({"export", path("game"), "--out-dir", path("po")}).exitCode, 0);
    // b.po gains an entry of a line the script no longer has.
    QVERIFY(writeFile(path("po/b.po"), readFile(path("po/b.po")) +
                                           "\nmsgctxt \"99\"\nmsgid \"消えた\"\nmsgstr "
                                           "\"Пропало\"\n"));
    const CliRun imported = runCli({"import", path("game"), path("po"), "--out-dir", path("ztp")});
    QCOMPARE(imported.exitCode, 5);
    const QStringList lines = imported.errText().split('\n', Qt::SkipEmptyParts);
    // Checked before the lines are indexed below. The four are the summary of a, the note on the
    // entry left out of b, the summary of b and the total.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], a + ": translated 0, untranslated 3, fuzzy 0, moved 0, left out 0");
    QVERIFY2(lines[1].startsWith(path("po/b.po") + ": line ") &&
                 lines[1].endsWith("index 99: its source matches no record of the script, left "
                                   "out"),
             qPrintable(lines[1]));
    // The extra entry counts as left out and not as untranslated, since that number covers the
    // script's own 3 records. The total adds up the same way: 3 + 3 = 6 untranslated, 1 left out.
    QCOMPARE(lines[2], b + ": translated 0, untranslated 3, fuzzy 0, moved 0, left out 1");
    QCOMPARE(lines[3], QStringLiteral("2 files: 1 done, 1 with entries left out; translated 0, "
                                      "untranslated 6, fuzzy 0, moved 0, left out 1"));
    // Exit code 5 doesn't mean failure: the patch of the script with the left-out entry is written
    // all the same.
    QVERIFY(QFile::exists(path("ztp/b.ztp")));
    // -q keeps the summaries.
    const CliRun quiet =
        runCli({"import", path("game"), path("po"), "--out-dir", path("ztp"), "-q"});
    QCOMPARE(quiet.exitCode, 5);
    // Quiet mode drops the note on the single entry, lines[1], but neither the summaries nor the
    // exit code that tells a script something was left out.
    QCOMPARE(quiet.errText().split('\n', Qt::SkipEmptyParts),
             (QStringList{lines[0], lines[2], lines[3]}));
}

void CliTranslationsTest::spreadsheetLineBreaksImport()
{
    const QString file = script("game.dat", threeRecords());
    // A spreadsheet saves its cells' line breaks as CRLF, and this one uses semicolons.
    const QByteArray csv = "index;source;translation\r\n"
                           "4;\"" +
                           QStringLiteral("一行目\r\n二行目").toUtf8() + "\";\"" +
                           QStringLiteral("Строка\r\nвторая").toUtf8() + "\"\r\n";
    QVERIFY(writeFile(path("game.csv"), csv));
    const CliRun imported = runCli({"import", file, path("game.csv"), "-o", path("game.ztp")});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    // The two records without a row in the sheet keep their source text, because a patch needs one
    // text per record.
    QCOMPARE(patchTexts(readFile(path("game.ztp"))),
             (QStringList{"第一話", "おはよう", "Строка\nвторая"}));
    // Cut inside its quoted cell, which opens on the row's second line.
    QVERIFY(writeFile(path("cut.csv"), csv.left(csv.size() - 3 - QByteArray("вторая").size())));
    const CliRun cut = runCli({"import", file, path("cut.csv"), "-o", path("cut.ztp")});
    QCOMPARE(cut.exitCode, 2);
    QCOMPARE(cut.errText(), path("cut.csv") + ": line 3: the quoted field has no closing quote\n");
}

void CliTranslationsTest::migrateCarriesTranslationsToTheUpdate()
{
    ScriptBuilder before;
    before.sceneTitle(shiftJis(QStringLiteral("第一話")));
    before.dialogue("V0001", shiftJis(QStringLiteral("おはよう")));
    before.dialogue("V0002", shiftJis(QStringLiteral("船が着く")));
    before.dialogue("V0003", shiftJis(QStringLiteral("市場へ")));
    before.dialogue("V0004", shiftJis(QStringLiteral("さようなら")));
    before.end();
    // The update: a line inserted after the first, the third edited, the last removed.
    ScriptBuilder after;
    after.sceneTitle(shiftJis(QStringLiteral("第一話")));
    after.dialogue("V0001", shiftJis(QStringLiteral("おはよう")));
    after.dialogue("V0009", shiftJis(QStringLiteral("新しい行")));
    after.dialogue("V0002", shiftJis(QStringLiteral("船が着く")));
    after.dialogue("V0003", shiftJis(QStringLiteral("市場へ行こう")));
    after.end();
    const QString oldScript = script("v1/s.dat", before.script());
    const QString newScript = script("v2/s.dat", after.script());
    const QString oldPatch = path("v1/s.ztp");
    // Kept in a variable because the review file below is built for exactly these bytes.
    const QByteArray oldPatchBytes =
        patchOf({"Глава", "Доброе утро", "Корабль", "На рынок", "Пока"});
    QVERIFY(writeFile(oldPatch, oldPatchBytes));
    // The old marks: a note on the second record, a look asked for the removed one.
    ReviewMarks oldMarks;
    oldMarks.setNote(1, QStringLiteral("утро, не день"));
    oldMarks.setNeedsReview(4, true);
    QVERIFY(writeFile(reviewFilePath(oldPatch), buildReviewFile(oldMarks, oldPatchBytes)));

    const QString newPatch = path("v2/s.ztp");
    const CliRun migrated = runCli({"migrate", oldScript, oldPatch, newScript, "-o", newPatch});
    QVERIFY2(migrated.exitCode == 0, migrated.err.constData());
    // Columns are state, old command and new command, with "-" where one side has none, then the
    // texts. Rows follow the new script and removed ones come last. Old command 2 becomes 3 yet
    // counts as kept, not moved, because the inserted line merely pushed it down.
    QCOMPARE(migrated.outText(), QStringLiteral("kept\t0\t0\n"
                                                "kept\t1\t1\n"
                                                "new\t-\t2\t新しい行\n"
                                                "kept\t2\t3\n"
                                                "changed\t3\t4\t市場へ\t市場へ行こう\tНа рынок\n"
                                                "removed\t4\t-\tさようなら\tПока\n"));
    QCOMPARE(migrated.errText(), newScript + ": kept 3, moved 0, new 1, changed 1, removed 1\n");
    // The new line gets its source text as a placeholder, while the edited one keeps its old
    // translation, "На рынок", for someone to revise.
    QCOMPARE(patchTexts(readFile(newPatch)),
             (QStringList{"Глава", "Доброе утро", "新しい行", "Корабль", "На рынок"}));
    // The new patch fits the new script.
    QCOMPARE(runCli({"apply", newScript, newPatch, "-o", path("v2/out.dat")}).exitCode, 0);
    // The changed record, the fifth, is marked for review beside the new patch; the note went
    // with its record.
    ReviewMarks marks;
    bool matchesPatch = false;
    QString error;
    // The new patch has five records, the count passed here. matchesPatch shows that the marks
    // were built for the new patch's bytes and not carried over with the old ones.
    QVERIFY2(loadReviewMarks(newPatch, readFile(newPatch), 5, &marks, &matchesPatch, &error),
             qPrintable(error));
    QVERIFY(matchesPatch);
    QCOMPARE(marks.records(), (QList<int>{1, 4}));
    QCOMPARE(marks.note(1), QStringLiteral("утро, не день"));
    QVERIFY(!marks.needsReview(1));
    QVERIFY(marks.needsReview(4));
    QCOMPARE(marks.note(4), QString());
    // It says why: its source changed, which the kept records do not.
    QVERIFY(marks.isSourceChanged(4));
    QCOMPARE(marks.sourceChangedCount(), 1);
    QVERIFY(readFile(reviewFilePath(newPatch)).contains("\"sourceChanged\": true"));
}

void CliTranslationsTest::migrateNeverHandsALineAnotherSpeakersText()
{
    const QString yes = QStringLiteral("はい"), no = QStringLiteral("いいえ");
    ScriptBuilder before;
    // Two speakers say the same word with different translations, "Да" for V1 and "Ага" for V3.
    // With V1 gone, matching by source text alone could give V3's line the text of V1.
    before.dialogue("V1", shiftJis(yes)).dialogue("V2", shiftJis(no)).dialogue("V3", shiftJis(yes));
    before.sceneTitle(shiftJis(QStringLiteral("終")))
        .sceneTitle(shiftJis(QStringLiteral("終")))
        .end();
    // V1 dropped; one of the two equal titles too, which of them nobody can tell.
    ScriptBuilder after;
    after.dialogue("V2", shiftJis(no)).dialogue("V3", shiftJis(yes));
    after.sceneTitle(shiftJis(QStringLiteral("終"))).end();
    const QString oldScript = script("v1/s.dat", before.script());
    const QString newScript = script("v2/s.dat", after.script());
    const QString oldPatch = path("v1/s.ztp");
    QVERIFY(writeFile(oldPatch, patchOf({"Да", "Нет", "Ага", "Конец", "Всё"})));
    const QString newPatch = path("v2/s.ztp");
    const CliRun migrated = runCli({"migrate", oldScript, oldPatch, newScript, "-o", newPatch});
    QVERIFY2(migrated.exitCode == 0, migrated.err.constData());
    // Old command 2 goes to new command 1 by its voice. The title fits old commands 3 and 4
    // equally well, so it is listed as new and both old ones as removed, which keeps "Конец" and
    // "Всё" visible in the output.
    QCOMPARE(migrated.outText(), QStringLiteral("kept\t1\t0\n"
                                                "kept\t2\t1\n"
                                                "new\t-\t2\t終\n"
                                                "removed\t0\t-\tはい\tДа\n"
                                                "removed\t3\t-\t終\tКонец\n"
                                                "removed\t4\t-\t終\tВсё\n"));
    QCOMPARE(migrated.errText(), newScript +
                                     ": command 2: old commands 3, 4 match it equally well; left "
                                     "untranslated rather than guessed\n" +
                                     newScript +
                                     ": kept 2, moved 0, new 1, changed 0, removed 3\n");
    // The ambiguous title falls back to its source text, so it stays recognizable as untranslated.
    QCOMPARE(patchTexts(readFile(newPatch)), (QStringList{"Нет", "Ага", "終"}));
    // Nothing to review: no review file.
    QVERIFY(!QFile::exists(reviewFilePath(newPatch)));
}

void CliTranslationsTest::importNeverHandsALineAnotherSpeakersText()
{
    // A CSV of the old version (V1 はい, V2 いいえ, V3 はい) into an update that puts V3's equal
    // line where V1's was.
    ScriptBuilder after;
    after.dialogue("V3", shiftJis(QStringLiteral("はい")))
        .dialogue("V2", shiftJis(QStringLiteral("いいえ")))
        .end();
    const QString newScript = script("s.dat", after.script());
    const QString csv = path("s.csv");
    QVERIFY(writeFile(csv, QStringLiteral("index,voice,source,translation\r\n"
                                          "0,V1,はい,Да\r\n"
                                          "1,V2,いいえ,Нет\r\n"
                                          "2,V3,はい,Ага\r\n")
                               .toUtf8()));
    const QString out = path("s.ztp");
    // Row 0 agrees with record 0 in index and source, but its voice is V1 and the record's is V3,
    // so "Да" must not be used. Row 2 has the right voice and moves to index 0 with "Ага". One
    // entry is left out, hence exit code 5.
    const CliRun imported = runCli({"import", newScript, csv, "-o", out});
    QCOMPARE(imported.exitCode, 5);
    QCOMPARE(imported.errText(),
             csv + ": line 2: index 0: its source matches no record with its voice V1, left out\n" +
                 csv + ": line 4: index 2 moved to index 0, which has its source\n" + newScript +
                 ": translated 2, untranslated 0, fuzzy 0, moved 1, left out 1\n");
    QCOMPARE(patchTexts(readFile(out)), (QStringList{"Ага", "Нет"}));
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CliTranslationsTest)
#include "tst_clitranslations.moc"
