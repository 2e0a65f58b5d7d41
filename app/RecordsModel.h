#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QVector>

class DatObject;
class QTextCodec;
class ReviewMarks;

// One record as the workspace lists it. Texts are decoded once when the script is taken; the
// translation follows the model's localized text.
struct WorkspaceRecord {
    int command = -1;
    int speakerCode = -1;
    QString speaker;
    QString voice;
    QString source;
    QString translation;
    int bytes = 0;
    int flags = 0;
    // From the review marks: another look asked for, the source changed under a carried
    // translation, and the translator's note.
    bool needsReview = false;
    bool sourceChanged = false;
    QString note;
};

// Counts over every record of the open script.
struct RecordProgress {
    int records = 0;
    int translated = 0;
    int tooLong = 0;
    int unencodable = 0;
    int sourceChanged = 0;
    int needsReview = 0;
};

// The records of the walked script as a table: number, command id, speaker, voice, source,
// translation, bytes in the chosen codec and state. It reads the model and never creates an
// entry: a record without one shows its source, as the editor would.
class RecordsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        NumberColumn,
        CommandColumn,
        SpeakerColumn,
        VoiceColumn,
        SourceColumn,
        TranslationColumn,
        BytesColumn,
        StateColumn,
        NoteColumn,
        ColumnCount
    };
    enum Role {
        CommandRole = Qt::UserRole + 1, // the command id of the row
        FlagsRole,                      // RecordStatus flags
        SortRole,                       // numbers as numbers
    };

    explicit RecordsModel(QObject *parent = nullptr);

    // Takes every record of the model anew; the changed-source marks of markSourceChanged are
    // dropped. The review marks, when given, are read by record number (the row) and stay the
    // caller's; their sourceChanged lists a record as *changed source*.
    void setScript(DatObject *datObject, QTextCodec *codec, const ReviewMarks *marks = nullptr);
    DatObject *script() const { return datObject; }
    // Measures every translation again in the codec.
    void setCodec(QTextCodec *codec);
    QTextCodec *codec() const { return measureCodec; }

    // Reads one record's translation again and updates its row alone.
    void refreshRecord(int command);
    // Reads every translation again, after a patch or a recovery replaced them in the model.
    void refreshTranslations();
    // Reads the review marks of one record (by its number, the row) or of every record again.
    void refreshReview(int recordNumber);
    void refreshReviews();
    // The record's source changed since its translation was made, as a mark of this listing alone
    // (the review marks keep the one that is saved): it is listed as *changed source* while it
    // keeps the translation it has now.
    void markSourceChanged(int command, bool changed = true);
    // Tells the views the row changed without reading it again: the filter takes it anew, and a
    // sorting proxy sorts it anew when the column is its sort column (-1: every column).
    void touchRow(int row, int column = -1);

    int rowOfCommand(int command) const;
    int commandAt(int row) const;
    const WorkspaceRecord &record(int row) const { return rows[row]; }
    RecordProgress progress() const { return counts; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void progressChanged();

private:
    QString storedTranslation(const WorkspaceRecord &row) const;
    void measureRow(WorkspaceRecord &row);
    void readReview(int r);
    // Every row measured and counted anew; with readTranslations, their texts read from the model
    // first.
    void measureEveryRow(bool readTranslations);
    void count(const WorkspaceRecord &row, int sign);

    DatObject *datObject = nullptr;
    QTextCodec *measureCodec = nullptr;
    // The same codec through one open converter: measuring 4,000 rows would otherwise open one
    // for every text.
    QTextCodec *openMeasureCodec = nullptr;
    QVector<WorkspaceRecord> rows;
    QHash<int, int> rowByCommand;
    const ReviewMarks *reviewMarks = nullptr;
    QHash<int, QString> carriedTexts;
    RecordProgress counts;
};
