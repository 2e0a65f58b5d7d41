/*
 * Encodes typed text as Shift-JIS and shows its bytes in a dialog. Both buttons go through
 * ToolWindow::runHandler to appendEncodedLine, the second with the text changed by cyrillicToLatin
 * first, and the finished line reaches the output box through appendOutput. The codec found in the
 * constructor serves every conversion.
 */
#include "sjis/ShiftJisCoder.h"

#include "app/CyrillicToLatin.h"
#include "app/OutputBox.h"
#include "app/ToolWindow.h"
#include "script/OutputFormat.h"
#include "script/Encodability.h"
#include "ui_ShiftJisCoder.h"

#include <QTextCodec>

ShiftJisCoder::ShiftJisCoder(QWidget *parent) : QDialog(parent), ui(new Ui::ShiftJisCoder)
{
    ui->setupUi(this);
    codec = QTextCodec::codecForName("Shift-JIS");
}

ShiftJisCoder::~ShiftJisCoder()
{
    // The codec is not deleted with the form: Qt owns it.
    delete ui;
}

QString ShiftJisCoder::toHexString(const QString &text)
{
    const QByteArray bytes = codec->fromUnicode(text);
    QString hex;
    OutputFormat::appendHexBytes(hex, bytes.constData(), bytes.size());
    return hex.toLower();
}

void ShiftJisCoder::appendOutput(const QString &text)
{
    appendToOutputBox(ui->plainTextEdit, text);
}

void ShiftJisCoder::on_pushButton_clicked()
{
    ToolWindow::runHandler([this] { appendEncodedLine(ui->lineEdit->text()); });
}

void ShiftJisCoder::on_pushButton_2_clicked()
{
    ToolWindow::runHandler([this] { appendEncodedLine(cyrillicToLatin(ui->lineEdit->text())); });
}

void ShiftJisCoder::appendEncodedLine(const QString &text)
{
    const QByteArray bytes = codec->fromUnicode(text);
    // The codec puts a '?' in place of a character it cannot hold, and its byte is counted like
    // any other: a line of its own says which characters the game would not get.
    const UnencodableCharacters lost = findUnencodableCharacters(codec, text);
    const QString lostLine = lost.isEmpty() ? QString()
                                            : describeCharacters(lost.characters) +
                                                  QStringLiteral(": not in Shift-JIS\n");
    QString line;
    // Three characters a byte, two digits and a blank, plus 32 for the fixed parts and the byte
    // count, which take at most 23. The qint64 factor keeps the product from overflowing an int.
    ToolWindow::reserveText(line, text.size() + qint64(3) * bytes.size() + 32 + lostLine.size());
    line += text;
    line += QStringLiteral(" - \"");
    OutputFormat::appendHexBytes(line, bytes.constData(), bytes.size());
    line += QStringLiteral("\" ");
    line += QString::number(bytes.size());
    line += QStringLiteral(" байт.\n");
    line += lostLine;
    appendOutput(line);
}
