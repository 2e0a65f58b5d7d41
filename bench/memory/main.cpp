// The translation memory and the quality checks at the size of a whole game:
// - the generated game of 500 scripts and 200,000 records (bench/common/GeneratedGame.h): the
//   memory made from its overview, matches for its records, all checks over the game on all
//   cores and over one script of 4,000 records;
// - a memory of 200,000 distinct lines made of a pool of phrases, as varied as a real game's
//   dialogue, where the trigram index has to find near lines among many: matches for lines one
//   to three characters away from a stored one, and pre-translation of a 4,000-record script.
// Each figure is the best of a few runs, printed with its goal.
//   build/bench/memory/zelvar-bench-memory [SCRIPTS [RECORDS_PER_SCRIPT]]

#include "GameBench.h"
#include "project/GameQuality.h"
#include "project/GameScan.h"
#include "script/Glossary.h"
#include "script/QualityChecks.h"
#include "script/ThreadCodec.h"
#include "script/TranslationMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>
#include <QThread>

#include <functional>

namespace {

using GameBench::bestOf;
using GameBench::seconds;

QTextStream out(stdout);

void line(const QString &what, double value, const QString &unit, double goal)
{
    out << what.leftJustified(60) << QString::number(value, 'f', 3).rightJustified(9) << ' '
        << unit.leftJustified(3) << " goal <= " << goal << ' ' << unit
        << (value <= goal ? "  met" : "  NOT MET") << '\n';
    out.flush();
}

// Lines of two to six phrases from a pool, each distinct: 200,000 of them hold most trigrams
// of the pool many times over, as a game's lines do.
QStringList variedLines(int count, QRandomGenerator &random)
{
    const QStringList phrases = {
        QStringLiteral("おはよう"),   QStringLiteral("今日も"),     QStringLiteral("いい天気"),
        QStringLiteral("だね"),       QStringLiteral("港町の"),     QStringLiteral("朝は"),
        QStringLiteral("早い"),       QStringLiteral("そうか"),     QStringLiteral("ゼルヴァール"),
        QStringLiteral("の名を"),     QStringLiteral("聞いた"),     QStringLiteral("ことはあるか"),
        QStringLiteral("待って"),     QStringLiteral("はい"),       QStringLiteral("船が"),
        QStringLiteral("着くのは"),   QStringLiteral("昼過ぎ"),     QStringLiteral("親方が"),
        QStringLiteral("言ってた"),   QStringLiteral("じゃあ"),     QStringLiteral("それまで"),
        QStringLiteral("市場を"),     QStringLiteral("見て回ろう"), QStringLiteral("焼き菓子"),
        QStringLiteral("まだ"),       QStringLiteral("残ってる"),   QStringLiteral("かな"),
        QStringLiteral("ここは"),     QStringLiteral("危ない"),     QStringLiteral("下がって"),
        QStringLiteral("いろ"),       QStringLiteral("いつか"),     QStringLiteral("必ず"),
        QStringLiteral("この海の"),   QStringLiteral("向こうへ"),   QStringLiteral("行くんだ"),
        QStringLiteral("アラン"),     QStringLiteral("リリア"),     QStringLiteral("王様"),
        QStringLiteral("騎士団"),     QStringLiteral("魔法"),       QStringLiteral("剣を"),
        QStringLiteral("取れ"),       QStringLiteral("逃げろ"),     QStringLiteral("助けて"),
        QStringLiteral("ありがとう"), QStringLiteral("ごめん"),     QStringLiteral("本当に"),
        QStringLiteral("知らない"),   QStringLiteral("どこへ"),     QStringLiteral("行った"),
        QStringLiteral("夜が"),       QStringLiteral("明ける"),     QStringLiteral("前に"),
        QStringLiteral("城へ"),       QStringLiteral("戻る"),       QStringLiteral("約束"),
        QStringLiteral("したよね"),   QStringLiteral("忘れない"),   QStringLiteral("、"),
        QStringLiteral("。"),         QStringLiteral("！"),         QStringLiteral("？"),
        QStringLiteral("……"),
    };
    QSet<QString> seen;
    QStringList lines;
    while (lines.size() < count) {
        QString text;
        const int parts = 2 + int(random.bounded(5));
        for (int p = 0; p < parts; ++p)
            text += phrases.at(int(random.bounded(phrases.size())));
        if (seen.contains(text))
            continue;
        seen.insert(text);
        lines << text;
    }
    return lines;
}

// The line with one to three characters replaced, added or removed.
QString nearLine(const QString &text, QRandomGenerator &random)
{
    QString changed = text;
    const int edits = 1 + int(random.bounded(3));
    for (int e = 0; e < edits && !changed.isEmpty(); ++e) {
        const int at = int(random.bounded(changed.size()));
        switch (random.bounded(3)) {
        case 0:
            changed[at] = QChar(0x3042 + int(random.bounded(80)));
            break;
        case 1:
            changed.insert(at, QChar(0x30A2 + int(random.bounded(80))));
            break;
        default:
            changed.remove(at, 1);
        }
    }
    return changed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvar"));
    QCoreApplication::setApplicationName(QStringLiteral("zelvar-bench-memory"));
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    GeneratedGame::Written written;
    GameProject project;
    if (!GameBench::writeGame(app.arguments(), dir.path(), out, &written, &project))
        return 1;
    const int cores = QThread::idealThreadCount();
    QString error;

    // The overview, as the desktop tool reads it; the memory is made from it.
    GameScanOptions scanOptions;
    scanOptions.useCache = false;
    QVector<ScriptScan> scans;
    const double overview = seconds([&] { scanGame(project, scanOptions, &scans, &error); });
    out << "overview (for reference): " << QString::number(overview, 'f', 3) << " s\n";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TranslationMemory gameMemory;
    const double ready = bestOf(3, [&] {
        return seconds([&] {
            gameMemory.clear();
            gameMemory.addEntries(memoryEntriesOf(scans, now));
        });
    });
    out << "game memory: " << gameMemory.size() << " entries, " << gameMemory.distinctSources()
        << " distinct sources\n";
    line(QStringLiteral("game memory ready after the overview"), ready, QStringLiteral("s"), 1.0);

    // Matches for records of the game, each asked as the record on screen asks.
    QStringList gameQueries;
    for (int s = 0; s < scans.size() && gameQueries.size() < 400; s += 7)
        for (int r = 0; r < scans[s].rows.size() && gameQueries.size() < 400; r += 37)
            gameQueries << scans[s].rows[r].source;
    const auto slowestMatch = [](const TranslationMemory &memory, const QStringList &queries) {
        double slowest = 0;
        for (const QString &query : queries)
            slowest = std::max(slowest, seconds([&] { memory.matches(query); }));
        return slowest;
    };
    line(QStringLiteral("game memory: slowest match of 400 records"),
         bestOf(3, [&] { return slowestMatch(gameMemory, gameQueries); }) * 1000,
         QStringLiteral("ms"), 20);

    // All checks over the game, on all cores and for one script of 4,000 records.
    QVector<QualityChecks::ScriptTexts> texts;
    for (const ScriptScan &scan : qAsConst(scans))
        texts << scriptTextsOf(scan, ReviewMarks());
    Glossary glossary;
    glossary.setTerms({{QStringLiteral("ゼルヴァール"), QStringLiteral("Зельвар"), QString()},
                       {QStringLiteral("港町"), QStringLiteral("портов"), QString()},
                       {QStringLiteral("親方"), QStringLiteral("Хозяин"), QString()}});
    QualityChecks::Settings settings;
    settings.codec = threadFriendlyCodec(QTextCodec::codecForName("Shift-JIS"));
    settings.glossary = &glossary;
    settings.threads = cores;
    int issues = 0;
    const double allChecks = bestOf(3, [&] {
        return seconds([&] { issues = QualityChecks::checkScripts(settings, texts).size(); });
    });
    out << "checks over the game: " << issues << " findings\n";
    line(QStringLiteral("all checks over the game, all cores"), allChecks, QStringLiteral("s"),
         2.0);
    QualityChecks::ScriptTexts big;
    for (const QualityChecks::ScriptTexts &script : qAsConst(texts)) {
        for (const QualityChecks::RecordText &record : script.records) {
            if (big.records.size() < 4000)
                big.records << record;
        }
    }
    QualityChecks::Settings one = settings;
    one.threads = 1;
    const double scriptChecks =
        bestOf(5, [&] { return seconds([&] { QualityChecks::checkScripts(one, {big}); }); });
    line(QStringLiteral("all checks over one 4,000-record script, one core"), scriptChecks * 1000,
         QStringLiteral("ms"), 100);

    // The varied memory: 200,000 distinct lines.
    QRandomGenerator random(20270102);
    const QStringList lines = variedLines(200000, random);
    QVector<MemoryEntry> entries;
    entries.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        entries << MemoryEntry{lines[i], QStringLiteral("перевод %1").arg(i),
                               QStringLiteral("varied.tmx"), now};
    TranslationMemory varied;
    const double variedReady = bestOf(3, [&] {
        return seconds([&] {
            varied.clear();
            varied.addEntries(entries);
        });
    });
    line(QStringLiteral("varied memory of 200,000 lines built"), variedReady, QStringLiteral("s"),
         1.0);
    QStringList nearQueries;
    for (int i = 0; i < 400; ++i)
        nearQueries << nearLine(lines.at(int(random.bounded(lines.size()))), random);
    int found = 0;
    for (const QString &query : qAsConst(nearQueries))
        found += varied.matches(query).isEmpty() ? 0 : 1;
    out << "varied memory: " << found << " of 400 near lines found a match at 75 %\n";
    double total = 0;
    for (const QString &query : qAsConst(nearQueries))
        total += seconds([&] { varied.matches(query); });
    out << "varied memory: mean match " << QString::number(total / 400 * 1000, 'f', 3) << " ms\n";
    line(QStringLiteral("varied memory: slowest match of 400 near lines"),
         bestOf(3, [&] { return slowestMatch(varied, nearQueries); }) * 1000, QStringLiteral("ms"),
         20);

    // Pre-translating a script of 4,000 records: a quarter of its lines stored as they are,
    // half near a stored one, a quarter new.
    QVector<PreTranslateRecord> script;
    for (int i = 0; i < 4000; ++i) {
        const QString &stored = lines.at(int(random.bounded(lines.size())));
        const QString source = i % 4 == 0   ? stored
                               : i % 4 == 3 ? QStringLiteral("新しい台詞%1番").arg(i)
                                            : nearLine(stored, random);
        script << PreTranslateRecord{source, true};
    }
    PreTranslateSummary summary;
    PreTranslateOptions exactOnly;
    line(
        QStringLiteral("pre-translate 4,000 records, exact matches"),
        bestOf(3,
               [&] { return seconds([&] { preTranslate(varied, script, exactOnly, &summary); }); }),
        QStringLiteral("s"), 1.0);
    PreTranslateOptions withFuzzy;
    withFuzzy.fuzzy = true;
    withFuzzy.fuzzyThreshold = 75;
    line(
        QStringLiteral("pre-translate 4,000 records, exact and fuzzy >= 75 %"),
        bestOf(3,
               [&] { return seconds([&] { preTranslate(varied, script, withFuzzy, &summary); }); }),
        QStringLiteral("s"), 1.0);
    out << "pre-translate: " << describePreTranslate(summary) << '\n';
    return 0;
}
