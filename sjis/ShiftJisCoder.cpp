#include "sjis/ShiftJisCoder.h"

#include "app/CyrillicToLatin.h"
#include "ui_ShiftJisCoder.h"

#include <QTextCodec>
#include <QTextCursor>

ShiftJisCoder::ShiftJisCoder(QWidget *parent) : QDialog(parent), ui(new Ui::ShiftJisCoder)
{
    ui->setupUi(this);
    codec = QTextCodec::codecForName("Shift-JIS");
}

ShiftJisCoder::~ShiftJisCoder()
{
    delete ui;
}

QString ShiftJisCoder::toHexString(const QString &text)
{
    static const char digits[] = "0123456789abcdef";
    const QByteArray bytes = codec->fromUnicode(text);
    QString hex;
    hex.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        hex.append(QLatin1Char(digits[value >> 4]));
        hex.append(QLatin1Char(digits[value & 0x0F]));
        hex.append(QLatin1Char(' '));
    }
    return hex;
}

void ShiftJisCoder::appendOutput(const QString &text)
{
    QTextCursor cursor = ui->plainTextEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui->plainTextEdit->setTextCursor(cursor);
    ui->plainTextEdit->insertPlainText(text);
}

void ShiftJisCoder::on_pushButton_clicked()
{
    appendEncodedLine(ui->lineEdit->text());
}

void ShiftJisCoder::on_pushButton_2_clicked()
{
    appendEncodedLine(cyrillicToLatin(ui->lineEdit->text()));
}

void ShiftJisCoder::appendEncodedLine(const QString &text)
{
    const int byteCount = codec->fromUnicode(text).size();
    const QString hex = toHexString(text).toUpper();
    appendOutput(text + QStringLiteral(" - ") + QLatin1Char('"') + hex + QStringLiteral("\" ") +
                 QString::number(byteCount) + QStringLiteral(" байт.\n"));
}
