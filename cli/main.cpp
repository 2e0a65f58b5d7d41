#include <QCommandLineParser>
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("zelvar-cli");
    QCoreApplication::setApplicationVersion(ZELVAR_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription("Headless tool for Bramoria Zelvar no Tindaleo scripts.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
    return 0;
}
