// Opens synthetic scripts of about 100k and 1M commands the way the main window does, through the
// hidden parser window (loadFile, then the start slot), and the same way headless (read, load
// report, runInterpreter into a string), and prints what the window costs over the core. Each
// figure is one labelled line, "mode.size.what: value".
#include "SyntheticScript.h"
#include "parser/DatParser.h"
#include "parser/ScriptInterpreter.h"
#include "parser/ScriptLoader.h"
#include "script/DatObject.h"
#include "script/FileIO.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QVector>

#include <cstdio>
#include <functional>

namespace {

struct Measurement {
    double seconds = 0;
    qint64 outputBytes = 0; // the text of the load and the walk, in UTF-8
    int commands = 0;
};

Measurement openHeadless(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray data;
    QString error;
    if (!readWholeFile(path, &data, &error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
    QTextCodec *codec = QTextCodec::codecForName("Shift-JIS");
    QString output;
    int cursor = 0;
    appendLoadReport(path, data, cursor, codec, output);
    DatObject model;
    model.sourceCodec = codec;
    QVector<int> returnStack;
    WalkState state{data, cursor, codec, returnStack, false, true, model};
    const WalkResult result = runInterpreter(state, output);

    Measurement m;
    m.seconds = timer.nsecsElapsed() / 1e9;
    m.commands = model.commands.size();
    m.outputBytes = output.toUtf8().size();
    if (result.stoppedOnError())
        std::fprintf(stderr, "the synthetic script did not walk to its end\n");
    return m;
}

// The parser window is made before the clock starts: the main window builds it once at start-up.
Measurement openThroughHiddenWindow(const QString &path)
{
    DatParser parser;
    QElapsedTimer timer;
    timer.start();
    parser.loadFile(path);
    parser.on_pushButton_start_clicked();
    Measurement m;
    m.seconds = timer.nsecsElapsed() / 1e9;
    m.commands = parser.datObject.commands.size();
    if (parser.isVisible())
        std::fprintf(stderr, "the walk stopped on an error and showed the window\n");
    return m;
}

// Showing the window after a hidden walk: one insertion of everything the walk printed.
double showAfterHiddenWalk(const QString &path)
{
    DatParser parser;
    parser.loadFile(path);
    parser.on_pushButton_start_clicked();
    QElapsedTimer timer;
    timer.start();
    parser.show();
    QApplication::processEvents();
    const double seconds = timer.nsecsElapsed() / 1e9;
    parser.hide();
    return seconds;
}

// The best of a few runs, so that a stray pause on the machine does not count.
Measurement best(const std::function<Measurement(const QString &)> &open, const QString &path,
                 int runs)
{
    Measurement fastest;
    for (int i = 0; i < runs; ++i) {
        const Measurement m = open(path);
        if (i == 0 || m.seconds < fastest.seconds)
            fastest = m;
    }
    return fastest;
}

void printFigure(const char *mode, const char *size, const char *what, double value,
                 const char *unit)
{
    std::printf("%s.%s.%s: %.3f%s%s\n", mode, size, what, value, *unit ? " " : "", unit);
    std::fflush(stdout);
}

void printRates(const char *mode, const char *size, const Measurement &m, qint64 scriptBytes,
                qint64 outputBytes)
{
    printFigure(mode, size, "commands", m.commands, "");
    printFigure(mode, size, "open_time", m.seconds, "s");
    printFigure(mode, size, "script_rate", scriptBytes / 1e6 / m.seconds, "MB/s");
    printFigure(mode, size, "output_rate", outputBytes / 1e6 / m.seconds, "MB/s (UTF-8)");
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(QStringLiteral("--help"))) {
        std::printf("usage: zelvar-bench-window [--show]\n"
                    "  --show  also time showing the window after a hidden walk of 100k\n");
        return 0;
    }

    QTemporaryDir dir;
    struct Size {
        const char *label;
        int commands;
        int runs;
        QString path;
        qint64 scriptBytes;
    };
    Size sizes[] = {{"100k", 100000, 5, QString(), 0}, {"1M", 1000000, 3, QString(), 0}};
    for (Size &size : sizes) {
        const QByteArray script = SyntheticScript::build(size.commands);
        size.path = dir.filePath(QStringLiteral("synthetic-%1.dat").arg(size.label));
        QFile file(size.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(size.path));
            return 1;
        }
        size.scriptBytes = script.size();
    }

    std::printf("# headless: read the file, load report, runInterpreter into a string, model "
                "filled, goto off\n");
    std::printf("# window: DatParser hidden, loadFile then on_pushButton_start_clicked\n");
    double headlessSeconds[2] = {};
    double windowSeconds[2] = {};
    for (int i = 0; i < 2; ++i) {
        const Size &size = sizes[i];
        printFigure("script", size.label, "size", size.scriptBytes / 1e6, "MB");
        const Measurement headless = best(openHeadless, size.path, size.runs);
        printRates("headless", size.label, headless, size.scriptBytes, headless.outputBytes);
        const Measurement window = best(openThroughHiddenWindow, size.path, size.runs);
        printRates("window", size.label, window, size.scriptBytes, headless.outputBytes);
        if (window.commands != headless.commands)
            std::fprintf(stderr, "the window walked %d commands, the core %d\n", window.commands,
                         headless.commands);
        headlessSeconds[i] = headless.seconds;
        windowSeconds[i] = window.seconds;
        std::printf("ratio_window_to_headless.%s: %.2f (target <= 2)\n", size.label,
                    window.seconds / headless.seconds);
    }
    std::printf("headless.ratio_1M_to_100k: %.2f (target <= 12)\n",
                headlessSeconds[1] / headlessSeconds[0]);
    std::printf("window.ratio_1M_to_100k: %.2f (target <= 12)\n",
                windowSeconds[1] / windowSeconds[0]);

    if (arguments.contains(QStringLiteral("--show")))
        printFigure("window", "100k", "show_after_hidden_walk", showAfterHiddenWalk(sizes[0].path),
                    "s");
    return 0;
}
