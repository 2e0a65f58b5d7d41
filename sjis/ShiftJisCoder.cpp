#include "sjis/ShiftJisCoder.h"

#include "app/CyrillicToLatin.h"
#include "app/OutputBox.h"
#include "parser/ByteReader.h"
#include "ui_ShiftJisCoder.h"

#include <QTextCodec>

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
    appendEncodedLine(ui->lineEdit->text());
}

void ShiftJisCoder::on_pushButton_2_clicked()
{
    appendEncodedLine(cyrillicToLatin(ui->lineEdit->text()));
}

void ShiftJisCoder::appendEncodedLine(const QString &text)
{
    const QByteArray bytes = codec->fromUnicode(text);
    QString hex;
    OutputFormat::appendHexBytes(hex, bytes.constData(), bytes.size());
    appendOutput(text + QStringLiteral(" - ") + QLatin1Char('"') + hex + QStringLiteral("\" ") +
                 QString::number(bytes.size()) + QStringLiteral(" байт.\n"));
}
