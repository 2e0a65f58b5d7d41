/*
 * Turns a speaker code into a display name. The rows are spread once, on the first lookup, over an
 * array indexed by code, so later lookups cost a range check and an index.
 */
#include "script/SpeakerNameTable.h"

#include "script/OutputFormat.h"

#include <array>

namespace {

// The name plates of the game: code, name. Codes 2 and 17, and 3 and 12, name the same person.
struct SpeakerRow {
    int code;
    const char *name;
};

constexpr SpeakerRow SpeakerRows[] = {
    {1, "Алан"},
    {2, "Мира"},
    {3, "Рэй"},
    {4, "Кайто"},
    {5, "Юна"},
    {6, "Гаррет"},
    {7, "Лиза"},
    {8, "Девушка"},
    {9, "Дзин"},
    {10, "Эмма"},
    {11, "Сора"},
    {12, "Рэй"},
    {13, "Господин генеральный директор"},
    {14, "Персонал"},
    {15, "Персонал"},
    {16, "Рин"},
    {17, "Мира"},
    {18, "Тоби"},
    {19, "Нао"},
    {20, "Кэн"},
    {21, "Рефери"},
    {22, "персонал"},
    {99, "? ? ?"},
};

// Must not be below the largest code in SpeakerRows: it sizes the array that the rows are written
// into by unchecked index.
constexpr int HighestCode = 99;

const std::array<QString, HighestCode + 1> &namesByCode()
{
    static const std::array<QString, HighestCode + 1> names = [] {
        std::array<QString, HighestCode + 1> table;
        for (const SpeakerRow &row : SpeakerRows)
            table[size_t(row.code)] = QString::fromUtf8(row.name);
        return table;
    }();
    return names;
}

} // namespace

QString speakerName(int code)
{
    if (code >= 0 && code <= HighestCode) {
        const QString &name = namesByCode()[size_t(code)];
        // A slot without a row holds a null string: code 23 is in range but still ends as the
        // unknown text, as -1 and 100 do.
        if (!name.isNull())
            return name;
    }
    QString unknown = QStringLiteral("[Неизвестно (0x");
    OutputFormat::appendHex(unknown, code);
    unknown += QLatin1String(")]");
    return unknown;
}
