#include "bootbin/BootBinEditor.h"

#include "app/FileDialogs.h"
#include "app/OutputBox.h"
#include "app/ToolWindow.h"
#include "script/OutputFormat.h"
#include "script/Encodability.h"
#include "script/FileIO.h"
#include "script/Messages.h"
#include "ui_BootBinEditor.h"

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

void BootBinEditor::openFile()
{
    fileName = FileDialogs::getOpenFileName(QStringLiteral("Open file"),
                                            QStringLiteral("Boot elf(*.bin);;Any file(*.*)"));
    QByteArray content;
    QString error;
    if (!readWholeFile(fileName, &content, &error)) {
        showMessage(error);
        return;
    }
    data.swap(content);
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
    const QByteArray pattern = codec->fromUnicode(text);
    // The offsets of the first matches and the end of the string that holds each; the rest are
    // only counted, so that a common pattern in a large file gives a short report.
    QVector<QPair<int, int>> listed;
    qint64 total = 0;
    if (!pattern.isEmpty()) {
        int stringEnd = -1;
        for (int match = data.indexOf(pattern); match >= 0;
             match = data.indexOf(pattern, match + pattern.size())) {
            ++total;
            if (total > MaxListedMatches)
                continue;
            // The zero byte found for an earlier match still ends this one when it lies beyond
            // it; looking again for every match would rescan a long string once per match.
            if (stringEnd < match) {
                stringEnd = data.indexOf('\0', match);
                if (stringEnd < 0)
                    stringEnd = data.size();
            }
            listed.append({match, stringEnd});
        }
    }

    QString report;
    ToolWindow::reserveText(report, text.size() + 64 + MatchLineLength * listed.size());
    report += QStringLiteral("find '") + text + QStringLiteral("'\n");
    for (const auto &[match, end] : listed) {
        report += QLatin1String("founded at ");
        OutputFormat::appendHex(report, match);
        report += QLatin1String(" to ");
        OutputFormat::appendHex(report, end);
        report += QLatin1Char('\n');
    }
    if (total > listed.size())
        report += QStringLiteral("listed %1 of %2 matches\n").arg(listed.size()).arg(total);
    if (!ToolWindow::fitsShownTextBound(report.size())) {
        showMessage(ToolWindow::tooLongMessage(report.size()));
        return;
    }
    appendOutput(report);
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
