#pragma once

#include "project/GameScan.h"

#include <QRegularExpression>
#include <QString>
#include <QVector>

// A search over every record of a scanned game, in memory: the source, the translation, the
// speaker and the voice file (or some of them), as plain text or as a regular expression,
// ignoring case unless asked. A record that is still untranslated has no translation to match.
struct GameSearchQuery {
    enum Field { Source = 0x1, Translation = 0x2, Speaker = 0x4, Voice = 0x8, AllFields = 0xF };
    QString pattern;
    bool regularExpression = false;
    bool caseSensitive = false;
    int fields = AllFields;
};

// One record that matches: where, and the first match in the first field that has one.
struct GameSearchHit {
    int script = -1; // position in the scans
    int record = -1; // position among the script's records
    GameSearchQuery::Field field = GameSearchQuery::Source;
    int start = 0;
    int length = 0;
};
Q_DECLARE_TYPEINFO(GameSearchHit, Q_PRIMITIVE_TYPE);

class GameSearch {
public:
    // False plus the reason for an empty pattern or a regular expression that does not compile.
    bool prepare(const GameSearchQuery &query, QString *error);
    // Every matching record, in script and record order; at most limit of them (0: all). Runs on
    // all cores, one script at a time each.
    QVector<GameSearchHit> run(const QVector<ScriptScan> &scans, int limit = 0) const;
    // The first match in text: its start and length, or false.
    bool find(const QString &text, int *start, int *length) const;
    // Every match in text replaced; in a regular expression \1 ... stand for its groups.
    QString replaced(const QString &text, const QString &replacement) const;

private:
    bool find(const QRegularExpression &compiled, const QString &text, int *start,
              int *length) const;
    GameSearchQuery query;
    QRegularExpression expression;
};
