#include "CliFixtures.h"
#include "app/FileDialogs.h"
#include "parser/DatParser.h"
#include "parser/OutputView.h"
#include "script/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QtTest>

// The parser window and `zelvar-cli walk` / `dump` side by side: for the same file and options
// the tool prints what the window's output gains, and the warning the window shows.

namespace {

} // namespace
class CliWindowParityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void walkAndDumpMatchTheWindow_data();
    void walkAndDumpMatchTheWindow();

private:
    QTemporaryDir dir;
};

void CliWindowParityTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

void CliWindowParityTest::walkAndDumpMatchTheWindow_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("executeGoto");
    QTest::addColumn<bool>("fillDatObject");
    QTest::addColumn<QString>("sourceCodec");
    // Hidden, the window walks without printing and prints the walk when it is shown.
    QTest::addColumn<bool>("onScreen");

    for (const CliFixture &fixture : walkFixtures()) {
        QTest::newRow(fixture.name) << fixture.bytes << false << true << "Shift-JIS" << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, goto on").arg(fixture.name)))
            << fixture.bytes << true << true << "Shift-JIS" << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, fill off").arg(fixture.name)))
            << fixture.bytes << false << false << "Shift-JIS" << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, on screen").arg(fixture.name)))
            << fixture.bytes << false << true << "Shift-JIS" << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, goto on, on screen").arg(fixture.name)))
            << fixture.bytes << true << true << "Shift-JIS" << true;
    }
    ScriptBuilder cyrillic;
    cyrillic.sceneTitle(QTextCodec::codecForName("CP1251")->fromUnicode(QStringLiteral("Сцена")))
        .dialogue("V1", QTextCodec::codecForName("CP1251")->fromUnicode(QStringLiteral("Да")))
        .end();
    QTest::newRow("opened in CP1251") << cyrillic.script() << false << true << "CP1251" << false;
    ScriptBuilder carriageReturn;
    carriageReturn.dialogue("V1", "line\r\nnext\rlast").end();
    QTest::newRow("carriage returns in a text")
        << carriageReturn.script() << false << true << "Shift-JIS" << false;
    // CP1251 0xA0 is a no-break space, which the box's plain text would show as a blank.
    ScriptBuilder noBreakSpace;
    noBreakSpace.dialogue("V1", "\xC4\xE0\xA0\xED\xE5\xF2").sceneTitle("\xA0").end();
    QTest::newRow("no-break spaces in CP1251")
        << noBreakSpace.script() << false << true << "CP1251" << false;
}

void CliWindowParityTest::walkAndDumpMatchTheWindow()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, executeGoto);
    QFETCH(bool, fillDatObject);
    QFETCH(QString, sourceCodec);
    QFETCH(bool, onScreen);
    const QString path = dir.filePath(QStringLiteral("%1.dat").arg(QTest::currentDataTag()));
    QVERIFY(writeFile(path, script));

    QStringList messages;
    const MessageHandler previousHandler =
        setMessageHandler([&messages](const QString &text) { messages << text; });
    const FileDialogs::Handler previousDialogs = FileDialogs::setHandler(
        [&path](FileDialogs::Kind, const QString &, const QString &) { return path; });

    // The road of the main window's open actions: the source codec set, the load button, the
    // start button, with the two check boxes as the user left them.
    DatParser window;
    window.datObject.sourceCodec = QTextCodec::codecForName(sourceCodec.toLatin1());
    auto *gotoBox = window.findChild<QCheckBox *>(QStringLiteral("checkBox"));
    auto *fillBox = window.findChild<QCheckBox *>(QStringLiteral("checkBox_2"));
    auto *output = window.findChild<OutputView *>(QStringLiteral("textEdit"));
    auto *printDat = window.findChild<QAction *>(QStringLiteral("actionPrint_dat"));
    QVERIFY(gotoBox && fillBox && output && printDat);
    if (onScreen)
        window.show();
    if (executeGoto)
        gotoBox->click();
    if (!fillDatObject)
        fillBox->click();
    QVERIFY(window.on_pushButton_clicked());
    window.on_pushButton_start_clicked();
    window.flushOutput();
    const QString walkText = output->text();
    const QStringList walkMessages = messages;

    QStringList arguments{QStringLiteral("walk")};
    if (executeGoto)
        arguments << QStringLiteral("--goto");
    if (!fillDatObject)
        arguments << QStringLiteral("--no-fill");
    arguments << QStringLiteral("--source-codec") << sourceCodec << path;
    const CliRun walk = runCli(arguments);
    QCOMPARE(walk.outText(), walkText);
    // Standard error: the walk's error line when it stopped, then what the window showed, each
    // after the file's path.
    QString err = walk.errText();
    if (walk.exitCode == 3) {
        const QString first = err.section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(first.startsWith(path + QStringLiteral(": ")) &&
                     (first.contains(QStringLiteral("(!)Error: ")) ||
                      first.contains(QStringLiteral("Неизвестная комбинация cursor=0x"))),
                 qPrintable(first));
        err.remove(0, first.size() + 1);
    }
    QString shown;
    for (const QString &message : walkMessages)
        shown += path + QStringLiteral(": ") + message + QLatin1Char('\n');
    QCOMPARE(err, shown);

    if (!executeGoto && fillDatObject) {
        printDat->trigger();
        window.flushOutput();
        const QString dumpText = output->text().mid(walkText.size());
        const CliRun dump =
            runCli({QStringLiteral("dump"), QStringLiteral("--source-codec"), sourceCodec, path});
        QCOMPARE(dump.outText(), dumpText);
        QCOMPARE(dump.err, walk.err);
        QCOMPARE(dump.exitCode, walk.exitCode);
    }

    FileDialogs::setHandler(previousDialogs);
    setMessageHandler(previousHandler);
}

QTEST_MAIN(CliWindowParityTest)
#include "tst_cliwindowparity.moc"
