#pragma once

#include "script/DatObject.h"
#include "script/Encodability.h"
#include "script/ReviewMarks.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QTextCodec;

// What the walk that filled the model did, as far as saving a script depends on it.
struct WalkFacts {
    bool ran = false;
    bool filled = false;        // the walk put its commands into the model
    bool followedJumps = false; // the commands stand in the order the jumps took
    bool stoppedEarly = false;  // the walk ended before the end of the script
    int startOffset = 8;        // where the walk began; 8 is right behind the header
};

// One record's part of a change: its new translation, its new review marks, or both.
struct RecordChange {
    int command = -1;
    bool changesText = true;
    QString text;
    bool changesReview = false;
    RecordReview review;
    // The text is a translation carried over a rewritten source (a migration): the record is
    // marked *changed source*. Any other new text takes that mark away, whatever review says.
    bool carriedOverChangedSource = false;
};
Q_DECLARE_TYPEINFO(RecordChange, Q_MOVABLE_TYPE);

// A text that will not be saved as it is shown: too long for the game, or holding characters the
// codec cannot write.
struct SaveProblem {
    int command = -1;
    int bytes = 0;
    bool tooLong = false;
    UnencodableCharacters lost;
};

// A text patch file read and checked, ready to be loaded into the document.
struct PatchFile {
    QString path;
    QByteArray bytes;
    QStringList texts;
    ReviewMarks marks;
    bool marksMatchPatch = true; // the review file was saved with these patch bytes
};

// One script and its translations: the model, the script's and the patch's paths, what was last
// saved, the review marks, the checks before a save, and one undo history over every record.
// Every change of a translation or of a review mark goes through here, so that the windows that
// show the script (the record editor, the records window) and the command-line tool agree on
// what is unsaved and can undo each other's changes. QtCore only: the toolkit's own undo stack
// lives in its widget library, so the history is kept here, in a form of its own.
//
// Records are named by their command index, as everywhere else in the windows; the review marks
// are kept by record number, as their file holds them.
class TranslationDocument : public QObject {
    Q_OBJECT

public:
    // A document with a model of its own.
    explicit TranslationDocument(QObject *parent = nullptr);
    // A document over a model that lives elsewhere (the parser window's); it must outlive the
    // document.
    explicit TranslationDocument(DatObject &model, QObject *parent = nullptr);
    ~TranslationDocument() override;

    DatObject &model() { return *datObject; }
    const DatObject &model() const { return *datObject; }

    // The model holds a new walk of the script at the path: the history, the review marks, the
    // patch's path and what was saved start over. Emits recordsReset().
    void reset(const QString &scriptPath, const WalkFacts &walk);
    QString scriptPath() const { return script; }
    // The patch last saved or loaded; empty while there is none.
    QString patchPath() const { return patch; }
    // The patch the translations belong in before it was loaded or saved (a game project's
    // patch that does not exist yet): "Save patch" writes there.
    void setPatchPath(const QString &path) { patch = path; }
    const WalkFacts &walk() const { return walked; }

    // Records.
    bool isRecord(int command) const { return recordNumbers.contains(command); }
    int recordCount() const { return commandsOfRecords.size(); }
    const QVector<int> &recordCommands() const { return commandsOfRecords; }
    // The record's position among the records (the n-th text of its patch), or -1.
    int recordNumber(int command) const { return recordNumbers.value(command, -1); }
    int commandOfRecord(int number) const;

    // The record's translation as stored, or its source with the closing line feed the editor
    // gives it while it has none. Nothing is stored by asking.
    QString text(int command) const;
    QString sourceText(int command) const;
    bool isTranslated(int command) const;
    RecordReview review(int command) const;
    bool needsReview(int command) const { return review(command).needsReview; }
    QString note(int command) const { return review(command).note; }
    const ReviewMarks &reviewMarks() const { return marks; }

    // Unsaved work: a translation or a review mark that differs from the last save.
    bool isModified() const { return !unsavedTexts.isEmpty() || marks != savedMarks; }
    bool isRecordModified(int command) const;
    QList<int> modifiedRecords() const;

    // Editing. Each call is one step of the history unless it changes nothing; typing in one
    // record goes on in the same step until endTyping(), another step or a step of the history.
    // A text that differs from the stored one only by the closing line feed is stored without a
    // step: that is the editor showing the record.
    void typeText(int command, const QString &text);
    void endTyping() { typingOpen = false; }
    bool setText(int command, const QString &text, const QString &what);
    bool setReview(int command, const RecordReview &review, const QString &what);
    bool setNeedsReview(int command, bool needsReview);
    bool setNote(int command, const QString &note);
    // Many records as one step (replace all, an import, a migration); the number of records
    // that changed.
    int changeRecords(const QString &what, const QVector<RecordChange> &changes);
    // The model's texts of these records (of every record when empty) were changed behind the
    // document: they are compared with the last save again, and the steps of the history that
    // changed them go, since their texts are no longer the ones the steps left.
    void takeModelChanges(const QVector<int> &commands = QVector<int>());

