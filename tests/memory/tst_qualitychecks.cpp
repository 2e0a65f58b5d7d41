/*
 * Runs the quality checks over Japanese sources with Russian translations and compares the issues
 * they raise with expected ones. Checks on a single record are driven by a table:
 * recordChecks_data supplies rows, and recordChecks passes each to checkRecord with Shift-JIS, a
 * one-term glossary and the default substitutes. What takes several records, such as inconsistent
 * translations, silencing, threading and severity counts, goes through checkScripts with
 * ScriptTexts built in the test. The tests share no state, and they tell issues apart by check
 * name, script and record index, and detail text.
 */
#include "script/CharacterSubstitutes.h"
#include "script/Glossary.h"
#include "script/QualityChecks.h"

#include <QTextCodec>
#include <QtTest>

using namespace QualityChecks;

namespace {

QStringList namesOf(const QVector<Issue> &issues)
{
    QStringList names;
    for (const Issue &issue : issues)
        names << issue.checkName();
    return names;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot it is named after, which then runs once per row.
class TestQualityChecks : public QObject {
    Q_OBJECT

private slots:
    void everyCheckIsListedOnce();
    void recordChecks_data();
    void recordChecks();
    void inconsistentAcrossScripts();
    void silencedPerRecord();
    void threadsGiveTheSameList();
    void tallyBySeverity();
};

// Comparing checkNumber with the count of names gathered so far ties each number to its position
// in checks(). A repeated name fails here too: with “spaces” at both 6 and 9, checkNumber could
// not give both.
void TestQualityChecks::everyCheckIsListedOnce()
{
    QStringList names;
    for (const Check &check : checks()) {
        QVERIFY(!check.name.isEmpty());
        QVERIFY(check.sentence.endsWith(QLatin1Char('.')));
        QCOMPARE(checkNumber(check.name), names.size());
        names << check.name;
    }
    QCOMPARE(names, QStringList({"untranslated", "too-long", "unencodable", "inconsistent",
                                 "glossary", "line-breaks", "spaces", "punctuation", "doubled-word",
                                 "digits", "japanese"}));
    QCOMPARE(checkNumber(QStringLiteral("nothing")), -1);
}

void TestQualityChecks::recordChecks_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<bool>("edited");
    // A detail of “-” asks only that the check fires; any other text must match the reported
    // detail exactly.
    QTest::addColumn<QString>("detail"); // empty: the check does not fire
    // Ж takes two bytes: 77 of them and one Latin letter are 156 bytes with the line feed.
    const QString long77 = QString(77, QChar(0x0416));
    QTest::newRow("untranslated: fails") << "untranslated"
                                         << "待って！"
                                         << "待って！\n"
                                         << false << "-";
    QTest::newRow("untranslated: edited passes") << "untranslated"
                                                 << "アラン"
                                                 << "アラン" << true << "";
    QTest::newRow("untranslated: translated passes") << "untranslated"
                                                     << "待って！"
                                                     << "Стой!" << false << "";
    // Counted as written: the text as it is stored, no line feed added.
    QTest::newRow("too-long: fails")
        << "too-long"
        << "長い" << long77 + QStringLiteral("Жa") << false << "157 bytes, 1 over 156";
    // 78 two-byte letters and a line feed make 156 + 1 = 157 bytes: a line feed that is in the
    // text counts like any other byte.
    QTest::newRow("too-long: with the editor's line feed fails")
        << "too-long"
        << "長い" << long77 + QStringLiteral("Ж\n") << false << "157 bytes, 1 over 156";
    QTest::newRow("too-long: at the limit passes")
        << "too-long"
        << "長い" << long77 + QStringLiteral("Ж") << false << "";
    QTest::newRow("too-long: under the limit passes")
        << "too-long"
        << "長い" << long77 + QStringLiteral("a") << false << "";
    // Characters are described in the order of the text and joined with semicolons. The euro sign
    // has no entry in the default table, so it is reported without a replacement.
    QTest::newRow("unencodable: fails with the substitute")
        << "unencodable"
        << "「名」"
        << "«Имя» — €" << false
        << "« U+00AB → “ U+201C; » U+00BB → ” U+201D; — U+2014 → ― U+2015; € U+20AC: no "
           "substitute";
    QTest::newRow("unencodable: passes") << "unencodable"
                                         << "「名」"
                                         << "“Имя” ― да" << false << "";
    QTest::newRow("glossary: fails") << "glossary"
                                     << "アランが来た。"
                                     << "Он пришёл." << false << "アラン → Алан | Алана";
    QTest::newRow("glossary: another form passes") << "glossary"
                                                   << "アランを見た。"
                                                   << "Я видел Алана." << false << "";
    QTest::newRow("line-breaks: fails") << "line-breaks"
                                        << "一行目\n二行目\n"
                                        << "Одна строка\n"
                                        << false << "1 in the source, 0 in the translation";
    // Only the translation has a closing line feed; setting it aside leaves one break on each
    // side.
    QTest::newRow("line-breaks: closing line feed aside passes") << "line-breaks"
                                                                 << "一行目\n二行目"
                                                                 << "Первая\nвторая\n"
                                                                 << false << "";
    QTest::newRow("spaces: leading fails") << "spaces"
                                           << "はい"
                                           << " Да" << false << "at the beginning";
    QTest::newRow("spaces: trailing lost fails") << "spaces"
                                                 << "はい　"
                                                 << "Да" << false << "at the end";
    // An ideographic space may be answered by an ordinary one: what is compared is whether there
    // is a space at that end, not which.
    QTest::newRow("spaces: ideographic indent kept passes") << "spaces"
                                                            << "　はい"
                                                            << " Да" << false << "";
    QTest::newRow("punctuation: fails") << "punctuation"
                                        << "待って！"
                                        << "Подожди." << false
                                        << "the source ends in an exclamation mark, the "
                                           "translation in a full stop";
    QTest::newRow("punctuation: missing fails") << "punctuation"
                                                << "そうか？"
                                                << "Вот как" << false
                                                << "the source ends in a question mark, the "
                                                   "translation in no punctuation";
    // Three full stops count as an ellipsis, not as a full stop, so they agree with the source's
    // “……”.
    QTest::newRow("punctuation: dots for an ellipsis pass") << "punctuation"
                                                            << "……そうか……"
                                                            << "Вот как..." << false << "";
    QTest::newRow("punctuation: inside quotes passes") << "punctuation"
                                                       << "「待って！」"
                                                       << "«Стой!»" << false << "";
    QTest::newRow("punctuation: source without any passes") << "punctuation"
                                                            << "港町の朝"
                                                            << "Утро в порту." << false << "";
    QTest::newRow("punctuation: ?! in any order passes") << "punctuation"
                                                         << "本当！？"
                                                         << "Правда?!" << false << "";
    // The two words differ in the case of the first letter, so the comparison ignores case, and
    // the detail shows them in lower case.
    QTest::newRow("doubled-word: fails") << "doubled-word"
                                         << "行こう。"
                                         << "Пойдём пойдём." << false << "“пойдём пойдём”";
    QTest::newRow("doubled-word: apart passes") << "doubled-word"
                                                << "行こう。"
                                                << "Пойдём, пойдём." << false << "";
    QTest::newRow("digits: fails") << "digits"
                                   << "第３話"
                                   << "Глава 4" << false << "3 in the source, 4 in the translation";
    // Full-width ３ equals 3, and the numbers are compared without regard to order: 3, 12 in the
    // source against 12, 3 in the translation.
    QTest::newRow("digits: full-width same passes") << "digits"
                                                    << "第３話、12人"
                                                    << "12 человек, глава 3" << false << "";
    QTest::newRow("japanese: fails") << "japanese"
                                     << "アランが来た。"
                                     << "Алан が пришёл." << false << "“が” at 6";
    QTest::newRow("japanese: punctuation and middle dot pass") << "japanese"
                                                               << "「アラン・ゼルヴァー」"
                                                               << "«Алан・Зельвар»" << false << "";
}

// checkRecord runs the checks together and the row looks at one of them, so issues from the others
// are ignored. The middle dot row, for example, also holds «, which Shift-JIS cannot encode.
void TestQualityChecks::recordChecks()
{
    QFETCH(QString, check);
    QFETCH(QString, source);
    QFETCH(QString, translation);
    QFETCH(bool, edited);
    QFETCH(QString, detail);
    // Without this, a misspelt name would never be found among the issues and each row that
    // expects no issue would pass.
    QVERIFY(checkNumber(check) >= 0);
    Glossary glossary;
    glossary.addTerm({QStringLiteral("アラン"), QStringLiteral("Алан|Алана"), QString()});
    const CharacterSubstitutes substitutes = CharacterSubstitutes::defaultsFor("Shift-JIS");
    Settings settings;
    settings.codec = QTextCodec::codecForName("Shift-JIS");
    settings.glossary = &glossary;
    settings.substitutes = &substitutes;
    const QVector<Issue> issues = checkRecord(settings, {source, translation, edited});
    const auto found = std::find_if(issues.begin(), issues.end(),
                                    [&](const Issue &issue) { return issue.checkName() == check; });
    if (detail.isEmpty()) {
        QVERIFY2(found == issues.end(), qPrintable(namesOf(issues).join(QLatin1Char(' '))));
    } else {
        QVERIFY2(found != issues.end(), qPrintable(namesOf(issues).join(QLatin1Char(' '))));
        if (detail != QLatin1String("-"))
            QCOMPARE(found->detail, detail);
    }
}

// Records are grouped by source text over all scripts, with closing line feeds set aside: both
// “Стой!” records of a.dat belong with “Подожди!” of b.dat. Each record then names the translation
// found elsewhere, with a count when two records share it. The untranslated はい is left out, so Да
// stays the sole translation of はい and raises nothing.
void TestQualityChecks::inconsistentAcrossScripts()
{
    QVector<ScriptTexts> scripts(2);
    scripts[0].name = QStringLiteral("a.dat");
    scripts[0].records = {{QStringLiteral("待って！"), QStringLiteral("Стой!"), false},
                          {QStringLiteral("待って！\n"), QStringLiteral("Стой!\n"), false},
                          {QStringLiteral("はい"), QStringLiteral("Да"), false}};
    scripts[1].name = QStringLiteral("b.dat");
    scripts[1].records = {{QStringLiteral("待って！"), QStringLiteral("Подожди!"), false},
                          {QStringLiteral("はい"), QStringLiteral("はい"), false}, // untranslated
                          {QStringLiteral("はい"), QStringLiteral("Да"), false}};
    Settings settings;
    const QVector<Issue> issues = checkScripts(settings, scripts);
    QStringList found;
    for (const Issue &issue : issues) {
        if (issue.checkName() == QLatin1String("inconsistent"))
            found
                << QStringLiteral("%1:%2 %3").arg(issue.script).arg(issue.record).arg(issue.detail);
    }
    QCOMPARE(found, QStringList({QStringLiteral("0:0 elsewhere “Подожди!”"),
                                 QStringLiteral("0:1 elsewhere “Подожди!”"),
                                 QStringLiteral("1:0 elsewhere “Стой!” (2 records)")}));
}

// Both records turn an exclamation mark into a full stop, but the mark names record 1 alone. By
// default its issue is dropped; with keepSilenced it is returned with its silenced flag set, and
// tally still leaves it out.
void TestQualityChecks::silencedPerRecord()
{
    QVector<ScriptTexts> scripts(1);
    scripts[0].records = {{QStringLiteral("待って！"), QStringLiteral("Подожди."), false},
                          {QStringLiteral("待って！"), QStringLiteral("Подожди."), false}};
    scripts[0].marks.setCheckSilenced(1, QStringLiteral("punctuation"), true);
    Settings settings;
    QVector<Issue> issues = checkScripts(settings, scripts);
    QCOMPARE(issues.size(), 1);
    QCOMPARE(issues[0].record, 0);
    settings.keepSilenced = true;
    issues = checkScripts(settings, scripts);
    QCOMPARE(issues.size(), 2);
    QVERIFY(issues[1].silenced);
    QCOMPARE(tally(issues).warnings, 1);
}

// Checks 9000 records, first with the default number of threads and then with 8, and wants the
// same issues in the same order, whichever thread finishes first.
void TestQualityChecks::threadsGiveTheSameList()
{
    QVector<ScriptTexts> scripts(3);
    for (int s = 0; s < scripts.size(); ++s) {
        for (int r = 0; r < 3000; ++r) {
            // The remainder by 3 decides the kind of record: 0 is untranslated, 1 keeps the number
            // and the mark, 2 lacks the exclamation mark and often has another number. With r = 5
            // the source is 第5話！ and the translation “Глава 0”.
            const QString source = QStringLiteral("第%1話！").arg(r % 7);
            const QString translation = r % 3 == 0   ? source
                                        : r % 3 == 1 ? QStringLiteral("Глава %1!").arg(r % 7)
                                                     : QStringLiteral("Глава %1").arg(r % 5);
            scripts[s].records << RecordText{source, translation, false};
        }
    }
    Settings settings;
    const QVector<Issue> one = checkScripts(settings, scripts);
    settings.threads = 8;
    const QVector<Issue> eight = checkScripts(settings, scripts);
    // 3000 untranslated records and 3000 without the exclamation mark already give 6000 issues,
    // and differing numbers add more. The bound matters because two empty lists would agree as
    // well.
    QVERIFY(one.size() > 6000);
    QCOMPARE(eight.size(), one.size());
    for (int i = 0; i < one.size(); ++i) {
        QCOMPARE(eight[i].script, one[i].script);
        QCOMPARE(eight[i].record, one[i].record);
        QCOMPARE(eight[i].check, one[i].check);
        QCOMPARE(eight[i].detail, one[i].detail);
    }
}

void TestQualityChecks::tallyBySeverity()
{
    QVector<ScriptTexts> scripts(1);
    scripts[0].records = {{QStringLiteral("待って！"), QStringLiteral("«Стой»!"), false},
                          {QStringLiteral("はい"), QStringLiteral("はい"), false}};
    // The first record has both « and », yet counts as one error, because unencodable raises one
    // issue for the whole record. No codec is set here, so the default settings alone have to
    // refuse guillemets.
    const Tally counts = tally(checkScripts({}, scripts));
    QCOMPARE(counts.errors, 1);   // unencodable
    QCOMPARE(counts.warnings, 0); // !, after the quote
    QCOMPARE(counts.infos, 1);    // untranslated
}

QTEST_GUILESS_MAIN(TestQualityChecks)
#include "tst_qualitychecks.moc"
