#include "bootbin/BootBinEditor.h"

#include "app/FileDialogs.h"
#include "app/OutputBox.h"
#include "app/Questions.h"
#include "app/ToolWindow.h"
#include "app/WindowFiles.h"
#include "script/Encodability.h"
#include "script/FileIO.h"
#include "script/Messages.h"
#include "script/OutputFormat.h"
#include "ui_BootBinEditor.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTextCodec>

#include <algorithm>

namespace {

// The longest line Find lists for a match: "founded at ", two offsets of up to eight digits,
// " to " and the line break.
constexpr qint64 MatchLineLength = 32;

} // namespace

BootBinEditor::BootBinEditor(QWidget *parent) : QDialog(parent), ui(new Ui::BootBinEditor)
{
    ui->setupUi(this);
    codec = QTextCodec::codecForName("Shift-JIS");
    ui->textEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Enter in a field would press "Open file", the dialog's default button: in the search
    // field it finds, in the offsets it prints, in the field beside "Replace" it does nothing.
    ToolWindow::onEnter(ui->lineEdit_find_text, [this] { on_pushButton_2_clicked(); });
    ToolWindow::onEnter(ui->lineEdit_from, [this] { on_pushButton_print_clicked(); });
    ToolWindow::onEnter(ui->lineEdit_to, [this] { on_pushButton_print_clicked(); });
    ToolWindow::onEnter(ui->lineEdit_2, nullptr);
}

BootBinEditor::~BootBinEditor()
{
    delete ui;
}

void BootBinEditor::appendOutput(const QString &text)
{
    appendToOutputBox(ui->textEdit, text);
}

QByteArray BootBinEditor::bytesToPrint(qint64 count) const
{
    // The range is the overlap of [printFrom, printFrom + count) with the loaded bytes, so a range
    // running past either end stops there and a negative count gives nothing.
    const qint64 begin = std::max<qint64>(printFrom, 0);
    const qint64 end = std::min<qint64>(qint64(printFrom) + count, data.size());
    if (end <= begin)
        return QByteArray();
    return QByteArray::fromRawData(data.constData() + begin, int(end - begin));
}

void BootBinEditor::printHex(qint64 count)
{
    QString hex;
    appendHexOf(hex, bytesToPrint(count));
    appendOutput(hex);
}

void BootBinEditor::printText(qint64 count)
{
    appendOutput(codec->toUnicode(bytesToPrint(count)));
}

void BootBinEditor::appendHexOf(QString &text, const QByteArray &bytes)
{
    OutputFormat::appendHexBytes(text, bytes.constData(), bytes.size());
}

void BootBinEditor::on_pushButton_open_file_clicked()
{
    ToolWindow::runHandler([this] { openFile(); });
}

void BootBinEditor::on_pushButton_2_clicked()
{
    ToolWindow::runHandler([this] { findText(); });
}

void BootBinEditor::on_pushButton_print_clicked()
{
    ToolWindow::runHandler([this] { printRange(); });
}

void BootBinEditor::on_pushButton_replace_clicked()
{
    ToolWindow::runHandler([this] { replaceText(); });
}

void BootBinEditor::on_pushButton_save_file_clicked()
{
    ToolWindow::runHandler([this] { saveFile(); });
}

void BootBinEditor::openFile()
{
    if (!mayLeaveReplacements())
        return;
    const QString chosen = FileDialogs::getOpenFileName(
        QStringLiteral("Open file"), QStringLiteral("Boot elf(*.bin);;Any file(*.*)"));
    // A cancel changes nothing and reports nothing.
    if (chosen.isEmpty())
        return;
    fileName = chosen;
    // A FIFO, a device or a folder is refused before it is opened, and a file far larger than a
    // boot executable before it is read.
    const QFileInfo info(fileName);
    QString reason;
    if (info.isFile() && !bootFileSizeAllowed(info.size(), &reason)) {
        showMessage(fileFailureMessage(QStringLiteral("Can't open this file."), fileName, reason));
        return;
    }
    QByteArray content;
    QString error;
    if (!readWindowFile(fileName, &content, &error)) {
        showMessage(error);
        return;
    }
    if (!bootFileSizeAllowed(content.size(), &reason)) {
        showMessage(fileFailureMessage(QStringLiteral("Can't open this file."), fileName, reason));
        return;
    }
    data.swap(content);
    openedData = data;
    openedPath = fileName;
    lastMatches.clear();
    replacedRoomEnds.clear();
    unsavedReplacements = 0;
    ui->label->setText(QStringLiteral("filename: '") + fileName + QLatin1Char('\''));
}