    // The history, over every record. Undo takes back the latest step, redo brings back the
    // earliest undone one; both give the records they changed.
    bool canUndo() const;
    bool canRedo() const;
    QString undoText() const;
    QString redoText() const;
    QVector<int> undo();
    QVector<int> redo();
    // The same for the steps that changed one record: the latest step of that record, when no
    // later step changed any record of it; redo likewise. Empty when there is nothing to take.
    bool canUndoInRecord(int command) const { return undoableInRecord(command) != -1; }
    bool canRedoInRecord(int command) const { return redoableInRecord(command) != -1; }
    QVector<int> undoInRecord(int command);
    QVector<int> redoInRecord(int command);
    int historySize() const { return history.size(); }

    // Saving the script. The refusal says why the model cannot be saved as a script (empty when
    // it can); the problems list the texts that will not be written as shown; the question is
    // the text that asks before saving them anyway (empty when there are none).
    QString scriptSaveRefusal() const;
    QVector<SaveProblem> saveProblems(QTextCodec *codec) const;
    QString saveProblemsQuestion(QTextCodec *codec, const QString &codecName) const;
    // Builds the script in the codec. False plus the error when it cannot be built.
    bool buildScript(QTextCodec *codec, QByteArray *out, QString *error);
    // The script was written in the codec: the translations it holds are saved, those it holds
    // with "?" in place of some characters stay unsaved until a patch holds them.
    void markScriptSaved(QTextCodec *codec, const QString &path);

    // Saving the patch: a text for every record, with the review marks beside it. False plus
    // the error naming the file; nothing counts as saved then.
    bool buildPatch(QByteArray *out, QString *error) const;
    bool savePatch(const QString &path, QString *error);
    // The rules the patch of this document is written by (DatObject::writeTextPatch).
    UserFileWrite patchWriteRules() const;
    // The patch of patchWriteRules was written to the path by the caller.
    void markPatchSaved(const QString &path);

    // Loading a patch: read and check it, ask about the counts when they differ (the question is
    // empty when they agree), then load it as one step. The loaded texts and marks count as
    // saved.
    bool parsePatch(const QString &path, const QByteArray &bytes, PatchFile *file,
                    QString *error) const;
    QString patchCountQuestion(const PatchFile &file) const;
    bool loadPatch(const PatchFile &file, QString *error);
    // A recovery patch restored as one step; nothing counts as saved by it.
    bool restoreRecovery(const QByteArray &bytes, const ReviewMarks &recoveredMarks,
                         QString *error);

signals:
    void recordTextChanged(int command);
    void reviewChanged(int command);
    // Once after every step, with every record it changed.
    void recordsChanged(const QVector<int> &commands);
    void modifiedChanged(bool modified);
    // The model holds another walk: everything shown of the old one is gone.
    void recordsReset();
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void patchSaved(const QString &path);
    void patchLoaded(const QString &path);
    void scriptSaved(const QString &path);

private:
    struct Change {
        int command = -1;
        bool text = false;
        QString textBefore;
        QString textAfter;
        bool review = false;
        RecordReview reviewBefore;
        RecordReview reviewAfter;
    };
    struct Step {
        QString what;
        QVector<Change> changes; // by command, ascending
        bool applied = true;
        bool typing = false;
        bool touches(int command) const;
    };

    // alreadyApplied: the model holds the step's changes already.
    void push(Step step, bool alreadyApplied = false);
    void apply(const Step &step, bool forward);
    void dropUndoneTouching(const Step &step);
    int undoableInRecord(int command) const;
    int redoableInRecord(int command) const;
    QVector<int> run(int position, bool forward);
    void noteRecord(int command);
    void compareAll();
    void emitState(bool wasModified, bool couldUndo, bool couldRedo);
    Change changeFor(const RecordChange &change) const;

    std::unique_ptr<DatObject> ownModel;
    DatObject *datObject;
    QString script;
    QString patch;
    WalkFacts walked;
    QVector<int> commandsOfRecords;
    QHash<int, int> recordNumbers;
    ReviewMarks marks;
    ReviewMarks savedMarks;
    // The texts of the records the last save reached; a record not in it was saved as its
    // source.
    QHash<int, QString> savedTexts;
    QSet<int> unsavedTexts;
    QVector<Step> history;
    bool typingOpen = false;
};
