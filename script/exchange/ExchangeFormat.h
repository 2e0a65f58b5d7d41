#pragma once

#include "script/exchange/ExchangeRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// What an exchange file says about the script its records come from.
struct ExchangeHeader {
    QString scriptFile;     // as the references name it ("#: FILE:index"); its file name is the
                            // project's name
    QString language;       // the translation's language code ("ru")
    QDateTime revisionDate; // when the file was made
    QString codecName;      // the codec the byte counts are taken in ("Shift-JIS")
};

// One exchange format for the translation tools: read a file into entries, write records into
// a file. The command-line tool and the desktop tool go through this and nothing else.
class ExchangeFormat {
public:
    virtual ~ExchangeFormat() = default;
    virtual QString name() const = 0;      // "po", "csv"
    virtual QString extension() const = 0; // ".po", ".csv"
    // False plus a text naming the line on malformed input; nothing is stored then.
    virtual bool read(const QByteArray &data, QVector<TranslationEntry> *entries,
                      QString *error) const = 0;
    virtual QByteArray write(const ExchangeHeader &header,
                             const QVector<RecordRow> &records) const = 0;
    // What a person should know about a file just written (texts the format's own tools will
    // complain about); empty when nothing.
    virtual QStringList notesOnWrite(const QVector<RecordRow> &records) const;
};

// Every format, in the order a folder of translations is searched for a script's companion.
const QVector<const ExchangeFormat *> &exchangeFormats();
// By name ("po", "csv", any case); null when there is none.
const ExchangeFormat *exchangeFormatNamed(const QString &name);
// By the extension of a file name (.po and .pot, .csv, any case); null when it names none.
const ExchangeFormat *exchangeFormatOfFile(const QString &path);
