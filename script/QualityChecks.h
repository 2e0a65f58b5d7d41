#pragma once

#include "script/ReviewMarks.h"

#include <QString>
#include <QVector>

class CharacterSubstitutes;
class Glossary;
class QTextCodec;

// The quality checks of a translation, one list for the command-line tool and the windows.
namespace QualityChecks {

enum class Severity { Error, Warning, Info };

// "error", "warning", "info".
QString severityName(Severity severity);

struct Check {
    QString name; // short, as silenced and printed: "too-long"
    Severity severity;
    QString sentence; // what it finds, in one sentence
};

// Every check in the order they are listed and run.
const QVector<Check> &checks();
// The number of a check by its short name, or -1.
int checkNumber(const QString &name);

// One record as the checks see it. edited: the translator has touched it, so that a translation
// that is its source text counts as translated (a name left as it stands).
struct RecordText {
    QString source;
    QString translation;
    bool edited = false;
};

// One script: its name, its records in record order, and the review marks that silence checks.
struct ScriptTexts {
    QString name;
    QVector<RecordText> records;
    ReviewMarks marks;
};

struct Issue {
    int script = 0; // among the scripts checked
    int record = 0; // the record number in its script
    int check = 0;  // in checks()
    QString detail; // what exactly: the characters, the byte count, the other translation
    bool silenced = false;
    Severity severity() const { return checks().at(check).severity; }
    QString checkName() const { return checks().at(check).name; }
    // The record as the records window's "#" column numbers it (from 1), which every list of
    // findings shows.
    int number() const { return record + 1; }
    // What every list of findings says of it: the detail, or the check's sentence where the
    // finding needs none (an untranslated record).
    QString shownDetail() const { return detail.isEmpty() ? checks().at(check).sentence : detail; }
};

struct Settings {
    QTextCodec *codec = nullptr; // the codec translations are measured in; null is Shift-JIS
    const Glossary *glossary = nullptr;
    const CharacterSubstitutes *substitutes = nullptr; // offered with unencodable characters
    int threads = 1;
    bool keepSilenced = false; // list the silenced issues too, marked
};

// The checks of one record that need nothing but the record (every check but "inconsistent").
QVector<Issue> checkRecord(const Settings &settings, const RecordText &record);

// Every check over the scripts, "inconsistent" comparing the records of all of them; issues in
// script, record and check order. Silenced issues are left out unless keepSilenced.
QVector<Issue> checkScripts(const Settings &settings, const QVector<ScriptTexts> &scripts);

struct Tally {
    int errors = 0, warnings = 0, infos = 0;
};
Tally tally(const QVector<Issue> &issues); // silenced issues not counted

} // namespace QualityChecks
