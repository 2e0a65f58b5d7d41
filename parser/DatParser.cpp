#include "parser/DatParser.h"
#include "ui_DatParser.h"

#include "app/FileDialogs.h"
#include "app/WindowFiles.h"
#include "app/ToolWindow.h"
#include "parser/ByteReader.h"
#include "parser/OutputView.h"
#include "parser/ScriptInterpreter.h"
#include "parser/ScriptLoader.h"
#include "script/DatDump.h"
#include "script/FileIO.h"
#include "script/Messages.h"

#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QTextCodec>

namespace {

// What a load keeps of the output before it: its last lines, up to this many characters (about
// a thousand lines). The output of the latest load and walk is kept whole, so that opening
// scripts again and again does not grow the process, while a short examination still reads on
// below what came before.
constexpr int EarlierOutputChars = 1 << 16;

// At most this many walks made while the window was hidden wait to be printed; the oldest is
// printed into the hidden box beyond it, so that waiting walks do not hold script after script.
constexpr int MaxWaitingWalks = 4;

// What a walk prints at least, from what its quiet run found: every command it began starts a
// line with its offset in at least four digits and a bar, and the report of why it stopped.
qint64 leastWalkChars(const WalkResult &result)
{
    return qint64(5) * result.commandsWalked + result.errorReport.size();
}

// The end of text, at most count characters of it, from the start of a line.
QString lastLines(const QString &text, int count)
{
    if (text.size() <= count)
        return text;
    QString tail = text.right(count);
    const int lineEnd = tail.indexOf(QChar(QChar::ParagraphSeparator));
    const int newline = tail.indexOf(QLatin1Char('\n'));
    int cut = lineEnd == -1 ? newline : newline == -1 ? lineEnd : std::min(lineEnd, newline);
    return cut == -1 ? tail : tail.mid(cut + 1);
}

// Puts the output collected while the window was hidden into its box as it comes on screen,
// whoever shows it: the main window's action, the interpreter after an error, or a test.
class FlushOutputOnShow : public QObject {
public:
    explicit FlushOutputOnShow(DatParser *parser) : QObject(parser), parser(parser) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parser && event->type() == QEvent::Show)
            parser->flushOutputIfVisible();
        return false;
    }

private:
    DatParser *parser;
};

} // namespace

DatParser::DatParser(QWidget *parent)
    : QDialog(parent), mainWindow(nullptr), ui(new Ui::DatParser),
      codec(QTextCodec::codecForName("Shift-JIS")), executeGoto(false), fillDatObject(true),
      cursor(0)
{
    ui->setupUi(this);
    ui->textEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    installEventFilter(new FlushOutputOnShow(this));
    // Enter in the count field would press "Загрузка", the dialog's default button, and open a
    // file dialog; the field is read by both read buttons alike, so Enter there does nothing.
    ToolWindow::onEnter(ui->lineEdit_cout_to_read, nullptr);
}

DatParser::~DatParser()
{
    delete ui;
}

bool DatParser::loadFile(const QString &path)
{
    QByteArray content;
    QString error;
    // A FIFO, a device or a folder is refused before anything is read from it.
    if (!readWindowFile(path, &content, &error)) {
        flushOutputIfVisible();
        showMessage(error);
        return false;
    }
    if (acceptLoad && !acceptLoad(path, content))
        return false;
    QString report;
    takeLoadedScript(path, content, codec, data, cursor, report);
    loadedPath = path;
    emit scriptLoaded(path);
    startNewOutput();
    appendOutput(report);
    showCursor();
    flushOutputIfVisible();
    return true;
}

void DatParser::appendOutput(const QString &text)
{
    if (text.isEmpty())
        return;
    // On screen, with nothing waiting before it, the text goes into the box at once.
    if (pending.isEmpty() && isVisible()) {
        ui->textEdit->appendText(text);
        return;
    }
    if (pending.isEmpty() || pending.last().walk || pending.last().loadStart)
        pending.append(PendingPiece{text, std::nullopt, false, 0});
    else
        pending.last().text += text;
    pending.last().leastChars = pending.last().text.size();
}

int DatParser::readInt32()
{
    QString unused;
    return ByteReader(data, cursor, codec, unused).readInt32();
}

