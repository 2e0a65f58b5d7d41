/*
 * Keeps translations by their source text and finds, for a new source, the entries with the same
 * or a similar one. Sources are stored once under their key and numbered; entries hang off them by
 * number. buildIndex() sorts the sources into buckets of character pairs and by length,
 * collectFuzzy() uses both to pick candidates and confirms them with a bounded edit distance, and
 * matches() ranks the result. Sources added since the last build are scanned one by one, so
 * lookups stay complete between builds. preTranslate() runs such lookups for many records, on
 * several threads when fuzzy matching makes that worthwhile.
 */
#include "script/TranslationMemory.h"

#include "script/RecordStatus.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <thread>

namespace {

// Pairs of characters: with the thresholds translators use (70 to 80 %), an edit may destroy
// up to q grams, and for the short lines of a game only pairs leave enough in common to
// filter by (a line of 15 characters at 75 % keeps 4 of its 14 pairs, but none of its trigrams).
constexpr int Gram = 2;
// Sources added after the index was built are looked at one by one; past this many the index is
// built again.
constexpr int MaxUnindexedSources = 2048;

// Reads two characters, so the caller must stay one short of the end. Different pairs may share a
// hash: that can only raise a candidate's count, never hide it, and the edit distance decides
// afterwards.
quint32 gramHash(const QChar *at)
{
    quint32 h = at[0].unicode() * 0x9E3779B1u;
    h ^= (at[1].unicode() + 0x7F4A7C15u) * 0x85EBCA77u;
    // The callers keep only the low bits as the bucket number, so the high bits are folded into
    // them.
    return h ^ (h >> 15);
}

// The largest distance a candidate of this longer length may have for the threshold:
// floor(100 * (longer - d) / longer) >= threshold.
int allowedDistance(int longer, int threshold)
{
    // The division rounds down: for 15 characters at 75 % it gives 3. Distance 3 is an 80 % match,
    // while distance 4 would be 73 %.
    return longer * (100 - threshold) / 100;
}

// Positions must arrive in ascending order, since only the last span is looked at: 2, 3, 4, 7
// become {2, 3} and {7, 1}.
void appendSpan(QVector<TextSpan> *spans, int position)
{
    if (!spans->isEmpty() && spans->last().start + spans->last().length == position)
        ++spans->last().length;
    else
        spans->append({position, 1});
}

} // namespace

// The edit distance when it is at most the limit, otherwise limit + 1. Only cells within limit
// columns of the diagonal are computed, because a path leaving that band already costs more than
// the limit. "kitten" and "sitting" give 3 both with limit 3 and with limit 2, where 3 means "too
// far".
int boundedEditDistance(const QString &a, const QString &b, int limit)
{
    const int n = a.size();
    const int m = b.size();
    if (limit < 0)
        return limit + 1;
    // The distance is never below the difference in length, so such a pair needs no table.
    if (std::abs(n - m) > limit)
        return limit + 1;
    if (n == 0 || m == 0)
        return std::max(n, m);
    const int inf = limit + 1;
    // The rows keep their memory from call to call, and one pair per thread lets preTranslate()
    // run lookups in parallel. They hold old values on entry, hence the full assign.
    thread_local std::vector<int> prevRow, curRow;
    prevRow.assign(size_t(m) + 2, inf);
    curRow.assign(size_t(m) + 2, inf);
    for (int j = 0; j <= std::min(m, limit); ++j)
        prevRow[size_t(j)] = j;
    const QChar *pa = a.constData();
    const QChar *pb = b.constData();
    for (int i = 1; i <= n; ++i) {
        const int lo = std::max(1, i - limit);
        const int hi = std::min(m, i + limit);
        // The cell left of the band: column 0 holds the cost of deleting i characters, any later
        // column lies outside the band and must not offer a cheaper path.
        curRow[size_t(lo) - 1] = lo - 1 == 0 ? (i <= limit ? i : inf) : inf;
        int rowMin = curRow[size_t(lo) - 1];
        const QChar ca = pa[i - 1];
        for (int j = lo; j <= hi; ++j) {
            int v = prevRow[size_t(j) - 1] + (ca == pb[j - 1] ? 0 : 1);
            v = std::min(v, prevRow[size_t(j)] + 1);
            v = std::min(v, curRow[size_t(j) - 1] + 1);
            v = std::min(v, inf);
            curRow[size_t(j)] = v;
            rowMin = std::min(rowMin, v);
        }
        // The next row's band reaches one column further right and reads this cell from above. The
        // rows are swapped and reused, so without this it would see a value from an earlier row.
        if (hi < m)
            curRow[size_t(hi) + 1] = inf;
        // Costs never fall along a path, so once a whole row is over the limit the final cell is
        // too.
        if (rowMin > limit)
            return inf;
        std::swap(prevRow, curRow);
    }
    return std::min(prevRow[size_t(m)], inf);
}

