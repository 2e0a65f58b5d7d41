// Opens a 1 MB script the way the main window does, through the parser window ON SCREEN (load,
// then "Начать"), and the same way headless (load and walk in the core into a string), and
// prints what the window costs over the core: until "Начать" returns and the window answers
// again, and until its output box holds the whole walk. Run it under an X server (Xvfb); the
// offscreen platform draws nothing and would flatter the window.
#include "GameScript.h"
#include "parser/DatParser.h"
#include "parser/OutputView.h"
#include "parser/ScriptLoader.h"
#include "script/DatObject.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <algorithm>
#include <cstdio>

namespace {

double secondsOf(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// Read, load report, walk into one string, as the command-line tool's walk without its writes.
double openHeadless(const QString &path, QString &output)
{
    QElapsedTimer timer;
    timer.start();
    ScriptSession session;
    DatObject model;
    model.sourceCodec = QTextCodec::codecForName("Shift-JIS");
    output.clear();
    QString error;
    const OpenResult opened =
        loadAndWalk(path, model.sourceCodec, WalkOptions(), session, model, output, &error);
    if (!opened.loaded || opened.walk.stoppedOnError())
        std::fprintf(stderr, "the script did not walk to its end\n");
    return secondsOf(timer);
}

struct WindowOpen {
    double handlerSeconds = 0; // until "Начать" returned: the window answers again
    double shownSeconds = 0;   // until the box holds the whole walk
};

// One open on a window that is on screen; the event loop runs until the box is full and has
// been painted.
WindowOpen openOnScreen(DatParser &parser, const QString &path)
{
    WindowOpen open;
    QElapsedTimer timer;
    timer.start();
    parser.loadFile(path);
    parser.on_pushButton_start_clicked();
    open.handlerSeconds = secondsOf(timer);
    while (parser.hasPendingOutput())
        QApplication::processEvents();
    QApplication::processEvents();
    parser.findChild<OutputView *>()->viewport()->repaint();
    open.shownSeconds = secondsOf(timer);
    return open;
}

// The toolkit's plain-text box, weighed as the output box: the same text, handed to it in the
// pieces in which a walk hands its text on, each appended at the end within the handler as the
// window appends its output, with at most blockLimit lines kept (0: no limit). Until the box
// holds the text and has been painted at its end.
double appendToPlainTextBox(const QString &text, int blockLimit, int *linesKept)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *box = new QPlainTextEdit(&dialog);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    box->setMaximumBlockCount(blockLimit);
    layout->addWidget(box);
    dialog.resize(785, 284);
    dialog.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    constexpr int PieceChars = 1 << 16;
    for (int at = 0; at < text.size(); at += PieceChars) {
        QTextCursor end(box->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(at, PieceChars));
        box->setTextCursor(end);
    }
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    QApplication::processEvents();
    box->viewport()->repaint();
    *linesKept = box->document()->blockCount();
    return secondsOf(timer);
}

// The label padded by characters, not bytes: some are Cyrillic.
QByteArray padded(const char *label)
{
    return QString::fromUtf8(label).leftJustified(52).toUtf8();
}

void printFigure(const char *label, double value, const char *unit)
{
    std::printf("%s %8.3f %s\n", padded(label).constData(), value, unit);
    std::fflush(stdout);
}

void printRatio(const char *label, double value, double goal)
{
    std::printf("%s %8.2f   goal <= %.2f  %s\n", padded(label).constData(), value, goal,
                value <= goal ? "met" : "MISSED");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--help"))) {
        std::printf("usage: zelvar-bench-window   (under an X server, e.g. xvfb-run)\n");
        return 0;
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        std::printf("# platform %s: the window is not drawn, the figures flatter it\n",
                    qPrintable(QGuiApplication::platformName()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("script.dat"));
    const QByteArray script = gameScript(1000 * 1000, 1);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        return 1;
    file.close();
    std::printf("parser window on screen against the headless walk, a %lld-byte script\n",
                static_cast<long long>(script.size()));

    // Each round: the headless walk, a first open in a fresh window on screen, and a second
    // open of the same script in that window, in turns; each figure keeps its best.
    constexpr int Rounds = 5;
    double headless = 1e100;
    WindowOpen first{1e100, 1e100};
    WindowOpen second{1e100, 1e100};
    QString headlessText;
    for (int round = 0; round < Rounds; ++round) {
        headless = std::min(headless, openHeadless(path, headlessText));
        DatParser parser;
        parser.resize(785, 284);
        parser.show();
        QApplication::processEvents();
        const WindowOpen a = openOnScreen(parser, path);
        // A box that shows less would flatter the window.
        if (parser.findChild<OutputView *>()->text() != headlessText) {
            std::fprintf(stderr, "the box does not hold the headless walk's text\n");
            return 1;
        }
        const WindowOpen b = openOnScreen(parser, path);
        first.handlerSeconds = std::min(first.handlerSeconds, a.handlerSeconds);
        first.shownSeconds = std::min(first.shownSeconds, a.shownSeconds);
        second.handlerSeconds = std::min(second.handlerSeconds, b.handlerSeconds);
        second.shownSeconds = std::min(second.shownSeconds, b.shownSeconds);
    }

    // The toolkit's own plain-text box with the same text: whole, and with a limit of lines.
    int lines = 0;
    const double plainWhole = appendToPlainTextBox(headlessText, 0, &lines);
    const int wholeLines = lines;
    constexpr int BlockLimit = 10000;
    const double plainLimited = appendToPlainTextBox(headlessText, BlockLimit, &lines);

    printFigure("headless load and walk", headless, "s");
    printFigure("on screen: until \"Начать\" returns", first.handlerSeconds, "s");
    printFigure("on screen: until the box holds the whole walk", first.shownSeconds, "s");
    printRatio("box holds the walk / headless walk", first.shownSeconds / headless, 3.0);
    printRatio("\"Начать\" returns / headless walk", first.handlerSeconds / headless, 3.0);
    printRatio("box full after the walk's end (s)", first.shownSeconds - first.handlerSeconds, 2.0);
    printRatio("second open / first open, box full", second.shownSeconds / first.shownSeconds, 1.0);
    std::printf("the toolkit's plain-text box (QPlainTextEdit), the walk's text in pieces:\n");
    printFigure("whole text: until the box holds and shows it", plainWhole, "s");
    std::printf("  (%d lines)\n", wholeLines);
    printRatio("whole text / headless walk", plainWhole / headless, 3.0);
    printFigure("10000-line limit: until the box shows its end", plainLimited, "s");
    std::printf("  (%d lines kept of %d)\n", lines, wholeLines);
    printRatio("10000-line limit / headless walk", plainLimited / headless, 3.0);
    return 0;
}
