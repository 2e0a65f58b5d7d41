#include "app/CommandLineFile.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "script/FileIO.h"
#include "script/TextCodecs.h"

#include "ZelvarVersion.h"

#include <QApplication>
#include <QString>
#include <QWindow>

#include <cstdio>
#include <cstring>

namespace {

const char HelpText[] =
    "Usage: zelvar-tool [SCRIPT.dat | PATCH.ztp]\n"
    "The desktop tool for translating the dialogue scripts of the game \"Bramoria Zelvar no\n"
    "Tindaleo\": each text record beside an editable translation with its byte count against the\n"
    "game's 156-byte limit, text patches (*.ztp) and the rebuilt script. SCRIPT.dat is opened\n"
    "in Shift-JIS at start; PATCH.ztp opens with the script of the same name beside it (or\n"
    "the one you choose) and its translations loaded.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "\n"
    "Headless work over many scripts, PO and CSV exchange: zelvar-cli --help.\n";

// Answers --help and --version before the toolkit needs a display; false for anything else.
bool answeredInformationOption(int argc, char *argv[])
{
    if (argc != 2)
        return false;
    const char *const option = argv[1];
    if (!std::strcmp(option, "--help") || !std::strcmp(option, "-h")) {
        std::fputs(HelpText, stdout);
        return true;
    }
    if (!std::strcmp(option, "--version") || !std::strcmp(option, "-v")) {
        std::fputs("zelvar-tool " ZELVAR_VERSION_TEXT "\n", stdout);
        return true;
    }
    return false;
}

// Docks and task switchers tie a window to its launcher by the desktop file name (Wayland) and by
// the window's class (X11). The toolkit takes the class once, from the application name, when it
// makes its first native window; the name then goes back to the one the settings and the data
// folder (recovery patches) have always been kept under.
void nameWindowsAfterDesktopEntry()
{
    const QString appId = QStringLiteral("org.zelvar.TranslationTool");
    QGuiApplication::setDesktopFileName(appId);
    const QString applicationName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(appId);
    QWindow first;
    first.create();
    QCoreApplication::setApplicationName(applicationName);
}

} // namespace

int main(int argc, char *argv[])
{
    if (answeredInformationOption(argc, argv))
        return 0;
    // Every script is read and written through these codecs; without one the tool could only
    // fail later, in the middle of the translator's work.
    const QByteArrayList missing = missingTextCodecs(requiredTextCodecNames());
    if (!missing.isEmpty()) {
        std::fprintf(stderr,
                     "zelvar-tool: this Qt build lacks the text codecs %s; scripts cannot be "
                     "read or written without them.\n",
                     missing.join(", ").constData());
        return 1;
    }

    QApplication app(argc, argv);
    // The per-user settings and data folder (recovery patches) are found under these names.
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvar"));
    QCoreApplication::setApplicationName(QStringLiteral("zelvar-tool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELVAR_VERSION_TEXT));
    nameWindowsAfterDesktopEntry();
    // A save that SIGTERM or a closed terminal cuts short leaves no temporary file behind.
    removeTemporaryFilesOnSignals();
    installMessageBoxHandler();
    MainWindow window;
    window.show();
    // QApplication has taken its own options out of argv; the first one left names the script,
    // or a text patch to open with its script.
    if (argc > 1)
        CommandLineFile::open(window, QString::fromUtf8(argv[1]));
    return app.exec();
}