int DatParser::readUInt16()
{
    QString unused;
    return ByteReader(data, cursor, codec, unused).readUInt16();
}

int DatParser::readInt16()
{
    QString unused;
    return ByteReader(data, cursor, codec, unused).readInt16();
}

void DatParser::readText(int count)
{
    QString text;
    ByteReader(data, cursor, codec, text).readText(count);
    appendOutput(text);
}

void DatParser::readHex(int count)
{
    QString text;
    ByteReader(data, cursor, codec, text).readHex(count);
    appendOutput(text);
}

void DatParser::showCursor()
{
    ui->label_info->setText(cursorLabelText(cursor));
}

void DatParser::flushPendingPieces(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        PendingPiece &piece = pending[i];
        if (piece.loadStart) {
            // The cut a load makes of the output before it, the box's and the waiting text's.
            if (text.size() >= EarlierOutputChars) {
                ui->textEdit->clear();
                text = lastLines(text, EarlierOutputChars);
            } else {
                ui->textEdit->keepLastLines(EarlierOutputChars - int(text.size()));
            }
            continue;
        }
        if (!piece.walk) {
            text += piece.text;
            continue;
        }
        // The walk again over the same bytes from the same place: its text depends on nothing
        // else. It prints into the text made so far, as it would have printed into the waiting
        // output, so that it stops at the same point of the output limit.
        DeferredWalk &walk = *piece.walk;
        DatObject unused;
        WalkOptions options;
        options.executeGoto = walk.executeGoto;
        options.fillDatObject = false;
        walkScript(walk.data, walk.startCursor, walk.returnStack, walk.codec, options, unused,
                   text);
    }
    pending.remove(0, count);
    ui->textEdit->appendText(text);
}

void DatParser::flushOutput()
{
    flushPendingPieces(pending.size());
}

bool DatParser::hasPendingOutput() const
{
    return !pending.isEmpty();
}

void DatParser::flushOutputIfVisible()
{
    if (isVisible())
        flushOutput();
}

void DatParser::startNewOutput()
{
    if (pending.isEmpty()) {
        ui->textEdit->keepLastLines(EarlierOutputChars);
        return;
    }
    pending.append(PendingPiece{QString(), std::nullopt, true, 0});
    boundPendingOutput();
}

void DatParser::boundPendingOutput()
{
    // What waits before a load whose own earlier output is sure to fill what a later load keeps
    // is cut away whole by that later load: the box is emptied and those pieces go.
    int lastStart = -1;
    for (int i = pending.size() - 1; i >= 0 && lastStart == -1; --i) {
        if (pending.at(i).loadStart)
            lastStart = i;
    }
    qint64 least = 0;
    for (int i = lastStart - 1; i >= 0; --i) {
        if (pending.at(i).loadStart) {
            if (least >= EarlierOutputChars) {
                pending.remove(0, i + 1);
                ui->textEdit->clear();
            }
            break;
        }
        least += pending.at(i).leastChars;
    }
    int walks = 0;
    for (int i = pending.size() - 1; i >= 0; --i) {
        if (pending.at(i).walk && ++walks > MaxWaitingWalks) {
            flushPendingPieces(i + 1);
            break;
        }
    }
}

bool DatParser::on_pushButton_clicked()
{
    bool loaded = false;
    ToolWindow::runHandler([this, &loaded] { loaded = loadChosenFile(); },
                           [this] { flushOutputIfVisible(); });
    return loaded;
}

bool DatParser::loadChosenFile()
{
    const QString path = FileDialogs::getOpenFileName(
        QStringLiteral("Open dat file"), QStringLiteral("Zelvar Script(*.dat);;Other(*.*)"));
    // A cancel changes nothing, the codec included.
    if (path.isEmpty())
        return false;
    QTextCodec *const previousCodec = codec;
    if (datObject.sourceCodec)
        codec = datObject.sourceCodec;
    if (loadFile(path))
        return true;
    codec = previousCodec;
    return false;
}

void DatParser::on_pushButton_start_clicked()
{
    ToolWindow::runHandler([this] { runWalk(); }, [this] { flushOutputIfVisible(); });
}

