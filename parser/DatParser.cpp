#include "parser/DatParser.h"
#include "ui_DatParser.h"

#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "app/OutputBox.h"
#include "app/WindowFiles.h"
#include "app/ToolWindow.h"
#include "parser/ByteReader.h"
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

// Puts the output collected while the window was hidden into its box as it comes on screen,
// whoever shows it: the main window's action, the interpreter after an error, or a test.
class FlushOutputOnShow : public QObject {
public:
    explicit FlushOutputOnShow(DatParser *parser) : QObject(parser), parser(parser) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parser && event->type() == QEvent::Show)
            parser->flushOutput();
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
    data = content;
    loadedPath = path;
    emit scriptLoaded(path);
    // A file shorter than its header ends the report with the out-of-range line; the load report
    // catches the reader's exception itself.
    appendLoadReport(path, data, cursor, codec, pendingOutput);
    showCursor();
    flushOutputIfVisible();
    return true;
}

void DatParser::appendOutput(const QString &text)
{
    pendingOutput += text;
}

int DatParser::readInt32()
{
    return ByteReader(data, cursor, codec, pendingOutput).readInt32();
}

int DatParser::readUInt16()
{
    return ByteReader(data, cursor, codec, pendingOutput).readUInt16();
}

int DatParser::readInt16()
{
    return ByteReader(data, cursor, codec, pendingOutput).readInt16();
}

void DatParser::readText(int count)
{
    ByteReader(data, cursor, codec, pendingOutput).readText(count);
}

void DatParser::readHex(int count)
{
    ByteReader(data, cursor, codec, pendingOutput).readHex(count);
}

void DatParser::showCursor()
{
    ui->label_info->setText(cursorLabelText(cursor));
}

void DatParser::flushOutput()
{
    if (pendingOutput.isEmpty())
        return;
    appendToOutputBox(ui->textEdit, pendingOutput);
    pendingOutput.clear();
}

void DatParser::flushOutputIfVisible()
{
    if (isVisible())
        flushOutput();
}

bool DatParser::on_pushButton_clicked()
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
    if (beforeWalk && !beforeWalk())
        return;
    const int startOffset = cursor;
    WalkState state{data, cursor, codec, returnStack, executeGoto, fillDatObject, datObject};
    const WalkResult result = runInterpreter(state, pendingOutput);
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
    ++cursor;
    showCursor();
}

void DatParser::on_pushButton_4_clicked()
{
    --cursor;
    showCursor();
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
    appendDatDump(datObject, pendingOutput);
    flushOutputIfVisible();
}
