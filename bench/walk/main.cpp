// Walks synthetic scripts of about 100k and 1M commands and prints how fast the walk goes and
// how its time grows with the script. Each figure is one labelled line, "mode.size.what: value".
#include "SyntheticScript.h"
#include "parser/ScriptInterpreter.h"
#include "script/Utf8Text.h"
#include "script/DatObject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextCodec>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// What one walk of one script cost.
struct Measurement {
    double seconds = 0;
    qint64 outputBytes = 0; // the walk's text in UTF-8, as the command-line tool writes it
    int commands = 0;
};

// A way of walking a script. Further modes (through the parser window, say) add an entry here.
struct Mode {
    const char *name;
    const char *description;
    std::function<Measurement(const QByteArray &script)> walk;
};

// What a walk prints its text into.
enum class Printed {
    Utf16,      // a QString, kept whole
    Utf8Pieces, // UTF-8 handed on in pieces, as zelvar-cli walk writes it
    Nothing,    // a quiet walk
};

Measurement walkHeadless(const QByteArray &script, bool fillDatObject,
                         Printed printed = Printed::Utf16)
{
    QTextCodec *codec = QTextCodec::codecForName("Shift-JIS");
    DatObject model;
    model.sourceCodec = codec;
    QVector<int> returnStack;
    QString output;
    Utf8Text utf8;
    qint64 utf8Bytes = 0;
    int cursor = 8;
    WalkState state{script, cursor, codec, returnStack, false, fillDatObject, model};
    state.quiet = printed == Printed::Nothing;
    state.takeUtf8Output = [&utf8Bytes](const Utf8Text &piece) { utf8Bytes += piece.byteCount(); };

    QElapsedTimer timer;
    timer.start();
    const WalkResult result = printed == Printed::Utf8Pieces ? runInterpreter(state, utf8)
                                                             : runInterpreter(state, output);
    Measurement m;
    m.seconds = timer.nsecsElapsed() / 1e9;
    m.commands = result.commandsWalked;
    m.outputBytes = printed == Printed::Utf8Pieces ? utf8Bytes : output.toUtf8().size();
    if (result.stoppedOnError())
        std::fprintf(stderr, "the synthetic script did not walk to its end\n");
    return m;
}

const std::vector<Mode> &modes()
{
    static const std::vector<Mode> all = {
        {"headless", "runInterpreter into a string, the model filled, goto off",
         [](const QByteArray &script) { return walkHeadless(script, true); }},
        {"headless-nofill", "the same with the model left empty: the walk and its text alone",
         [](const QByteArray &script) { return walkHeadless(script, false); }},
        {"quiet", "a walk nobody reads: the model filled, no text",
         [](const QByteArray &script) { return walkHeadless(script, true, Printed::Nothing); }},
        {"utf8",
         "runInterpreter printing UTF-8 in pieces, as zelvar-cli walk does, the model "
         "filled",
         [](const QByteArray &script) { return walkHeadless(script, true, Printed::Utf8Pieces); }},
    };
    return all;
}

// Every walk starts on memory the system has yet to hand out, as the first walk of a session
// does. Otherwise a small walk reuses the warm pages freed by the walk before it while a large
// one cannot, and the ratio of the two would measure the allocator rather than the walk.
void releaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void printFigure(const char *mode, const char *size, const char *what, double value,
                 const char *unit)
{
    std::printf("%s.%s.%s: %.3f %s\n", mode, size, what, value, unit);
    std::fflush(stdout);
}

void runMode(const Mode &mode, const QByteArray &small, const QByteArray &large)
{
    std::printf("# %s: %s\n", mode.name, mode.description);
    struct Size {
        const char *label;
        const QByteArray *script;
        int runs;
    };
    const Size sizes[] = {{"100k", &small, 7}, {"1M", &large, 7}};
    // The two sizes take turns, so that a slow moment of the machine falls on both, and each
    // keeps its best run: a median of runs in a row let the ratio wander from 7 to 17.
    Measurement best[2];
    for (int round = 0; round < sizes[0].runs; ++round) {
        for (int i = 0; i < 2; ++i) {
            releaseFreeMemory();
            const Measurement m = mode.walk(*sizes[i].script);
            if (round == 0 || m.seconds < best[i].seconds)
                best[i] = m;
        }
    }
    double seconds[2] = {};
    for (int i = 0; i < 2; ++i) {
        const Size &size = sizes[i];
        const Measurement &m = best[i];
        seconds[i] = m.seconds;
        printFigure(mode.name, size.label, "commands", m.commands, "");
        printFigure(mode.name, size.label, "script_size", size.script->size() / 1e6, "MB");
        printFigure(mode.name, size.label, "walk_time", m.seconds, "s");
        printFigure(mode.name, size.label, "script_rate", size.script->size() / 1e6 / m.seconds,
                    "MB/s");
        printFigure(mode.name, size.label, "output_rate", m.outputBytes / 1e6 / m.seconds,
                    "MB/s (UTF-8)");
    }
    const double sizeRatio = double(large.size()) / small.size();
    const double ratio = seconds[1] / seconds[0];
    std::printf("%s.ratio_1M_to_100k: %.2f (goal <= %.2f, 1.2 times the size ratio) %s\n",
                mode.name, ratio, 1.2 * sizeRatio, ratio <= 1.2 * sizeRatio ? "met" : "MISSED");
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef __GLIBC__
    // Large blocks come straight from the system and go back to it when freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    QCoreApplication app(argc, argv);
    QStringList wanted = app.arguments().mid(1);
    if (wanted.contains("--help")) {
        std::printf("usage: zelvar-bench-walk [mode...]\nmodes:\n");
        for (const Mode &mode : modes())
            std::printf("  %-10s %s\n", mode.name, mode.description);
        return 0;
    }

    const QByteArray small = SyntheticScript::build(100000);
    const QByteArray large = SyntheticScript::build(1000000);
    for (const Mode &mode : modes()) {
        if (wanted.isEmpty() || wanted.contains(QString::fromLatin1(mode.name)))
            runMode(mode, small, large);
    }
    return 0;
}
