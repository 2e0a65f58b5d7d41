/*
 * Finds an exchange format by name or by file extension; both lookups end in one list of shared
 * format objects, so a format added there is found by either.
 */
#include "script/exchange/ExchangeFormat.h"

#include "script/exchange/CsvFormat.h"
#include "script/exchange/PoFormat.h"

#include <QFileInfo>

QStringList ExchangeFormat::notesOnWrite(const QVector<RecordRow> &) const
{
    return {};
}

const QVector<const ExchangeFormat *> &exchangeFormats()
{
    static const QVector<const ExchangeFormat *> formats{&poFormat(), &csvFormat()};
    return formats;
}

const ExchangeFormat *exchangeFormatNamed(const QString &name)
{
    for (const ExchangeFormat *format : exchangeFormats()) {
        if (name.compare(format->name(), Qt::CaseInsensitive) == 0)
            return format;
    }
    return nullptr;
}

const ExchangeFormat *exchangeFormatOfFile(const QString &path)
{
    // suffix() takes what follows the last dot, so "ch1.dat.PO" gives "PO", which the case-blind
    // name lookup finds.
    const QString suffix = QFileInfo(path).suffix();
    // A PO template is read as the PO file it is.
    if (suffix.compare(QLatin1String("pot"), Qt::CaseInsensitive) == 0)
        return &poFormat();
    return exchangeFormatNamed(suffix);
}
