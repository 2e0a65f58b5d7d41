/*
 * Presents the text commands of a script as table rows and keeps running totals of their states.
 * setScript builds a row per text command; the refresh methods later read translations or review
 * marks again, measure the rows and report the changed cells. Review marks are looked up by row
 * number, translations by command id, and rowByCommand leads from the second to the first. The
 * totals follow the flags of the rows, so a row's flags may change only between taking it out of
 * the totals and counting it again, or during a full recount. The script and the marks are read
 * again on each refresh and must stay alive while they are set.
 */
#include "app/RecordsModel.h"

#include "script/SpeakerNameTable.h"
#include "script/DatObject.h"
#include "script/RecordSpeakers.h"
#include "script/RecordStatus.h"
#include "script/ReviewMarks.h"
#include "script/TextCodecs.h"
#include "script/ThreadCodec.h"

#include <QColor>

namespace {

// Line breaks and tabs would cut a table cell short; they show as visible marks.
QString oneLine(QString text)
{
    // Each character gets its own mark, so a CRLF shows as two marks and can be told from a lone
    // line feed.
    text.replace(QLatin1Char('\n'), QChar(0x21B5));
    text.replace(QLatin1Char('\r'), QChar(0x240D));
    text.replace(QLatin1Char('\t'), QChar(0x2192));
    return text;
}

} // namespace

RecordsModel::RecordsModel(QObject *parent) : QAbstractTableModel(parent) {}

// A null script leaves an empty table with zero totals.
void RecordsModel::setScript(DatObject *script, QTextCodec *codec, const ReviewMarks *marks)
{
    // Views and the filter proxy must let go of their row numbers before the rows are replaced;
    // the proxy drops its pin on this signal.
    beginResetModel();
    datObject = script;
    measureCodec = codec;
    openMeasureCodec = threadFriendlyCodec(codec);
    reviewMarks = marks;
    rows.clear();
    rowByCommand.clear();
    // These texts are keyed by the old script's command ids, which would name other records in the
    // new one.
    carriedTexts.clear();
    counts = RecordProgress();
    if (datObject) {
        const QVector<int> speakers = speakerCodesOfCommands(*datObject);
        for (int i = 0; i < datObject->commands.size(); ++i) {
            if (!datObject->isTextCommand(i))
                continue;
            WorkspaceRecord row;
            row.command = i;
            row.speakerCode = speakers[i];
            if (row.speakerCode != -1)
                row.speaker = speakerName(row.speakerCode);
            row.voice = datObject->audioFileName(i);
            row.source = datObject->sourceText(i);
            // The source has to be set before this, since storedTranslation falls back to it.
            row.translation = storedTranslation(row);
            if (reviewMarks) {
                // The row is not appended yet, so rows.size() is the number it is about to get. If
                // commands 0, 3 and 4 hold text, command 3 reads mark 1.
                const RecordReview review = reviewMarks->at(rows.size());
                row.needsReview = review.needsReview;
                row.sourceChanged = review.sourceChanged;
                row.note = review.note;
            }
            // Measuring comes after the review is read, because sourceChanged feeds the flags, and
            // before counting, because the totals are taken from those flags.
            measureRow(row);
            count(row, 1);
            rowByCommand.insert(i, rows.size());
            rows.append(row);
        }
    }
    endResetModel();
    emit progressChanged();
}

void RecordsModel::setCodec(QTextCodec *codec)
{
    measureCodec = codec;
    openMeasureCodec = threadFriendlyCodec(codec);
    // The codec alters byte counts and flags but no text, so the translations are not read again.
    measureEveryRow(false);
    if (!rows.isEmpty())
        emit dataChanged(index(0, BytesColumn), index(rows.size() - 1, StateColumn));
    emit progressChanged();
}

void RecordsModel::refreshRecord(int command)
{
    const int r = rowOfCommand(command);
    if (r == -1)
        return;
    WorkspaceRecord &row = rows[r];
    // Taken out of the totals with its old flags, before they change. For a row that becomes
    // translated, this lowers records by 1 and the second call raises records and translated by 1,
    // so only translated grows.
    count(row, -1);
    row.translation = storedTranslation(row);
    measureRow(row);
    count(row, 1);
    // The columns a text changes: a table sorted by another keeps its order without a new sort.
    emit dataChanged(index(r, TranslationColumn), index(r, StateColumn));
    emit progressChanged();
}

