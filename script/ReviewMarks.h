#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// What a reviewer and a translator say of one record beside its translation: whether it needs
// another look, whether a migration found its source rewritten, a note, and the quality checks
// silenced for it.
struct RecordReview {
    bool needsReview = false;
    // The translation was carried over from a script whose source text for this record differs;
    // kept until the translator marks the record done or edits its text.
    bool sourceChanged = false;
    QString note;
    QStringList silencedChecks; // short names of quality checks, sorted, each once

    bool isEmpty() const
    {
        return !needsReview && !sourceChanged && note.isEmpty() && silencedChecks.isEmpty();
    }
    bool operator==(const RecordReview &other) const
    {
        return needsReview == other.needsReview && sourceChanged == other.sourceChanged &&
               note == other.note && silencedChecks == other.silencedChecks;
    }
    bool operator!=(const RecordReview &other) const { return !(*this == other); }
};

// The review marks of one script's records, keyed by record number: the position of the record
// among the script's records, as the n-th text of its text patch. A record without marks has no
// entry; setting a record's marks to empty removes its entry.
class ReviewMarks {
public:
    RecordReview at(int record) const { return entries.value(record); }
    void set(int record, const RecordReview &review);
    void clear() { entries.clear(); }

    bool needsReview(int record) const { return entries.value(record).needsReview; }
    void setNeedsReview(int record, bool needsReview);
    bool isSourceChanged(int record) const { return entries.value(record).sourceChanged; }
    void setSourceChanged(int record, bool changed);
    QString note(int record) const { return entries.value(record).note; }
    void setNote(int record, const QString &note);
    bool isCheckSilenced(int record, const QString &check) const;
    void setCheckSilenced(int record, const QString &check, bool silenced);

    bool isEmpty() const { return entries.isEmpty(); }
    int needsReviewCount() const;
    int sourceChangedCount() const;
    int noteCount() const;
    // The records that have marks, in ascending order.
    QList<int> records() const { return entries.keys(); }

    bool operator==(const ReviewMarks &other) const { return entries == other.entries; }
    bool operator!=(const ReviewMarks &other) const { return !(*this == other); }

private:
    QMap<int, RecordReview> entries;
};

// The file beside a text patch that holds its review marks: the patch's path with ".review"
// appended ("s0001.ztp.review"). The text patch format stays as it is; a patch without such a
// file has no marks.
QString reviewFilePath(const QString &patchPath);

// The marks as the review file holds them: UTF-8 JSON with a format tag, the SHA-1 of the patch
// file they were saved with, and one object per record that has marks. Each mark is a key written
// only when set ("sourceChanged" included), so a file without a key reads as that mark unset.
QByteArray buildReviewFile(const ReviewMarks &marks, const QByteArray &patchBytes);

// Reads a review file's bytes. False plus an error for a file that is not a review file or is
// damaged. Records at or past recordCount (when it is not negative) are refused as damage.
// matchesPatch, when given, tells whether the file was saved with these patch bytes (a review
// file left from another save of the patch still loads; the caller may warn).
bool readReviewFile(const QByteArray &bytes, int recordCount, const QByteArray &patchBytes,
                    ReviewMarks *marks, bool *matchesPatch, QString *error);

// Reads the review file beside the patch, if there is one: no file gives empty marks and true.
// The error names the file and the reason.
bool loadReviewMarks(const QString &patchPath, const QByteArray &patchBytes, int recordCount,
                     ReviewMarks *marks, bool *matchesPatch, QString *error);

// Writes the patch bytes and, beside them, the review file: both through temporary files, the
// review file renamed into place right after the patch. With no marks, a review file left from an
// earlier save is removed, so that it never attaches old marks to new texts. The error names the
// file that failed and the reason; a failure of the patch writes no review file.
bool writePatchWithReview(const QString &patchPath, const QByteArray &patchBytes,
                          const ReviewMarks &marks, QString *error);
