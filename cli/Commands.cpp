#include "cli/Commands.h"

#include "cli/Console.h"
#include "parser/ScriptInterpreter.h"
#include "parser/ScriptLoader.h"
#include "script/DatDump.h"
#include "script/DatObject.h"
#include "script/FileIO.h"
#include "script/ScriptBytes.h"
#include "script/TextCodecs.h"
#include "script/exchange/ExchangeFormat.h"
#include "script/exchange/TextEscapes.h"
#include "script/exchange/TranslationMatch.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringView>
#include <QTextCodec>

#include <algorithm>

namespace ExitCode {

int worst(int a, int b)
{
    // Ranked by how much of the work is missing: nothing done, a walk cut short, a walk with
    // dangling links, a record too long, all done.
    const auto rank = [](int code) {
        switch (code) {
        case Success:
            return 0;
        case TooLong:
            return 1;
        case Unresolved:
            return 2;
        case BrokenWalk:
            return 3;
        default:
            return 4;
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

} // namespace ExitCode

namespace {

// One script loaded and walked, as the parser window holds it after opening it.
struct WalkedScript {
    ScriptSession session;
    DatObject model;
    WalkResult result;
};

// Loads the script and walks it once from offset 8 with the window's options, through the
// parser window's own load and walk. False when the file cannot be read.
bool loadAndWalk(const CommandOptions &options, const FileJob &job, const WalkOptions &walk,
                 QString &text, WalkedScript &script, FileOutcome &outcome)
{
    QString error;
    script.model.sourceCodec = options.sourceCodec;
    const OpenResult opened = ::loadAndWalk(job.scriptPath, options.sourceCodec, walk,
                                            script.session, script.model, text, &error);
    if (!opened.loaded) {
        outcome.messages << error;
        outcome.exitCode = ExitCode::Failure;
        return false;
    }
    script.result = opened.walk;

    int code = ExitCode::Success;
    if (opened.headerCut || script.result.stoppedOnError())
        code = ExitCode::BrokenWalk;
    else if (!script.model.unresolvedLinks.isEmpty())
        code = ExitCode::Unresolved;
    if (!script.model.unresolvedLinks.isEmpty())
        outcome.messages << unresolvedLinksWarning();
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

void fail(FileOutcome &outcome, const QString &message)
{
    outcome.messages << message;
    outcome.exitCode = ExitCode::worst(outcome.exitCode, ExitCode::Failure);
}

bool writeOutput(FileOutcome &outcome, const QString &path, const QByteArray &bytes)
{
    QString error;
    if (writeWholeFile(path, bytes, &error))
        return true;
    fail(outcome, error);
    return false;
}

// Loads a text patch into the model as "Load patch from file" does.
bool loadPatch(DatObject &model, const QString &path, FileOutcome &outcome)
{
    QByteArray patch;
    QString error;
    if (!readWholeFile(path, &patch, &error) || !model.applyTextPatch(patch, &error)) {
        fail(outcome, error);
        return false;
    }
    return true;
}

// A text in one tab-separated cell.
QString cellText(const QString &text)
{
    QString out;
    appendEscaped(out, text, EscapeStyle::TableCell);
    return out;
}

void appendJsonString(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    appendEscaped(out, text, EscapeStyle::Json);
    out += QLatin1Char('"');
}

// Hands printed text on as UTF-8, piece by piece. In a batch it goes back to the caller, who
// prints the files in order; a process with one script writes it at once, so that a walk of
// tens of megabytes never holds its whole text.
class PrintedText {
public:
    PrintedText(const CommandOptions &options, FileOutcome &outcome)
        : toStandardOutput(options.processEndsAfterOneFile), outcome(outcome)
    {
    }

    void write(QStringView text)
    {
        if (text.isEmpty())
            return;
        // A surrogate pair stays in one piece.
        QString joined;
        if (!heldBack.isNull()) {
            joined = QString(heldBack);
            joined.append(text.data(), int(text.size()));
            text = joined;
            heldBack = QChar();
        }
        if (text.back().isHighSurrogate()) {
            heldBack = text.back();
            text.chop(1);
        }
        put(text.toUtf8());
    }
    void finish()
    {
        if (!heldBack.isNull())
            put(QString(heldBack).toUtf8());
        heldBack = QChar();
    }

private:
    void put(const QByteArray &bytes)
    {
        if (!toStandardOutput) {
            outcome.standardOutput += bytes;
            return;
        }
        if (failed)
            return;
        if (!Console::writeOut(bytes)) {
            failed = true;
            fail(outcome, QStringLiteral("Error writing standard output."));
        }
    }

    const bool toStandardOutput;
    FileOutcome &outcome;
    QChar heldBack;
    bool failed = false;
};

void runDump(const CommandOptions &options, DatObject &model, FileOutcome &outcome)
{
    // The dump streams out as it is made, as the walk's text does.
    PrintedText printed(options, outcome);
    QString text;
    appendDatDump(model, text, [&printed](const QString &piece) { printed.write(piece); });
    printed.write(text);
    printed.finish();
}

void runExtract(const FileJob &job, DatObject &model, FileOutcome &outcome)
{
    for (int i = model.nextTextCommand(-1); i != -1;) {
        model.setLocalizedText(i, model.sourceText(i));
        const int next = model.nextTextCommand(i);
        i = next == i ? -1 : next;
    }
    outcome.records = model.localizedTexts.size();
    QByteArray patch;
    QString error;
    if (!model.buildTextPatch(&patch, &error)) {
        fail(outcome, error);
        return;
    }
    writeOutput(outcome, job.outputPath, patch);
}

void runApply(const CommandOptions &options, const FileJob &job, bool batch, DatObject &model,
              FileOutcome &outcome)
{
    if (!loadPatch(model, job.companionPath, outcome))
        return;
    model.localizedCodec = options.codec;
    QByteArray bytes;
    QString error;
    if (!model.buildLocalizedScript(&bytes, &error)) {
        fail(outcome, error);
        return;
    }
    QString line = QStringLiteral("length=") + QString::number(bytes.size()) + QLatin1Char('\n');
    if (batch)
        line.prepend(cellText(job.scriptPath) + QLatin1Char('\t'));
    outcome.standardOutput = line.toUtf8();
    writeOutput(outcome, job.outputPath, bytes);
}

void runRecords(const CommandOptions &options, const FileJob &job, bool batch, DatObject &model,
                FileOutcome &outcome)
{
    const QVector<RecordRow> rows = exchangeRecords(model, options.codec, false);
    outcome.records = rows.size();
    QString text;
    for (const RecordRow &row : rows) {
        if (options.json) {
            if (outcome.jsonObjects++ > 0)
                text += QLatin1String(",\n");
            text += QLatin1String("{\"file\":");
            appendJsonString(text, job.scriptPath);
            text += QLatin1String(",\"index\":") + QString::number(row.index);
            text += QLatin1String(",\"kind\":");
            appendJsonString(text, recordKindName(row.opcode));
            text += QLatin1String(",\"voice\":");
            appendJsonString(text, row.voice);
            text += QLatin1String(",\"source\":");
            appendJsonString(text, row.source);
            text += QLatin1String(",\"bytes\":") + QString::number(row.bytes) + QLatin1Char('}');
            continue;
        }
        if (batch)
            text += cellText(job.scriptPath) + QLatin1Char('\t');
        text += QString::number(row.index) + QLatin1Char('\t') + recordKindName(row.opcode) +
                QLatin1Char('\t') + cellText(row.voice) + QLatin1Char('\t') + cellText(row.source) +
                QLatin1Char('\t') + QString::number(row.bytes) + QLatin1Char('\n');
    }
    outcome.standardOutput = text.toUtf8();
}

void runCheck(const CommandOptions &options, const FileJob &job, bool batch, DatObject &model,
              FileOutcome &outcome)
{
    if (!loadPatch(model, job.companionPath, outcome))
        return;
    QString text;
    for (int i = 0; i < model.commands.size(); ++i) {
        if (!model.isTextCommand(i))
            continue;
        ++outcome.records;
        // Measured as the record editor measures it: with the line feed it adds when missing.
        const QString localized = withClosingLineFeed(model.localizedText(i));
        const int length = options.codec->fromUnicode(localized).size();
        if (length <= RecordByteLimit)
            continue;
        ++outcome.tooLong;
        if (batch)
            text += cellText(job.scriptPath) + QLatin1Char('\t');
        text += QString::number(i) + QLatin1Char('\t') + QString::number(length) +
                QLatin1Char('\t') + QString::number(length - RecordByteLimit) + QLatin1Char('\n');
    }
    outcome.standardOutput = text.toUtf8();
    if (outcome.tooLong > 0)
        outcome.exitCode = ExitCode::worst(outcome.exitCode, ExitCode::TooLong);
}

void runExport(const CommandOptions &options, const FileJob &job, DatObject &model,
               FileOutcome &outcome)
{
    const bool withPatch = !job.companionPath.isEmpty();
    if (withPatch && !loadPatch(model, job.companionPath, outcome))
        return;
    const QVector<RecordRow> rows = exchangeRecords(model, options.codec, withPatch);
    outcome.records = rows.size();
    ExchangeHeader header;
    header.scriptFile = job.scriptPath;
    header.language = options.language;
    header.revisionDate = QDateTime::currentDateTimeUtc();
    header.codecName = options.codecName;
    const QByteArray bytes = options.format->write(header, rows);
    outcome.messages << options.format->notesOnWrite(rows);
    writeOutput(outcome, job.outputPath, bytes);
}

void runImport(const CommandOptions &options, const FileJob &job, DatObject &model,
               FileOutcome &outcome)
{
    QByteArray bytes;
    QString error;
    if (!readWholeFile(job.companionPath, &bytes, &error)) {
        fail(outcome, error);
        return;
    }
    const ExchangeFormat *format = exchangeFormatOfFile(job.companionPath);
    if (!format)
        format = options.format;
    if (!format) {
        fail(outcome, QStringLiteral("%1: the name ends neither in .po nor in .csv; give --format.")
                          .arg(job.companionPath));
        return;
    }
    QVector<TranslationEntry> entries;
    if (!format->read(bytes, &entries, &error)) {
        fail(outcome, QStringLiteral("%1: %2").arg(job.companionPath, error));
        return;
    }
    const QVector<RecordRow> rows = exchangeRecords(model, options.codec, false);
    const ImportResult result = matchTranslations(rows, entries);
    for (const MatchReport &report : result.reports)
        outcome.messages << job.companionPath + QStringLiteral(": ") + report.text;
    outcome.records = rows.size();
    outcome.translated = result.translated;
    outcome.untranslated = result.untranslated;
    outcome.fuzzy = result.fuzzy;
    outcome.moved = result.moved;
    outcome.leftOut = result.leftOut;
    for (int i = 0; i < rows.size(); ++i)
        model.setLocalizedText(rows[i].index, result.texts[i]);
    QByteArray patch;
    if (!model.buildTextPatch(&patch, &error)) {
        fail(outcome, error);
        return;
    }
    writeOutput(outcome, job.outputPath, patch);
}

} // namespace

FileOutcome runCommandOnFile(const CommandOptions &options, const FileJob &job, bool batch)
{
    FileOutcome outcome;
    const WalkedScriptHolder holder(options.processEndsAfterOneFile);
    WalkedScript &script = *holder;
    QString text;
    if (options.kind == CommandKind::Walk) {
        // The walk's text streams out as it is made.
        PrintedText printed(options, outcome);
        WalkOptions walk;
        walk.outputLimit = options.walkOutputLimit;
        walk.executeGoto = options.executeGoto;
        walk.fillDatObject = options.fillDatObject;
        walk.takeOutput = [&printed](const QString &piece) { printed.write(piece); };
        loadAndWalk(options, job, walk, text, script, outcome);
        printed.write(text);
        printed.finish();
        return outcome;
    }
    // The other commands work on the model of one walk with fill on and goto off; nobody reads
    // its text, so the walk makes none.
    WalkOptions quietWalk;
    quietWalk.quiet = true;
    if (!loadAndWalk(options, job, quietWalk, text, script, outcome))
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
    }
    return outcome;
}