int editDistance(const QString &a, const QString &b)
{
    // The distance cannot exceed the longer length, so this limit never cuts the result short.
    return boundedEditDistance(a, b, std::max(a.size(), b.size()));
}

// Rounds down, so 100 comes out only for distance 0: one edit in 300 characters is 99.
// preTranslate() relies on this to tell exact fills from fuzzy ones.
int matchPercent(int distance, int lengthA, int lengthB)
{
    const int longer = std::max(lengthA, lengthB);
    if (longer == 0)
        return 100;
    return 100 * (longer - distance) / longer;
}

// Fills the full distance table and walks it back from the end to learn which characters changed.
// For "cat" and "cart" nothing is marked in the first text and {2, 1} in the second. Earlier
// contents of both lists are discarded.
void differingSpans(const QString &a, const QString &b, QVector<TextSpan> *inA,
                    QVector<TextSpan> *inB)
{
    inA->clear();
    inB->clear();
    const int n = a.size();
    const int m = b.size();
    // Dialogue lines are short; a text too long for the table is shown as differing whole.
    if (qint64(n + 1) * (m + 1) > 4000000) {
        if (n)
            inA->append({0, n});
        if (m)
            inB->append({0, m});
        return;
    }
    std::vector<int> table(size_t(n + 1) * size_t(m + 1));
    const auto at = [&](int i, int j) -> int & { return table[size_t(i) * size_t(m + 1) + j]; };
    for (int i = 0; i <= n; ++i)
        at(i, 0) = i;
    for (int j = 0; j <= m; ++j)
        at(0, j) = j;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= m; ++j) {
            at(i, j) = std::min({at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1),
                                 at(i - 1, j) + 1, at(i, j - 1) + 1});
        }
    }
    QVector<int> markedA, markedB;
    int i = n, j = m;
    while (i > 0 || j > 0) {
        // Equal characters are stepped over unmarked where that lies on a cheapest path. A
        // replacement marks both texts, a deletion only a, and an insertion only b. With j at 0
        // the deletion test holds, so the last branch is reached only while j is above 0.
        if (i > 0 && j > 0 && a[i - 1] == b[j - 1] && at(i, j) == at(i - 1, j - 1)) {
            --i;
            --j;
        } else if (i > 0 && j > 0 && at(i, j) == at(i - 1, j - 1) + 1) {
            markedA << --i;
            markedB << --j;
        } else if (i > 0 && at(i, j) == at(i - 1, j) + 1) {
            markedA << --i;
        } else {
            markedB << --j;
        }
    }
    // The walk collected the positions from the end, while appendSpan() needs them ascending.
    std::reverse(markedA.begin(), markedA.end());
    std::reverse(markedB.begin(), markedB.end());
    for (const int p : qAsConst(markedA))
        appendSpan(inA, p);
    for (const int p : qAsConst(markedB))
        appendSpan(inB, p);
}

// The form in which sources and translations are compared: exactly one closing line feed is
// dropped, so "Hi" and "Hi\n" are the same, but "Hi\n\n" still ends in one.
QString TranslationMemory::key(const QString &text)
{
    if (text.endsWith(QLatin1Char('\n')))
        return text.left(text.size() - 1);
    return text;
}

