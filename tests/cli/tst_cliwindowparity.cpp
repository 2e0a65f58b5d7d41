#include "CliFixtures.h"
#include "app/FileDialogs.h"
#include "parser/DatParser.h"
#include "script/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

// The parser window and `zelvar-cli walk` / `dump` side by side: for the same file and options
// the tool prints what the window's output gains, and the warning the window shows.

namespace {

// The tool prints the pieces as they are; the window's text box shows a carriage return as a
// line break. The tool's text as the box would show it is what must equal the box.
QString asTheWindowShowsIt(const QString &text)
{
    QTextEdit box;
    box.insertPlainText(text);
    return box.toPlainText();
}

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

    for (const CliFixture &fixture : walkFixtures()) {
        QTest::newRow(fixture.name) << fixture.bytes << false << true << "Shift-JIS";
        QTest::newRow(qPrintable(QStringLiteral("%1, goto on").arg(fixture.name)))
            << fixture.bytes << true << true << "Shift-JIS";
        QTest::newRow(qPrintable(QStringLiteral("%1, fill off").arg(fixture.name)))
            << fixture.bytes << false << false << "Shift-JIS";
    }
    ScriptBuilder cyrillic;
    cyrillic.sceneTitle(QTextCodec::codecForName("CP1251")->fromUnicode(QStringLiteral("Сцена")))
        .dialogue("V1", QTextCodec::codecForName("CP1251")->fromUnicode(QStringLiteral("Да")))
        .end();
    QTest::newRow("opened in CP1251") << cyrillic.script() << false << true << "CP1251";
    ScriptBuilder carriageReturn;
    carriageReturn.dialogue("V1", "line\r\nnext\rlast").end();
    QTest::newRow("carriage returns in a text")
        << carriageReturn.script() << false << true << "Shift-JIS";
}

void CliWindowParityTest::walkAndDumpMatchTheWindow()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, executeGoto);
    QFETCH(bool, fillDatObject);
    QFETCH(QString, sourceCodec);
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
    auto *output = window.findChild<QTextEdit *>(QStringLiteral("textEdit"));
    auto *printDat = window.findChild<QAction *>(QStringLiteral("actionPrint_dat"));
    QVERIFY(gotoBox && fillBox && output && printDat);
    if (executeGoto)
        gotoBox->click();
    if (!fillDatObject)
        fillBox->click();
    QVERIFY(window.on_pushButton_clicked());
    window.on_pushButton_start_clicked();
    window.flushOutput();
    const QString walkText = output->toPlainText();
    const QStringList walkMessages = messages;

    QStringList arguments{QStringLiteral("walk")};
    if (executeGoto)
        arguments << QStringLiteral("--goto");
    if (!fillDatObject)
        arguments << QStringLiteral("--no-fill");
    arguments << QStringLiteral("--source-codec") << sourceCodec << path;
    const CliRun walk = runCli(arguments);
    if (walk.outText().contains(QLatin1Char('\r')))
        QCOMPARE(asTheWindowShowsIt(walk.outText()), walkText);
    else
        QCOMPARE(walk.outText(), walkText);
    QCOMPARE(walk.errText(),
             walkMessages.isEmpty() ? QString() : walkMessages.join(QLatin1Char('\n')) + "\n");

    if (!executeGoto && fillDatObject) {
        printDat->trigger();
        window.flushOutput();
        const QString dumpText = output->toPlainText().mid(walkText.size());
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
