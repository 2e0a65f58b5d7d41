#pragma once

#include <QByteArray>
#include <QString>
#include <QTextCodec>
#include <QVector>

// Every two-byte Shift-JIS code the toolkit's codec reads as one character (lead bytes 0x81 to
// 0x9F and 0xE0 to 0xFC, trail bytes 0x40 to 0x7E and 0x80 to 0xFC), in code order, cut into
// texts of at most perText codes: the texts of a script that holds each of them once.
inline QVector<QByteArray> everyShiftJisCodeInTexts(int perText = 60)
{
    QTextCodec *const codec = QTextCodec::codecForName("Shift-JIS");
    QVector<QByteArray> texts{QByteArray()};
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            const char code[2] = {char(lead), char(trail)};
            QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
            const QString decoded = codec->toUnicode(code, 2, &state);
            if (state.invalidChars > 0 || decoded.size() != 1 || decoded.at(0).unicode() == 0 ||
                decoded.at(0).unicode() == 0xFFFD)
                continue;
            if (texts.last().size() >= 2 * perText)
                texts.append(QByteArray());
            texts.last().append(code, 2);
        }
    }
    return texts;
}

// How many of those codes the codec writes back as other bytes.
inline int shiftJisCodesWrittenOtherwise()
{
    QTextCodec *const codec = QTextCodec::codecForName("Shift-JIS");
    int count = 0;
    for (const QByteArray &text : everyShiftJisCodeInTexts()) {
        for (int i = 0; i < text.size(); i += 2) {
            const QByteArray code = text.mid(i, 2);
            count += codec->fromUnicode(codec->toUnicode(code)) == code ? 0 : 1;
        }
    }
    return count;
}
