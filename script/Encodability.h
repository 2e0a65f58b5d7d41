#pragma once

#include <QString>
#include <QVector>

class QTextCodec;

// The characters of a text that a codec cannot hold. The toolkit's codecs put a "?" in their
// place without a word; every place that measures, saves or shows encoded text asks here first,
// so that no translation loses a character unnoticed.
struct UnencodableCharacters {
    QVector<char32_t> characters; // each one once, in the order of its first appearance
    int occurrences = 0;          // how many characters of the text are lost in all
    bool isEmpty() const { return occurrences == 0; }
};

// A lone surrogate counts as unencodable, a pair as the one character it stands for.
UnencodableCharacters findUnencodableCharacters(QTextCodec *codec, const QString &text);

// "« U+00AB, » U+00BB": each character and its code.
QString describeCharacters(const QVector<char32_t> &characters);
