// The text patches the main window writes hold a text for every record, in record order, so that
// the translator's own patch loads back into its script without the question about a patch made
// for another script, and the records nobody translated still read as untranslated.
#include "WindowTestSupport.h"

#include "app/RecordsModel.h"
#include "app/TranslatorWorkspace.h"
#include "app/WorkspaceWindow.h"
#include "script/RecordStatus.h"
#include "script/exchange/ExchangeRecords.h"

#include <QPushButton>
#include <QtTest>

namespace {

// A patch that cannot be read comes back as a list holding just its error text, so the comparison
// with the expected texts fails with the reason in its output.
QStringList patchTexts(const QString &path)
{
    QStringList texts;
    QString error;
    if (!readTextPatchTexts(readFile(path), &texts, &error))
        return {error};
    return texts;
}

// Records at commands 0, 1 and 4.
const QVector<int> Records{0, 1, 4};

// A scene title and two messages, encoded as Shift-JIS. They become the three records whose
// command numbers Records lists.
QByteArray script()
{
    return threeRecordScript(QTextCodec::codecForName("Shift-JIS"), QStringLiteral("序章"),
                             QStringLiteral("おはよう。"), QStringLiteral("また明日。"));
}

// The source texts in the order of Records: Sources[n] belongs to the record at command
// Records[n]. The tests index both with the same n.
const QStringList Sources{QStringLiteral("序章"), QStringLiteral("おはよう。"),
                          QStringLiteral("また明日。")};

} // namespace

// Qt Test runs a test slot once for each row its _data slot adds, and each run writes its script
// and patch afresh.
class TestOwnPatch : public WindowTestCase {
    Q_OBJECT

private slots:
    void ownPatchLoadsBackWithoutAQuestion_data();
    void ownPatchLoadsBackWithoutAQuestion();
    void recordsWindowShowsTheTranslationsBroughtBack_data();
    void recordsWindowShowsTheTranslationsBroughtBack();
};

void TestOwnPatch::ownPatchLoadsBackWithoutAQuestion_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("work");
    QTest::addColumn<QStringList>("expected");
    const QString translated = QStringLiteral("«Доброе утро» — сказал он.");
    // The line typed has no line feed, but the patch holds one after it. A record left
    // untranslated keeps its source text without one, so the expected lists mix both forms.
    const QString stored = translated + QLatin1Char('\n');
    QTest::newRow("save patch, first record translated")
        << "save"
        << "first" << QStringList{stored, Sources[1], Sources[2]};
    QTest::newRow("save patch, second record translated, third shown")
        << "save"
        << "second" << QStringList{Sources[0], stored, Sources[2]};
    QTest::newRow("save patch, last record reached by a jump")
        << "save"
        << "last" << QStringList{Sources[0], Sources[1], stored};
    QTest::newRow("save answer before closing")
        << "close"
        << "first" << QStringList{stored, Sources[1], Sources[2]};
    QTest::newRow("recovery patch") << "recovery"
                                    << "first" << QStringList{stored, Sources[1], Sources[2]};
}

