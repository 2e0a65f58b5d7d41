/*
 * Checks the character edit distance, the percentages made from it, and the translation memory
 * that searches stored source and translation pairs by them. Table tests pin the free functions
 * and the thresholds to numbers that can be worked out by hand. Other tests fill a fresh
 * TranslationMemory, query it with matches() and compare translations, percents, uses and order.
 * One test holds the search against a plain scan over all sources, and the last two hand whole
 * record lists to preTranslate(). No state passes from one test to another, so each can run alone.
 */
#include "script/TranslationMemory.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

namespace {

// Origin and time have fixed defaults, so entries built without them differ in source and
// translation alone, and neither field can decide the order of the matches. A test in which they
// matter passes its own.
MemoryEntry entry(const QString &source, const QString &translation,
                  const QString &origin = QStringLiteral("test.tmx"),
                  const QDateTime &when = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC))
{
    // The braces fill MemoryEntry by position: source, translation, origin, time. The bulk tests
    // below write their entries in the same order.
    return {source, translation, origin, when};
}

// Turns spans into text so that a table row can state them and a failure prints them readably: a
// span at 3 and one at 5, each of length 1, give "3+1 5+1". No spans give an empty text, which
// compares equal to the null QString in the rows.
QString spansText(const QVector<TextSpan> &spans)
{
    QStringList parts;
    for (const TextSpan &span : spans)
        parts << QStringLiteral("%1+%2").arg(span.start).arg(span.length);
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Qt Test calls the private slots in the order of declaration. A slot whose name ends in _data
// fills the table for the test of the same name, which then runs once per row, so the two names
// must change together.
class TestTranslationMemory : public QObject {
    Q_OBJECT

private slots:
    void editDistance_data();
    void editDistance();
    void boundedDistanceStopsAtTheLimit_data();
    void boundedDistanceStopsAtTheLimit();
    void thresholdEdges_data();
    void thresholdEdges();
    void exactMatchesCountTheirUses();
    void exactMatchesComeBeforeFuzzyOnes();
    void closingLineFeedIsNoDifference();
    void recordTranslationFollowsTyping();
    void ownRecordIsNoSuggestion();
    void recordTranslationsReplacedInBulk();
    void untranslatedPairsAreNotKept();
    void differingSpans_data();
    void differingSpans();
    void indexFindsWhatAFullScanFinds_data();
    void indexFindsWhatAFullScanFinds();
    void preTranslateFillsUntranslatedRecords();
    void preTranslateOnThreadsFillsTheSame();
};

void TestTranslationMemory::editDistance_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("percent");
    // Distances worked out by hand; percent = floor(100 * (longer - distance) / longer).
    QTest::newRow("japanese, one deleted")
        << QStringLiteral("おはよう") << QStringLiteral("おはよ") << 1 << 75;
    QTest::newRow("japanese, one replaced") << QStringLiteral("今日もいい天気だね。")
                                            << QStringLiteral("今日はいい天気だね。") << 1 << 90;
    QTest::newRow("japanese, two replaced")
        << QStringLiteral("港町の朝は早い。") << QStringLiteral("港町の夜は遅い。") << 2 << 75;
    // Pure insertion: five characters are missing from a longer text of ten, so 100 * (10 - 5) /
    // 10 = 50.
    QTest::newRow("japanese, five added")
        << QStringLiteral("ありがとう") << QStringLiteral("ありがとうございます") << 5 << 50;
    QTest::newRow("japanese, same")
        << QStringLiteral("待って！") << QStringLiteral("待って！") << 0 << 100;
    QTest::newRow("russian, one added")
        << QStringLiteral("Доброе утро") << QStringLiteral("Доброе утро!") << 1 << 91;
    // Shows the rounding down: 100 * (6 - 2) / 6 is 66.67 and must come out as 66. Rounding to the
    // nearest would give 67 and move the edge at which a threshold accepts a text.
    QTest::newRow("russian, two replaced")
        << QStringLiteral("Привет") << QStringLiteral("Превед") << 2 << 66;
    // A mix of operations on different lengths: two letters replaced and one deleted make 3,
    // measured against the longer text of six.
    QTest::newRow("russian, replaced and deleted")
        << QStringLiteral("собака") << QStringLiteral("кошка") << 3 << 50;
    QTest::newRow("latin, kitten")
        << QStringLiteral("kitten") << QStringLiteral("sitting") << 3 << 57;
    QTest::newRow("one empty") << QString() << QStringLiteral("abc") << 3 << 0;
    // The formula would divide by zero here, as the longer length is 0. Two empty texts count as
    // equal and have to give 100.
    QTest::newRow("both empty") << QString() << QString() << 0 << 100;
    // Upper and lower case are different characters: one of four differs, hence 75.
    QTest::newRow("case counts") << QStringLiteral("Алан") << QStringLiteral("алан") << 1 << 75;
}

