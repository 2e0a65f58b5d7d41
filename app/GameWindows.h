#pragma once

#include "project/GameBuild.h"
#include "project/GameReplace.h"
#include "project/GameScan.h"
#include "project/GameSearch.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTreeWidget;

// Every script of a game with its counts, in the order of the game's folder. Rows exist from the
// moment the scripts are listed; each fills in when its scan arrives.
class GameOverviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Script,
        Records,
        Translated,
        NeedsReview,
        TooLong,
        Unencodable,
        SourceChanged,
        Progress,
        Error,
        ColumnCount
    };
    // The value a column sorts by: numbers as numbers.
    static constexpr int SortRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    void reset(const QStringList &relativePaths);
    void setScan(int index, const ScriptScan &scan);
    int indexOf(const QString &relativePath) const { return paths.indexOf(relativePath); }
    const ScriptScan &scan(int index) const { return scans.at(index); }
    bool isScanned(int index) const { return scanned.at(index); }
    const QVector<ScriptScan> &allScans() const { return scans; }
    int scannedCount() const { return scannedScripts; }
    int count() const { return int(paths.size()); }

    // "500 scripts, 200000 records: 120000 translated (60%), ..."
    QString totalsText() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QStringList paths;
    QVector<ScriptScan> scans;
    QVector<bool> scanned;
    int scannedScripts = 0;
};

// The overview's filter: every script, those with problems (an error, records that need review,
// are too long, unencodable or with a changed source), or those not finished.
class GameOverviewFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum Mode { AllScripts, HasProblems, NotFinished };
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setMode(Mode mode);
    Mode mode() const { return shown; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    Mode shown = AllScripts;
};

// The game overview: the table of scripts with their progress, the game's totals, the filter, and
// the way to the search and the build. It never reads a file itself: the session fills its model.
class GameOverviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit GameOverviewWindow(GameOverviewModel *model, QWidget *parent = nullptr);

    QTableView *table() const { return view; }
    QComboBox *filterBox() const { return filter; }
    QLabel *totalsLabel() const { return totals; }
    QProgressBar *scanProgress() const { return progress; }
    GameOverviewFilter *proxy() const { return sorted; }

    void setProjectName(const QString &name);
    // Brought up to date as scans arrive and as the open script changes.
    void updateTotals();

signals:
    // By the script's position in the model.
    void scriptChosen(int index);
    void searchRequested();
    void buildRequested();
    void rescanRequested();

private:
    GameOverviewModel *model;
    GameOverviewFilter *sorted;
    QTableView *view;
    QComboBox *filter;
    QLabel *title;
    QLabel *totals;
    QProgressBar *progress;
};

// The matches of a search over the game: script, record, speaker and the matching text.
class GameSearchResults : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Script, Record, Speaker, Text, ColumnCount };
    // The match's start and length in the Text column's text, as a QPoint (x start, y length).
    static constexpr int MatchRole = Qt::UserRole + 2;
    using QAbstractTableModel::QAbstractTableModel;

    void setHits(const QVector<ScriptScan> *scans, const QVector<GameSearchHit> &hits);
    const GameSearchHit &hit(int row) const { return found.at(row); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const QVector<ScriptScan> *scans = nullptr;
    QVector<GameSearchHit> found;
};

// Search the whole game: the pattern, the fields, plain or regular expression, the case; the
// results with the match highlighted. Choosing a result opens that script at that record.
class GameSearchWindow : public QWidget {
    Q_OBJECT
public:
    // The search looks at the scans as they stand when it runs.
    explicit GameSearchWindow(const GameOverviewModel *model, QWidget *parent = nullptr);

    QLineEdit *patternEdit() const { return pattern; }
    QComboBox *fieldsBox() const { return fields; }
    QCheckBox *regularExpressionBox() const { return regex; }
    QCheckBox *matchCaseBox() const { return matchCase; }
    QTableView *resultsView() const { return view; }
    QLabel *statusLabel() const { return status; }
    GameSearchResults *results() const { return found; }

    // Runs the search; false (and the reason in the status line) for an invalid pattern.
    bool search();

    QLineEdit *replacementEdit() const { return replacement; }
    QTreeWidget *previewList() const { return preview; }
    QPushButton *replaceAllButton() const { return replaceAll; }
    QPushButton *undoReplaceButton() const { return undoReplace; }
    // Lists every translation the replace would change, before and after; false for an invalid
    // pattern.
    bool previewReplace();
    const QVector<GameReplacement> &pendingReplacements() const { return pending; }

signals:
    // By the script's position in the overview and the record's among the script's records.
    void recordChosen(int script, int record);
    // "Replace all": the changes the preview listed, one step per script.
    void replaceRequested(const QVector<GameReplacement> &changes);
    // "Undo replace in this script", for the script of the preview row chosen.
    void undoReplaceRequested(int script);

private:
    void choose(const QModelIndex &index);
    bool prepare(GameSearch *engine);

    QLineEdit *replacement;
    QPushButton *previewButton;
    QPushButton *replaceAll;
    QPushButton *undoReplace;
    QTreeWidget *preview;
    QVector<GameReplacement> pending;

    const GameOverviewModel *model;
    QLineEdit *pattern;
    QComboBox *fields;
    QCheckBox *regex;
    QCheckBox *matchCase;
    QPushButton *searchButton;
    QLabel *status;
    QTableView *view;
    GameSearchResults *found;
};

// Build the game: the checks of "Save script file" for the whole game in one list, "Build" (or
// "Build anyway" when there is something in the list), then a progress bar with Cancel, then a
// summary with the failures named.
class GameBuildWindow : public QWidget {
    Q_OBJECT
public:
    explicit GameBuildWindow(QWidget *parent = nullptr);

    void prepare(const GameProject &project, const QVector<ScriptScan> &scans);
    // Starts the build; with problems in the list, characters the codec cannot hold are written
    // as "?" (the user chose "Build anyway").
    void start();
    void cancel();
    bool isBuilding() const { return builder.isRunning(); }

    QTreeWidget *checksList() const { return checks; }
    QPushButton *buildButton() const { return build; }
    QPushButton *cancelButton() const { return stop; }
    QProgressBar *progressBar() const { return bar; }
    QLabel *summaryLabel() const { return summary; }
    GameBuilder *gameBuilder() { return &builder; }

signals:
    void buildFinished(const QVector<ScriptBuild> &results, bool cancelled);

private:
    void finish(const QVector<ScriptBuild> &results, const QString &error);

    GameProject project;
    bool lossy = false;
    GameBuilder builder;
    QTreeWidget *checks;
    QLabel *summary;
    QProgressBar *bar;
    QPushButton *build;
    QPushButton *stop;
};
