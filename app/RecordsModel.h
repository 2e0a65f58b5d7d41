#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

class DatObject;
class QTextCodec;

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
};

// Counts over every record of the open script.
struct RecordProgress {
    int records = 0;
    int translated = 0;
    int tooLong = 0;
    int unencodable = 0;
    int sourceChanged = 0;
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
        ColumnCount
    };
    enum Role {
        CommandRole = Qt::UserRole + 1, // the command id of the row
        FlagsRole,                      // RecordStatus flags
        SortRole,                       // numbers as numbers
    };

    explicit RecordsModel(QObject *parent = nullptr);

    // Takes every record of the model anew; the edited marks and changed sources are dropped.
    void setScript(DatObject *datObject, QTextCodec *codec);
    DatObject *script() const { return datObject; }
    // Measures every translation again in the codec.
    void setCodec(QTextCodec *codec);
    QTextCodec *codec() const { return measureCodec; }

    // Reads one record's translation again and updates its row alone.
    void refreshRecord(int command);
    // Reads every translation again, after a patch or a recovery replaced them in the model.
    void refreshTranslations();
    // The translator has changed the record: it counts as translated even when its text is the
    // source's.
    void setEdited(int command, bool edited = true);
    bool isEdited(int command) const { return edited.contains(command); }
    void markSourceChanged(int command, bool changed = true);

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
    // Every row measured and counted anew; with readTranslations, their texts read from the model
    // first.
    void measureEveryRow(bool readTranslations);
    void count(const WorkspaceRecord &row, int sign);

    DatObject *datObject = nullptr;
    QTextCodec *measureCodec = nullptr;
    QVector<WorkspaceRecord> rows;
    QHash<int, int> rowByCommand;
    QSet<int> edited;
    QSet<int> sourceChanged;
    RecordProgress counts;
};
