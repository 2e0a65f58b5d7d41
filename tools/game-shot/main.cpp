// Writes a generated game with its patches, opens it as a game project in the desktop tool and
// saves a picture of the game overview once every script is read. Run by tools/game-screenshot
// under Xvfb, which has no window manager, so the program places the window itself.
#include "GeneratedGame.h"
#include "app/GameMenu.h"
#include "app/MainWindow.h"
#include "app/Questions.h"
#include "app/RecoveryFiles.h"
#include "script/FileIO.h"
#include "script/GameProject.h"
#include "script/ReviewMarks.h"
#include "script/Messages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: zelvar-game-shot OUTPUT.png\n");
        return 2;
    }
    setMessageHandler([](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    Questions::setHandler([](Questions::Kind, const QString &) { return Questions::Answer::No; });
    QTemporaryDir work;
    RecoveryFiles::setFolder(work.filePath(QStringLiteral("recovery")));

    // A game of 40 scripts: most half translated, one whose walk breaks, one without a patch.
    GeneratedGame::Options options;
    options.scripts = 40;
    options.recordsPerScript = 120;
    options.tooLongEvery = 41;
    options.unencodableEvery = 53;
    options.brokenScripts = 1;
    options.scriptsWithoutPatch = 1;
    options.chapters = 4;
    options.varyTranslated = true;
    GeneratedGame::Written written;
    QString error;
    if (!GeneratedGame::write(work.path(), options, &written, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    GameProject project;
    project.scriptFolder = written.gameFolder;
    project.patchFolder = written.patchFolder;
    project.outputFolder = work.filePath(QStringLiteral("out"));
    const QString projectFile = work.filePath(QStringLiteral("bramoria.zgp"));
    if (!writeGameProject(projectFile, project, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // A reviewer has marked a few lines of two scripts.
    for (int script : {5, 9}) {
        const QString patch = project.patchPath(GeneratedGame::relativePathOf(script, options));
        QByteArray bytes;
        ReviewMarks marks;
        for (int record : {3, 8, 21})
            marks.setNeedsReview(record, true);
        if (!readWholeFile(patch, &bytes, &error) ||
            !writePatchWithReview(patch, bytes, marks, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }

    MainWindow window;
    GameProjectSession *session = GameProjectSession::of(&window);
    QObject::connect(session, &GameProjectSession::scanFinished, &app, [&] {
        GameOverviewWindow *overview = session->overviewWindow();
        overview->table()->sortByColumn(GameOverviewModel::Script, Qt::AscendingOrder);
        overview->table()->resizeColumnsToContents();
        overview->table()->horizontalHeader()->resizeSection(GameOverviewModel::Progress, 140);
        overview->table()->selectRow(3);
        QTimer::singleShot(800, &app, [&] {
            QScreen *screen = QGuiApplication::primaryScreen();
            const QPixmap shot = screen->grabWindow(0, 0, 0, 1130, 640);
            const bool saved = shot.save(arguments.at(1));
            std::fprintf(stderr, saved ? "wrote %s\n" : "cannot write %s\n",
                         qPrintable(arguments.at(1)));
            app.exit(saved ? 0 : 1);
        });
    });
    if (!session->openProject(projectFile))
        return 1;
    GameOverviewWindow *overview = session->overviewWindow();
    overview->move(10, 10);
    overview->resize(1110, 620);
    return app.exec();
}