void RecordsModel::refreshTranslations()
{
    // Every row is read from the script again, for changes that touch many records at once.
    measureEveryRow(true);
    if (!rows.isEmpty())
        emit dataChanged(index(0, 0), index(rows.size() - 1, ColumnCount - 1));
    emit progressChanged();
}

// Leaves the totals to the caller. Without marks the row gets the values of a default
// RecordReview.
void RecordsModel::readReview(int r)
{
    const RecordReview review = reviewMarks ? reviewMarks->at(r) : RecordReview();
    rows[r].needsReview = review.needsReview;
    rows[r].sourceChanged = review.sourceChanged;
    rows[r].note = review.note;
    // The flags depend on sourceChanged, so they are worked out again even though the text is the
    // same.
    measureRow(rows[r]);
}

void RecordsModel::refreshReview(int recordNumber)
{
    if (recordNumber < 0 || recordNumber >= rows.size())
        return;
    count(rows[recordNumber], -1);
    readReview(recordNumber);
    count(rows[recordNumber], 1);
    emit dataChanged(index(recordNumber, StateColumn), index(recordNumber, NoteColumn));
    emit progressChanged();
}

void RecordsModel::refreshReviews()
{
    // Starting from zero replaces the subtraction of each row's old state; every row is counted
    // once below.
    counts = RecordProgress();
    for (int r = 0; r < rows.size(); ++r) {
        readReview(r);
        count(rows[r], 1);
    }
    if (!rows.isEmpty())
        emit dataChanged(index(0, 0), index(rows.size() - 1, ColumnCount - 1));
    emit progressChanged();
}