void TestTranslationMemory::editDistance()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, distance);
    QFETCH(int, percent);
    // The leading :: is needed: inside this class the plain name finds the test slot, which takes
    // no arguments, and not the function under test.
    QCOMPARE(::editDistance(a, b), distance);
    // The distance has to be the same both ways, since an insertion seen from one text is a
    // deletion seen from the other.
    QCOMPARE(::editDistance(b, a), distance);
    // The sizes are counts of UTF-16 units. The characters in these rows take one unit each, so
    // they equal the number of visible characters.
    QCOMPARE(matchPercent(distance, a.size(), b.size()), percent);
    // A limit at the distance gives the distance itself.
    QCOMPARE(boundedEditDistance(a, b, distance), distance);
}

// A distance within the limit is returned as it is; one beyond it comes back as limit + 1,
// whatever its true value. A caller therefore learns "too far" by comparing the result with the
// limit and must not use it as a distance then.
void TestTranslationMemory::boundedDistanceStopsAtTheLimit_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("expected");
    // The lengths, 5 and 10, already force at least five edits, so a limit of 4 is passed before a
    // single character is compared; the result is 4 + 1.
    QTest::newRow("lengths apart")
        << QStringLiteral("ありがとう") << QStringLiteral("ありがとうございます") << 4 << 5;
    QTest::newRow("band too narrow")
        << QStringLiteral("港町の朝は早い。") << QStringLiteral("港町の夜は遅い。") << 1 << 2;
    QTest::newRow("band wide enough")
        << QStringLiteral("港町の朝は早い。") << QStringLiteral("港町の夜は遅い。") << 5 << 2;
    // Each position holds a different letter, yet two edits suffice: insert the x in front and
    // delete the h at the end. The cheapest path leaves the diagonal by one, so a search
    // restricted to a band around it must be wide enough for that.
    QTest::newRow("shifted text") << QStringLiteral("abcdefgh") << QStringLiteral("xabcdefg") << 2
                                  << 2;
    QTest::newRow("zero limit, equal")
        << QStringLiteral("同じ") << QStringLiteral("同じ") << 0 << 0;
    // The one row where the capped result and the true distance differ: both characters are
    // replaced, a distance of 2, but a limit of 0 gives 0 + 1.
    QTest::newRow("zero limit, different")
        << QStringLiteral("同じ") << QStringLiteral("違う") << 0 << 1;
}

void TestTranslationMemory::boundedDistanceStopsAtTheLimit()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, limit);
    QFETCH(int, expected);
    QCOMPARE(boundedEditDistance(a, b, limit), expected);
}