void TranslationMemory::clear()
{
    *this = TranslationMemory();
}

// Finds or creates the number of a source. Numbers are positions in sources and sourceLength, and
// the index stores them, so sources are only appended and never removed singly. Expects text that
// went through key() already.
int TranslationMemory::sourceFor(const QString &sourceKey)
{
    const auto found = sourceIndex.constFind(sourceKey);
    if (found != sourceIndex.constEnd())
        return found.value();
    const int number = int(sources.size());
    sources.push_back({sourceKey, {}});
    sourceLength.push_back(sourceKey.size());
    sourceIndex.insert(sourceKey, number);
    return number;
}

// Stores an entry and returns its number, or -1 for an empty translation or one equal to its
// source. The test comes before sourceFor(), so a refused entry leaves no source behind.
// entryList, live and entrySource are parallel and must grow together.
int TranslationMemory::addLive(const MemoryEntry &entry)
{
    const QString sourceKey = key(entry.source);
    if (entry.translation.isEmpty() || key(entry.translation) == sourceKey)
        return -1;
    const int number = entryList.size();
    const int source = sourceFor(sourceKey);
    entryList << entry;
    live << true;
    entrySource << source;
    sources[size_t(source)].entries << number;
    ++liveEntries;
    return number;
}

// Entries added here or by addEntry() are not registered in originEntry, so removeOrigin() does
// not find them even if they carry an origin.
void TranslationMemory::addEntries(const QVector<MemoryEntry> &entries)
{
    entryList.reserve(entryList.size() + entries.size());
    for (const MemoryEntry &entry : entries)
        addLive(entry);
    // One build after the whole batch instead of repeated ones while it is being added.
    buildIndex();
}

void TranslationMemory::addEntry(const MemoryEntry &entry)
{
    addLive(entry);
    if (int(sources.size()) - indexedSources > MaxUnindexedSources)
        buildIndex();
}

// The entry is only marked dead, because entry numbers are positions and removing one would shift
// the rest. Its source stays too, possibly with no entries, and collectFuzzy() passes over it.
void TranslationMemory::removeOrigin(const QString &origin)
{
    const auto found = originEntry.find(origin);
    if (found == originEntry.end())
        return;
    // Copied out first, as erasing invalidates the iterator.
    const int number = found.value();
    originEntry.erase(found);
    if (!live[number])
        return;
    live[number] = false;
    --liveEntries;
    sources[size_t(entrySource[number])].entries.removeOne(number);
}

// Replaces what the memory holds for one record. When neither source nor translation changed, the
// old entry stays, with its old time.
void TranslationMemory::setRecordTranslation(const QString &origin, const QString &source,
                                             const QString &translation, const QDateTime &when)
{
    const auto found = originEntry.constFind(origin);
    if (found != originEntry.constEnd()) {
        const MemoryEntry &old = entryList.at(found.value());
        if (live[found.value()] && old.translation == translation && old.source == source)
            return;
    }
    // Must come before the check below: a record whose translation was taken back has to lose its
    // former entry as well.
    removeOrigin(origin);
    if (RecordStatus::isUntranslatedText(source, translation))
        return;
    const int number = addLive({source, translation, origin, when});
    if (number >= 0)
        originEntry.insert(origin, number);
    if (int(sources.size()) - indexedSources > MaxUnindexedSources)
        buildIndex();
}

// The same replacement for many records. If an origin occurs twice, the later entry wins. The
// index is rebuilt once at the end, and only if new sources appeared; new entries of known sources
// need no rebuild, since the index holds source numbers only.
void TranslationMemory::setRecordTranslations(const QVector<MemoryEntry> &entries)
{
    for (const MemoryEntry &entry : entries) {
        const auto found = originEntry.constFind(entry.origin);
        if (found != originEntry.constEnd() && live[found.value()] &&
            entryList.at(found.value()).translation == entry.translation &&
            entryList.at(found.value()).source == entry.source)
            continue;
        removeOrigin(entry.origin);
        if (RecordStatus::isUntranslatedText(entry.source, entry.translation))
            continue;
        const int number = addLive(entry);
        if (number >= 0)
            originEntry.insert(entry.origin, number);
    }
    if (int(sources.size()) > indexedSources)
        buildIndex();
}

