#pragma once

#include "script/FileIO.h"

#include <QDir>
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

// The desktop tool's rule for a file the user names to be written: a regular file or a new one,
// and never the file given as kept (the script the translation comes from). False plus the
// reason otherwise.
inline bool mayWriteUserFile(const QString &path, const QString &kept, QString *reason)
{
    const PathStatus status = pathStatus(path);
    if (!kept.isEmpty() && status.sameFileAs(pathStatus(kept))) {
        *reason = QStringLiteral("this is the script the translation was opened from; choose "
                                 "another name");
        return false;
    }
    switch (status.kind) {
    case PathKind::Regular:
    case PathKind::Missing:
        return true;
    case PathKind::Unreachable:
        *reason = status.reason;
        return false;
    default:
        *reason = QStringLiteral("this is %1, not a file").arg(pathKindName(status.kind));
        return false;
    }
}

// "Error opening file for writing.", then the path and the reason on a line of their own.
inline QString userFileFailure(const QString &error, const QString &path, const QString &reason)
{
    QString message = error + QLatin1Char('\n') + QDir::toNativeSeparators(path);
    if (!reason.isEmpty())
        message += QStringLiteral(": ") + reason;
    return message;
}

} // namespace ModelSupport