// Pairs of rows sit on both sides of an edge: the same two texts match at a threshold equal to
// their percent and vanish at one more. This pins the comparison as "at least the threshold",
// where a slip by one in turning a percent into an allowed distance would show.
void TestTranslationMemory::thresholdEdges_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("expectedPercent"); // -1: no match
    QTest::newRow("75 % at 75") << QStringLiteral("おはよう") << QStringLiteral("おはよ") << 75
                                << 75;
    QTest::newRow("75 % at 76") << QStringLiteral("おはよう") << QStringLiteral("おはよ") << 76
                                << -1;
    // Swaps the roles of the first row: the percent is measured against the longer text, whether
    // that is the stored one or the query, so 3 of 4 stays 75.
    QTest::newRow("75 % at 75, longer query")
        << QStringLiteral("おはよ") << QStringLiteral("おはよう") << 75 << 75;
    QTest::newRow("two of eight at 75")
        << QStringLiteral("港町の朝は早い。") << QStringLiteral("港町の夜は遅い。") << 75 << 75;
    QTest::newRow("two of eight at 76")
        << QStringLiteral("港町の朝は早い。") << QStringLiteral("港町の夜は遅い。") << 76 << -1;
    QTest::newRow("90 % at 90") << QStringLiteral("今日もいい天気だね。")
                                << QStringLiteral("今日はいい天気だね。") << 90 << 90;
    QTest::newRow("90 % at 91") << QStringLiteral("今日もいい天気だね。")
                                << QStringLiteral("今日はいい天気だね。") << 91 << -1;
    QTest::newRow("russian 91 % at 91")
        << QStringLiteral("Доброе утро") << QStringLiteral("Доброе утро!") << 91 << 91;
    QTest::newRow("50 % at 50") << QStringLiteral("ありがとう")
                                << QStringLiteral("ありがとうございます") << 50 << 50;
    QTest::newRow("50 % at default")
        << QStringLiteral("ありがとう") << QStringLiteral("ありがとうございます") << 75 << -1;
    // Two characters are too few to hold three in a row, so a search by trigrams alone would find
    // nothing to compare. The match, 1 of 2, must still be found.
    QTest::newRow("short text, one of two")
        << QStringLiteral("はい") << QStringLiteral("いい") << 50 << 50;
}

void TestTranslationMemory::thresholdEdges()
{
    QFETCH(QString, stored);
    QFETCH(QString, query);
    QFETCH(int, threshold);
    QFETCH(int, expectedPercent);
    TranslationMemory memory;
    // The second entry resembles none of the queries. It must not turn up in the results, which is
    // why exactly one match is expected below.
    memory.addEntries({entry(stored, QStringLiteral("перевод")),
                       entry(QStringLiteral("まったく別の文章です"), QStringLiteral("другое"))});
    MatchOptions options;
    options.threshold = threshold;
    const QVector<MemoryMatch> found = memory.matches(query, options);
    if (expectedPercent < 0) {
        // The message argument is evaluated even when the check passes. value(0) returns an empty
        // match for an empty vector, where an index would be out of range.
        QVERIFY2(found.isEmpty(), qPrintable(found.value(0).source));
        return;
    }
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].source, stored);
    QCOMPARE(found[0].percent, expectedPercent);
    QVERIFY(!found[0].exact);
}

void TestTranslationMemory::exactMatchesCountTheirUses()
{
    TranslationMemory memory;
    const QDateTime early(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime late(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC);
    // The first, third and fourth entries carry the same translation once the closing line feed is
    // set aside, so they merge into one match with three uses. The second stays a match of its own
    // with one use.
    memory.addEntries({entry(QStringLiteral("待って！"), QStringLiteral("Подожди!"),
                             QStringLiteral("a.dat#1"), early),
                       entry(QStringLiteral("待って！"), QStringLiteral("Стой!"),
                             QStringLiteral("a.dat#2"), late),
                       entry(QStringLiteral("待って！"), QStringLiteral("Подожди!"),
                             QStringLiteral("b.dat#7"), late),
                       entry(QStringLiteral("待って！"), QStringLiteral("Подожди!\n"),
                             QStringLiteral("c.dat#3"), early)});
    const QVector<MemoryMatch> found = memory.matches(QStringLiteral("待って！"));
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].translation, QStringLiteral("Подожди!"));
    QCOMPARE(found[0].uses, 3);
    // The merged match names the origin of its newest entry: b.dat#7 is dated June, the two others
    // January.
    QCOMPARE(found[0].origin, QStringLiteral("b.dat#7"));
    QCOMPARE(found[0].percent, 100);
    QVERIFY(found[0].exact);
    // More uses come first. The newest dates of both translations are equal, so the date cannot be
    // what puts this one second.
    QCOMPARE(found[1].translation, QStringLiteral("Стой!"));
    QCOMPARE(found[1].uses, 1);
}

