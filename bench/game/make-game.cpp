// Writes the generated game of the benchmarks into a folder, for trying the game project by hand:
//   zelvar-make-game ROOT [SCRIPTS [RECORDS_PER_SCRIPT]]
// ROOT/game holds the scripts, ROOT/patches their text patches.
#include "GeneratedGame.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 4) {
        std::fprintf(stderr, "usage: zelvar-make-game ROOT [SCRIPTS [RECORDS_PER_SCRIPT]]\n");
        return 2;
    }
    GeneratedGame::Options options;
    if (args.size() > 2)
        options.scripts = qMax(1, args.at(2).toInt());
    if (args.size() > 3)
        options.recordsPerScript = qMax(2, args.at(3).toInt());
    GeneratedGame::Written written;
    QString error;
    if (!GeneratedGame::write(args.at(1), options, &written, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    std::printf("%d scripts, %d records, %d translated, %d too long, %d unencodable\n",
                int(written.scripts.size()), written.records, written.translated, written.tooLong,
                written.unencodable);
    return 0;
}
