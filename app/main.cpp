#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "script/TextCodecs.h"

#include <QApplication>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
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
    installMessageBoxHandler();
    MainWindow window;
    window.show();
    // QApplication has taken its own options out of argv; the first one left names the script.
    if (argc > 1)
        window.openScript(QString::fromUtf8(argv[1]));
    return app.exec();
}
