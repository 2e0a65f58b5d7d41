#pragma once

#include <QByteArrayList>
#include <QString>
#include <QTextCodec>

// The names of the codecs that scripts and text patches are read and written through, and
// those of them the toolkit does not provide. The tools refuse to start while any is missing.
inline QByteArrayList requiredTextCodecNames()
{
    return {"Shift-JIS", "CP1251", "UTF-8"};
}

inline QByteArrayList missingTextCodecs(const QByteArrayList &names)
{
    QByteArrayList missing;
    for (const QByteArray &name : names) {
        if (!QTextCodec::codecForName(name))
            missing << name;
    }
    return missing;
}

// The game's limit on a localized text, in encoded bytes, its closing line feed included.
constexpr int RecordByteLimit = 156;

// A localized text as the record editor stores and measures it: with a closing line feed,
// added when it is missing.
inline QString withClosingLineFeed(QString text)
{
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text;
}