void TestTranslationMemory::exactMatchesComeBeforeFuzzyOnes()
{
    TranslationMemory memory;
    // The exact entry is added second on purpose: coming first in the result must follow from
    // being exact and not from the order of adding.
    memory.addEntries(
        {entry(QStringLiteral("今日はいい天気だね。"), QStringLiteral("Сегодня хорошая погода.")),
         entry(QStringLiteral("今日もいい天気だね。"), QStringLiteral("И сегодня хорошая погода.")),
         entry(QStringLiteral("今日もいい天気だ。"), QStringLiteral("И сегодня хорошо."))});
    const QVector<MemoryMatch> found = memory.matches(QStringLiteral("今日もいい天気だね。"));
    QCOMPARE(found.size(), 3);
    QVERIFY(found[0].exact);
    QCOMPARE(found[0].translation, QStringLiteral("И сегодня хорошая погода."));
    QCOMPARE(found[1].percent, 90);
    QCOMPARE(found[1].source, QStringLiteral("今日はいい天気だね。"));
    // The last entry lacks one character of the ten, which gives 90 like the replaced one before
    // it. Both the tie and its order are pinned here.
    QCOMPARE(found[2].percent, 90);
    QCOMPARE(found[2].source, QStringLiteral("今日もいい天気だ。"));
    MatchOptions options;
    // The cap applies to fuzzy matches alone: one exact and one fuzzy match remain, two in all.
    options.maxFuzzy = 1;
    QCOMPARE(memory.matches(QStringLiteral("今日もいい天気だね。"), options).size(), 2);
}

void TestTranslationMemory::closingLineFeedIsNoDifference()
{
    TranslationMemory memory;
    // Both texts are stored with a line feed at the end and queried without one. The match still
    // counts as exact, and the translation comes back without its line feed, ready for a caller to
    // add its own.
    memory.addEntries(
        {entry(QStringLiteral("港町の朝は早い。\n"), QStringLiteral("Утро в порту раннее.\n"))});
    const QVector<MemoryMatch> found = memory.matches(QStringLiteral("港町の朝は早い。"));
    QCOMPARE(found.size(), 1);
    QVERIFY(found[0].exact);
    QCOMPARE(found[0].translation, QStringLiteral("Утро в порту раннее."));
}

void TestTranslationMemory::recordTranslationFollowsTyping()
{
    TranslationMemory memory;
    // The origin is the key of a record's entry: setting a translation again under the same origin
    // replaces the earlier one. Without this, each state of a text being typed would remain as a
    // separate suggestion.
    const QString origin = recordOrigin(QStringLiteral("s0001.dat"), 4);
    const QString source = QStringLiteral("……そうか。");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    memory.setRecordTranslation(origin, source, QStringLiteral("…Вот"), now);
    memory.setRecordTranslation(origin, source, QStringLiteral("…Вот как."), now);
    QCOMPARE(memory.size(), 1);
    QVector<MemoryMatch> found = memory.matches(source);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].translation, QStringLiteral("…Вот как."));
    QCOMPARE(found[0].origin, origin);
    // Back to the source text: the record is untranslated again and suggests nothing.
    memory.setRecordTranslation(origin, source, source + QLatin1Char('\n'), now);
    // A translation that equals the source apart from the closing line feed counts as none, so the
    // call removes the entry instead of storing it.
    QCOMPARE(memory.size(), 0);
    QVERIFY(memory.matches(source).isEmpty());
}

void TestTranslationMemory::ownRecordIsNoSuggestion()
{
    TranslationMemory memory;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    memory.setRecordTranslation(QStringLiteral("a.dat#1"), QStringLiteral("待って！"),
                                QStringLiteral("Стой!"), now);
    memory.setRecordTranslation(QStringLiteral("a.dat#2"), QStringLiteral("待って！"),
                                QStringLiteral("Подожди!"), now);
    MatchOptions options;
    // A record being translated must not be offered its own text. Both entries share the source,
    // so what is left shows that the filter goes by origin and leaves other records with the same
    // source alone.
    options.excludeOrigin = QStringLiteral("a.dat#1");
    const QVector<MemoryMatch> found = memory.matches(QStringLiteral("待って！"), options);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].translation, QStringLiteral("Подожди!"));
}

