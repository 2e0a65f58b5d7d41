#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

#include <vector>

// One pair of the translation memory: a source text, its translation, where the pair comes from
// and when it was made.
struct MemoryEntry {
    QString source;
    QString translation;
    // A record of the project ("chapter1/s0001.dat#12", its script and record number), or the
    // file the pair was read from (a TMX file).
    QString origin;
    QDateTime when;
};

// A run of characters of a text, for highlighting.
struct TextSpan {
    int start = 0;
    int length = 0;
    bool operator==(const TextSpan &other) const
    {
        return start == other.start && length == other.length;
    }
};

// A suggestion for one source text. Exact matches have the same source (its closing line feed
// aside) and 100 %; a fuzzy match's percent is 1 - edit distance / longer length, counted in
// UTF-16 units, which for the game's Japanese and Russian text (all in the Basic Multilingual
// Plane) are characters.
struct MemoryMatch {
    QString source;
    QString translation;
    int percent = 0;
    int uses = 0;                        // how many entries of this source give this translation
    QString origin;                      // of the newest of them
    QDateTime when;                      // the newest
    bool exact = false;                  // same source
    int distance = 0;                    // the character edit distance between the two sources
    QVector<TextSpan> sourceDifferences; // spans of the match's source that the query lacks
    QVector<TextSpan> queryDifferences;  // spans of the query that the match's source lacks
};

struct MatchOptions {
    int threshold = 75; // the least percent of a fuzzy match, 1 to 99
    int maxFuzzy = 10;  // the fuzzy matches returned at most, best first
    bool fuzzy = true;
    bool differences = true; // compute the differing spans
    QString excludeOrigin;   // the record asked about, so that it does not suggest itself
};

// The character edit distance (Levenshtein: insertions, deletions, substitutions of UTF-16
// units) of two texts, or limit + 1 as soon as it is known to exceed limit.
int boundedEditDistance(const QString &a, const QString &b, int limit);
int editDistance(const QString &a, const QString &b);
// 100 * (1 - distance / longer length), rounded down; 100 for two empty texts.
int matchPercent(int distance, int lengthA, int lengthB);
// The spans of each text that an alignment of least edit distance does not pair with an equal
// character of the other.
void differingSpans(const QString &a, const QString &b, QVector<TextSpan> *inA,
                    QVector<TextSpan> *inB);

// The memory of a project: its own translations, kept current as the translator types, and the
// pairs of TMX files. Matches are looked up through a index of character pairs of the distinct
// sources, built once after a bulk load; sources added later are looked at one by one until the
// next rebuild, which adding many of them starts by itself. Reading (matches) is safe from several
// threads at once while nothing is added.
class TranslationMemory {
public:
    void clear();
    // Adds the entries and builds the index. Pairs whose translation is empty or the source
    // itself (an untranslated record) are left out.
    void addEntries(const QVector<MemoryEntry> &entries);
    void addEntry(const MemoryEntry &entry);
    // The project's translation of one record, put in place of the one its origin had: an
    // untranslated text only removes the old one.
    void setRecordTranslation(const QString &origin, const QString &source,
                              const QString &translation, const QDateTime &when);
    void removeOrigin(const QString &origin);
    // The same for many records at once (a game's overview read again), the index built once.
    void setRecordTranslations(const QVector<MemoryEntry> &entries);

    int size() const { return liveEntries; }
    int distinctSources() const { return int(sources.size()); }
    QVector<MemoryEntry> entries() const;

    // Exact matches first (most used translation first), then fuzzy ones at or above the
    // threshold, best first.
    QVector<MemoryMatch> matches(const QString &source, const MatchOptions &options = {}) const;

    // The source as the memory compares it: without its closing line feed.
    static QString key(const QString &text);

private:
    struct Source {
        QString text; // the key
        QVector<int> entries;
    };
    int addLive(const MemoryEntry &entry);
    int sourceFor(const QString &key);
    void buildIndex();
    void collectFuzzy(const QString &query, const MatchOptions &options,
                      QVector<QPair<int, int>> *found) const; // source, distance
    void appendMatches(int source, int distance, int queryLength, const MatchOptions &options,
                       QVector<MemoryMatch> *out) const;

    QVector<MemoryEntry> entryList;
    QVector<bool> live;
    QVector<int> entrySource;
    int liveEntries = 0;
    QHash<QString, int> originEntry;
    std::vector<Source> sources;
    QHash<QString, int> sourceIndex;

    // The index: each distinct source's pairs of characters hashed into buckets, the sources of
    // each bucket in one array (bucketStart[b] to bucketStart[b + 1]), and the sources by length
    // for the short texts that pairs cannot filter. Sources from indexedSources on are unindexed.
    int indexedSources = 0;
    std::vector<quint32> bucketStart;
    std::vector<quint32> bucketSources;
    std::vector<int> byLength;    // source numbers sorted by length
    std::vector<int> lengthStart; // into byLength, per length, plus one past the end
    std::vector<int> sourceLength;
};

// What pre-translation does to one script: the records it fills and how.
struct PreTranslateRecord {
    QString source;
    bool untranslated = true; // only untranslated records are filled
};

struct PreTranslateFill {
    int record = -1;
    QString translation;
    int percent = 100;
};

struct PreTranslateSummary {
    int records = 0;
    int untranslated = 0;
    int exact = 0;
    int fuzzy = 0;
    int filled() const { return exact + fuzzy; }
};

struct PreTranslateOptions {
    bool fuzzy = false;
    int fuzzyThreshold = 90;
    int threads = 0; // for the fuzzy look-ups; 0: one per core
};

// The untranslated records filled from the memory's exact matches (the most used translation),
// and from its best fuzzy match at or above the threshold when fuzzy is on. Equal sources are
// looked up once, on several threads.
QVector<PreTranslateFill> preTranslate(const TranslationMemory &memory,
                                       const QVector<PreTranslateRecord> &records,
                                       const PreTranslateOptions &options,
                                       PreTranslateSummary *summary);

// "12 of 40 untranslated records filled (10 exact, 2 fuzzy); each is marked "needs review"."
QString describePreTranslate(const PreTranslateSummary &summary);

// The origin of a record of the project: "chapter1/s0001.dat#12".
QString recordOrigin(const QString &script, int record);
