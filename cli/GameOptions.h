#pragma once

#include "script/GameProject.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <utility>

// The options that the commands over a whole game read alike.

// The --codec and --source-codec given, into the project. The refusal, empty when both are
// Shift-JIS or CP1251 or not given.
inline QString takeCodecOptions(const QCommandLineParser &parser, const QCommandLineOption &codec,
                                const QCommandLineOption &sourceCodec, GameProject *project)
{
    for (const auto &option : {std::make_pair(&codec, &project->codecName),
                               std::make_pair(&sourceCodec, &project->sourceCodecName)}) {
        if (!parser.isSet(*option.first))
            continue;
        const QString value = parser.value(*option.first);
        if (value != QLatin1String("Shift-JIS") && value != QLatin1String("CP1251"))
            return QStringLiteral("--%1 takes Shift-JIS or CP1251, not \"%2\".")
                .arg(option.first->names().first(), value);
        *option.second = value;
    }
    return QString();
}

// The -j given into threads, left as it is when not given. The refusal, empty when it is a
// number of scripts from 1 to 1024.
inline QString takeJobsOption(const QCommandLineParser &parser, const QCommandLineOption &jobs,
                              int *threads)
{
    if (!parser.isSet(jobs))
        return QString();
    bool ok = false;
    const int value = parser.value(jobs).toInt(&ok);
    if (!ok || value < 1 || value > 1024)
        return QStringLiteral("-j takes a number of scripts from 1 to 1024, not \"%1\".")
            .arg(parser.value(jobs));
    *threads = value;
    return QString();
}
