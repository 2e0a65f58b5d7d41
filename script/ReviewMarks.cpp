/*
 * Keeps review marks per record in memory and stores them as JSON in a file beside the text patch.
 * Changes to single records go through one setter that puts a review in normal form and drops it
 * when nothing is left in it. Saving writes the patch first, then the marks together with a digest
 * of the patch bytes. Loading compares that digest with the patch bytes it is given and reports a
 * mismatch to the caller, but still hands over the marks.
 */
#include "script/ReviewMarks.h"

#include "script/FileIO.h"
#include "script/ModelSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using ModelSupport::setError;

namespace {

// The key's presence identifies a review file, and its value is the format version.
const QString FormatKey = QStringLiteral("zelvarReview");
constexpr int FormatVersion = 1;

QString patchDigest(const QByteArray &patchBytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(patchBytes, QCryptographicHash::Sha1).toHex());
}

QString damaged(const QString &what)
{
    return QStringLiteral("This review file is damaged: %1.").arg(what);
}

} // namespace

// The other setters end here, which keeps the rule that an entry in the map is never empty. A
// negative record number is ignored without an error.
void ReviewMarks::set(int record, const RecordReview &review)
{
    if (record < 0)
        return;
    RecordReview kept = review;
    // Puts the names in one normal form, so that equal sets compare equal and build the same file:
    // "b", "a", "", "b" becomes "a", "b".
    kept.silencedChecks.removeAll(QString());
    kept.silencedChecks.sort();
    kept.silencedChecks.removeDuplicates();
    if (kept.isEmpty())
        entries.remove(record);
    else
        entries.insert(record, kept);
}

// Like the setters below, changes one field of a copy and stores the whole review again. A record
// without an entry starts from a default review, and clearing its last mark removes the entry.
void ReviewMarks::setNeedsReview(int record, bool needsReview)
{
    RecordReview review = at(record);
    review.needsReview = needsReview;
    set(record, review);
}

void ReviewMarks::setSourceChanged(int record, bool changed)
{
    RecordReview review = at(record);
    review.sourceChanged = changed;
    set(record, review);
}

void ReviewMarks::setNote(int record, const QString &note)
{
    RecordReview review = at(record);
    review.note = note;
    set(record, review);
}

bool ReviewMarks::isCheckSilenced(int record, const QString &check) const
{
    return entries.value(record).silencedChecks.contains(check);
}

void ReviewMarks::setCheckSilenced(int record, const QString &check, bool silenced)
{
    RecordReview review = at(record);
    // Removing the name first serves both directions: silencing twice leaves one entry, and
    // unsilencing needs nothing more.
    review.silencedChecks.removeAll(check);
    if (silenced)
        review.silencedChecks.append(check);
    set(record, review);
}

int ReviewMarks::needsReviewCount() const
{
    // Iterating a QMap yields its values, so the predicate gets the reviews and not the record
    // numbers.
    return int(std::count_if(entries.cbegin(), entries.cend(),
                             [](const RecordReview &review) { return review.needsReview; }));
}

int ReviewMarks::sourceChangedCount() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(),
                             [](const RecordReview &review) { return review.sourceChanged; }));
}

int ReviewMarks::noteCount() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(),
                             [](const RecordReview &review) { return !review.note.isEmpty(); }));
}

QString reviewFilePath(const QString &patchPath)
{
    return patchPath + QStringLiteral(".review");
}

