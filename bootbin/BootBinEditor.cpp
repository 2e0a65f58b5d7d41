#include "bootbin/BootBinEditor.h"

#include "app/FileDialogs.h"
#include "app/OutputBox.h"
#include "parser/ByteReader.h"
#include "script/FileIO.h"
#include "script/Messages.h"
#include "ui_BootBinEditor.h"

#include <QFontDatabase>
#include <QTextCodec>

#include <algorithm>

BootBinEditor::BootBinEditor(QWidget *parent) : QDialog(parent), ui(new Ui::BootBinEditor)
{
    ui->setupUi(this);
    codec = QTextCodec::codecForName("Shift-JIS");
    ui->textEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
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
    return data.mid(int(begin), int(end - begin));
}

void BootBinEditor::printHex(qint64 count)
{
    const QByteArray bytes = bytesToPrint(count);
    QString hex;
    OutputFormat::appendHexBytes(hex, bytes.constData(), bytes.size());
    appendOutput(hex);
}

void BootBinEditor::printText(qint64 count)
{
    appendOutput(codec->toUnicode(bytesToPrint(count)));
}

void BootBinEditor::on_pushButton_open_file_clicked()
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

void BootBinEditor::on_pushButton_2_clicked()
{
    const QString text = ui->lineEdit_find_text->text();
    const QByteArray pattern = codec->fromUnicode(text);
    // The report is built whole and appended once: a common pattern in a large file can match
    // hundreds of thousands of times.
    QString report = QStringLiteral("find '") + text + QStringLiteral("'\n");
    // A character Shift-JIS cannot hold encodes as '?', and the question marks of the file are
    // no match of it: such a text occurs nowhere.
    if (!pattern.isEmpty() && codec->canEncode(text)) {
        int stringEnd = -1;
        for (int match = data.indexOf(pattern); match >= 0;
             match = data.indexOf(pattern, match + pattern.size())) {
            // The zero byte found for an earlier match still ends this one when it lies beyond
            // it; looking again for every match would rescan a long string once per match.
            if (stringEnd < match) {
                stringEnd = data.indexOf('\0', match);
                if (stringEnd < 0)
                    stringEnd = data.size();
            }
            report += QLatin1String("founded at ");
            OutputFormat::appendHex(report, match);
            report += QLatin1String(" to ");
            OutputFormat::appendHex(report, stringEnd);
            report += QLatin1Char('\n');
        }
    }
    appendOutput(report);
}

void BootBinEditor::on_pushButton_print_clicked()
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
    appendOutput(header);
    printFrom = from;
    const qint64 count = qint64(to) - from;
    appendOutput(QStringLiteral("hex: \n"));
    printHex(count);
    appendOutput(QStringLiteral("\ntext:(\""));
    printText(count);
    appendOutput(QStringLiteral("\")\n"));
}