void TestTranslationMemory::recordTranslationsReplacedInBulk()
{
    TranslationMemory memory;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    memory.setRecordTranslations(
        {{QStringLiteral("待って！"), QStringLiteral("Стой!"), QStringLiteral("a.dat#1"), now},
         {QStringLiteral("はい"), QStringLiteral("Да"), QStringLiteral("a.dat#2"), now}});
    // Read again: one record changed, one untranslated now; nothing counted twice.
    memory.setRecordTranslations(
        {{QStringLiteral("待って！"), QStringLiteral("Подожди!"), QStringLiteral("a.dat#1"), now},
         {QStringLiteral("はい"), QStringLiteral("はい"), QStringLiteral("a.dat#2"), now}});
    // The second call has two effects by origin: a.dat#1 gets its new text, and a.dat#2 loses its
    // entry because its translation equals the source. Two entries minus one leaves one.
    QCOMPARE(memory.size(), 1);
    const QVector<MemoryMatch> found = memory.matches(QStringLiteral("待って！"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].translation, QStringLiteral("Подожди!"));
    // Had the old entry been kept or counted again, the uses would not be 1.
    QCOMPARE(found[0].uses, 1);
    QVERIFY(memory.matches(QStringLiteral("はい")).isEmpty());
}

void TestTranslationMemory::untranslatedPairsAreNotKept()
{
    TranslationMemory memory;
    // An empty translation and one that repeats the source, line feed aside, are dropped on
    // adding; the third pair is kept.
    memory.addEntries({entry(QStringLiteral("待って！"), QString()),
                       entry(QStringLiteral("待って！"), QStringLiteral("待って！\n")),
                       entry(QStringLiteral("はい"), QStringLiteral("Да"))});
    QCOMPARE(memory.size(), 1);
    QCOMPARE(memory.entries().first().translation, QStringLiteral("Да"));
}

// Each span is start+length, counted from 0 in its own text. The two columns may differ, since
// characters added to one text have no counterpart in the other.
void TestTranslationMemory::differingSpans_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("inA");
    QTest::addColumn<QString>("inB");
    QTest::newRow("one replaced") << QStringLiteral("今日もいい天気だね。")
                                  << QStringLiteral("今日はいい天気だね。") << QStringLiteral("2+1")
                                  << QStringLiteral("2+1");
    QTest::newRow("two apart") << QStringLiteral("港町の朝は早い。")
                               << QStringLiteral("港町の夜は遅い。") << QStringLiteral("3+1 5+1")
                               << QStringLiteral("3+1 5+1");
    // Nothing differs in the shorter text, so it gets no span; the longer one gets a single span
    // for its last five characters, not five spans of one.
    QTest::newRow("added at the end")
        << QStringLiteral("ありがとう") << QStringLiteral("ありがとうございます") << QString()
        << QStringLiteral("5+5");
    QTest::newRow("equal") << QStringLiteral("同じ") << QStringLiteral("同じ") << QString()
                           << QString();
}

void TestTranslationMemory::differingSpans()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, inA);
    QFETCH(QString, inB);
    QVector<TextSpan> spansA, spansB;
    ::differingSpans(a, b, &spansA, &spansB);
    QCOMPARE(spansText(spansA), inA);
    QCOMPARE(spansText(spansB), inB);
}

void TestTranslationMemory::indexFindsWhatAFullScanFinds_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("afterIndex"); // sources added one by one after the bulk load
    QTest::newRow("75, indexed") << 75 << false;
    QTest::newRow("60, indexed") << 60 << false;
    QTest::newRow("90, indexed") << 90 << false;
    QTest::newRow("75, added later") << 75 << true;
}

