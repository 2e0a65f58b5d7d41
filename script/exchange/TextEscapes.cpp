#include "script/exchange/TextEscapes.h"

void appendEscaped(QString &out, const QString &text, EscapeStyle style)
{
    out.reserve(out.size() + text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        const char *escape = nullptr;
        switch (unit) {
        case '\\':
            escape = "\\\\";
            break;
        case '\t':
            escape = "\\t";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '"':
            // A table cell has no quotes to end.
            if (style != EscapeStyle::TableCell)
                escape = "\\\"";
            break;
        default:
            break;
        }
        if (escape)
            out += QLatin1String(escape);
        else if (style == EscapeStyle::Json && unit < 0x20)
            out += QStringLiteral("\\u%1").arg(int(unit), 4, 16, QLatin1Char('0'));
        else if (style == EscapeStyle::Po && (unit < 0x20 || unit == 0x7F))
            out += QStringLiteral("\\%1").arg(int(unit), 3, 8, QLatin1Char('0'));
        else
            out += c;
    }
}
