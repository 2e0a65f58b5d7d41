#include "app/CyrillicToLatin.h"

namespace {

struct LookAlike {
    char16_t cyrillic;
    char latin;
};

// Only letters that read as the Latin ones: the small в, к, м, н, т differ from b, k, m, h, t,
// and the capital У differs from Y, so those stay Cyrillic.
constexpr LookAlike lookAlikes[] = {
    {u'\u0410', 'A'}, {u'\u0412', 'B'}, {u'\u0415', 'E'}, {u'\u041A', 'K'}, {u'\u041C', 'M'},
    {u'\u041D', 'H'}, {u'\u041E', 'O'}, {u'\u0420', 'P'}, {u'\u0421', 'C'}, {u'\u0422', 'T'},
    {u'\u0425', 'X'}, {u'\u0430', 'a'}, {u'\u0435', 'e'}, {u'\u043E', 'o'}, {u'\u0440', 'p'},
    {u'\u0441', 'c'}, {u'\u0443', 'y'}, {u'\u0445', 'x'},
};

} // namespace

QString cyrillicToLatin(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar unit : text) {
        QChar replacement = unit;
        for (const LookAlike &pair : lookAlikes) {
            if (unit.unicode() == pair.cyrillic) {
                replacement = QLatin1Char(pair.latin);
                break;
            }
        }
        result.append(replacement);
    }
    return result;
}
