#include "cli/Commands.h"

#include "cli/Console.h"
#include "parser/ScriptInterpreter.h"
#include "parser/ScriptLoader.h"
#include "script/Utf8Text.h"
#include "script/DatDump.h"
#include "script/DatObject.h"
#include "script/Encodability.h"
#include "script/FileIO.h"
#include "script/RecordStatus.h"
#include "script/ReviewMarks.h"
#include "script/ScriptBytes.h"
#include "script/TextCodecs.h"
#include "script/Utf8.h"
#include "script/ReviewMarks.h"
#include "script/exchange/ExchangeFormat.h"
#include "script/exchange/ExchangeImport.h"
#include "script/exchange/Migration.h"
#include "script/exchange/TextEscapes.h"
#include "script/exchange/TranslationMatch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringView>
#include <QTextCodec>

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

namespace ExitCode {

int worst(int a, int b)
{
    // Ranked by how much of the work is missing: nothing done, a walk cut short, entries of the
    // translations left out, a walk with dangling links, a record too long, all done.
    const auto rank = [](int code) {
        switch (code) {
        case Success:
            return 0;
        case TooLong:
            return 1;
        case Unresolved:
            return 2;
        case LeftOut:
            return 3;
        case BrokenWalk:
            return 4;
        default:
            return 5;
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

} // namespace ExitCode

QString messagePath(const QString &path)
{
    return isStandardStream(path) ? QStringLiteral("standard input") : shownPath(path);
}

namespace {

// One script loaded and walked, as the parser window holds it after opening it.
struct WalkedScript {
    ScriptSession session;
    DatObject model;
    WalkResult result;
};

void report(FileOutcome &outcome, const QString &path, const QString &text)
{
    outcome.messages << messagePath(path) + QStringLiteral(": ") + text;
}

void fail(FileOutcome &outcome, const QString &path, const QString &text)
{
    report(outcome, path, text);
    outcome.exitCode = ExitCode::worst(outcome.exitCode, ExitCode::Failure);
}

void failStandardOutput(FileOutcome &outcome)
{
    const QString line = Console::outputFailureLine();
    if (!line.isEmpty())
        outcome.messages << line;
    outcome.exitCode = ExitCode::worst(outcome.exitCode, ExitCode::Failure);
}

// An error text with the system's reason behind it, unless it holds that reason already.
QString withReason(const QString &error, const QString &reason)
{
    if (reason.isEmpty() || error.contains(reason))
        return error;
    return QStringLiteral("%1 (%2)").arg(error, reason);
}

// Reads a whole input file; "-" is standard input.
bool readInput(const QString &path, QByteArray *data, FileOutcome &outcome)
{
    QString error, reason;
    if (isStandardStream(path)) {
        if (readWholeDescriptor(STDIN_FILENO, data, &error, &reason))
            return true;
        fail(outcome, path, withReason(error, reason));
        return false;
    }
    if (readWholeFile(path, data, &error, &reason))
        return true;
    fail(outcome, path, withReason(error, reason));
    return false;
}

// The line of a text that starts at pos, without its line feed.
QString lineAt(const QString &text, int pos)
{
    const int end = text.indexOf(QLatin1Char('\n'), pos);
    return text.mid(pos, end < 0 ? -1 : end - pos);
}

// The error report of a walk that stopped, on one line: "(!)Error: ... cursor=0x...", or for a
// command that did not decode its label, where it starts and its first bytes. A file shorter
// than its header stops in its load report.
QString walkErrorLine(const WalkResult &result, const QString &loadReport)
{
    const QString &text = result.errorReport;
    if (result.status == WalkStatus::UnknownCombination) {
        const QString label = QStringLiteral("Неизвестная комбинация");
        const int at = text.lastIndexOf(label + QLatin1Char('\n'));
        const int start = result.lastCommandStart.value_or(0);
        QString line =
            label + QStringLiteral(" cursor=0x%1 (%2)").arg(QString::number(start, 16)).arg(start);
        if (at >= 0)
            line += QStringLiteral(": ") + lineAt(text, at + label.size() + 1).trimmed();
        return line;
    }
    const QLatin1String mark("(!)Error: ");
    for (const QString *report : {&text, &loadReport}) {
        const int at = report->lastIndexOf(mark);
        if (at >= 0)
            return lineAt(*report, at);
    }
    return QStringLiteral("the walk stopped before the end of the data.");
}

// Loads the script and walks it once from offset 8 with the window's options, through the
// core's one load and walk; "-" is standard input, read here and handed over as bytes. False
// when the file cannot be read.
bool openScript(const CommandOptions &options, const QString &path, const WalkOptions &walk,
                Utf8Text &text, WalkedScript &script, FileOutcome &outcome)
{
    script.model.sourceCodec = options.sourceCodec;
    OpenResult opened;
    if (isStandardStream(path)) {
        QByteArray content;
        if (!readInput(path, &content, outcome))
            return false;
        opened = loadAndWalk(path, content, options.sourceCodec, walk, script.session, script.model,
                             text);
    } else {
        QString error;
        opened = loadAndWalk(path, options.sourceCodec, walk, script.session, script.model, text,
                             &error);
        if (!opened.loaded) {
            fail(outcome, path, error);
            return false;
        }
    }
    script.result = opened.walk;

    int code = ExitCode::Success;
    if (opened.headerCut || script.result.stoppedOnError()) {
        code = ExitCode::BrokenWalk;
        // The load report of a file shorter than its header is a few lines: made again here
        // for its error line, since a quiet walk makes none.
        QString loadReport;
        int cursor = 0;
        if (opened.headerCut)
            appendLoadReport(path, script.session.data, cursor, options.sourceCodec, loadReport);
        report(outcome, path, walkErrorLine(script.result, loadReport));
    } else if (!script.model.unresolvedLinks.isEmpty()) {
        code = ExitCode::Unresolved;
    }
    if (!script.model.unresolvedLinks.isEmpty())
        report(outcome, path, unresolvedLinksWarning());
    outcome.exitCode = ExitCode::worst(outcome.exitCode, code);
    return true;
}

// The model of a large script holds hundreds of thousands of small allocations, and freeing them
// one by one takes a fifth of a large walk. When the process ends right after its one script,
// the model is left to the operating system instead; the pointer keeps it reachable, so that
// leak checkers stay quiet (volatile: a store nobody reads would be dropped).
WalkedScript *volatile keptUntilExit = nullptr;

class WalkedScriptHolder {
public:
    explicit WalkedScriptHolder(bool keepUntilExit)
        : script(new WalkedScript), keepUntilExit(keepUntilExit)
    {
    }
    ~WalkedScriptHolder()
    {
        if (keepUntilExit)
            keptUntilExit = script;
        else
            delete script;
    }
    WalkedScriptHolder(const WalkedScriptHolder &) = delete;
    WalkedScriptHolder &operator=(const WalkedScriptHolder &) = delete;
    WalkedScript &operator*() const { return *script; }

private:
    WalkedScript *const script;
    const bool keepUntilExit;
};

// Writes an output: "-" to standard output, anything else whole, its folder made first (only
// now that the job runs). The message names the output and the system's reason.
bool writeOutput(FileOutcome &outcome, const QString &path, const QByteArray &bytes)
{
    if (isStandardStream(path)) {
        if (Console::writeOut(bytes))
            return true;
        failStandardOutput(outcome);
        return false;
    }
    QString error, reason;
    const QString folder = QFileInfo(path).path();
    if (!folder.isEmpty() && !makeFolders(folder, &reason)) {
        fail(outcome, path, withReason(QStringLiteral("Error opening file for writing."), reason));
        return false;
    }
    if (writeWholeFile(path, bytes, &error, &reason))
        return true;
    fail(outcome, path, withReason(error, reason));
    return false;
}

// Loads a text patch into the model as "Load patch from file" does, its count of texts held
// against the script's count of records: a mismatch is refused, or with --force the texts
// without a record are reported and left out.
bool loadPatch(const CommandOptions &options, DatObject &model, const QString &path,
               FileOutcome &outcome, TextPatchLoad *loaded = nullptr)
{
    QByteArray patch;
    if (!readInput(path, &patch, outcome))
        return false;
    QStringList texts;
    QString error;
    int trailingBytes = 0;
    if (!readTextPatchTexts(patch, &texts, &error,
                            options.force ? PatchTrailingBytes::Ignore : PatchTrailingBytes::Refuse,
                            &trailingBytes)) {
        if (trailingBytes > 0)
            error += QStringLiteral(" Give --force to load the counted texts all the same.");
        fail(outcome, path, error);
        return false;
    }
    if (trailingBytes > 0)
        report(outcome, path,
               trailingPatchBytesText(trailingBytes, texts.size()) +
                   QStringLiteral(" They were ignored (--force)."));
    const PatchCountMismatch mismatch =
        options.force ? PatchCountMismatch::LoadWhatFits : PatchCountMismatch::Refuse;
    TextPatchLoad load;
    if (!model.loadPatchTexts(texts, mismatch, &load, &error)) {
        if (load.texts != load.records && load.records > 0)
            error += QStringLiteral(" Give --force to load the texts that have a record.");
        fail(outcome, path, error);
        return false;
    }
    if (loaded)
        *loaded = load;
    if (load.ignoredTexts > 0)
        report(outcome, path, ignoredPatchTextsText(load));
    else if (load.texts < load.records)
        report(outcome, path,
               patchCountMismatchText(load.texts, load.records) +
                   QStringLiteral(" The last %1 records keep their texts.")
                       .arg(load.records - load.texts));
    return true;
}

// A text in one tab-separated cell.
QString cellText(const QString &text)
{
    QString out;
    appendEscaped(out, text, EscapeStyle::TableCell);
    return out;
}

void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    appendEscaped(out, text, EscapeStyle::Json);
    out += '"';
}

// Hands printed UTF-8 text on, piece by piece. In a batch it goes back to the caller, who prints
// the files in order; a process with one script writes each piece at once, so that a walk of
// tens of megabytes never holds its whole text.
class PrintedText {
public:
    PrintedText(const CommandOptions &options, FileOutcome &outcome)
        : toStandardOutput(options.processEndsAfterOneFile), outcome(outcome)
    {
    }

    void write(const Utf8Text &text)
    {
        if (text.isEmpty())
            return;
        if (!toStandardOutput) {
            outcome.standardOutput.append(text.constData(), int(text.byteCount()));
            return;
        }
        if (failed)
            return;
        if (!Console::writeOut(text.constData(), text.byteCount())) {
            // A reader that went away (| head) takes nothing more: the rest of a long walk
            // would be made for nobody. Nothing is written but standard output here.
            if (Console::outputFailureLine().isEmpty())
                std::_Exit(ExitCode::Failure);
            failed = true;
            failStandardOutput(outcome);
        }
    }
    // The writer for the walk's and the dump's pieces.
    std::function<void(const Utf8Text &)> pieceWriter()
    {
        return [this](const Utf8Text &piece) { write(piece); };
    }

private:
    const bool toStandardOutput;
    FileOutcome &outcome;
    bool failed = false;
};

// The first record, then each next one; -1 after the last.
int nextRecord(const DatObject &model, int record)
{
    const int next = model.nextTextCommand(record);
    return next == record ? -1 : next;
}

void runDump(const CommandOptions &options, DatObject &model, FileOutcome &outcome)
{
    // The dump streams out as it is made, as the walk's text does.
    PrintedText printed(options, outcome);
    Utf8Text text;
    appendDatDump(model, text, printed.pieceWriter());
    printed.write(text);
}

bool writePatchOf(DatObject &model, const QString &path, FileOutcome &outcome,
                  QByteArray *written = nullptr)
{
    QByteArray patch;
    QString error;
    if (!model.buildTextPatch(&patch, &error)) {
        fail(outcome, path, error);
        return false;
    }
    if (!writeOutput(outcome, path, patch))
        return false;
    if (written)
        *written = patch;
    return true;
}

void runExtract(const FileJob &job, DatObject &model, FileOutcome &outcome)
{
    for (int i = model.nextTextCommand(-1); i != -1; i = nextRecord(model, i))
        model.setLocalizedText(i, model.sourceText(i));
    outcome.records = model.localizedTexts.size();
    writePatchOf(model, job.outputPath, outcome);
}

// The records whose stored text the codec cannot hold whole, one line each: those refused, or
// with --lossy those written with "?" in the characters' place.
QStringList lossyTexts(const DatObject &model, QTextCodec *codec, const QString &codecName,
                       bool written)
{
    QStringList lines;
    for (const LocalizedText &entry : model.localizedTexts) {
        const UnencodableCharacters lost = findUnencodableCharacters(codec, entry.text);
        if (lost.isEmpty())
            continue;
        const QString characters = describeCharacters(lost.characters);
        if (written)
            lines << QStringLiteral("the text of command %1 was written with \"?\" for "
                                    "characters that %2 cannot encode: %3.")
                         .arg(entry.commandIndex)
                         .arg(codecName, characters);
        else
            lines << QStringLiteral("the text of command %1 holds characters that %2 cannot "
                                    "encode: %3.")
                         .arg(entry.commandIndex)
                         .arg(codecName, characters);
    }
    return lines;
}

void runApply(const CommandOptions &options, const FileJob &job, bool batch, DatObject &model,
              FileOutcome &outcome)
{
    if (!loadPatch(options, model, job.companionPath, outcome))
        return;
    const QStringList lossy = lossyTexts(model, options.codec, options.codecName, options.lossy);
    if (!options.lossy) {
        if (!lossy.isEmpty()) {
            for (const QString &line : lossy)
                report(outcome, job.scriptPath, line);
            fail(outcome, job.scriptPath,
                 QStringLiteral("nothing was written: those characters would be lost. Give "
                                "--lossy to write them as \"?\"."));
            return;
        }
    }
    model.localizedCodec = options.codec;
    QByteArray bytes;
    QString error;
    if (!model.buildLocalizedScript(&bytes, &error)) {
        fail(outcome, job.scriptPath, error);
        return;
    }
    if (!writeOutput(outcome, job.outputPath, bytes))
        return;
    // What --lossy changed, once it is on disk.
    for (const QString &line : lossy)
        report(outcome, job.scriptPath, line);
    const QString length = QStringLiteral("length=") + QString::number(bytes.size());
    // The script itself went to standard output: its length goes beside it.
    if (isStandardStream(job.outputPath)) {
        outcome.messages << length;
        return;
    }
    QString line = length + QLatin1Char('\n');
    if (batch)
        line.prepend(cellText(shownPath(job.scriptPath)) + QLatin1Char('\t'));
    outcome.standardOutput = line.toUtf8();
}

void runRecords(const CommandOptions &options, const FileJob &job, bool batch, DatObject &model,
                FileOutcome &outcome)
{
    const QVector<RecordRow> rows = exchangeRecords(model, options.codec, false);
    outcome.records = rows.size();
    // Made straight in UTF-8, the file's parts once.
    const QString file = messagePath(job.scriptPath);
    QByteArray fileCell, jsonFile;
    appendEscaped(fileCell, file, EscapeStyle::TableCell);
    fileCell += '\t';
    // JSON names the file by its characters; a name that is not UTF-8 has U+FFFD for each odd
    // byte there, and its bytes as \xHH beside it.
    const QString characters =
        isStandardStream(job.scriptPath) ? file : readableFileName(job.scriptPath);
    appendJsonString(jsonFile, characters);
    if (characters != job.scriptPath && !isStandardStream(job.scriptPath)) {
        jsonFile += ",\"file_escaped\":";
        appendJsonString(jsonFile, file);
    }
    QByteArray out;
    out.reserve(rows.size() * (options.json ? 160 : 80));
    for (const RecordRow &row : rows) {
        if (options.json) {
            if (outcome.jsonObjects++ > 0)
                out += ",\n";
            out += "{\"file\":";
            out += jsonFile;
            out += ",\"index\":";
            appendNumber(out, row.index);
            out += ",\"kind\":";
            appendJsonString(out, recordKindName(row.opcode));
            out += ",\"voice\":";
            appendJsonString(out, row.voice);
            out += ",\"source\":";
            appendJsonString(out, row.source);
            out += ",\"bytes\":";
            appendNumber(out, row.bytes);
            out += '}';
            continue;
        }
        if (batch)
            out += fileCell;
        appendNumber(out, row.index);
        out += '\t';
        Utf8::appendUtf8(out, recordKindName(row.opcode));
        out += '\t';
        appendEscaped(out, row.voice, EscapeStyle::TableCell);
        out += '\t';
        appendEscaped(out, row.source, EscapeStyle::TableCell);
        out += '\t';
        appendNumber(out, row.bytes);
        out += '\n';
    }
    outcome.standardOutput = out;
}

// The review marks saved beside a patch file, for a script of recordCount records; none for a
// patch read from standard input. False when the review file is damaged (reported).
bool loadMarksBeside(const QString &patchPath, int recordCount, ReviewMarks *marks,
                     FileOutcome &outcome)
{
    marks->clear();
    if (isStandardStream(patchPath) ||
        pathStatus(reviewFilePath(patchPath)).kind == PathKind::Missing)
        return true;
    // The patch's bytes again, to tell whether the marks were saved with them.
    QByteArray patchBytes;
    readWholeFile(patchPath, &patchBytes, nullptr, nullptr);
    bool matchesPatch = true;
    QString error;
    if (!loadReviewMarks(patchPath, patchBytes, recordCount, marks, &matchesPatch, &error)) {
        outcome.messages << error;
        outcome.exitCode = ExitCode::worst(outcome.exitCode, ExitCode::Failure);
        return false;
    }
    if (!matchesPatch)
        report(outcome, reviewFilePath(patchPath),
               QStringLiteral("saved with another version of the patch; its marks are used as "
                              "they are."));
    return true;
}

void runCheck(const CommandOptions &options, const FileJob &job, bool batch, DatObject &model,
              FileOutcome &outcome)
{
    TextPatchLoad load;
    if (!loadPatch(options, model, job.companionPath, outcome, &load))
        return;
    QByteArray prefix;
    if (batch) {
        appendEscaped(prefix, messagePath(job.scriptPath), EscapeStyle::TableCell);
        prefix += '\t';
    }
    QByteArray out;
    for (const int i : qAsConst(load.recordCommands)) {
        ++outcome.records;
        // Measured as it will be written, as the record editor and the records window measure.
        const QString localized = model.localizedText(i);
        const QByteArray encoded = options.codec->fromUnicode(localized);
        const int length =
            RecordStatus::writtenBytes(options.codec, model.sourceText(i), localized);
        if (length > RecordByteLimit) {
            ++outcome.tooLong;
            out += prefix;
            appendNumber(out, i);
            out += '\t';
            appendNumber(out, length);
            out += '\t';
            appendNumber(out, length - RecordByteLimit);
            out += '\n';
        }
        // A text that comes back whole from its bytes has lost nothing; only one that does not
        // is looked at character by character.
        if (options.codec->toUnicode(encoded) == localized)
            continue;
        const UnencodableCharacters lost = findUnencodableCharacters(options.codec, localized);
        if (!lost.isEmpty()) {
            ++outcome.tooLong;
            out += prefix;
            appendNumber(out, i);
            out += "\tunencodable\t";
            appendEscaped(out, describeCharacters(lost.characters), EscapeStyle::TableCell);
            out += '\n';
        }
    }
    outcome.standardOutput = out;
    ReviewMarks marks;
    if (!loadMarksBeside(job.companionPath, load.records, &marks, outcome))
        return;
    if (!marks.isEmpty())
        report(outcome, job.companionPath,
               QStringLiteral("needs review %1, notes %2")
                   .arg(marks.needsReviewCount())
                   .arg(marks.noteCount()));
    if (outcome.tooLong > 0)
        outcome.exitCode = ExitCode::worst(outcome.exitCode, ExitCode::TooLong);
}

void runExport(const CommandOptions &options, const FileJob &job, DatObject &model,
               FileOutcome &outcome)
{
    const bool withPatch = !job.companionPath.isEmpty();
    if (withPatch && !loadPatch(options, model, job.companionPath, outcome))
        return;
    QVector<RecordRow> rows = exchangeRecords(model, options.codec, withPatch);
    if (withPatch) {
        ReviewMarks marks;
        if (!loadMarksBeside(job.companionPath, rows.size(), &marks, outcome))
            return;
        takeReviewMarks(rows, marks);
    }
    outcome.records = rows.size();
    ExchangeHeader header;
    header.scriptFile = messagePath(job.scriptPath);
    header.language = options.language;
    header.revisionDate = QDateTime::currentDateTimeUtc();
    header.codecName = options.codecName;
    const QByteArray bytes = options.format->write(header, rows);
    for (const QString &note : options.format->notesOnWrite(rows))
        report(outcome, job.outputPath, note);
    writeOutput(outcome, job.outputPath, bytes);
}

// Reads the entries of an import's translations; the file's bytes are gone when it returns.
bool readTranslations(const CommandOptions &options, const FileJob &job,
                      QVector<TranslationEntry> *entries, FileOutcome &outcome)
{
    QByteArray bytes;
    if (!readInput(job.companionPath, &bytes, outcome))
        return false;
    const ExchangeFormat *format = exchangeFormatOfFile(job.companionPath);
    if (!format)
        format = options.format;
    if (!format) {
        fail(outcome, job.companionPath,
             QStringLiteral("the name ends neither in .po nor in .csv; give --format."));
        return false;
    }
    QString error;
    if (!readExchangeFile(*format, bytes, entries, &error)) {
        fail(outcome, job.companionPath, error);
        return false;
    }
    return true;
}

void runImport(const CommandOptions &options, const FileJob &job, DatObject &model,
               FileOutcome &outcome)
{
    QVector<TranslationEntry> entries;
    if (!readTranslations(options, job, &entries, outcome))
        return;
    const QVector<RecordRow> rows = exchangeRecords(model, options.codec, false);
    ExchangeImport result;
    QString error;
    if (!importEntries(rows, std::move(entries), options.force, &result, &error)) {
        fail(outcome, job.companionPath, error);
        return;
    }
    if (!options.quiet) {
        for (const MatchReport &line : qAsConst(result.reports))
            report(outcome, job.companionPath, line.text);
    }
    outcome.records = rows.size();
    outcome.translated = result.translated;
    outcome.untranslated = result.untranslated;
    outcome.fuzzy = result.fuzzy;
    outcome.moved = result.match.moved;
    outcome.leftOut = result.leftOut;
    report(outcome, job.scriptPath,
           importSummaryText(result.translated, result.untranslated, result.fuzzy,
                             result.match.moved, result.leftOut));
    for (int i = 0; i < rows.size(); ++i)
        model.setLocalizedText(rows[i].index, result.texts[i]);
    QByteArray patch;
    if (!model.buildTextPatch(&patch, &error)) {
        fail(outcome, job.outputPath, error);
        return;
    }
    // The review marks go beside the patch; standard output or a device has no place for them.
    const PathKind outputKind = isStandardStream(job.outputPath) ? PathKind::CharacterDevice
                                                                 : pathStatus(job.outputPath).kind;
    if (outputKind != PathKind::Regular && outputKind != PathKind::Missing) {
        if (!writeOutput(outcome, job.outputPath, patch))
            return;
        if (!result.marks.isEmpty())
            report(outcome, job.companionPath,
                   QStringLiteral("%1 records need review or carry a note; a patch written to "
                                  "standard output or a device has no review file beside it, so "
                                  "those marks are not kept.")
                       .arg(result.marks.records().size()));
    } else {
        QString reason;
        const QString folder = QFileInfo(job.outputPath).path();
        if (!folder.isEmpty() && !makeFolders(folder, &reason)) {
            fail(outcome, job.outputPath,
                 withReason(QStringLiteral("Error opening file for writing."), reason));
            return;
        }
        if (!writePatchWithReview(job.outputPath, patch, result.marks, &error)) {
            outcome.messages << error;
            outcome.exitCode = ExitCode::worst(outcome.exitCode, ExitCode::Failure);
            return;
        }
    }
    if (result.leftOut > 0)
        outcome.exitCode = ExitCode::worst(outcome.exitCode, ExitCode::LeftOut);
}

// One line of migrate's report: the status, the old and the new index ("-" for none), and the
// texts a reviewer needs.
QString migrationLine(const MigrationRow &row)
{
    const auto index = [](int i) { return i < 0 ? QStringLiteral("-") : QString::number(i); };
    QString line = migrationStatusName(row.status) + QLatin1Char('\t') + index(row.oldIndex) +
                   QLatin1Char('\t') + index(row.newIndex);
    switch (row.status) {
    case MigrationRow::Kept:
    case MigrationRow::Moved:
        break;
    case MigrationRow::New:
        line += QLatin1Char('\t') + cellText(row.newSource);
        break;
    case MigrationRow::Changed:
        line += QLatin1Char('\t') + cellText(row.oldSource) + QLatin1Char('\t') +
                cellText(row.newSource) + QLatin1Char('\t') + cellText(row.translation);
        break;
    case MigrationRow::Removed:
        line += QLatin1Char('\t') + cellText(row.oldSource) + QLatin1Char('\t') +
                cellText(row.translation);
        break;
    }
    return line + QLatin1Char('\n');
}

// The review marks beside the new patch, never over a file the run reads.
void writeMigrationReview(const FileJob &job, const ReviewMarks &marks, const QByteArray &patch,
                          FileOutcome &outcome)
{
    const QString path = reviewFilePath(job.outputPath);
    const PathStatus target = pathStatus(path);
    for (const QString &input : {job.scriptPath, job.companionPath, job.oldScriptPath}) {
        if (!input.isEmpty() && !isStandardStream(input) && target.sameFileAs(pathStatus(input))) {
            fail(outcome, path,
                 QStringLiteral("the review marks were not written: this is %1, which this run "
                                "reads.")
                     .arg(shownPath(input)));
            return;
        }
    }
    writeOutput(outcome, path, buildReviewFile(marks, patch));
}

void runMigrate(const CommandOptions &options, const FileJob &job, DatObject &model,
                FileOutcome &outcome)
{
    WalkedScriptHolder oldHolder(false);
    WalkedScript &old = *oldHolder;
    Utf8Text discarded;
    WalkOptions quietWalk;
    quietWalk.quiet = true;
    if (!openScript(options, job.oldScriptPath, quietWalk, discarded, old, outcome))
        return;
    if (!loadPatch(options, old.model, job.companionPath, outcome))
        return;
    const QVector<RecordRow> oldRecords = exchangeRecords(old.model, options.codec, true);
    ReviewMarks oldMarks;
    if (!loadMarksBeside(job.companionPath, oldRecords.size(), &oldMarks, outcome))
        return;
    QHash<int, int> oldRecordNumber; // command index -> record number
    for (int o = 0; o < oldRecords.size(); ++o)
        oldRecordNumber.insert(oldRecords[o].index, o);
    const MigrationResult result =
        migrateTranslations(oldRecords, exchangeRecords(model, options.codec, false));
    QString text;
    for (const MigrationRow &row : result.rows)
        text += migrationLine(row);
    int i = 0;
    for (int record = model.nextTextCommand(-1); record != -1; record = nextRecord(model, record))
        model.setLocalizedText(record, result.texts.at(i++));
    // A record's marks go with its translation; one whose source changed carries its old
    // translation, to be looked at again, and says why.
    ReviewMarks marks;
    for (int n = 0; n < i && n < result.rows.size(); ++n) {
        const MigrationRow &row = result.rows.at(n);
        if (row.oldIndex >= 0)
            marks.set(n, oldMarks.at(oldRecordNumber.value(row.oldIndex, -1)));
        if (row.status == MigrationRow::Changed) {
            marks.setNeedsReview(n, true);
            marks.setSourceChanged(n, true);
        }
    }
    QByteArray patch;
    if (!writePatchOf(model, job.outputPath, outcome, &patch))
        return;
    outcome.standardOutput = text.toUtf8();
    for (const MigrationRow &row : result.rows) {
        if (!row.tiedWith.isEmpty())
            report(outcome, job.scriptPath, migrationTieText(row));
    }
    if (!marks.isEmpty() && !isStandardStream(job.outputPath))
        writeMigrationReview(job, marks, patch, outcome);
    report(outcome, job.scriptPath, migrationSummaryText(result));
}

} // namespace

FileOutcome runCommandOnFile(const CommandOptions &options, const FileJob &job, bool batch)
{
    FileOutcome outcome;
    const WalkedScriptHolder holder(options.processEndsAfterOneFile);
    WalkedScript &script = *holder;
    Utf8Text text;
    if (options.kind == CommandKind::Walk) {
        // The walk's text streams out as it is made.
        PrintedText printed(options, outcome);
        WalkOptions walk;
        walk.outputLimit = options.walkOutputLimit;
        walk.executeGoto = options.executeGoto;
        walk.fillDatObject = options.fillDatObject;
        walk.takeUtf8Output = printed.pieceWriter();
        openScript(options, job.scriptPath, walk, text, script, outcome);
        printed.write(text);
        return outcome;
    }
    // The other commands work on the model of one walk with fill on and goto off; nobody reads
    // its text, so the walk makes none.
    WalkOptions quietWalk;
    quietWalk.quiet = true;
    if (!openScript(options, job.scriptPath, quietWalk, text, script, outcome))
        return outcome;
    switch (options.kind) {
    case CommandKind::Walk:
        break;
    case CommandKind::Dump:
        runDump(options, script.model, outcome);
        break;
    case CommandKind::Extract:
        runExtract(job, script.model, outcome);
        break;
    case CommandKind::Apply:
        runApply(options, job, batch, script.model, outcome);
        break;
    case CommandKind::Records:
        runRecords(options, job, batch, script.model, outcome);
        break;
    case CommandKind::Check:
        runCheck(options, job, batch, script.model, outcome);
        break;
    case CommandKind::Export:
        runExport(options, job, script.model, outcome);
        break;
    case CommandKind::Import:
        runImport(options, job, script.model, outcome);
        break;
    case CommandKind::Migrate:
        runMigrate(options, job, script.model, outcome);
        break;
    }
    return outcome;
}
