// The 156-byte limit is one count: the length display, the save check, the records window and
// zelvar-cli check measure a record's text as it will be written, and agree on every text.
#include "WindowTestSupport.h"
#include "TextPatchBytes.h"
#include "app/RecordsModel.h"
#include "app/TranslatorWorkspace.h"
#include "app/WorkspaceWindow.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTextCodec>
#include <QtTest>

class TestByteLimit : public WindowTestCase {
    Q_OBJECT

private slots:
    void everyCallerCountsAlike_data();
    void everyCallerCountsAlike();
};

void TestByteLimit::everyCallerCountsAlike_data()
{
    QTest::addColumn<QString>("text");   // the second record's text in the patch
    QTest::addColumn<int>("bytes");      // as the patch holds it
    QTest::addColumn<int>("shownBytes"); // once the editor has shown and stored it
    const QString a155(155, QLatin1Char('a'));
    QTest::newRow("155 bytes") << a155 << 155 << 156;
    QTest::newRow("155 bytes and a line feed") << a155 + "\n" << 156 << 156;
    QTest::newRow("156 bytes") << a155 + "a" << 156 << 157;
    QTest::newRow("156 bytes and a line feed") << a155 + "a\n" << 157 << 157;
    QTest::newRow("157 bytes") << a155 + "aa" << 157 << 158;
    QTest::newRow("157 bytes and a line feed") << a155 + "aa\n" << 158 << 158;
}

void TestByteLimit::everyCallerCountsAlike()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QFETCH(int, shownBytes);
    QTextCodec *const sjis = QTextCodec::codecForName("Shift-JIS");
    ScriptBuilder script;
    script.dialogue("V1", sjis->fromUnicode(QStringLiteral("あ")))
        .dialogue("V2", sjis->fromUnicode(QStringLiteral("い")))
        .end();
    const QString scriptPath = workingDirectory->filePath(QStringLiteral("s.dat"));
    const QString patchPath = workingDirectory->filePath(QStringLiteral("s.ztp"));
    QVERIFY(writeFile(scriptPath, script.script()));
    QVERIFY(writeFile(patchPath, TextPatchBytes::patchOf({QStringLiteral("Да"), text})));

    // zelvar-cli check.
    QProcess check;
    check.start(QStringLiteral(ZELVAR_CLI_PATH), {QStringLiteral("check"), scriptPath, patchPath});
    QVERIFY(check.waitForFinished(60000));
    const QString checked = QString::fromUtf8(check.readAllStandardOutput());
    const bool tooLong = bytes > 156;
    QCOMPARE(checked,
             tooLong ? QStringLiteral("1\t%1\t%2\n").arg(bytes).arg(bytes - 156) : QString());
    QCOMPARE(check.exitCode(), tooLong ? 1 : 0);

    MainWindow window;
    QVERIFY(window.openScript(scriptPath));
    user->answer(patchPath);
    QVERIFY(triggerAction(window, "actionLoad_patch_from_file"));
    RecordsModel *records = window.findChild<TranslatorWorkspace *>()->window().recordsModel();

    // The records window, and the save check, before the editor shows the record.
    const auto recordsWindowSays = [&] {
        return records->index(1, RecordsModel::BytesColumn).data().toInt();
    };
    const auto saveCheckSays = [&](int expected) {
        user->messages.clear();
        user->decisions.clear();
        user->reply(Questions::Answer::No);
        user->answer(workingDirectory->filePath(QStringLiteral("out.dat")));
        QVERIFY(triggerAction(window, "actionSave_localized_file"));
        if (expected <= 156) {
            QVERIFY2(user->decisions.isEmpty(), qPrintable(user->decisions.value(0).text));
            return;
        }
        QCOMPARE(user->decisions.size(), 1);
        QVERIFY2(user->decisions[0].text.contains(
                     QStringLiteral("command 1: %1 bytes, %2 over the limit of 156")
                         .arg(expected)
                         .arg(expected - 156)),
                 qPrintable(user->decisions[0].text));
    };
    QCOMPARE(recordsWindowSays(), bytes);
    QCOMPARE(records->progress().tooLong, tooLong ? 1 : 0);
    saveCheckSays(bytes);
    if (QTest::currentTestFailed())
        return;

    // The editor stores the text with its closing line feed and shows what it stored; the
    // others count that same text.
    child<QPushButton>(window, "pushButton_nextRec")->click();
    QCOMPARE(window.shownRecord(), 1);
    const QString label = child<QLabel>(window, "label_translate_info")->text();
    QCOMPARE(label, shownBytes > 156
                        ? QStringLiteral("length=<font color=#880000>%1(%2)</font>")
                              .arg(shownBytes)
                              .arg(156 - shownBytes)
                        : QStringLiteral("length=<font color=#008800>%1</font>").arg(shownBytes));
    QCOMPARE(recordsWindowSays(), shownBytes);
    QCOMPARE(records->progress().tooLong, shownBytes > 156 ? 1 : 0);
    saveCheckSays(shownBytes);
}

QTEST_MAIN(TestByteLimit)
#include "tst_byte_limit.moc"
