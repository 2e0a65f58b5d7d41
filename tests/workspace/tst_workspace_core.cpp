/*
 * Checks the script logic that needs no window: which speaker a record gets from the name plate,
 * how a translation is measured and flagged for a codec, and how localized texts keep their places
 * when they are filled in and sent through a patch. Small scripts are put together in memory and
 * walked into a DatObject, whose commands and texts the checks then read. Speakers and status run
 * from data tables, one row per case; filling and patching share the five-record script, where a
 * record is known by its command index and not by its position.
 */
#include "WorkspaceFixture.h"
#include "script/DatObject.h"
#include "script/LocalizedTextOrder.h"
#include "script/RecordSpeakers.h"
#include "script/RecordStatus.h"

#include <QTextCodec>
#include <QtTest>

class TestWorkspaceCore : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs the test once for
    // each row, so the two names must change together.
    void speakersFollowTheNamePlate_data();
    void speakersFollowTheNamePlate();
    void recordStatus_data();
    void recordStatus();
    void fillingKeepsEntriesInRecordOrder();
    void jumpedRecordLandsOnItsOwnPlaceInAPatch();
};

// The speakers of the records, in record order.
static QVector<int> recordSpeakers(const QByteArray &script)
{
    // The walk has to come first, since it fills the commands that the speaker codes are worked
    // out from. The codes are indexed by command, the result by record: plate commands have a code
    // too, and the loop drops it by keeping text commands alone.
    DatObject datObject;
    walkInto(datObject, script);
    const QVector<int> speakers = speakerCodesOfCommands(datObject);
    QVector<int> ofRecords;
    for (int i = 0; i < datObject.commands.size(); ++i) {
        if (datObject.isTextCommand(i))
            ofRecords << speakers[i];
    }
    return ofRecords;
}

// In the expected lists -1 means that nobody speaks. Each list has one entry per text command, so
// the plate commands in a script add none.
void TestWorkspaceCore::speakersFollowTheNamePlate_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QVector<int>>("speakers");

    const QByteArray line = sjisOf(QStringLiteral("はい。"));
    {
        ScriptBuilder script;
        script.dialogue("V1", line, 0, 0x69).end();
        QTest::addRow("no plate, no speaker") << script.script() << QVector<int>{-1};
    }
    {
        ScriptBuilder script;
        // V2 has no plate command of its own before it: the 1 carries over from the first line
        // until a command changes the plate.
        showPlate(script, 1).dialogue("V1", line, 0, 0x69).dialogue("V2", line, 0, 0x69).end();
        QTest::addRow("a shown plate names every line after it")
            << script.script() << QVector<int>{1, 1};
    }
    {
        ScriptBuilder script;
        showPlate(script, 1).dialogue("V1", line, 0, 0x69);
        renamePlate(script, 4).dialogue("V2", line, 0, 0x69).end();
        QTest::addRow("a new name on the shown plate") << script.script() << QVector<int>{1, 4};
    }
    {
        ScriptBuilder script;
        showPlate(script, 1).dialogue("V1", line, 0, 0x69);
        removePlate(script).dialogue("V2", line, 0, 0x69).end();
        QTest::addRow("a removed plate names nobody") << script.script() << QVector<int>{1, -1};
    }
    {
        ScriptBuilder script;
        // The first line gets -1 and not 2, because setting a name does not show the plate. The
        // later show brings its own name, 5, which wins over the 2 set before.
        renamePlate(script, 2).dialogue("V1", line, 0, 0x69);
        showPlate(script, 5).dialogue("V2", line, 0, 0x69).end();
        QTest::addRow("a name set while the plate is hidden")
            << script.script() << QVector<int>{-1, 5};
    }
    {
        // Sub-kind 0 followed by 3 in one command: the plate ends up removed.
        ScriptBuilder script;
        showPlate(script, 1);
        script.byte(0x3D).byte(0x00).u16(7).u16(0).byte(0x03).u16(0);
        script.dialogue("V1", line, 0, 0x69).end();
        QTest::addRow("rename and remove in one command") << script.script() << QVector<int>{-1};
    }
    {
        ScriptBuilder script;
        // The rename carries 3 and the show carries 9 within the same command; the line after it
        // must get 9.
        script.byte(0x3D).byte(0x00).u16(3).u16(0).byte(0x01).u16(9).u16(0);
        script.dialogue("V1", line, 0, 0x69).end();
        QTest::addRow("rename and show in one command: the shown name")
            << script.script() << QVector<int>{9};
    }
    {
        ScriptBuilder script;
        // A title is a text command, so it takes a place in the list, but it gets -1 although
        // plate 1 is up. The line after it gets 1 again: the title does not take the plate down.
        showPlate(script, 1).sceneTitle(line).dialogue("V1", line, 0, 0x69).end();
        QTest::addRow("a scene title is nobody's line") << script.script() << QVector<int>{-1, 1};
    }
}

void TestWorkspaceCore::speakersFollowTheNamePlate()
{
    QFETCH(QByteArray, script);
    QFETCH(QVector<int>, speakers);
    QCOMPARE(recordSpeakers(script), speakers);
}

