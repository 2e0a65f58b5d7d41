#pragma once

#include "script/GameProject.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class DatObject;
class QTextCodec;
class ReviewMarks;

// One record of a scanned script: what the overview counts and the game's search looks at.
struct ScannedRecord {
    int command = -1;
    int flags = 0; // RecordStatus flags
    bool needsReview = false;
    QString speaker;
    QString voice;
    QString source;
    QString translation; // the record's text as its patch holds it; its source when untranslated
};
Q_DECLARE_TYPEINFO(ScannedRecord, Q_MOVABLE_TYPE);

// What a file looked like when it was scanned, so that a scan kept in the cache is taken again
// only for the same files.
struct FileStamp {
    qint64 size = -1; // -1: there was no such file
    qint64 modified = 0;
    bool operator==(const FileStamp &other) const
    {
        return size == other.size && modified == other.modified;
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};
FileStamp fileStamp(const QString &path);

// One script of a game, walked, with its patch and review marks loaded, and counted.
struct ScriptScan {
    QString relativePath;
    // Why the script could not be counted whole: a walk that stopped, a file that cannot be read,
    // a patch that is refused. Empty when all went well.
    QString error;
    bool hasPatch = false;
    int records = 0;
    int translated = 0;
    int needsReview = 0;
    int tooLong = 0;
    int unencodable = 0;
    int sourceChanged = 0;
    QVector<ScannedRecord> rows;
    FileStamp script, patch, review;

    bool finished() const { return error.isEmpty() && records > 0 && translated == records; }
    bool hasProblems() const
    {
        return !error.isEmpty() || needsReview > 0 || tooLong > 0 || unencodable > 0 ||
               sourceChanged > 0;
    }
    // The position among the records of the first untranslated one; 0 when all are translated.
    int firstUntranslatedRecord() const;
};
Q_DECLARE_METATYPE(ScriptScan)

// The counts of a walked model with its translations, by the rules of the records window:
// RecordStatus measures each record in codec, marks give "needs review" and, with sourceChanged
// (commands), the records whose source changed under their translation. rows and the counts of scan
// are replaced; its path, error and stamps are kept.
void countRecords(const DatObject &model, QTextCodec *codec, const ReviewMarks *marks,
                  const QVector<int> &sourceChanged, ScriptScan *scan);

// Walks one script of the project, loads its patch from the patch folder (a patch whose count of
// texts differs from the script's records is refused, as zelvar-cli refuses it) and its review
// marks, and counts it. A script without a patch counts as untranslated.
ScriptScan scanGameScript(const GameProject &project, const QString &relativePath);

// Where the scans of a project are kept between runs: a file in the per-user cache folder, named
// for the project's folders and codecs, never beside the game.
QString gameScanCachePath(const GameProject &project);

struct GameScanOptions {
    bool useCache = true; // take the scans of unchanged files from the cache, and keep the new
    int threads = 0;      // 0: one per core
};

// Scans every script of the project on all cores. onListed receives the scripts' relative paths
// first; then onScript receives each script's scan as it is ready (in any order, on the calling
// thread), by its position in that list. False plus the reason when the script folder cannot be
// listed. cancel, when set, stops the scan between scripts.
bool scanGame(const GameProject &project, const GameScanOptions &options,
              const std::function<void(const QStringList &)> &onListed,
              const std::function<void(int, const ScriptScan &)> &onScript,
              const std::atomic<bool> *cancel, QString *error);

// The same, all scans at once in list order.
bool scanGame(const GameProject &project, const GameScanOptions &options,
              QVector<ScriptScan> *scans, QString *error);

// The scan of a game for a window: it runs on a thread of its own and reports by signals, so
// that the window fills in as the scripts are read and never waits.
class GameScanner : public QObject {
    Q_OBJECT
public:
    explicit GameScanner(QObject *parent = nullptr);
    ~GameScanner() override;

    void start(const GameProject &project, const GameScanOptions &options = GameScanOptions());
    void cancel();
    bool isRunning() const { return running; }

signals:
    void listed(const QStringList &relativePaths);
    void scriptScanned(int index, const ScriptScan &scan);
    // error: why the scan could not start; empty when it ran (or was cancelled).
    void finished(const QString &error);

private:
    struct Run;
    std::shared_ptr<Run> current;
    bool running = false;
};
