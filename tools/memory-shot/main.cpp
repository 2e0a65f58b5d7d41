// Opens the demo script in the desktop tool with a small translation memory and glossary, shows
// the translation memory panel on a record that has an exact and a fuzzy match, and the Checks
// window below it, and saves a picture of the screen. Run by tools/memory-screenshot under Xvfb,
// which has no window manager, so the program places the windows itself.
#include "app/ChecksWindow.h"
#include "app/MainWindow.h"
#include "app/MemoryPanel.h"
#include "app/QualityMenu.h"
#include "app/Questions.h"
#include "app/RecoveryFiles.h"
#include "app/TranslatorWorkspace.h"
#include "app/WorkspaceWindow.h"
#include "script/Messages.h"
#include "script/TranslationDocument.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: zelvar-memory-shot SCRIPT.dat OUTPUT.png\n");
        return 2;
    }
    setMessageHandler([](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    Questions::setHandler([](Questions::Kind, const QString &) { return Questions::Answer::No; });
    QTemporaryDir recovery;
    RecoveryFiles::setFolder(recovery.path());

    MainWindow window;
    window.move(2000, 2000); // off the picture
    window.show();
    if (!window.openScript(arguments.at(1)))
        return 1;
    TranslationDocument &document = window.document();
    const QVector<int> records = document.recordCommands();
    if (records.size() < 4)
        return 1;
    // The records window that comes with every script stays out of this picture.
    window.findChild<TranslatorWorkspace *>()->window().hide();
    QualitySession *session = QualitySession::of(&window);
    session->glossary().addTerm(
        {QStringLiteral("天気"), QStringLiteral("погода"), QStringLiteral("weather")});
    // The memory: the record's own source translated twice elsewhere, and the same line with a
    // word changed; a translation of the next records with faults the checks find.
    const QString source = TranslationMemory::key(document.sourceText(records.at(1)));
    const QDateTime when = QDateTime::currentDateTimeUtc();
    QString near = source;
    near.replace(near.size() / 2, 2, QStringLiteral("明日"));
    session->memory().addEntries(
        {{source, QStringLiteral("Доброе утро! Сегодня опять чудесная погода."),
          QStringLiteral("chapter1/s0001.dat#4"), when},
         {source, QStringLiteral("Доброе утро! Сегодня опять чудесная погода."),
          QStringLiteral("chapter2/s0031.dat#17"), when},
         {source, QStringLiteral("Доброе утро! Погода снова отличная."),
          QStringLiteral("old-translation.tmx"), when},
         {near, QStringLiteral("Доброе утро! Завтра опять будет чудесная погода."),
          QStringLiteral("chapter3/s0102.dat#2"), when}});
    document.setText(records.at(0), QStringLiteral("Глава первая. Утро в порту\n"),
                     QStringLiteral("type"));
    document.setText(records.at(2),
                     QStringLiteral("Мастер сказал, что корабль корабль придёт "
                                    "после полудня — «к обеду»\n"),
                     QStringLiteral("type"));
    document.setText(records.at(3), QStringLiteral("ここで待とう\n"), QStringLiteral("type"));
    window.goToRecord(records.at(1));

    MemoryPanel &panel = session->memoryPanel();
    session->showMemoryPanel();
    panel.move(10, 10);
    panel.resize(1100, 320);
    ChecksWindow &checks = session->checksWindow();
    session->showChecks();
    checks.move(10, 345);
    checks.resize(1100, 345);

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