void TestWorkspaceCore::recordStatus_data()
{
    // The flags are compared as a whole, so a row also fails on a flag that it does not list.
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("flags");

    using namespace RecordStatus;
    const QByteArray sjis("Shift-JIS");
    // Measured as written: the stored text as it is; an untranslated one is its source.
    QTest::addRow("the copy of the source") << sjis << "abc"
                                            << "abc" << false << 3 << 0;
    QTest::addRow("the copy as the editor stores it, with its line feed") << sjis << "abc"
                                                                          << "abc\n"
                                                                          << false << 3 << 0;
    // One closing line feed is forgiven when a text is compared with its source, a second is not.
    // The changed text is then measured with both: 3 + 2 = 5 bytes.
    QTest::addRow("a second line feed is a change") << sjis << "abc"
                                                    << "abc\n\n"
                                                    << false << 5 << int(Translated);
    QTest::addRow("edited back to the source still counts as translated")
        << sjis << "abc"
        << "abc" << true << 3 << int(Translated);
    QTest::addRow("a translation") << sjis << "はい"
                                   << "Да" << false << 4 << int(Translated);
    // The limit is 156 bytes with the line feed counted in: 155 + 1 fits here, while 156 + 1 = 157
    // below is too long.
    QTest::addRow("155 bytes and the line feed fit") << sjis << "x" << QString(155, 'a') + "\n"
                                                     << false << 156 << int(Translated);
    QTest::addRow("156 bytes without a line feed fit")
        << sjis << "x" << QString(156, 'a') << false << 156 << int(Translated);
    QTest::addRow("156 bytes and the line feed are too long")
        << sjis << "x" << QString(156, 'a') + "\n"
        << false << 157 << int(Translated | TooLong);
    QTest::addRow("157 bytes are too long")
        << sjis << "x" << QString(157, 'a') << false << 157 << int(Translated | TooLong);
    // 79 letters of two bytes make 158, over the limit of 156; the same letters in CP1251 make 79
    // and fit.
    QTest::addRow("Cyrillic takes two bytes in Shift-JIS")
        << sjis << "x" << QString(79, QChar(0x0416)) << false << 158 << int(Translated | TooLong);
    QTest::addRow("and one in CP1251") << QByteArray("CP1251") << "x" << QString(79, QChar(0x0416))
                                       << false << 79 << int(Translated);
    // Each guillemet that cannot be written still counts as one byte: 1 + 2 + 2 + 1 = 6.
    QTest::addRow("guillemets Shift-JIS cannot hold")
        << sjis << "x" << QStringLiteral("«Да»") << false << 6 << int(Translated | Unencodable);
    // An untranslated record can be unencodable as well, since its source is what gets written.
    // The text differs from the source by its closing line feed alone, so the translated flag
    // stays off.
    QTest::addRow("an untranslated source the codec cannot hold")
        << QByteArray("CP1251") << QStringLiteral("港") << QStringLiteral("港\n") << false << 1
        << int(Unencodable);
}

void TestWorkspaceCore::recordStatus()
{
    QFETCH(QByteArray, codec);
    QFETCH(QString, source);
    QFETCH(QString, translation);
    QFETCH(bool, edited);
    QFETCH(int, bytes);
    QFETCH(int, flags);
    const RecordStatus::Measure measure =
        RecordStatus::measure(QTextCodec::codecForName(codec), source, translation, edited);
    QCOMPARE(measure.bytes, bytes);
    QCOMPARE(measure.flags, flags);
}

void TestWorkspaceCore::fillingKeepsEntriesInRecordOrder()
{
    DatObject datObject;
    walkInto(datObject, fiveRecordScript());
    datObject.setLocalizedText(0, QStringLiteral("Утро\n"));
    // Record 0 already has a text, which the fill must leave as it is. The fill ends at command 6,
    // so record 7 gets no entry and four remain.
    fillLocalizedTextsThrough(datObject, 6);

    QVector<int> order;
    for (const LocalizedText &entry : qAsConst(datObject.localizedTexts))
        order << entry.commandIndex;
    QCOMPARE(order, (QVector<int>{0, 2, 3, 6}));
    QCOMPARE(datObject.localizedTexts[0].text, QStringLiteral("Утро\n"));
    // Position 2 in the list belongs to command 3, as the order is 0, 2, 3, 6. A filled entry
    // starts out as a copy of its source.
    QCOMPARE(datObject.localizedTexts[2].text, datObject.sourceText(3));

    // A second fill over the same records adds nothing.
    fillLocalizedTextsThrough(datObject, 6);
    QCOMPARE(datObject.localizedTexts.size(), 4);
}

void TestWorkspaceCore::jumpedRecordLandsOnItsOwnPlaceInAPatch()
{
    DatObject edited;
    walkInto(edited, fiveRecordScript());
    // Gives the records before 7 their entries first, so the changed text is the last of five in
    // the patch and not the first.
    fillLocalizedTextsThrough(edited, 7);
    edited.setLocalizedText(7, QStringLiteral("Ага!\n"));
    QByteArray patch;
    QString error;
    QVERIFY2(edited.buildTextPatch(&patch, &error), qPrintable(error));

    DatObject reloaded;
    // The same script is walked again without any texts, so what is read below comes from the
    // patch or from the source. Record 2 is checked too: a text put in the wrong place would show
    // there or at 7.
    walkInto(reloaded, fiveRecordScript());
    QVERIFY2(reloaded.applyTextPatch(patch, &error), qPrintable(error));
    QCOMPARE(reloaded.localizedText(7), QStringLiteral("Ага!\n"));
    QCOMPARE(reloaded.localizedText(2), reloaded.sourceText(2));
}

// Runs on a QCoreApplication without a GUI, so no test in this suite may create a widget.
QTEST_GUILESS_MAIN(TestWorkspaceCore)
#include "tst_workspace_core.moc"