// Takes a slow but simple scan, the edit distance to each distinct source, as the truth and asks
// the memory for the same set. A shortcut in the search that skips a candidate, or lets one
// through below the threshold, makes the sets differ.
void TestTranslationMemory::indexFindsWhatAFullScanFinds()
{
    QFETCH(int, threshold);
    QFETCH(bool, afterIndex);
    // A small alphabet makes many near matches, repeated trigrams and short texts.
    QRandomGenerator random(20270102);
    const QString alphabet = QStringLiteral("あいうえおかきくアイ。");
    const auto randomText = [&](int maxLength) {
        QString text;
        // bounded(n) gives 0 to n - 1, so lengths run from 1 to maxLength and no text is empty.
        const int length = 1 + int(random.bounded(maxLength));
        for (int i = 0; i < length; ++i)
            text += alphabet.at(int(random.bounded(alphabet.size())));
        return text;
    };
    QVector<MemoryEntry> entries;
    QStringList sources;
    for (int i = 0; i < 1500; ++i) {
        const QString source = randomText(24);
        entries << entry(source, QStringLiteral("t%1").arg(i));
        sources << source;
    }
    TranslationMemory memory;
    // The second way of loading adds the last 500 entries singly after 1000 in bulk. They must be
    // found just as well as those from the bulk load.
    if (afterIndex) {
        memory.addEntries(entries.mid(0, 1000));
        for (const MemoryEntry &e : entries.mid(1000))
            memory.addEntry(e);
    } else {
        memory.addEntries(entries);
    }
    // Short random texts repeat. The scan needs each source once, while the memory keeps the
    // repeats with their different translations; collecting its matches in a set evens that out.
    sources.removeDuplicates();
    MatchOptions options;
    options.threshold = threshold;
    // Far above the 1500 entries, so the cap cannot cut a match off and pass for a search that
    // missed it.
    options.maxFuzzy = 100000;
    options.differences = false;
    for (int q = 0; q < 150; ++q) {
        // Every third query is a stored source, which guarantees queries with an exact match next
        // to their fuzzy ones; the others are fresh random texts.
        const QString query =
            q % 3 == 0 ? sources.at(int(random.bounded(sources.size()))) : randomText(24);
        QSet<QString> expected;
        for (const QString &source : qAsConst(sources)) {
            const int percent =
                matchPercent(::editDistance(query, source), query.size(), source.size());
            // Equal texts are left out here as exact matches are skipped below; both sides must
            // leave out the same ones for the sets to agree.
            if (source != query && percent >= threshold)
                expected.insert(source);
        }
        QSet<QString> got;
        for (const MemoryMatch &match : memory.matches(query, options)) {
            if (!match.exact) {
                got.insert(match.source);
                QCOMPARE(match.percent, matchPercent(::editDistance(query, match.source),
                                                     query.size(), match.source.size()));
            }
        }
        QVERIFY2(got == expected, qPrintable(QStringLiteral("query %1: %2 found, %3 expected")
                                                 .arg(query)
                                                 .arg(got.size())
                                                 .arg(expected.size())));
    }
}

