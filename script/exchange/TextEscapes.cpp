/*
 * Appends texts and numbers to a growing buffer, with control characters escaped in the way of one
 * output format. The two appendEscaped overloads keep the same escapes: one builds a QString, the
 * other writes UTF-8 through a raw cursor and falls back on the first when it meets a surrogate.
 * An escape changed in one has to change in the other, or the result would depend on the text's
 * characters.
 */
#include "script/exchange/TextEscapes.h"

#include "script/Utf8.h"

#include <charconv>

void appendEscaped(QString &out, const QString &text, EscapeStyle style)
{
    // Room for the text without escapes; the string grows by itself when escapes make it longer.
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
        else if (style == EscapeStyle::TableCell && (unit < 0x20 || unit == 0x7F))
            out += QStringLiteral("\\x%1").arg(int(unit), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
}

void appendEscaped(QByteArray &out, QStringView text, EscapeStyle style)
{
    static const char hexDigits[] = "0123456789abcdef";
    const int start = out.size();
    // At most six bytes a character: "\u001f".
    out.resize(start + int(text.size()) * 6);
    char *cursor = out.data() + start;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80) {
            if (c.isSurrogate()) {
                // Surrogates pair up or not as the toolkit's conversion decides.
                out.resize(start);
                // What this call had written is dropped by now, so the whole text is escaped
                // again, not just the rest from the surrogate on.
                QString escaped;
                appendEscaped(escaped, text.toString(), style);
                out += escaped.toUtf8();
                return;
            }
            // U+0416 takes two bytes, D0 96; U+3042 takes three, E3 81 82. The last byte is
            // written in common below.
            if (unit < 0x800) {
                *cursor++ = char(0xC0 | (unit >> 6));
            } else {
                *cursor++ = char(0xE0 | (unit >> 12));
                *cursor++ = char(0x80 | ((unit >> 6) & 0x3F));
            }
            *cursor++ = char(0x80 | (unit & 0x3F));
            continue;
        }
        char escape = 0;
        switch (unit) {
        case '\\':
            escape = '\\';
            break;
        case '\t':
            escape = 't';
            break;
        case '\n':
            escape = 'n';
            break;
        case '\r':
            escape = 'r';
            break;
        case '"':
            // A table cell has no quotes to end.
            if (style != EscapeStyle::TableCell)
                escape = '"';
            break;
        default:
            break;
        }
        if (escape) {
            *cursor++ = '\\';
            *cursor++ = escape;
        } else if (style == EscapeStyle::Json && unit < 0x20) {
            for (const char e : {'\\', 'u', '0', '0'})
                *cursor++ = e;
            *cursor++ = hexDigits[unit >> 4];
            *cursor++ = hexDigits[unit & 0xF];
        } else if (style == EscapeStyle::Po && (unit < 0x20 || unit == 0x7F)) {
            *cursor++ = '\\';
            *cursor++ = char('0' + (unit >> 6));
            *cursor++ = char('0' + ((unit >> 3) & 7));
            *cursor++ = char('0' + (unit & 7));
        } else if (style == EscapeStyle::TableCell && (unit < 0x20 || unit == 0x7F)) {
            for (const char e : {'\\', 'x'})
                *cursor++ = e;
            *cursor++ = hexDigits[unit >> 4];
            *cursor++ = hexDigits[unit & 0xF];
        } else {
            *cursor++ = char(unit);
        }
    }
    // Cuts off the unused part of the worst-case room. The distance is taken from the buffer's
    // beginning, so it counts the earlier content too.
    out.resize(int(cursor - out.constData()));
}

void appendNumber(QByteArray &out, qint64 value)
{
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room. It writes no closing zero, hence the explicit length.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, int(end - digits));
}