QVector<MemoryEntry> TranslationMemory::entries() const
{
    QVector<MemoryEntry> out;
    out.reserve(liveEntries);
    for (int i = 0; i < entryList.size(); ++i) {
        if (live[i])
            out << entryList.at(i);
    }
    return out;
}

// Builds two tables in the same layout: a flat list of source numbers, and a start array where the
// slice of slot x runs from start[x] to start[x + 1]. One list is ordered by pair bucket, the
// other by length.
void TranslationMemory::buildIndex()
{
    const int count = int(sources.size());
    // One bucket for about every four pairs keeps the lists short.
    qint64 grams = 0;
    for (int s = 0; s < count; ++s)
        grams += std::max(0, sourceLength[size_t(s)] - Gram + 1);
    // The number stays a power of two so that a mask can select the bucket. 100,000 pairs give
    // 32,768 buckets, the first size whose fourfold reaches them.
    quint32 buckets = 4096;
    while (buckets < (1u << 22) && qint64(buckets) * 4 < grams)
        buckets <<= 1;
    const quint32 mask = buckets - 1;
    bucketStart.assign(size_t(buckets) + 1, 0);
    // Each source once per bucket: two passes, counting then placing.
    std::vector<quint32> seen(buckets, quint32(-1));
    for (int pass = 0; pass < 2; ++pass) {
        // The marks of the counting pass must go: a bucket held by a single source would still
        // carry that source's number, and the placing pass would skip it and leave its slot
        // unfilled.
        std::fill(seen.begin(), seen.end(), quint32(-1));
        if (pass == 1) {
            quint32 total = 0;
            // Turns counts into start positions: 2, 0, 3 become 0, 2, 2 and a final 5. The extra
            // last slot closes the slice of the last bucket.
            for (quint32 b = 0; b <= buckets; ++b) {
                const quint32 here = bucketStart[b];
                bucketStart[b] = total;
                total += here;
            }
            bucketSources.assign(total, 0);
        }
        // Write positions that advance while placing, kept apart so that bucketStart still holds
        // the starts.
        std::vector<quint32> fill;
        if (pass == 1)
            fill.assign(bucketStart.begin(), bucketStart.end() - 1);
        for (int s = 0; s < count; ++s) {
            const QString &text = sources[size_t(s)].text;
            const QChar *p = text.constData();
            for (int i = 0; i + Gram <= text.size(); ++i) {
                const quint32 b = gramHash(p + i) & mask;
                if (seen[b] == quint32(s))
                    continue;
                seen[b] = quint32(s);
                if (pass == 0)
                    ++bucketStart[b];
                else
                    bucketSources[fill[b]++] = quint32(s);
            }
        }
    }
    int longest = 0;
    for (int s = 0; s < count; ++s)
        longest = std::max(longest, sourceLength[size_t(s)]);
    // One slot for each length from 0 to the longest, and one more for the closing total. Lengths
    // 3, 1, 3 give the starts 0, 0, 1, 1, 3 and byLength 1, 0, 2.
    lengthStart.assign(size_t(longest) + 2, 0);
    for (int s = 0; s < count; ++s)
        ++lengthStart[size_t(sourceLength[size_t(s)])];
    int total = 0;
    for (int l = 0; l <= longest + 1; ++l) {
        const int here = lengthStart[size_t(l)];
        lengthStart[size_t(l)] = total;
        total += here;
    }
    byLength.assign(size_t(count), 0);
    std::vector<int> fill(lengthStart.begin(), lengthStart.end());
    for (int s = 0; s < count; ++s)
        byLength[size_t(fill[size_t(sourceLength[size_t(s)])]++)] = s;
    // Sources numbered from here on are not in the tables, and collectFuzzy() scans them directly.
    indexedSources = count;
}