void TestTranslationMemory::preTranslateFillsUntranslatedRecords()
{
    TranslationMemory memory;
    // The repeated pair gives one translation two uses against one, which decides which of the two
    // exact translations is filled in.
    memory.addEntries(
        {entry(QStringLiteral("待って！"), QStringLiteral("Подожди!")),
         entry(QStringLiteral("待って！"), QStringLiteral("Подожди!")),
         entry(QStringLiteral("待って！"), QStringLiteral("Стой!")),
         entry(QStringLiteral("今日はいい天気だね。"), QStringLiteral("Сегодня хорошая погода."))});
    // The position in this list is the number reported as record in a fill. The flag says whether
    // the record is still untranslated; four of the five are.
    const QVector<PreTranslateRecord> records = {
        {QStringLiteral("待って！\n"), true}, {QStringLiteral("今日もいい天気だね。"), true},
        {QStringLiteral("待って！"), false}, // translated already: left alone
        {QStringLiteral("知らない文"), true}, {QStringLiteral("待って！"), true},
    };
    PreTranslateSummary summary;
    QVector<PreTranslateFill> fills = preTranslate(memory, records, {}, &summary);
    // Without fuzzy matching, records 0 and 4 are filled. Record 1 has a 90 % match, but that must
    // not be used unless asked for.
    QCOMPARE(fills.size(), 2);
    QCOMPARE(fills[0].record, 0);
    // The memory compares without the closing line feed, so the fill has to put back the one that
    // the record's source ends with. Record 4 has none and gets none.
    QCOMPARE(fills[0].translation, QStringLiteral("Подожди!\n"));
    QCOMPARE(fills[1].record, 4);
    QCOMPARE(fills[1].translation, QStringLiteral("Подожди!"));
    QCOMPARE(summary.untranslated, 4);
    QCOMPARE(summary.exact, 2);
    QCOMPARE(summary.fuzzy, 0);

    PreTranslateOptions options;
    options.fuzzy = true;
    options.fuzzyThreshold = 90;
    fills = preTranslate(memory, records, options, &summary);
    QCOMPARE(fills.size(), 3);
    // Fills come in record order, not exact ones first: the fuzzy fill for record 1 stands between
    // those for 0 and 4.
    QCOMPARE(fills[1].record, 1);
    QCOMPARE(fills[1].percent, 90);
    QCOMPARE(fills[1].translation, QStringLiteral("Сегодня хорошая погода."));
    QCOMPARE(summary.fuzzy, 1);
    // The summary object is the one used in the first call. The counts fit only if each call
    // starts them afresh instead of adding to them.
    QCOMPARE(describePreTranslate(summary),
             QStringLiteral("3 of 4 untranslated records filled (2 exact, 1 fuzzy); each is "
                            "marked \"needs review\"."));
    // One above the 90 % match: the fuzzy fill is gone again and the two exact ones remain.
    options.fuzzyThreshold = 91;
    QCOMPARE(preTranslate(memory, records, options, &summary).size(), 2);
}

void TestTranslationMemory::preTranslateOnThreadsFillsTheSame()
{
    TranslationMemory memory;
    QVector<MemoryEntry> entries;
    QVector<PreTranslateRecord> records;
    // Entry i and record i are built from the same number, so a fill for record i has to carry
    // "Строка i". The remainder of i by 3 sorts the records into 200 exact, 200 fuzzy and 200
    // without a match.
    for (int i = 0; i < 600; ++i) {
        const QString source = QStringLiteral("港町の朝は早い%1番目の台詞").arg(i);
        entries << entry(source, QStringLiteral("Строка %1").arg(i));
        // Exact, one character away, or new.
        records << PreTranslateRecord{i % 3 == 0 ? source
                                      : i % 3 == 1
                                          ? QStringLiteral("港町の夜は早い%1番目の台詞").arg(i)
                                          : QStringLiteral("新しい%1").arg(i),
                                      true};
    }
    memory.addEntries(entries);
    PreTranslateOptions options;
    options.fuzzy = true;
    // Sources differing only in their number can pass 80 % too: at 13 characters, two edits give
    // 84. The record's own source is one edit away and gives 92, so the best match must win, not
    // the first acceptable one. The new texts are less than half as long and stay far below.
    options.fuzzyThreshold = 80;
    options.threads = 1;
    PreTranslateSummary one, eight;
    const QVector<PreTranslateFill> serial = preTranslate(memory, records, options, &one);
    options.threads = 8;
    const QVector<PreTranslateFill> parallel = preTranslate(memory, records, options, &eight);
    QCOMPARE(one.exact, 200);
    QCOMPARE(one.fuzzy, 200);
    QCOMPARE(eight.exact, one.exact);
    QCOMPARE(eight.fuzzy, one.fuzzy);
    // Checked before the loop, since a failed QCOMPARE leaves the test and the loop indexes both
    // vectors by the serial size.
    QCOMPARE(parallel.size(), serial.size());
    for (int i = 0; i < serial.size(); ++i) {
        // Position by position, not as sets: the result with eight threads must keep the record
        // order whichever thread finishes first.
        QCOMPARE(parallel[i].record, serial[i].record);
        QCOMPARE(parallel[i].translation, serial[i].translation);
        QCOMPARE(parallel[i].translation, QStringLiteral("Строка %1").arg(serial[i].record));
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTranslationMemory)
#include "tst_translationmemory.moc"
