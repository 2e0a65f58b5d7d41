// Prints ranges of a boot executable in the boot bin editor ON SCREEN and measures each until the
// output box has taken the text and painted it: the largest range Print accepts must show in
// about a second, and a larger one is refused before any text is made. Zero bytes are the hard
// case (one long line of "00 " pairs and a text of control characters); bytes of Shift-JIS text
// the common one. Run it under an X server (Xvfb).
#include "app/FileDialogs.h"
#include "bootbin/BootBinEditor.h"
#include "script/Messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextEdit>

#include <cstdio>

namespace {

struct PrintTime {
    double seconds = 0;
    bool refused = false;
};

// A fresh editor on screen with the file opened; one Print of [0, count) bytes.
PrintTime printOnScreen(const QString &path, qint64 count)
{
    BootBinEditor editor;
    editor.resize(598, 451);
    editor.show();
    FileDialogs::setHandler(
        [&](FileDialogs::Kind, const QString &, const QString &) { return path; });
    editor.findChild<QPushButton *>(QStringLiteral("pushButton_open_file"))->click();
    QApplication::processEvents();
    editor.findChild<QLineEdit *>(QStringLiteral("lineEdit_from"))->setText(QStringLiteral("0"));
    editor.findChild<QLineEdit *>(QStringLiteral("lineEdit_to"))
        ->setText(QString::number(count, 16));
    PrintTime time;
    setMessageHandler([&](const QString &) { time.refused = true; });
    QElapsedTimer timer;
    timer.start();
    editor.findChild<QPushButton *>(QStringLiteral("pushButton_print"))->click();
    QApplication::processEvents();
    editor.findChild<QTextEdit *>(QStringLiteral("textEdit"))->viewport()->repaint();
    time.seconds = timer.nsecsElapsed() / 1e9;
    setMessageHandler({});
    return time;
}

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        std::printf("# platform %s: the window is not drawn, the figures flatter it\n",
                    qPrintable(QGuiApplication::platformName()));
    QTemporaryDir dir;
    const qint64 size = 16 * 1024 * 1024;
    const QString zeros = writeFile(dir, "zeros.bin", QByteArray(int(size), '\0'));
    QByteArray text;
    const QByteArray line =
        QTextCodec::codecForName("Shift-JIS")->fromUnicode(QStringLiteral("セーブしますか？"));
    while (text.size() < size)
        text += line + '\0';
    const QString texts = writeFile(dir, "texts.bin", text.left(int(size)));
    if (zeros.isEmpty() || texts.isEmpty())
        return 1;

    const qint64 limit = BootBinEditor::MaxPrintBytes;
    std::printf("boot bin editor on screen: Print of [0, N) bytes, until the box is painted\n");
    for (const auto &[name, path] :
         {std::make_pair("zero bytes", zeros), std::make_pair("Shift-JIS strings", texts)}) {
        for (const qint64 count : {limit / 4, limit / 2, limit}) {
            const PrintTime time = printOnScreen(path, count);
            std::printf("%-18s %9lld bytes  %7.3f s%s\n", name, static_cast<long long>(count),
                        time.seconds, time.refused ? "  (refused)" : "");
        }
        const PrintTime refused = printOnScreen(path, size);
        std::printf("%-18s %9lld bytes  %7.3f s  %s\n", name, static_cast<long long>(size),
                    refused.seconds, refused.refused ? "refused" : "PRINTED");
        const PrintTime atLimit = printOnScreen(path, limit);
        std::printf("%-18s the largest range accepted (%lld bytes): %.3f s   goal <= 1.00 s  %s\n",
                    name, static_cast<long long>(limit), atLimit.seconds,
                    atLimit.seconds <= 1.0 && !atLimit.refused ? "met" : "MISSED");
    }
    return 0;
}