void DatParser::runWalk()
{
    if (beforeWalk && !beforeWalk())
        return;
    const int startOffset = cursor;
    const QVector<int> returnStackBefore = returnStack;
    WalkOptions options;
    options.executeGoto = executeGoto;
    options.fillDatObject = fillDatObject;
    // On screen the box takes the walk's text as it comes; hidden, nobody reads it, so the walk
    // prints nothing, and its text is made if the window is shown before the next load.
    const bool onScreen = isVisible();
    options.quiet = !onScreen;
    // The box scrolls to the end once, after the walk's last piece.
    std::optional<OutputView::AppendBatch> batch;
    if (onScreen) {
        batch.emplace(*ui->textEdit);
        options.takeOutput = [this](const QString &piece) { appendOutput(piece); };
    }
    QString text;
    const WalkResult result =
        walkScript(data, cursor, returnStack, codec, options, datObject, text);
    if (onScreen)
        appendOutput(text);
    batch.reset();
    if (!onScreen) {
        pending.append(PendingPiece{
            QString(), DeferredWalk{data, startOffset, returnStackBefore, executeGoto, codec},
            false, leastWalkChars(result)});
        boundPendingOutput();
    }
    lastWalk = {true, executeGoto, fillDatObject, result.stoppedOnError(), startOffset};
    // The label followed the walk to the start of every command it began, and stays on the last
    // one; a run that began none leaves it as it was.
    if (result.lastCommandStart)
        ui->label_info->setText(cursorLabelText(*result.lastCommandStart));
    // A run started from the main window with this window hidden brings its error into view;
    // showing the window puts the collected output into the box.
    if (result.stoppedOnError())
        show();
    flushOutputIfVisible();
    if (!datObject.unresolvedLinks.isEmpty())
        showMessage(unresolvedLinksWarning());
    emit modelReplaced();
}

void DatParser::on_pushButton_3_clicked()
{
    ToolWindow::runHandler([this] {
        ++cursor;
        showCursor();
    });
}

void DatParser::on_pushButton_4_clicked()
{
    ToolWindow::runHandler([this] {
        --cursor;
        showCursor();
    });
}

void DatParser::readAtCursorFromButton(bool asHex)
{
    ToolWindow::runHandler([this, asHex] { readAtCursor(asHex); },
                           [this] { flushOutputIfVisible(); });
}

void DatParser::readAtCursor(bool asHex)
{
    const int count = ui->lineEdit_cout_to_read->text().toInt();
    // The read's text is built apart and appended whole, after its length has been checked
    // against the bound and its room made, so that a refused or failed read changes nothing.
    QString text;
    ByteReader reader(data, cursor, codec, text);
    try {
        const qint64 length = asHex ? reader.hexReadLength(count) : reader.textReadLength(count);
        if (!ToolWindow::fitsShownTextBound(length) || !OutputFormat::fitsInText(0, length, 1)) {
            flushOutputIfVisible();
            showMessage(ToolWindow::tooLongMessage(length));
            return;
        }
        ToolWindow::reserveText(text, length);
        if (asHex)
            reader.readHex(count);
        else
            reader.readText(count);
    } catch (const ReadError &error) {
        text = outOfRangeText(error.cursor);
    }
    appendOutput(text);
    showCursor();
    flushOutputIfVisible();
}

void DatParser::on_pushButton_read_as_hex_clicked()
{
    readAtCursorFromButton(true);
}

void DatParser::on_pushButton_read_as_text_clicked()
{
    readAtCursorFromButton(false);
}

void DatParser::on_lineEdit_cout_to_read_textChanged(const QString &text)
{
    ToolWindow::runHandler([this, &text] {
        // In 64 bits: a large count next to a large cursor must not wrap around to a small sum.
        const qint64 count = text.toInt();
        const qint64 bytesLeft = qint64(data.size()) - cursor;
        if (count > bytesLeft)
            ui->lineEdit_cout_to_read->setText(QString::number(bytesLeft));
    });
}

void DatParser::on_checkBox_clicked(bool checked)
{
    executeGoto = checked;
}

void DatParser::on_checkBox_2_clicked(bool checked)
{
    fillDatObject = checked;
}

void DatParser::on_actionPrint_dat_triggered()
{
    ToolWindow::runHandler([this] { printDat(); }, [this] { flushOutputIfVisible(); });
}

void DatParser::printDat()
{
    QString dump;
    appendDatDump(datObject, dump);
    appendOutput(dump);
    flushOutputIfVisible();
}
