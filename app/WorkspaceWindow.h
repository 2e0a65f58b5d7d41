#pragma once

#include "app/RecordSearch.h"
#include "script/TranslationDocument.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

class DatObject;
class QAction;
class QCheckBox;
class QCloseEvent;
class QHideEvent;
class QShowEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTextCodec;
class QTreeWidget;
class RecordsFilterProxy;
class RecordsModel;
class ReviewMarks;

// The translator's workspace beside the main window: every record of the open script in a table,
// with a state filter, search, replace in translations, jumps and the progress of the script.
// It shows the translation document and changes it through its history (a replace, an import or
// a migration is one step of it, which the record editor's undo and this window's both see); it
// follows the document's signals for every change made elsewhere. The record editor follows it
// through recordActivated and tells it which record it shows.
class WorkspaceWindow : public QWidget {
    Q_OBJECT

public:
    enum Step { NextRecord, PreviousRecord, NextUntranslated, NextProblem, NextMatch };
    enum JumpBy { ByRecordNumber, ByCommandId };

    explicit WorkspaceWindow(QWidget *parent = nullptr);
    ~WorkspaceWindow() override;

    // Lists the records of the document, now and after every new walk it holds (its
    // recordsReset); the filter and the search start afresh with every script. The document
    // outlives the window or is replaced first.
    void setDocument(TranslationDocument *document, QTextCodec *codec);
    TranslationDocument *document() const { return doc; }
    void setCodec(QTextCodec *codec);
    // The record the editor shows: selected here, named in the context line.
    void setCurrentRecord(int command);
    int currentRecord() const { return current; }

    // The record a step goes to from the current one, or -1 when there is none. Next and
    // previous stay on the last and first record, as the editor's buttons do; the searches wrap.
    int stepTarget(Step step) const;
    // Goes there and activates the record; false when there is nowhere to go.
    bool step(Step step);
    // False, with the reason in the status line, for a number that names no record.
    bool jumpTo(JumpBy by, int number);

    // Fills the preview with every change replacing the search in the listed translations would
    // make; replaceAll applies them as one undoable step. Untranslated records (their text is
    // still the source's) are left alone unless "Also untranslated" is ticked.
    QVector<TranslationChange> previewReplace();
    int replaceAll();
    // Stores new translations for the records as one step of the document's history named what
    // ("replace", "import"); a change marked sourceChanged lists its record as *changed source*
    // while it keeps that text. With reviews (by record number, as an import reads them), the
    // "needs review" mark and the note of every record they or the changes name become theirs,
    // in the same step. Returns how many records changed.
    int changeTranslations(const QString &what, const QVector<TranslationChange> &changes,
                           const ReviewMarks *reviews = nullptr);

    RecordsModel *recordsModel() const { return records; }
    RecordsFilterProxy *filterProxy() const { return proxy; }
    // Stepping, find and jump, with their shortcuts; the main window lists them in its menu.
    QList<QAction *> navigationActions() const { return navigation; }
    QString statusText() const;
    // The line above the table: how many records are shown and how many matches they hold.
    QString shownText() const;
    // The matches of the search in the searched fields of the records the filter takes.
    int matchCount() const { return matchTotal; }
    // A notice for the status line of the next script listed, once (spelling that is off).
    void setNoticeForNextScript(const QString &text) { pendingNotice = text; }
    // Where the window comes up while the translator has not placed it (no size and position
    // kept in the settings): beside this window (the main window), not over it.
    void setPlaceBeside(QWidget *widget) { besideWidget = widget; }

signals:
    // The translator chose a record here (row, step, jump or find); the editor shows it.
    void recordActivated(int command);
    // After recordActivated, when the match that find stepped to lies in the translation.
    void translationMatchFound(int start, int length);
    // The translator closed the window (it is only hidden).
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Where find next stopped last: the record, the field and the match.
    struct MatchStop {
        int command = -1;
        int field = 0;
        int start = -1;
        int length = 0;
    };

    void buildWidgets();
    void buildActions();
    void applySearch();
    void updateProgress();
    void updateContext();
    void showStatus(const QString &text);
    void activate(int command);
    void onCurrentRowChanged();
    void onJumpRequested();
    void findNextMatch();
    // The first match in the record at or after the field and position, in the order of the
    // table's columns.
    bool findInRecord(int sourceRow, int field, int from, MatchStop *stop) const;
    void countMatches();
    void countMatchesOfRows(int first, int last);
    void updateShown();
    // The counts above the table after a change of many records are written once: writing
    // them for each record of an import would cost more than the import itself.
    void scheduleLabels();
    void writeLabels();
    void placeWindow();
    void saveGeometry();
    // The document holds another walk: its records listed anew.
    void listDocument();
    void updateHistoryButtons();
    int nextMatchingRow(int fromSourceRow, int direction, const std::function<bool(int)> &accept,
                        bool wrap) const;
    int sourceRowOfCurrent() const;

    QPointer<TranslationDocument> doc;
    QTextCodec *measureCodec = nullptr;
    QString scriptFileName;
    int current = -1;
    bool followingEditor = false;
    RecordsModel *records;
    RecordsFilterProxy *proxy;
    QVector<TranslationChange> pendingChanges;
    MatchStop lastStop;
    QVector<int> matchesOfRow; // per row of the records model, 0 where the filter leaves it out
    int matchTotal = 0;
    QWidget *besideWidget = nullptr;
    QString pendingNotice;
    QTimer labelTimer;
    bool placed = false;
    QList<QAction *> navigation;

    QLabel *contextLabel;
    QLabel *progressLabel;
    QProgressBar *progressBar;
    QComboBox *filterBox;
    QLineEdit *searchEdit;
    QComboBox *searchFieldBox;
    QCheckBox *regexBox;
    QCheckBox *caseBox;
    QPushButton *findNextButton;
    QLineEdit *replaceEdit;
    QCheckBox *replaceUntranslatedBox;
    QLabel *shownLabel;
    QPushButton *previewButton;
    QPushButton *replaceAllButton;
    QPushButton *undoButton;
    QPushButton *redoButton;
    QTreeWidget *previewTree;
    QComboBox *jumpByBox;
    QLineEdit *jumpEdit;
    QPushButton *jumpButton;
    QLabel *statusLabel;
    QTableView *table;
};
