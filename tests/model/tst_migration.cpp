// Carrying translations to a new version of a script: who speaks a line decides where its
// translation may go, the neighbourhood decides between equal lines, and a tie is never guessed.
#include "script/exchange/Migration.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

namespace {

// Builds a record with a dialogue opcode unless told otherwise. Leaving out the translation makes
// a record as a new script has it, and leaving out the voice makes one that can only be recognised
// by its text and surroundings.
RecordRow row(int index, const QString &source, const QString &translation = QString(),
              const QString &voice = QString(), int opcode = 0x03)
{
    RecordRow r;
    r.index = index;
    r.source = source;
    r.translation = translation;
    r.voice = voice;
    r.opcode = opcode;
    return r;
}

// A scene title never has a voice here, so in the matching only its opcode sets it apart from an
// unvoiced line with the same text.
RecordRow title(int index, const QString &source, const QString &translation = QString())
{
    return row(index, source, translation, QString(), 0x75);
}

// "kept 0>0", "new >1", "removed 5>", "new >1 tied 1,2": one word per row.
QStringList describe(const MigrationResult &result)
{
    QStringList out;
    for (const MigrationRow &r : result.rows) {
        QString line = migrationStatusName(r.status) + QLatin1Char(' ') +
                       (r.oldIndex < 0 ? QString() : QString::number(r.oldIndex)) +
                       QLatin1Char('>') +
                       (r.newIndex < 0 ? QString() : QString::number(r.newIndex));
        if (!r.tiedWith.isEmpty()) {
            QStringList olds;
            for (const int index : r.tiedWith)
                olds << QString::number(index);
            line += QStringLiteral(" tied ") + olds.join(QLatin1Char(','));
        }
        out << line;
    }
    return out;
}

// Takes its argument by value because replace changes the string in place, and the caller's record
// must stay as it is.
QString withLineFeeds(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Searches by the index stored in the record, which is not its position: the random test numbers
// old records 0, 2, 4 and so on. The pointer leads into the vector passed in and is valid only
// while that vector lives unchanged.
const RecordRow *byIndex(const QVector<RecordRow> &records, int index)
{
    for (const RecordRow &r : records) {
        if (r.index == index)
            return &r;
    }
    return nullptr;
}

// The rows against the pairing they describe: every record once, each status true of its pair,
// each count the number of its rows, each text the pair's translation or the new source.
void checkReportIsThePairing(const QVector<RecordRow> &oldRecords,
                             const QVector<RecordRow> &newRecords, const MigrationResult &result)
{
    QCOMPARE(result.texts.size(), newRecords.size());
    QHash<int, int> oldSeen, newSeen;
    // Indexed directly by status, so a sixth status would need a larger array as well as a case
    // below.
    int counts[5] = {};
    int tied = 0;
    int lastKeptOld = -1;
    // The texts are stored by position in the new script while the rows name records by index, so
    // this translates from one to the other.
    QHash<int, int> newPosition;
    for (int n = 0; n < newRecords.size(); ++n)
        newPosition.insert(newRecords[n].index, n);
    for (const MigrationRow &r : result.rows) {
        ++counts[r.status];
        if (r.oldIndex >= 0)
            ++oldSeen[r.oldIndex];
        if (r.newIndex >= 0)
            ++newSeen[r.newIndex];
        const RecordRow *oldRecord = r.oldIndex >= 0 ? byIndex(oldRecords, r.oldIndex) : nullptr;
        const RecordRow *newRecord = r.newIndex >= 0 ? byIndex(newRecords, r.newIndex) : nullptr;
        switch (r.status) {
        case MigrationRow::Kept:
        case MigrationRow::Moved:
        case MigrationRow::Changed:
            QVERIFY(oldRecord && newRecord);
            // A translation may pass only between records with the same voice, and two empty
            // voices count as the same.
            QVERIFY2(oldRecord->voice == newRecord->voice,
                     qPrintable(QStringLiteral("%1>%2").arg(r.oldIndex).arg(r.newIndex)));
            // Changed must go with differing texts, and Kept and Moved with equal ones, line ends
            // aside. The != between the two conditions checks both directions at once.
            QVERIFY2((r.status == MigrationRow::Changed) !=
                         (withLineFeeds(oldRecord->source) == withLineFeeds(newRecord->source)),
                     qPrintable(QStringLiteral("%1>%2").arg(r.oldIndex).arg(r.newIndex)));
            // An edited line can be recognised only by its voice, so an unvoiced one can't be
            // Changed. For equal texts the voice may be empty, but a title may then pair only with
            // a title.
            if (r.status == MigrationRow::Changed)
                QVERIFY(!oldRecord->voice.isEmpty());
            else
                QCOMPARE(oldRecord->opcode == 0x75, newRecord->opcode == 0x75);
            // The rows come in new order, so rising old indexes mean that the kept records have
            // not changed places among themselves. Moved rows are exempt from this.
            if (r.status == MigrationRow::Kept) {
                // Kept rows come in the old order.
                QVERIFY(r.oldIndex > lastKeptOld);
                lastKeptOld = r.oldIndex;
            }
            // An old record that was never translated has nothing to hand on, so the new record
            // shows its own source, just like a new line.
            QCOMPARE(result.texts[newPosition.value(r.newIndex)],
                     oldRecord->translation.isEmpty() ? newRecord->source : oldRecord->translation);
            QVERIFY(r.tiedWith.isEmpty());
            break;
        case MigrationRow::New:
            QVERIFY(!oldRecord && newRecord);
            QCOMPARE(result.texts[newPosition.value(r.newIndex)], newRecord->source);
            // Counts the rows that are tied, not the candidates: a line tied with 1 and 2 adds
            // one.
            tied += r.tiedWith.isEmpty() ? 0 : 1;
            break;
        case MigrationRow::Removed:
            QVERIFY(oldRecord && !newRecord);
            // The row carries the old translation along, as the texts of the new script have no
            // place for it.
            QCOMPARE(r.translation, oldRecord->translation);
            break;
        }
    }
    // Exactly 1 excludes both a record missing from the report and an old translation given to two
    // new lines.
    for (const RecordRow &r : oldRecords)
        QCOMPARE(oldSeen.value(r.index), 1);
    for (const RecordRow &r : newRecords)
        QCOMPARE(newSeen.value(r.index), 1);
    QCOMPARE(result.kept, counts[MigrationRow::Kept]);
    QCOMPARE(result.moved, counts[MigrationRow::Moved]);
    QCOMPARE(result.added, counts[MigrationRow::New]);
    QCOMPARE(result.changed, counts[MigrationRow::Changed]);
    QCOMPARE(result.removed, counts[MigrationRow::Removed]);
    QCOMPARE(result.tied, tied);
    // The new records in order, then the removed ones.
    for (int n = 0; n < newRecords.size(); ++n)
        QCOMPARE(result.rows[n].newIndex, newRecords[n].index);
}

} // namespace

// Needed for test columns of this type, since addColumn and QFETCH pass their values through Qt's
// meta type system. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QVector<RecordRow>)

class TestMigration : public QObject {
    Q_OBJECT

private slots:
    void cases_data();
    void cases();
    void randomUpdate_data();
    void randomUpdate();
};

// Each row gives both scripts, the expected report, the texts and the summary line. The report
// lists the new records in order and then the removed ones, so the expected strings have to keep
// that order too.
void TestMigration::cases_data()
{
    QTest::addColumn<QVector<RecordRow>>("oldRecords");
    QTest::addColumn<QVector<RecordRow>>("newRecords");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("summary");
    using Rows = QVector<RecordRow>;
    const QString yes = QStringLiteral("はい"), no = QStringLiteral("いいえ");

    // Matching by text alone would give the remaining "はい" the translation "Да" of the dropped
    // speaker V1. Its voice V3 leads to old record 2 and "Ага".
    QTest::newRow("a repeated line whose first speaker is dropped")
        << Rows{row(0, yes, "Да", "V1"), row(1, no, "Нет", "V2"), row(2, yes, "Ага", "V3")}
        << Rows{row(0, no, {}, "V2"), row(1, yes, {}, "V3")}
        << QStringList{"kept 1>0", "kept 2>1", "removed 0>"} << QStringList{"Нет", "Ага"}
        << "kept 2, moved 0, new 0, changed 0, removed 1";
    // Only the neighbours can tell here: the remaining "a" follows "y", as old record 3 did, so it
    // takes A2 and record 1 is the removed one.
    QTest::newRow("a repeated line without voices, the first one removed")
        << Rows{row(0, "x", "X"), row(1, "a", "A1"), row(2, "y", "Y"), row(3, "a", "A2"),
                row(4, "z", "Z")}
        << Rows{row(0, "x"), row(1, "y"), row(2, "a"), row(3, "z")}
        << QStringList{"kept 0>0", "kept 2>1", "kept 3>2", "kept 4>3", "removed 1>"}
        << QStringList{"X", "Y", "A2", "Z"} << "kept 4, moved 0, new 0, changed 0, removed 1";
    QTest::newRow("a repeated line with voices, the second one removed")
        << Rows{row(0, "a", "A1", "V1"), row(1, "x", "X", "V2"), row(2, "a", "A2", "V3")}
        << Rows{row(0, "a", {}, "V1"), row(1, "x", {}, "V2")}
        << QStringList{"kept 0>0", "kept 1>1", "removed 2>"} << QStringList{"A1", "X"}
        << "kept 2, moved 0, new 0, changed 0, removed 1";
    // Between "a" and "c" there are two unknown lines and one old one. Without a voice nothing
    // shows which of them was "b", so neither gets its translation.
    QTest::newRow("a line inserted before an edited one, without voices")
        << Rows{row(0, "a", "A"), row(1, "b", "B"), row(2, "c", "C")}
        << Rows{row(0, "a"), row(1, "x"), row(2, "b edited"), row(3, "c")}
        << QStringList{"kept 0>0", "new >1", "new >2", "kept 2>3", "removed 1>"}
        << QStringList{"A", "x", "b edited", "C"} << "kept 2, moved 0, new 2, changed 0, removed 1";
    // The same edit with voices: V2 marks "b edited" as old record 1, which therefore keeps B as a
    // changed line.
    QTest::newRow("a line inserted before an edited one, with voices")
        << Rows{row(0, "a", "A", "V1"), row(1, "b", "B", "V2"), row(2, "c", "C", "V3")}
        << Rows{row(0, "a", {}, "V1"), row(1, "x", {}, "V9"), row(2, "b edited", {}, "V2"),
                row(3, "c", {}, "V3")}
        << QStringList{"kept 0>0", "new >1", "changed 1>2", "kept 2>3"}
        << QStringList{"A", "x", "B", "C"} << "kept 2, moved 0, new 1, changed 1, removed 0";
    // Both old "a" lines stand between "x" and "y" and fit equally well, but A1 and A2 differ. The
    // new line keeps its source and names both candidates, and both are reported as removed.
    QTest::newRow("a tie between two equal lines")
        << Rows{row(0, "x", "X"), row(1, "a", "A1"), row(2, "a", "A2"), row(3, "y", "Y")}
        << Rows{row(0, "x"), row(1, "a"), row(2, "y")}
        << QStringList{"kept 0>0", "new >1 tied 1,2", "kept 3>2", "removed 1>", "removed 2>"}
        << QStringList{"X", "a", "Y"} << "kept 2, moved 0, new 1, changed 0, removed 2";
    // With the same translation on both candidates the choice makes no difference to the text, so
    // the first is taken and no tie is reported.
    QTest::newRow("equal lines translated alike are no tie")
        << Rows{row(0, "x", "X"), row(1, "a", "A"), row(2, "a", "A"), row(3, "y", "Y")}
        << Rows{row(0, "x"), row(1, "a"), row(2, "y")}
        << QStringList{"kept 0>0", "kept 1>1", "kept 3>2", "removed 2>"}
        << QStringList{"X", "A", "Y"} << "kept 3, moved 0, new 0, changed 0, removed 1";
    // One old line against two equal new ones: neither is preferred, so both are tied with record
    // 1 and its translation goes to neither.
    QTest::newRow("one line doubled is a tie")
        << Rows{row(0, "x", "X"), row(1, "a", "A"), row(2, "y", "Y")}
        << Rows{row(0, "x"), row(1, "a"), row(2, "a"), row(3, "y")}
        << QStringList{"kept 0>0", "new >1 tied 1", "new >2 tied 1", "kept 2>3", "removed 1>"}
        << QStringList{"X", "a", "a", "Y"} << "kept 2, moved 0, new 2, changed 0, removed 1";
    // The line between them has changed, but with two on each side, pairing first with first and
    // second with second leaves nothing open.
    QTest::newRow("equal lines as many on both sides pair in order")
        << Rows{row(0, "a", "A1"), row(1, "x", "X"), row(2, "a", "A2")}
        << Rows{row(0, "a"), row(1, "y"), row(2, "a")}
        << QStringList{"kept 0>0", "new >1", "kept 2>2", "removed 1>"}
        << QStringList{"A1", "y", "A2"} << "kept 2, moved 0, new 1, changed 0, removed 1";
    // Moving "t" and "u" forward or the other four back gives the same new order. The longer run
    // counts as kept, so only two records are reported as moved.
    QTest::newRow("a moved block")
        << Rows{row(0, "p", "P", "V1"), row(1, "q", "Q", "V2"), row(2, "r", "R", "V3"),
                row(3, "s", "S", "V4"), row(4, "t", "T", "V5"), row(5, "u", "U", "V6")}
        << Rows{row(0, "t", {}, "V5"), row(1, "u", {}, "V6"), row(2, "p", {}, "V1"),
                row(3, "q", {}, "V2"), row(4, "r", {}, "V3"), row(5, "s", {}, "V4")}
        << QStringList{"moved 4>0", "moved 5>1", "kept 0>2", "kept 1>3", "kept 2>4", "kept 3>5"}
        << QStringList{"T", "U", "P", "Q", "R", "S"}
        << "kept 4, moved 2, new 0, changed 0, removed 0";
    // Each "a" goes with the block it stands in: between "r" and "s" it takes A2, between "p" and
    // "q" it takes A1, although their order has been reversed.
    QTest::newRow("a moved block of repeated lines without voices")
        << Rows{row(0, "p", "P"),  row(1, "a", "A1"), row(2, "q", "Q"), row(3, "r", "R"),
                row(4, "a", "A2"), row(5, "s", "S"),  row(6, "t", "T")}
        << Rows{row(0, "r"), row(1, "a"), row(2, "s"), row(3, "p"),
                row(4, "a"), row(5, "q"), row(6, "t")}
        << QStringList{"moved 3>0", "moved 4>1", "moved 5>2", "kept 0>3",
                       "kept 1>4",  "kept 2>5",  "kept 6>6"}
        << QStringList{"R", "A2", "S", "P", "A1", "Q", "T"}
        << "kept 4, moved 3, new 0, changed 0, removed 0";
    // A record that was both edited and moved is reported once, as changed, and is not added to
    // the moved ones.
    QTest::newRow("the same voice, edited and moved")
        << Rows{row(0, "a", "A", "V1"), row(1, "b", "B", "V2"), row(2, "c", "C", "V3")}
        << Rows{row(0, "c edited", {}, "V3"), row(1, "a", {}, "V1"), row(2, "b", {}, "V2")}
        << QStringList{"changed 2>0", "kept 0>1", "kept 1>2"} << QStringList{"C", "A", "B"}
        << "kept 2, moved 0, new 0, changed 1, removed 0";
    // No text matches, and V7 belongs to two lines on either side. Equal numbers don't help as
    // they did for equal texts: nothing links one edit to one old line, so both stay open.
    QTest::newRow("a voice left over twice is a tie")
        << Rows{row(0, "a", "A", "V1"), row(1, "x", "X", "V7"), row(2, "y", "Y", "V7")}
        << Rows{row(0, "a", {}, "V1"), row(1, "x2", {}, "V7"), row(2, "y2", {}, "V7")}
        << QStringList{"kept 0>0", "new >1 tied 1,2", "new >2 tied 1,2", "removed 1>", "removed 2>"}
        << QStringList{"A", "x2", "y2"} << "kept 1, moved 0, new 2, changed 0, removed 2";
    QTest::newRow("another voice never takes the translation")
        << Rows{row(0, yes, "Да", "V1")} << Rows{row(0, yes, {}, "V2")}
        << QStringList{"new >0", "removed 0>"} << QStringList{yes}
        << "kept 0, moved 0, new 1, changed 0, removed 1";
    QTest::newRow("a voiced line and one without a voice stay apart")
        << Rows{row(0, yes, "Да", "V1")} << Rows{row(0, yes)} << QStringList{"new >0", "removed 0>"}
        << QStringList{yes} << "kept 0, moved 0, new 1, changed 0, removed 1";
    QTest::newRow("a scene title and a line with its text stay apart")
        << Rows{title(0, "T", "Т")} << Rows{row(0, "T")} << QStringList{"new >0", "removed 0>"}
        << QStringList{"T"} << "kept 0, moved 0, new 1, changed 0, removed 1";
    QTest::newRow("an edited line without a voice is new")
        << Rows{row(0, "a", "A"), row(1, "b", "B")} << Rows{row(0, "a"), row(1, "b2")}
        << QStringList{"kept 0>0", "new >1", "removed 1>"} << QStringList{"A", "b2"}
        << "kept 1, moved 0, new 1, changed 0, removed 1";
    // Texts differing only in CRLF and LF count as equal. The translation is handed over as it
    // stands, with its own CRLF.
    QTest::newRow("line ends compared as LF")
        << Rows{row(0, "a\r\nb", "A\r\nB", "V1")} << Rows{row(0, "a\nb", {}, "V1")}
        << QStringList{"kept 0>0"} << QStringList{"A\r\nB"}
        << "kept 1, moved 0, new 0, changed 0, removed 0";
    QTest::newRow("nothing old") << Rows{} << Rows{row(0, "a")} << QStringList{"new >0"}
                                 << QStringList{"a"}
                                 << "kept 0, moved 0, new 1, changed 0, removed 0";
}

// The exact expectations come first, so a failure names the row in question; the general rules of
// the report are checked on every case afterwards.
void TestMigration::cases()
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
    checkReportIsThePairing(oldRecords, newRecords, result);
}

