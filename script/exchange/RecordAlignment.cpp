#include "script/exchange/RecordAlignment.h"

#include <algorithm>
#include <utility>

// The toolkit has no sequence alignment; an LCS table over two scripts of 30,000 records would
// take 900 million cells, while anchoring on unique keys costs about n log n for two versions
// of one script.
namespace RecordAlignment {

std::vector<bool> longestOrderedRun(const QVector<int> &positions)
{
    const int n = int(positions.size());
    std::vector<int> tailOfLength; // the pair ending the best run of each length
    std::vector<int> previous(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const auto at =
            std::lower_bound(tailOfLength.begin(), tailOfLength.end(), positions[i],
                             [&](int pair, int value) { return positions[pair] < value; });
        const size_t length = size_t(at - tailOfLength.begin());
        previous[size_t(i)] = length > 0 ? tailOfLength[length - 1] : -1;
        if (at == tailOfLength.end())
            tailOfLength.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> inRun(size_t(n), false);
    for (int i = tailOfLength.empty() ? -1 : tailOfLength.back(); i != -1; i = previous[size_t(i)])
        inRun[size_t(i)] = true;
    return inRun;
}

namespace {

struct Range {
    int oldBegin, oldEnd, newBegin, newEnd;
};

class Aligner {
public:
    Aligner(const QVector<int> &oldKeys, const QVector<int> &newKeys, const QVector<int> &oldValues)
        : oldKeys(oldKeys), newKeys(newKeys), oldValues(oldValues)
    {
        int keys = 0;
        for (const int key : oldKeys)
            keys = qMax(keys, key + 1);
        for (const int key : newKeys)
            keys = qMax(keys, key + 1);
        seenIn.assign(size_t(keys), 0);
        oldCount.assign(size_t(keys), 0);
        newCount.assign(size_t(keys), 0);
        lastOld.assign(size_t(keys), -1);
        result.oldOfNew.fill(-1, newKeys.size());
        result.newOfOld.fill(-1, oldKeys.size());
        result.oldTied.fill(false, oldKeys.size());
        result.tiedCandidates.resize(newKeys.size());
    }

    Result run()
    {
        // The whole again, until it pairs nothing more: records left over in gaps that were cut
        // apart may find their fellows across them.
        for (int before = -1; before != pairs;) {
            before = pairs;
            std::vector<Range> ranges{{0, int(oldKeys.size()), 0, int(newKeys.size())}};
            while (!ranges.empty()) {
                const Range range = ranges.back();
                ranges.pop_back();
                alignRange(range, ranges);
            }
        }
        return result;
    }

private:
    bool oldFree(int o) const
    {
        return oldKeys[o] >= 0 && result.newOfOld[o] == -1 && !result.oldTied[o];
    }
    bool newFree(int n) const
    {
        return newKeys[n] >= 0 && result.oldOfNew[n] == -1 && result.tiedCandidates[n].isEmpty();
    }
    void pair(int o, int n)
    {
        result.newOfOld[o] = n;
        result.oldOfNew[n] = o;
        ++pairs;
    }
    // The counts of the range's free records, per key, valid while seenIn[key] == pass.
    void count(const Range &range)
    {
        ++pass;
        for (int o = range.oldBegin; o < range.oldEnd; ++o) {
            if (!oldFree(o))
                continue;
            const size_t key = size_t(oldKeys[o]);
            touch(key);
            ++oldCount[key];
            lastOld[key] = o;
        }
        for (int n = range.newBegin; n < range.newEnd; ++n) {
            if (!newFree(n))
                continue;
            const size_t key = size_t(newKeys[n]);
            touch(key);
            ++newCount[key];
        }
    }
    void touch(size_t key)
    {
        if (seenIn[key] == pass)
            return;
        seenIn[key] = pass;
        oldCount[key] = 0;
        newCount[key] = 0;
    }

    void alignRange(const Range &range, std::vector<Range> &ranges)
    {
        if (range.oldBegin >= range.oldEnd || range.newBegin >= range.newEnd)
            return;
        count(range);
        // Keys that occur once on both sides, in new order.
        QVector<int> uniqueNew, uniqueOld;
        for (int n = range.newBegin; n < range.newEnd; ++n) {
            if (!newFree(n))
                continue;
            const size_t key = size_t(newKeys[n]);
            if (oldCount[key] == 1 && newCount[key] == 1) {
                uniqueNew << n;
                uniqueOld << lastOld[key];
            }
        }
        if (uniqueNew.isEmpty()) {
            alignGap(range);
            return;
        }
        // Every unique key pairs. Between two pairs that follow one another on both sides lies
        // a gap aligned again, since a key repeated in the range may be unique there; a moved
        // block brings its own gaps along.
        int oldFrom = range.oldBegin, newFrom = range.newBegin;
        for (int p = 0; p < uniqueNew.size(); ++p) {
            pair(uniqueOld[p], uniqueNew[p]);
            if (uniqueOld[p] >= oldFrom)
                ranges.push_back({oldFrom, uniqueOld[p], newFrom, uniqueNew[p]});
            oldFrom = uniqueOld[p] + 1;
            newFrom = uniqueNew[p] + 1;
        }
        if (oldFrom <= range.oldEnd)
            ranges.push_back({oldFrom, range.oldEnd, newFrom, range.newEnd});
    }

    // A gap without a unique key: the records of each key on both sides, in order.
    void alignGap(const Range &range)
    {
        std::vector<std::pair<int, int>> olds, news; // key, position
        for (int o = range.oldBegin; o < range.oldEnd; ++o) {
            if (oldFree(o) && newCount[size_t(oldKeys[o])] > 0)
                olds.emplace_back(oldKeys[o], o);
        }
        for (int n = range.newBegin; n < range.newEnd; ++n) {
            if (newFree(n) && oldCount[size_t(newKeys[n])] > 0)
                news.emplace_back(newKeys[n], n);
        }
        std::sort(olds.begin(), olds.end());
        std::sort(news.begin(), news.end());
        size_t o = 0, n = 0;
        while (o < olds.size() && n < news.size()) {
            const int key = olds[o].first;
            // Both lists hold only keys found on both sides, so each key meets its fellows.
            if (news[n].first < key) {
                ++n;
                continue;
            }
            if (news[n].first > key) {
                ++o;
                continue;
            }
            size_t oldEnd = o, newEnd = n;
            while (oldEnd < olds.size() && olds[oldEnd].first == key)
                ++oldEnd;
            while (newEnd < news.size() && news[newEnd].first == key)
                ++newEnd;
            const size_t oldSize = oldEnd - o, newSize = newEnd - n;
            bool interchangeable = true;
            for (size_t k = o + 1; k < oldEnd; ++k)
                interchangeable =
                    interchangeable && oldValues[olds[k].second] == oldValues[olds[o].second];
            if (oldSize == newSize || (newSize < oldSize && interchangeable)) {
                for (size_t k = 0; k < newSize; ++k)
                    pair(olds[o + k].second, news[n + k].second);
            } else {
                QVector<int> candidates;
                for (size_t k = o; k < oldEnd; ++k) {
                    candidates << olds[k].second;
                    result.oldTied[olds[k].second] = true;
                }
                for (size_t k = n; k < newEnd; ++k)
                    result.tiedCandidates[news[k].second] = candidates;
            }
            o = oldEnd;
            n = newEnd;
        }
    }

    const QVector<int> &oldKeys;
    const QVector<int> &newKeys;
    const QVector<int> &oldValues;
    std::vector<int> seenIn, oldCount, newCount, lastOld;
    int pass = 0;
    int pairs = 0;
    Result result;
};

} // namespace

Result align(const QVector<int> &oldKeys, const QVector<int> &newKeys,
             const QVector<int> &oldValues)
{
    return Aligner(oldKeys, newKeys, oldValues).run();
}

} // namespace RecordAlignment