void BootBinEditor::findText()
{
    const QString text = ui->lineEdit_find_text->text();
    // A character Shift-JIS cannot hold would be encoded as '?' and match the question marks of
    // the file: such a text is refused, not searched.
    const UnencodableCharacters lost = findUnencodableCharacters(codec, text);
    if (!lost.isEmpty()) {
        showMessage(describeCharacters(lost.characters) +
                    QStringLiteral(": not in Shift-JIS. Nothing was searched."));
        return;
    }
    // The offsets of the first matches and the end of the string that holds each; the rest are
    // only counted, so that a common pattern in a large file gives a short report.
    BootTextMatches matches = findBootText(data, codec->fromUnicode(text), MaxListedMatches);
    for (BootTextMatch &match : matches.listed)
        match.stringEnd = std::max(match.stringEnd, replacedRoomEnds.value(match.offset));

    QString report;
    ToolWindow::reserveText(report, text.size() + 64 + MatchLineLength * matches.listed.size());
    report += QStringLiteral("find '") + text + QStringLiteral("'\n");
    for (const BootTextMatch &match : matches.listed) {
        report += QLatin1String("founded at ");
        OutputFormat::appendHex(report, match.offset);
        report += QLatin1String(" to ");
        OutputFormat::appendHex(report, match.stringEnd);
        report += QLatin1Char('\n');
    }
    if (matches.total > matches.listed.size())
        report += QStringLiteral("listed %1 of %2 matches\n")
                      .arg(matches.listed.size())
                      .arg(matches.total);
    if (!ToolWindow::fitsShownTextBound(report.size())) {
        showMessage(ToolWindow::tooLongMessage(report.size()));
        return;
    }
    appendOutput(report);
    lastMatches = matches.listed;
    // From and To show the first match's string, which Print then shows and Replace writes.
    if (!lastMatches.isEmpty()) {
        QString from;
        QString to;
        OutputFormat::appendHex(from, lastMatches.first().offset);
        OutputFormat::appendHex(to, lastMatches.first().stringEnd);
        ui->lineEdit_from->setText(from);
        ui->lineEdit_to->setText(to);
    }
}

void BootBinEditor::replaceText()
{
    int offset = 0;
    const bool typed = parseBootOffset(ui->lineEdit_from->text(), &offset);
    const auto match = std::find_if(lastMatches.begin(), lastMatches.end(),
                                    [&](const BootTextMatch &m) { return m.offset == offset; });
    if (!typed || match == lastMatches.end()) {
        showMessage(QStringLiteral("Replace writes over a string that the last Find found, from "
                                   "where From shows it starts: find the text first. Nothing was "
                                   "replaced."));
        return;
    }
    // The string's room is the one Find saw: the zero bytes that pad an earlier replacement in
    // it are still its room.
    BootReplacement done;
    QString error;
    if (!replaceBootString(data, offset, ui->lineEdit_2->text(), codec, &done, &error,
                           match->stringEnd)) {
        // Named as zelvar-cli boot-replace names it: the file whose string was not written.
        showMessage(QDir::toNativeSeparators(openedPath) + QStringLiteral(": ") + error);
        return;
    }
    // A later match inside the string written over is gone.
    const int stringEnd = match->stringEnd;
    replacedRoomEnds[offset] = std::max(stringEnd, replacedRoomEnds.value(offset));
    lastMatches.erase(std::remove_if(lastMatches.begin(), lastMatches.end(),
                                     [&](const BootTextMatch &m) {
                                         return m.offset > offset && m.offset < stringEnd;
                                     }),
                      lastMatches.end());
    ++unsavedReplacements;
    appendOutput(bootReplacementLine(done));
}