// Fixed seeds make each run repeat the same update, so a failure can be reproduced. Adding,
// removing or reordering a draw in the test changes all the data that follows it.
void TestMigration::randomUpdate_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("records");
    QTest::newRow("seed 1, 3000 records") << 1u << 3000;
    QTest::newRow("seed 7, 3000 records") << 7u << 3000;
    QTest::newRow("seed 2027, 5000 records") << 2027u << 5000;
}

// A game update of many short, repeated lines: 5 % deleted, 5 % inserted, 5 % edited and one
// block moved. The generator remembers which old record each new one comes from.
void TestMigration::randomUpdate()
{
    QFETCH(quint32, seed);
    QFETCH(int, records);
    QRandomGenerator random(seed);
    const QStringList shortLines{"はい", "いいえ", "……", "え？", "うん", "ああ", "何？", "！"};
    const QStringList sharedVoices{"G1", "G2", "G3"}; // a voice file spoken by many lines
    // One counter serves voices and lines alike, so no number is given out twice and each numbered
    // voice belongs to a single generated record.
    int unique = 0;
    // Of 100 records about 60 have a voice of their own, 6 share one, 6 are scene titles and 28
    // are lines without a voice. Independently of that, 40 in 100 take one of the eight short
    // texts, which makes many equal lines.
    const auto makeRecord = [&](const QString &voicePrefix) {
        RecordRow r;
        r.opcode = 0x03;
        const int kind = random.bounded(100);
        if (kind < 60)
            r.voice = voicePrefix + QString::number(unique++);
        else if (kind < 66)
            r.voice = sharedVoices[random.bounded(sharedVoices.size())];
        else if (kind < 72)
            r.opcode = 0x75;
        r.source = random.bounded(100) < 40 ? shortLines[random.bounded(shortLines.size())]
                                            : QStringLiteral("line %1").arg(unique++);
        return r;
    };
    QVector<RecordRow> oldRecords;
    for (int o = 0; o < records; ++o) {
        RecordRow r = makeRecord(QStringLiteral("V"));
        // Only even numbers, so code that mistakes an index for a position fails from the second
        // record on.
        r.index = o * 2;
        // Each translation carries the position of its old record, which is how the check further
        // down finds out where a text came from.
        if (random.bounded(100) < 90)
            r.translation = QStringLiteral("T%1").arg(o);
        oldRecords << r;
    }

    // Keeps the true origin next to each new record, so the result can be compared with what was
    // really done to the script.
    struct Made {
        RecordRow record;
        int fromOld; // -1: inserted
        bool edited;
    };
    QVector<Made> made;
    for (int o = 0; o < oldRecords.size(); ++o) {
        // Inserted records get the prefix W, which later keeps them apart from the surviving
        // voices beginning with V.
        if (random.bounded(100) < 5)
            made.append({makeRecord(QStringLiteral("W")), -1, false});
        if (random.bounded(100) < 5)
            continue;
        RecordRow r = oldRecords[o];
        r.translation.clear();
        const bool edited = random.bounded(100) < 5;
        if (edited)
            r.source += QStringLiteral(" (改)");
        made.append({r, o, edited});
    }
    // One block of 40 moved elsewhere.
    const int from = random.bounded(made.size() - 40);
    const QVector<Made> block = made.mid(from, 40);
    made.remove(from, 40);
    // Drawn after the block has been taken out, so the position is valid in the shortened list.
    const int to = random.bounded(made.size());
    // The growing offset keeps the block in its own order; inserting each time at the same place
    // would reverse it.
    for (int k = 0; k < block.size(); ++k)
        made.insert(to + k, block[k]);
    QVector<RecordRow> newRecords;
    for (int n = 0; n < made.size(); ++n) {
        // Numbered last, when the order is final, and with a different step from the old records,
        // so matching index numbers mean nothing.
        made[n].record.index = n * 3 + 1;
        newRecords << made[n].record;
    }

    const MigrationResult result = migrateTranslations(oldRecords, newRecords);
    checkReportIsThePairing(oldRecords, newRecords, result);
    // The lookups below count on each new record having a row, so they must not run after a failed
    // check.
    if (QTest::currentTestFailed())
        return;

    // No record takes another voice's translation: each translation names its old record.
    int wrongVoice = 0;
    for (int n = 0; n < newRecords.size(); ++n) {
        const QString &text = result.texts[n];
        // The generated sources are short Japanese lines or begin with "line", so a leading T
        // shows that a translation was carried over.
        if (!text.startsWith(QLatin1Char('T')))
            continue;
        // The number behind the T is a position in oldRecords, not a record index: T5 leads to the
        // record with index 10.
        const RecordRow &from = oldRecords[text.mid(1).toInt()];
        wrongVoice += from.voice == newRecords[n].voice ? 0 : 1;
    }
    QCOMPARE(wrongVoice, 0);

    // A line with a voice of its own is found: as it was, moved, or changed.
    QHash<int, const MigrationRow *> rowOfNew;
    // Stores pointers to the rows inside result, so the loop has to go by reference; result is not
    // changed after this.
    for (const MigrationRow &r : result.rows) {
        if (r.newIndex >= 0)
            rowOfNew.insert(r.newIndex, &r);
    }
    int ownVoices = 0;
    for (const Made &m : qAsConst(made)) {
        // Leaves out inserted records, shared voices beginning with G and records without a voice,
        // since only a voice of its own leaves no doubt about the origin.
        if (m.fromOld < 0 || !m.record.voice.startsWith(QLatin1String("V")))
            continue;
        ++ownVoices;
        const MigrationRow &r = *rowOfNew.value(m.record.index);
        QCOMPARE(r.oldIndex, oldRecords[m.fromOld].index);
        // An unedited record may be either kept or moved, as the moved block can be seen from both
        // sides; only the edit has to match exactly.
        QCOMPARE(r.status == MigrationRow::Changed, m.edited);
    }
    // Makes sure the loop has really checked something: about 60 % of the records have their own
    // voice and 95 % of those survive, so some 57 % are expected.
    QVERIFY(ownVoices > records / 2);
    // Most lines without a voice that were left alone are found too, though some ties are not.
    QVERIFY2(result.kept + result.moved > records * 8 / 10,
             qPrintable(migrationSummaryText(result)));
}

QTEST_GUILESS_MAIN(TestMigration)
#include "tst_migration.moc"