// Appends source number and distance of the similar sources, in no useful order; matches() sorts
// them. Sharing pairs is only a cheap filter, and verify() has the last word.
void TranslationMemory::collectFuzzy(const QString &query, const MatchOptions &options,
                                     QVector<QPair<int, int>> *found) const
{
    const int n = query.size();
    // Keeps the division by the threshold below from dividing by zero.
    const int threshold = std::clamp(options.threshold, 1, 99);
    // Lengths that can reach the threshold at all.
    const int minLength = (n * threshold + 99) / 100;
    const int maxLength = n * 100 / threshold;
    // The fewest pairs a match of that length must share with the query, as one edit destroys at
    // most two. A query of 15 at 75 % needs 14 - 2 * 3 = 8 from a source of 15, and 14 - 2 * 5 = 4
    // from one of 20. Zero or less means the filter cannot rule anything out.
    const auto need = [&](int length) {
        return (n - Gram + 1) - Gram * allowedDistance(std::max(n, length), threshold);
    };
    const auto verify = [&](int s) {
        const Source &candidate = sources[size_t(s)];
        // The query's own text is left out because matches() has already added it as the exact
        // match.
        if (candidate.entries.isEmpty() || candidate.text == query)
            return;
        const int length = sourceLength[size_t(s)];
        const int limit = allowedDistance(std::max(n, length), threshold);
        const int distance = boundedEditDistance(query, candidate.text, limit);
        if (distance <= limit)
            found->append({s, distance});
    };

    if (indexedSources > 0 && !bucketStart.empty()) {
        // bucketStart has one slot more than there are buckets, so this is the bucket count minus
        // one, the mask buildIndex() used.
        const quint32 mask = quint32(bucketStart.size() - 2);
        // The query's buckets with how often each occurs: a candidate holding a bucket shares
        // at most that many of the query's pairs through it, so the sum over the buckets it
        // holds is never below the pairs the two share.
        QHash<quint32, int> weights;
        for (int i = 0; i + Gram <= n; ++i)
            ++weights[gramHash(query.constData() + i) & mask];
        // Between calls counts is all zero. Only the touched slots are reset below, which spares
        // clearing the whole array for each query.
        thread_local std::vector<quint32> counts;
        thread_local std::vector<int> touched;
        if (counts.size() < size_t(indexedSources))
            counts.assign(size_t(indexedSources), 0);
        touched.clear();
        for (auto w = weights.constBegin(); w != weights.constEnd(); ++w) {
            const quint32 b = w.key();
            const quint32 weight = quint32(w.value());
            for (quint32 k = bucketStart[b]; k < bucketStart[b + 1]; ++k) {
                const quint32 s = bucketSources[k];
                if (counts[s] == 0)
                    touched.push_back(int(s));
                counts[s] += weight;
            }
        }
        for (const int s : touched) {
            const int length = sourceLength[size_t(s)];
            // Lengths with nothing required are left to the loop below, so no source is verified
            // twice.
            const int required = need(length);
            if (length >= minLength && length <= maxLength && required > 0 &&
                counts[size_t(s)] >= quint32(required))
                verify(s);
            // Has to run for rejected sources too, or their counts would leak into this thread's
            // next query.
            counts[size_t(s)] = 0;
        }
        // Lengths at which the pairs prove nothing: every source of such a length.
        const int lastLength = int(lengthStart.size()) - 2;
        for (int length = std::max(0, minLength); length <= std::min(maxLength, lastLength);
             ++length) {
            if (need(length) > 0)
                continue;
            for (int k = lengthStart[size_t(length)]; k < lengthStart[size_t(length) + 1]; ++k)
                verify(byLength[size_t(k)]);
        }
    }
    for (int s = indexedSources; s < int(sources.size()); ++s) {
        const int length = sourceLength[size_t(s)];
        if (length >= minLength && length <= maxLength)
            verify(s);
    }
}

