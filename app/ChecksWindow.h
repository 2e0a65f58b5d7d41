#pragma once

#include "script/QualityChecks.h"

#include <QTimer>
#include <QVector>
#include <QWidget>

class CharacterSubstitutes;
class Glossary;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTextCodec;
class TranslationDocument;

// The "Checks" window: the quality checks of the script's records, filtered by check and by
// severity, brought up to date shortly after each change so that the list follows typing (another
// script or codec while the window is hidden, when it is shown). A row
// jumps to its record (recordRequested); "Silence for this record" keeps the check quiet for the
// record in its review marks, as one step of the document's history.
class ChecksWindow : public QWidget {
    Q_OBJECT

public:
    ChecksWindow(TranslationDocument *document, const Glossary *glossary,
                 const CharacterSubstitutes *substitutes, QWidget *parent = nullptr);
    ~ChecksWindow() override;

    void setCodec(QTextCodec *codec);
    // Runs the checks now.
    void runChecks();
    // The findings the filters let through, as the rows show them.
    const QVector<QualityChecks::Issue> &shownIssues() const { return shown; }
    // The command index of a row's record.
    int commandOfRow(int row) const;
    // Filters: a check's short name or empty for all; a severity or -1 for all.
    void setCheckFilter(const QString &check);
    void setSeverityFilter(int severity);
    bool silenceRow(int row);
    void activateRow(int row);

    QTableWidget *table() const { return rows; }

signals:
    void recordRequested(int command);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillRows();

    TranslationDocument *document;
    const Glossary *glossary;
    const CharacterSubstitutes *substitutes;
    QTextCodec *codec = nullptr;
    QVector<QualityChecks::Issue> all;
    QVector<QualityChecks::Issue> shown;
    QComboBox *checkBox;
    QComboBox *severityBox;
    QLabel *counts;
    QPushButton *silence;
    QTableWidget *rows;
    QTimer later;
    bool checksPending = false;
};

class GameProject;
struct ScriptScan;

// The same checks over every script of a game project, from its overview, on all cores, with
// the review marks beside each patch silencing theirs. A row names its script; activating it
// asks for that script's record (scriptRecordRequested: the script's position in the overview,
// the record's among its records).
class GameChecksWindow : public QWidget {
    Q_OBJECT

public:
    GameChecksWindow(const Glossary *glossary, const CharacterSubstitutes *substitutes,
                     QWidget *parent = nullptr);
    ~GameChecksWindow() override;

    void setGame(const GameProject &project, const QVector<ScriptScan> &scans, QTextCodec *codec);
    const QVector<QualityChecks::Issue> &shownIssues() const { return shown; }
    void setCheckFilter(const QString &check);
    void setSeverityFilter(int severity);
    void activateRow(int row);
    QTableWidget *table() const { return rows; }

signals:
    void scriptRecordRequested(int script, int record);

private:
    void fillRows();

    const Glossary *glossary;
    const CharacterSubstitutes *substitutes;
    QStringList names;
    QVector<QualityChecks::Issue> all;
    QVector<QualityChecks::Issue> shown;
    QComboBox *checkBox;
    QComboBox *severityBox;
    QLabel *counts;
    QTableWidget *rows;
};