QByteArray buildReviewFile(const ReviewMarks &marks, const QByteArray &patchBytes)
{
    QJsonArray records;
    // The map's keys come in ascending order, so the order of the list does not depend on the
    // order in which marks were set.
    for (int record : marks.records()) {
        const RecordReview review = marks.at(record);
        QJsonObject entry{{QStringLiteral("record"), record}};
        if (review.needsReview)
            entry.insert(QStringLiteral("needsReview"), true);
        if (review.sourceChanged)
            entry.insert(QStringLiteral("sourceChanged"), true);
        if (!review.note.isEmpty())
            entry.insert(QStringLiteral("note"), review.note);
        if (!review.silencedChecks.isEmpty())
            entry.insert(QStringLiteral("silencedChecks"),
                         QJsonArray::fromStringList(review.silencedChecks));
        records.append(entry);
    }
    const QJsonObject file{{FormatKey, FormatVersion},
                           {QStringLiteral("patchSha1"), patchDigest(patchBytes)},
                           {QStringLiteral("records"), records}};
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

// Both marks and matchesPatch may be null. They are written only after the whole file has passed,
// so a failed read leaves the caller's values as they were.
bool readReviewFile(const QByteArray &bytes, int recordCount, const QByteArray &patchBytes,
                    ReviewMarks *marks, bool *matchesPatch, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().contains(FormatKey)) {
        setError(error, QStringLiteral("This is not a Zelvar review file."));
        return false;
    }
    const QJsonObject file = document.object();
    // A version that is no whole number reads as 0 and is refused here too.
    if (file.value(FormatKey).toInt() != FormatVersion) {
        setError(error, QStringLiteral("This review file has format version %1; this tool reads "
                                       "version %2.")
                            .arg(file.value(FormatKey).toVariant().toString())
                            .arg(FormatVersion));
        return false;
    }
    if (!file.value(QStringLiteral("records")).isArray()) {
        setError(error, damaged(QStringLiteral("it has no list of records")));
        return false;
    }
    ReviewMarks read;
    for (const QJsonValue &value : file.value(QStringLiteral("records")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonValue recordValue = entry.value(QStringLiteral("record"));
        const double number = recordValue.toDouble(-1);
        // Refuses a missing or non-numeric record, a negative one and a fraction such as 2.5. With
        // a recordCount of 10, record 9 passes and 10 is refused; a negative recordCount turns the
        // upper bound off.
        if (!recordValue.isDouble() || number < 0 || number != int(number) ||
            (recordCount >= 0 && number >= recordCount)) {
            setError(error,
                     damaged(recordCount >= 0
                                 ? QStringLiteral("it names record %1 of a script of %2 records")
                                       .arg(recordValue.toVariant().toString())
                                       .arg(recordCount)
                                 : QStringLiteral("it names record %1")
                                       .arg(recordValue.toVariant().toString())));
            return false;
        }
        RecordReview review;
        // A key that is missing or holds another type reads as unset and is no damage.
        review.needsReview = entry.value(QStringLiteral("needsReview")).toBool();
        review.sourceChanged = entry.value(QStringLiteral("sourceChanged")).toBool();
        review.note = entry.value(QStringLiteral("note")).toString();
        for (const QJsonValue &check : entry.value(QStringLiteral("silencedChecks")).toArray())
            review.silencedChecks.append(check.toString());
        // If a record is listed twice the later entry replaces the earlier one, and a later entry
        // without marks removes it.
        read.set(int(number), review);
    }
    if (matchesPatch)
        *matchesPatch =
            file.value(QStringLiteral("patchSha1")).toString() == patchDigest(patchBytes);
    if (marks)
        *marks = read;
    return true;
}

bool loadReviewMarks(const QString &patchPath, const QByteArray &patchBytes, int recordCount,
                     ReviewMarks *marks, bool *matchesPatch, QString *error)
{
    const QString path = reviewFilePath(patchPath);
    // The results for "no review file" are set before anything can return. They also stand after a
    // failed read, because readReviewFile then leaves both untouched.
    if (matchesPatch)
        *matchesPatch = true;
    if (marks)
        marks->clear();
    if (pathStatus(path).kind == PathKind::Missing)
        return true;
    QByteArray bytes;
    QString reason;
    if (!readWholeFile(path, &bytes, nullptr, &reason)) {
        setError(error, QStringLiteral("Can't read the review file %1: %2.")
                            .arg(shownPath(path),
                                 reason.isEmpty() ? QStringLiteral("unknown error") : reason));
        return false;
    }
    QString formatError;
    if (!readReviewFile(bytes, recordCount, patchBytes, marks, matchesPatch, &formatError)) {
        setError(error, QStringLiteral("%1: %2").arg(shownPath(path), formatError));
        return false;
    }
    return true;
}

// False does not mean that nothing was written: once the patch is saved, a failure with the marks
// still returns false and the new patch stays.
bool writePatchWithReview(const QString &patchPath, const QByteArray &patchBytes,
                          const ReviewMarks &marks, QString *error)
{
    QString reason;
    QString writeError;
    // The system's reason behind the error, unless the error holds it already.
    const auto withReason = [&reason](const QString &text) {
        return reason.isEmpty() || text.contains(reason)
                   ? text
                   : QStringLiteral("%1 (%2)").arg(text, reason);
    };
    // Stops before the review file is touched, so the old marks stay beside the old patch.
    if (!writeWholeFile(patchPath, patchBytes, &writeError, &reason)) {
        setError(error, QStringLiteral("%1: %2").arg(shownPath(patchPath), withReason(writeError)));
        return false;
    }
    const QString path = reviewFilePath(patchPath);
    // A device or FIFO given as the patch has no place beside it for marks.
    const PathKind patchKind = pathStatus(patchPath).kind;
    // The kind is asked for after the write, because a new patch has no file before it. Having no
    // marks to lose is a success here.
    if (patchKind != PathKind::Regular) {
        if (marks.isEmpty())
            return true;
        setError(error, QStringLiteral("The review marks of %1 were not saved: it is not a "
                                       "regular file.")
                            .arg(shownPath(patchPath)));
        return false;
    }
    if (marks.isEmpty()) {
        // Success if there was no old review file or it could be removed.
        if (pathStatus(path).kind == PathKind::Missing || QFile::remove(path))
            return true;
        setError(error, QStringLiteral("The text patch was saved, but the old review file %1 "
                                       "could not be removed.")
                            .arg(shownPath(path)));
        return false;
    }
    // Cleared so that withReason can't attach a reason left from writing the patch to an error
    // about the review file.
    reason.clear();
    // The digest is taken from the same bytes just written as the patch, so the next load finds
    // the two matching until the patch changes.
    if (!writeWholeFile(path, buildReviewFile(marks, patchBytes), &writeError, &reason)) {
        setError(error, QStringLiteral("The text patch was saved, but its review marks were not: "
                                       "%1: %2")
                            .arg(shownPath(path), withReason(writeError)));
        return false;
    }
    return true;
}