// Appends one match for each distinct translation of a source, counting its uses and showing the
// origin and time of the latest. Nothing is appended if the excluded origin held the only entries.
void TranslationMemory::appendMatches(int source, int distance, int queryLength,
                                      const MatchOptions &options, QVector<MemoryMatch> *out) const
{
    const Source &s = sources[size_t(source)];
    QVector<MemoryMatch> group;
    for (const int number : s.entries) {
        const MemoryEntry &entry = entryList.at(number);
        if (!options.excludeOrigin.isEmpty() && entry.origin == options.excludeOrigin)
            continue;
        const QString translation = key(entry.translation);
        auto same = std::find_if(group.begin(), group.end(), [&](const MemoryMatch &m) {
            return m.translation == translation;
        });
        if (same == group.end()) {
            MemoryMatch match;
            match.source = s.text;
            match.translation = translation;
            match.exact = distance == 0;
            match.distance = distance;
            match.percent = match.exact ? 100 : matchPercent(distance, queryLength, s.text.size());
            group << match;
            // Appending may move the elements, so the iterator is taken anew.
            same = group.end() - 1;
        }
        ++same->uses;
        if (same->origin.isEmpty() || entry.when > same->when) {
            same->origin = entry.origin;
            same->when = entry.when;
        }
    }
    std::stable_sort(group.begin(), group.end(), [](const MemoryMatch &a, const MemoryMatch &b) {
        if (a.uses != b.uses)
            return a.uses > b.uses;
        return a.when > b.when;
    });
    *out << group;
}

// Exact matches come first and do not count towards maxFuzzy; the fuzzy ones follow, best first.
QVector<MemoryMatch> TranslationMemory::matches(const QString &source,
                                                const MatchOptions &options) const
{
    QVector<MemoryMatch> out;
    const QString query = key(source);
    const auto exact = sourceIndex.constFind(query);
    if (exact != sourceIndex.constEnd())
        appendMatches(exact.value(), 0, query.size(), options, &out);
    if (!options.fuzzy || query.isEmpty() || options.maxFuzzy <= 0)
        return out;
    QVector<QPair<int, int>> found;
    collectFuzzy(query, options, &found);
    // Candidates arrive in hash order, so the source number as last key makes the result the same
    // each time.
    std::sort(found.begin(), found.end(), [&](const QPair<int, int> &a, const QPair<int, int> &b) {
        const int pa = matchPercent(a.second, query.size(), sourceLength[size_t(a.first)]);
        const int pb = matchPercent(b.second, query.size(), sourceLength[size_t(b.first)]);
        if (pa != pb)
            return pa > pb;
        if (a.second != b.second)
            return a.second < b.second;
        return a.first < b.first;
    });
    int fuzzyCount = 0;
    for (const auto &candidate : qAsConst(found)) {
        if (fuzzyCount >= options.maxFuzzy)
            break;
        const int before = out.size();
        appendMatches(candidate.first, candidate.second, query.size(), options, &out);
        // One source can bring several translations. With maxFuzzy 3, two found and a group of
        // four, only the group's first, its most used, stays.
        while (out.size() > before && fuzzyCount + (out.size() - before) > options.maxFuzzy)
            out.removeLast();
        fuzzyCount += out.size() - before;
    }
    // Done after the trimming, so that the costly tables are built only for matches that are
    // returned.
    if (options.differences) {
        for (MemoryMatch &match : out) {
            if (!match.exact)
                differingSpans(match.source, query, &match.sourceDifferences,
                               &match.queryDifferences);
        }
    }
    return out;
}

