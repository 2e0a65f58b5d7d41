#pragma once

#include <QString>
#include <QTextCodec>

// Small pieces shared by the model's source files and its file access.
namespace ModelSupport {

// The game's own encoding, which stands in for a script codec the caller has not set yet.
inline QTextCodec *shiftJisCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Shift-JIS");
    return codec;
}

inline QTextCodec *utf8Codec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("UTF-8");
    return codec;
}

inline QTextCodec *codecOr(QTextCodec *codec, QTextCodec *fallback)
{
    return codec ? codec : fallback;
}

// Format code answers false plus a text; the caller may not want the text.
inline void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace ModelSupport
