// Opens the demo script in the desktop tool, translates a few lines the way a translator would,
// shows the records window beside the main window and saves a picture of the screen. Run by
// tools/workspace-screenshot under Xvfb, which has no window manager, so the program places the
// windows itself.
#include "app/MainWindow.h"
#include "app/Questions.h"
#include "app/RecoveryFiles.h"
#include "app/TranslatorWorkspace.h"
#include "app/WorkspaceWindow.h"
#include "script/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: zelvar-workspace-shot SCRIPT.dat OUTPUT.png\n");
        return 2;
    }
    // No box may wait for a click that never comes, and the work done here is nobody's to
    // recover.
    setMessageHandler([](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    Questions::setHandler([](Questions::Kind, const QString &) { return Questions::Answer::No; });
    QTemporaryDir recovery;
    RecoveryFiles::setFolder(recovery.path());

    MainWindow window;
    window.move(10, 10);
    window.resize(760, 300);
    window.show();
    if (!window.openScript(arguments.at(1)))
        return 1;
    auto *localized = window.findChild<QTextEdit *>(QStringLiteral("textEdit_localized"));
    const QStringList translations = {
        QStringLiteral("Глава первая. Утро в порту"),
        QStringLiteral("Доброе утро! Сегодня опять чудесная погода."),
        QStringLiteral("Мастер сказал, что корабль придёт после полудня — «к обеду», как он "
                       "говорит, а значит, ждать нам ещё долго-долго."),
    };
    for (const QString &text : translations) {
        localized->setPlainText(text);
        QMetaObject::invokeMethod(&window, "on_pushButton_nextRec_clicked");
    }

    WorkspaceWindow &records = window.findChild<TranslatorWorkspace *>()->window();
    records.move(10, 350);
    records.resize(1100, 330);
    records.show();
    records.findChild<QLineEdit *>(QStringLiteral("lineEdit_search"))->setText(QString());
    window.activateWindow();
    localized->setFocus();

    QTimer::singleShot(800, [&] {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QPixmap shot = screen->grabWindow(0, 0, 0, 1130, 700);
        const bool saved = shot.save(arguments.at(2));
        std::fprintf(stderr, saved ? "wrote %s\n" : "cannot write %s\n",
                     qPrintable(arguments.at(2)));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