// Looks up each distinct source among the untranslated records once, then hands the result to the
// records sharing it. The records themselves are not changed: the caller gets the fills.
QVector<PreTranslateFill> preTranslate(const TranslationMemory &memory,
                                       const QVector<PreTranslateRecord> &records,
                                       const PreTranslateOptions &options,
                                       PreTranslateSummary *summary)
{
    PreTranslateSummary counts;
    counts.records = records.size();
    MatchOptions matchOptions;
    matchOptions.fuzzy = options.fuzzy;
    matchOptions.threshold = options.fuzzyThreshold;
    // Only the first match is used, and an exact one stands before a fuzzy one.
    matchOptions.maxFuzzy = 1;
    matchOptions.differences = false;
    // Each distinct source once, looked up on several threads: the memory is only read.
    QHash<QString, int> distinct;
    QStringList keys;
    QVector<int> keyOf(records.size(), -1);
    for (int i = 0; i < records.size(); ++i) {
        if (!records[i].untranslated)
            continue;
        ++counts.untranslated;
        const QString sourceKey = TranslationMemory::key(records[i].source);
        auto found = distinct.constFind(sourceKey);
        if (found == distinct.constEnd()) {
            found = distinct.insert(sourceKey, keys.size());
            keys << sourceKey;
        }
        keyOf[i] = found.value();
    }
    QVector<PreTranslateFill> found(keys.size());
    const auto work = [&](int part, int parts) {
        // Each part takes every parts-th key, so no two threads write the same slot of found.
        for (int k = part; k < keys.size(); k += parts) {
            const QVector<MemoryMatch> matches = memory.matches(keys[k], matchOptions);
            if (!matches.isEmpty()) {
                // Here 0 merely marks the key as matched; the real record number is set when the
                // fills are made.
                found[k].record = 0;
                found[k].translation = matches.first().translation;
                found[k].percent = matches.first().percent;
            }
        }
    };
    int threads = options.threads > 0 ? options.threads : QThread::idealThreadCount();
    // At most one thread more than there are full blocks of 64 keys: 200 keys get up to 4. Small
    // jobs stay on the calling thread.
    threads = std::max(1, std::min(threads, int(keys.size()) / 64 + 1));
    // Without fuzzy matching a lookup is little more than a hash access, not worth starting
    // threads for.
    if (!options.fuzzy)
        threads = 1;
    if (threads == 1) {
        work(0, 1);
    } else {
        std::vector<std::thread> workers;
        for (int part = 1; part < threads; ++part)
            workers.emplace_back(work, part, threads);
        // The calling thread does part 0 itself. The workers use found and keys by reference, so
        // they must be joined before either is read below or goes out of scope.
        work(0, threads);
        for (std::thread &worker : workers)
            worker.join();
    }

    QVector<PreTranslateFill> fills;
    for (int i = 0; i < records.size(); ++i) {
        if (keyOf[i] < 0 || found[keyOf[i]].record < 0)
            continue;
        // A copy, since several records may share this result and differ in number and line end.
        PreTranslateFill fill = found[keyOf[i]];
        fill.record = i;
        // The record's own line end, as the editor keeps it.
        if (records[i].source.endsWith(QLatin1Char('\n')))
            fill.translation += QLatin1Char('\n');
        if (fill.percent == 100)
            ++counts.exact;
        else
            ++counts.fuzzy;
        fills << fill;
    }
    if (summary)
        *summary = counts;
    return fills;
}

QString describePreTranslate(const PreTranslateSummary &summary)
{
    QString text = QStringLiteral("%1 of %2 untranslated records filled (%3 exact, %4 fuzzy)")
                       .arg(summary.filled())
                       .arg(summary.untranslated)
                       .arg(summary.exact)
                       .arg(summary.fuzzy);
    // The remark about review is left out when nothing was filled; the full stop follows in both
    // cases.
    if (summary.filled() > 0)
        text += QStringLiteral("; each is marked \"needs review\"");
    return text + QLatin1Char('.');
}

// Record 12 of script "a" becomes "a#12". The memory compares origins as whole strings, so a
// record is only found again under exactly the same script text.
QString recordOrigin(const QString &script, int record)
{
    return script + QLatin1Char('#') + QString::number(record);
}