bool BootBinEditor::saveFile()
{
    if (openedPath.isEmpty()) {
        showMessage(QStringLiteral("Open a file first: there is nothing to save."));
        return false;
    }
    const QString path = FileDialogs::getSaveFileName(
        QStringLiteral("Save file"), QStringLiteral("Boot elf(*.bin);;Any file(*.*)"),
        QFileInfo(openedPath).absolutePath());
    if (path.isEmpty())
        return false;
    // The opened file is never written over, by whatever name or link it is reached.
    const PathStatus target = pathStatus(path);
    const QString canonical = canonicalPath(path);
    if (target.sameFileAs(pathStatus(openedPath)) ||
        (!canonical.isEmpty() && canonical == canonicalPath(openedPath))) {
        showMessage(fileFailureMessage(QStringLiteral("Error opening file for writing."), path,
                                       QStringLiteral("this is the file that was opened; Save "
                                                      "file writes a new file. Nothing was "
                                                      "written.")));
        return false;
    }
    QString error;
    if (!writeWindowFile(path, data, &error)) {
        showMessage(error);
        return false;
    }
    unsavedReplacements = 0;
    appendOutput(QStringLiteral("saved to '") + path + QStringLiteral("'\n"));
    return true;
}

bool BootBinEditor::mayLeaveReplacements()
{
    if (!hasUnsavedReplacements())
        return true;
    const QString question =
        QStringLiteral("%1 replacements in '%2' are not saved. Save them to a new file?")
            .arg(unsavedReplacements)
            .arg(openedPath);
    switch (Questions::ask(Questions::Kind::SaveDiscardCancel, question)) {
    case Questions::Answer::Save:
        return saveFile();
    case Questions::Answer::Discard:
        data = openedData;
        lastMatches.clear();
        replacedRoomEnds.clear();
        appendOutput(QStringLiteral("dropped %1 replacements\n").arg(unsavedReplacements));
        unsavedReplacements = 0;
        return true;
    default:
        return false;
    }
}

bool BootBinEditor::mayLeave()
{
    bool leave = false;
    ToolWindow::runHandler([this, &leave] { leave = mayLeaveReplacements(); });
    return leave;
}

void BootBinEditor::reject()
{
    if (mayLeave())
        QDialog::reject();
}

void BootBinEditor::printRange()
{
    const int from = ui->lineEdit_from->text().toInt(nullptr, 16);
    const int to = ui->lineEdit_to->text().toInt(nullptr, 16);
    // A typed offset may be negative ("-2"); it is shown with a minus sign, not as the 64-bit
    // two's complement the toolkit's number conversion would give.
    QString header = QStringLiteral("printing from ");
    OutputFormat::appendHex(header, from, false);
    header += QLatin1String(" to ");
    OutputFormat::appendHex(header, to, false);
    header += QLatin1Char('\n');

    const int previousFrom = printFrom;
    printFrom = from;
    const QByteArray bytes = bytesToPrint(qint64(to) - from);
    printFrom = previousFrom;
    // Refused before any text is made, so that a large range answers at once.
    if (bytes.size() > MaxPrintBytes) {
        showMessage(QStringLiteral("The range holds %1 bytes; Print shows at most %2 bytes at "
                                   "once. Nothing was printed.")
                        .arg(bytes.size())
                        .arg(MaxPrintBytes));
        return;
    }
    const QString hexLabel = QStringLiteral("hex: \n");
    const QString textLabel = QStringLiteral("\ntext:(\"");
    const QString closing = QStringLiteral("\")\n");
    // Three characters a byte as hex, at most one as text; in 64 bits, since a range of the
    // whole of a large file is three times the largest int.
    const qint64 length = header.size() + hexLabel.size() + qint64(3) * bytes.size() +
                          textLabel.size() + qint64(bytes.size()) + closing.size();
    if (!ToolWindow::fitsShownTextBound(length)) {
        showMessage(ToolWindow::tooLongMessage(length));
        return;
    }
    QString text;
    ToolWindow::reserveText(text, length);
    text += header;
    text += hexLabel;
    appendHexOf(text, bytes);
    text += textLabel;
    text += codec->toUnicode(bytes);
    text += closing;
    printFrom = from;
    appendOutput(text);
}
