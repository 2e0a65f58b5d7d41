#pragma once

#include "ScriptBuilder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTextCodec>
#include <QVector>

// A whole game for the benchmarks and the window tests: scripts in chapter folders, each a scene
// title and dialogue lines with name plates and voice files, the lines drawn from a small pool so
// that the same line comes back across the game, as a real game's "……" and "はい" do. Beside it a
// patch folder at the same relative paths (the command-line tool's layout), in which part of the
// records are translated, a few too long and a few with characters Shift-JIS cannot hold. The
// same options always give the same bytes.
namespace GeneratedGame {

struct Options {
    int scripts = 500;
    int recordsPerScript = 400;  // the scene title included: 500 scripts hold 200,000 records
    int translatedPercent = 60;  // of each script's records, the first ones
    int tooLongEvery = 97;       // every Nth translated record is over the 156-byte limit; 0: none
    int unencodableEvery = 151;  // every Nth translated record holds « »; 0: none
    int scriptsWithoutPatch = 0; // the last ones have no patch
    int brokenScripts = 0;       // the first ones stop their walk on an unknown command
    int chapters = 10;
    // Each script translated to its own share (0 to 100 per cent, some whole), instead of
    // translatedPercent everywhere.
    bool varyTranslated = false;
};

// What was written, and what a scan of it must find.
struct Written {
    QString gameFolder;
    QString patchFolder;
    QStringList scripts; // relative paths, sorted as a folder walk sorts them
    int records = 0;     // in the scripts that walk whole
    int translated = 0;
    int tooLong = 0;
    int unencodable = 0;
};

inline QString relativePathOf(int script, const Options &options)
{
    const int chapter = script % qMax(1, options.chapters) + 1;
    return QStringLiteral("chapter%1/s%2.dat")
        .arg(chapter, 2, 10, QLatin1Char('0'))
        .arg(script + 1, 4, 10, QLatin1Char('0'));
}

inline const QStringList &sourceLines()
{
    static const QStringList lines = {
        QStringLiteral("おはよう！　今日もいい天気だね。"),
        QStringLiteral("港町の朝は早い。"),
        QStringLiteral("……そうか。"),
        QStringLiteral("「ゼルヴァール」の名を聞いたことはあるか？"),
        QStringLiteral("待って！"),
        QStringLiteral("はい。"),
        QStringLiteral("船が着くのは昼過ぎだって、\n親方が言ってたよ。"),
        QStringLiteral("じゃあ、それまで市場を見て回ろうか。"),
        QStringLiteral("うん！　焼き菓子、まだ残ってるかな？"),
        QStringLiteral("ここは危ない。下がっていろ。"),
        QStringLiteral("え？"),
        QStringLiteral("いつか必ず、この海の向こうへ行くんだ。"),
    };
    return lines;
}

inline const QStringList &translatedLines()
{
    static const QStringList lines = {
        QStringLiteral("Доброе утро! Сегодня снова хорошая погода.\n"),
        QStringLiteral("В портовом городе утро наступает рано.\n"),
        QStringLiteral("……Вот как.\n"),
        QStringLiteral("Ты слышал имя Зельвар?\n"),
        QStringLiteral("Подожди!\n"),
        QStringLiteral("Да.\n"),
        QStringLiteral("Хозяин сказал, что корабль\nпридёт после полудня.\n"),
        QStringLiteral("Тогда давай пока обойдём рынок.\n"),
        QStringLiteral("Ага! Печенье ещё осталось?\n"),
        QStringLiteral("Здесь опасно. Отойди.\n"),
        QStringLiteral("А?\n"),
        QStringLiteral("Когда-нибудь я обязательно уплыву за это море.\n"),
    };
    return lines;
}

// A translation over the 156-byte limit in Shift-JIS: Cyrillic letters take two bytes each.
inline QString tooLongText()
{
    return QStringLiteral("Это очень длинная строка, которая никак не помещается в отведённые "
                          "игрой сто пятьдесят шесть байт, потому что в ней слишком много "
                          "слов.\n");
}

inline QByteArray patchOf(const QStringList &texts)
{
    QByteArray patch("ZTP\0", 4);
    patch += char(texts.size() & 0xFF);
    patch += char(texts.size() >> 8);
    for (const QString &text : texts)
        patch += text.toUtf8() + '\0';
    return patch;
}

inline bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    if (!QDir().mkpath(QFileInfo(path).path())) {
        *error = path + QStringLiteral(": cannot make its folder");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

// Writes ROOT/game and ROOT/patches.
inline bool write(const QString &root, const Options &options, Written *written, QString *error)
{
    written->gameFolder = QDir(root).filePath(QStringLiteral("game"));
    written->patchFolder = QDir(root).filePath(QStringLiteral("patches"));
    const QStringList &lines = sourceLines();
    const QStringList &translations = translatedLines();
    QVector<QByteArray> encoded;
    for (const QString &line : lines)
        encoded << ScriptBuilder::sjis(line);
    for (int s = 0; s < options.scripts; ++s) {
        const QString relative = relativePathOf(s, options);
        written->scripts << relative;
        const bool broken = s < options.brokenScripts;
        ScriptBuilder b;
        b.byte(0x1A)
            .sceneTitle(ScriptBuilder::sjis(QStringLiteral("第%1話　港町の朝").arg(s + 1)))
            .byte(0x1B)
            .byte(0x3E)
            .byte(0)
            .u16(0);
        QStringList sources{QStringLiteral("第%1話　港町の朝").arg(s + 1)};
        for (int r = 1; r < options.recordsPerScript; ++r) {
            if (r % 3 == 1)
                b.byte(0x3D).byte(0x01).u16(1 + (r + s) % 22).u16(0);
            b.byte(0x30).raw(QByteArray::fromHex("01020304"));
            const int line = (r * 7 + s) % lines.size();
            const QByteArray voice = QByteArray("V") +
                                     QByteArray::number(s).rightJustified(4, '0') + '_' +
                                     QByteArray::number(r).rightJustified(4, '0');
            b.dialogue(voice, encoded[line], r & 0x0F, r % 5 == 0 ? 0x69 : 0x03);
            sources << lines[line];
            if (broken && r == options.recordsPerScript / 2)
                b.byte(0xEE); // no command has this opcode: the walk stops here
        }
        b.end();
        if (!writeFile(QDir(written->gameFolder).filePath(relative), b.script(), error))
            return false;
        if (broken)
            continue;
        written->records += sources.size();
        if (s >= options.scripts - options.scriptsWithoutPatch)
            continue;
        QStringList texts;
        const int percent = qMin(100, (s * 37) % 130);
        const int translatedCount = !options.varyTranslated
                                        ? sources.size() * options.translatedPercent / 100
                                    : percent >= 100 ? sources.size() - 1
                                                     : (sources.size() - 1) * percent / 100;
        for (int r = 0; r < sources.size(); ++r) {
            // A script translated whole has its scene title translated too.
            const bool whole = options.varyTranslated && percent >= 100;
            if ((r == 0 && !whole) || r > translatedCount) {
                texts << sources[r];
                continue;
            }
            if (r == 0) {
                ++written->translated;
                texts << QStringLiteral("Глава %1. Утро в порту\n").arg(s + 1);
                continue;
            }
            ++written->translated;
            const int line = (r * 7 + s) % lines.size();
            QString text = translations[line];
            if (options.tooLongEvery > 0 && r % options.tooLongEvery == 0) {
                text = tooLongText();
                ++written->tooLong;
            } else if (options.unencodableEvery > 0 && r % options.unencodableEvery == 0) {
                text = QStringLiteral("Это «Зельвар».\n");
                ++written->unencodable;
            } else if (text.contains(QChar(0xAB))) {
                ++written->unencodable;
            }
            texts << text;
        }
        QString patch = QDir(written->patchFolder).filePath(relative);
        patch.replace(patch.size() - 4, 4, QStringLiteral(".ztp"));
        if (!writeFile(patch, patchOf(texts), error))
            return false;
    }
    written->scripts.sort();
    return true;
}

} // namespace GeneratedGame