void TestOwnPatch::ownPatchLoadsBackWithoutAQuestion()
{
    QFETCH(QString, road);
    QFETCH(QString, work);
    QFETCH(QStringList, expected);
    const QString scriptPath = workingDirectory->filePath(QStringLiteral("s0001.dat"));
    QVERIFY(writeFile(scriptPath, script()));
    const QString patchPath = workingDirectory->filePath(QStringLiteral("work.ztp"));
    const QString translated = QStringLiteral("«Доброе утро» — сказал он.");

    {
        // This window lives in a block of its own, so it is destroyed before the second window
        // opens the script. What the second one knows of the work must then come from the patch
        // file.
        MainWindow window;
        window.show();
        QVERIFY(window.openScript(scriptPath));
        if (work == QLatin1String("last")) {
            // The jump takes a command number, here 4, and not the record's index 2.
            window.goToRecord(Records.last());
        } else if (work == QLatin1String("second")) {
            click(window, "pushButton_nextRec");
        }
        typeLocalized(window, translated);
        // Moving on makes the third record the one shown while saving, so the patch has to take
        // the translation from what was stored for the second record, not from the text box.
        if (work == QLatin1String("second"))
            click(window, "pushButton_nextRec");

        if (road == QLatin1String("save")) {
            user->answer(patchPath);
            QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
        } else if (road == QLatin1String("close")) {
            // Both answers are queued before the close, which asks its question and needs the file
            // name before it returns.
            user->reply(Questions::Answer::Save);
            user->answer(patchPath);
            QVERIFY(window.close());
        } else {
            // The recovery is written on the record change; the translator's work file is lost.
            click(window, "pushButton_nextRec");
            // The copy has to come before the removal, because the recovery file is the sole
            // source of the patch on this road.
            QVERIFY(QFile::copy(RecoveryFiles::pathFor(scriptPath), patchPath));
            RecoveryFiles::remove(scriptPath);
        }
        QVERIFY2(user->messages.isEmpty(), qPrintable(user->messages.join('\n')));
    }
    QCOMPARE(patchTexts(patchPath), expected);

    MainWindow window;
    QVERIFY(window.openScript(scriptPath));
    // Questions already asked, such as the one on closing, are dropped here, so the check after
    // the load sees just what the load asked.
    user->decisions.clear();
    user->answer(patchPath);
    QVERIFY(triggerAction(window, "actionLoad_patch_from_file"));
    QVERIFY2(user->decisions.isEmpty(), qPrintable(user->decisions.value(0).text));
    QVERIFY(user->messages.isEmpty());

    // The records the translator did not translate are untranslated for the workspace, and for
    // an export of the script with the patch, which reads it into a walk of its own.
    const DatObject &model = window.model();
    DatParser exported;
    QVERIFY(exported.loadFile(scriptPath));
    // The walk finds the script's records, and the patch is then applied to the object it filled.
    exported.on_pushButton_start_clicked();
    QString error;
    QVERIFY2(exported.datObject.applyTextPatch(readFile(patchPath), &error), qPrintable(error));
    const QVector<RecordRow> rows =
        exchangeRecords(exported.datObject, QTextCodec::codecForName("Shift-JIS"), true);
    // Equal sizes also make rows[n] valid in the loop below.
    QCOMPARE(rows.size(), Records.size());
    for (int n = 0; n < Records.size(); ++n) {
        const int entry = model.findLocalizedText(Records[n]);
        QVERIFY(entry != -1);
        // A text equal to its source counts as not translated. In the row with the first record
        // translated, this is false for n = 0 and true for 1 and 2.
        const bool untranslated = expected[n] == Sources[n];
        QCOMPARE(RecordStatus::isUntranslatedText(Sources[n], model.localizedTexts[entry].text),
                 untranslated);
        QCOMPARE(rows[n].translation.isEmpty(), untranslated);
    }

    // Showing each record again is no change of the translator's.
    QVERIFY(!window.hasUnsavedTranslations());
    // The first record is already on screen, so three records take two steps.
    for (int n = 1; n < Records.size(); ++n)
        click(window, "pushButton_nextRec");
    QCOMPARE(window.shownRecord(), Records.last());
    QVERIFY(!window.hasUnsavedTranslations());
    QVERIFY(!window.isWindowModified());
}

void TestOwnPatch::recordsWindowShowsTheTranslationsBroughtBack_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("patch loaded") << "patch";
    QTest::newRow("recovery restored") << "recovery";
}

// Work is brought back by a patch or by the recovery, and the records window's model must then
// list each translation and count all three as translated.
void TestOwnPatch::recordsWindowShowsTheTranslationsBroughtBack()
{
    QFETCH(QString, road);
    const QString scriptPath = workingDirectory->filePath(QStringLiteral("s0001.dat"));
    QVERIFY(writeFile(scriptPath, script()));
    const QString patchPath = workingDirectory->filePath(QStringLiteral("work.ztp"));
    const QStringList translations{QStringLiteral("Пролог\n"), QStringLiteral("Доброе утро.\n"),
                                   QStringLiteral("До завтра.\n")};
    {
        // Every record translated, the work left behind in a patch or, as after a crash, in the
        // recovery patch.
        MainWindow window;
        QVERIFY(window.openScript(scriptPath));
        for (int n = 0; n < Records.size(); ++n) {
            if (n > 0)
                click(window, "pushButton_nextRec");
            typeLocalized(window, translations[n]);
        }
        // The step back leaves the last record, and the recovery is written on a record change.
        // Without it the third translation would still be just in the text box.
        click(window, "pushButton_prevRec");
        if (road == QLatin1String("patch")) {
            user->answer(patchPath);
            QVERIFY(triggerAction(window, "actionSave_patch_to_file"));
        }
    }

    MainWindow window;
    // The question about the recovery comes up while the script opens, so the reply has to be
    // waiting before that call.
    if (road == QLatin1String("recovery"))
        user->reply(Questions::Answer::Restore);
    QVERIFY(window.openScript(scriptPath));
    if (road == QLatin1String("patch")) {
        user->answer(patchPath);
        QVERIFY(triggerAction(window, "actionLoad_patch_from_file"));
    }
    QVERIFY2(user->messages.isEmpty(), qPrintable(user->messages.join('\n')));
    auto *workspace = window.findChild<TranslatorWorkspace *>();
    QVERIFY(workspace);
    const RecordsModel *records = workspace->window().recordsModel();
    // Checked before the rows are read, since the loop below asks the model for one row per
    // record.
    QCOMPARE(records->rowCount(), Records.size());
    for (int row = 0; row < Records.size(); ++row)
        QCOMPARE(records->record(row).translation, translations[row]);
    QCOMPARE(records->progress().translated, Records.size());
}

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// below.
QTEST_MAIN(TestOwnPatch)
#include "tst_own_patch.moc"