// Changes no data: the signal alone makes views repaint and a dynamic filter judge the row again.
// A column out of range stands for the whole row.
void RecordsModel::touchRow(int row, int column)
{
    if (row < 0 || row >= rows.size())
        return;
    if (column >= 0 && column < ColumnCount)
        emit dataChanged(index(row, column), index(row, column));
    else
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void RecordsModel::markSourceChanged(int command, bool changed)
{
    const int r = rowOfCommand(command);
    if (r == -1)
        return;
    // Remembers the translation as it stands now. measureRow flags the record while its text still
    // equals this one, so a real edit lifts the flag and going back to the old text brings it
    // back.
    if (changed)
        carriedTexts.insert(command, storedTranslation(rows[r]));
    else
        carriedTexts.remove(command);
    // Has to follow the change to carriedTexts, which measureRow consults.
    refreshRecord(command);
}

int RecordsModel::rowOfCommand(int command) const
{
    return rowByCommand.value(command, -1);
}

int RecordsModel::commandAt(int row) const
{
    return row >= 0 && row < rows.size() ? rows[row].command : -1;
}

QString RecordsModel::storedTranslation(const WorkspaceRecord &row) const
{
    // A command without a stored text yields its source, which then measures as untranslated. The
    // script is not checked for null, as rows exist only while one is set.
    const int entry = datObject->findLocalizedText(row.command);
    return entry == -1 ? row.source : datObject->localizedTexts[entry].text;
}

void RecordsModel::measureRow(WorkspaceRecord &row)
{
    // A text equal to its source is untranslated, however it got there: the export and
    // zelvar-cli check count it so too.
    const RecordStatus::Measure measure =
        RecordStatus::measure(openMeasureCodec, row.source, row.translation, false);
    row.bytes = measure.bytes;
    row.flags = measure.flags;
    const auto carried = carriedTexts.constFind(row.command);
    // Two ways lead to this flag: a review mark sets it whatever the text is, a carried text only
    // while the translation matches it. Both sides pass through withClosingLineFeed, so that a
    // closing line feed alone does not pass for an edit.
    if (row.sourceChanged ||
        (carried != carriedTexts.cend() &&
         withClosingLineFeed(*carried) == withClosingLineFeed(row.translation)))
        row.flags |= RecordStatus::SourceChanged;
}

void RecordsModel::measureEveryRow(bool readTranslations)
{
    // Every row is counted afresh below, so no old state has to be subtracted.
    counts = RecordProgress();
    for (WorkspaceRecord &row : rows) {
        if (readTranslations)
            row.translation = storedTranslation(row);
        measureRow(row);
        count(row, 1);
    }
}

// Adds the row to the totals with sign 1 and takes it out with -1. One row can count in several
// totals, so they need not add up to records.
void RecordsModel::count(const WorkspaceRecord &row, int sign)
{
    counts.records += sign;
    if (row.flags & RecordStatus::Translated)
        counts.translated += sign;
    if (row.flags & RecordStatus::TooLong)
        counts.tooLong += sign;
    if (row.flags & RecordStatus::Unencodable)
        counts.unencodable += sign;
    if (row.flags & RecordStatus::SourceChanged)
        counts.sourceChanged += sign;
    if (row.needsReview)
        counts.needsReview += sign;
}

int RecordsModel::rowCount(const QModelIndex &parent) const
{
    // Rows of a table have no children, hence 0 below a valid index.
    return parent.isValid() ? 0 : rows.size();
}

int RecordsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecordsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return QVariant();
    const WorkspaceRecord &row = rows[index.row()];
    switch (role) {
    case CommandRole:
        return row.command;
    case FlagsRole:
        return row.flags;
    // Numeric columns hand out integers, so that 9 sorts before 10; as text, "10" would come
    // first. The other columns sort by what they display.
    case SortRole:
        switch (index.column()) {
        case NumberColumn:
            return index.row();
        case CommandColumn:
            return row.command;
        case BytesColumn:
            return row.bytes;
        case StateColumn:
            // The review mark joins the flags as an extra high bit: of two rows with flags 0x3,
            // the one needing review has the key 0x10003 and sorts after the other.
            return row.flags | (row.needsReview ? 0x10000 : 0);
        default:
            return data(index, Qt::DisplayRole);
        }
    // Gives the text with its real line breaks, where the cell shows marks on a single line.
    case Qt::ToolTipRole:
        if (index.column() == SourceColumn)
            return row.source;
        if (index.column() == TranslationColumn)
            return row.translation;
        if (index.column() == NoteColumn)
            return row.note;
        return QVariant();
    case Qt::ForegroundRole:
        if (index.column() == BytesColumn || index.column() == StateColumn) {
            // Problems are tested before Translated, so a translated text that is too long shows
            // red, not green.
            if (row.flags & (RecordStatus::TooLong | RecordStatus::Unencodable))
                return QColor(0x88, 0x00, 0x00);
            if (row.flags & RecordStatus::Translated)
                return QColor(0x00, 0x88, 0x00);
        }
        return QVariant();
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    switch (index.column()) {
    case NumberColumn:
        return index.row() + 1;
    case CommandColumn:
        return row.command;
    case SpeakerColumn:
        return row.speaker;
    case VoiceColumn:
        return row.voice;
    case SourceColumn:
        return oneLine(row.source);
    case TranslationColumn:
        return oneLine(row.translation);
    case BytesColumn:
        return row.bytes;
    case StateColumn:
        return row.needsReview
                   ? RecordStatus::describe(row.flags) + QStringLiteral(", needs review")
                   : RecordStatus::describe(row.flags);
    case NoteColumn:
        return oneLine(row.note);
    default:
        return QVariant();
    }
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and other roles keep the base class's answer.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NumberColumn:
        return QStringLiteral("#");
    case CommandColumn:
        return QStringLiteral("Id");
    case SpeakerColumn:
        return QStringLiteral("Speaker");
    case VoiceColumn:
        return QStringLiteral("Voice");
    case SourceColumn:
        return QStringLiteral("Source");
    case TranslationColumn:
        return QStringLiteral("Translation");
    case BytesColumn:
        return QStringLiteral("Bytes");
    case StateColumn:
        return QStringLiteral("State");
    case NoteColumn:
        return QStringLiteral("Note");
    default:
        return QVariant();
    }
}
