#pragma once

#include <QVector>

#include <vector>

// Pairs the records of two versions of a sequence (an old script and a new one, or a file's
// entries and a script's records) whose keys are equal, by the neighbourhood they stand in, the
// way a patience diff aligns lines: keys that occur once on both sides are paired, and the
// records between two pairs that follow one another on both sides form a gap, aligned the same
// way; in a gap where no key is unique, a key that occurs as often on both sides is paired in
// order. What is left is aligned again as a whole until nothing more pairs. A
// key that is left with a different number of records on the two sides of its gap is a tie:
// nothing tells which record is which, so none of them is paired (unless all its old records
// carry the same value, and fewer new ones want it: then any of them gives the same result).
namespace RecordAlignment {

struct Result {
    QVector<int> oldOfNew;                // per new record: its old record, -1 for none
    QVector<int> newOfOld;                // per old record: its new record, -1 for none
    QVector<bool> oldTied;                // per old record: left unpaired by a tie
    QVector<QVector<int>> tiedCandidates; // per new record: the old records it ties among
};

// oldKeys and newKeys: the id of what must be equal for two records to pair, -1 for a record
// that takes no part. oldValues: the id of what an old record carries over (its translation);
// old records with equal key and value are interchangeable.
Result align(const QVector<int> &oldKeys, const QVector<int> &newKeys,
             const QVector<int> &oldValues);

// For pairs listed in the order of one side, with their positions on the other side given:
// which of them form the longest run whose positions grow (one of them where several are as
// long).
std::vector<bool> longestOrderedRun(const QVector<int> &positions);

} // namespace RecordAlignment
