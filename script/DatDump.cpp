#include "script/DatDump.h"

#include "parser/ByteReader.h"
#include "script/DatObject.h"

namespace {

constexpr int DumpPieceChars = 1 << 16;

} // namespace

void appendDatDump(const DatObject &datObject, QString &output,
                   const std::function<void(const QString &text)> &takeOutput)
{
    using OutputFormat::appendDecimal;
    using OutputFormat::appendHex;
    const auto lineDone = [&output, &takeOutput](bool last = false) {
        if (takeOutput && (last || output.size() >= DumpPieceChars)) {
            takeOutput(output);
            output.resize(0);
        }
    };

    output += QStringLiteral("\n\n\n_______________printing dat____________\n");
    for (int i = 0; i < datObject.commands.size(); ++i) {
        const DatCommand &command = datObject.commands.at(i);
        output += QStringLiteral("command №");
        appendDecimal(output, i);
        output += QLatin1String("|address=0x");
        appendHex(output, command.offset);
        output += QLatin1String(" \"");
        OutputFormat::appendPackedHexBytes(output, command.bytes.constData(), command.bytes.size());
        output += QLatin1String("\"\n");
        lineDone();
    }

    output += QStringLiteral("\n_______________printing dat links____________\n");
    output += QLatin1String("count=");
    appendDecimal(output, datObject.links.size());
    output += QLatin1Char('\n');
    for (int i = 0; i < datObject.links.size(); ++i) {
        const DatLink &link = datObject.links.at(i);
        output += QLatin1String("link(");
        appendDecimal(output, i);
        output += QLatin1String("),to_address=");
        appendHex(output, link.toAddress);
        output += QLatin1String(", from=");
        appendDecimal(output, link.fromCommand);
        output += QLatin1String(", to=");
        appendDecimal(output, link.toCommand);
        output += QLatin1Char('\n');
        lineDone();
    }

    output += QStringLiteral("\n_______________ not resolved links_______________\n");
    output += QLatin1String("count=");
    appendDecimal(output, datObject.unresolvedLinks.size());
    output += QLatin1Char('\n');
    for (const int id : datObject.unresolvedLinks) {
        output += QLatin1String("id=");
        appendDecimal(output, id);
        output += QLatin1Char('\n');
        lineDone();
    }
    lineDone(true);
}
