// The boxes behind the seams, as the desktop tool shows them: the questions' buttons and
// defaults, and the save dialog that adds the extension and asks before replacing a file.
#include "WindowTestSupport.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs look at the first modal box that comes up, then lets the box go.
void whenModalBoxOpens(const std::function<void(QWidget *)> &look)
{
    // The box does not exist yet when this function returns: the caller's next call blocks in the
    // box's own event loop, and the ticks arrive there. That is why look is copied into the slot,
    // and why the timer lives on the heap and frees itself.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        // Stopped before look runs, so that an event loop entered from look cannot bring a second
        // tick for the same box. deleteLater() is used because this code runs inside the timer's
        // own signal.
        timer->stop();
        timer->deleteLater();
        look(box);
    });
    timer->start(10);
}

} // namespace

class TestDialogBoxes : public QObject {
    Q_OBJECT

private slots:
    void questionButtons_data();
    void questionButtons();
    void saveDialogAddsTheSuffixAndAsks();
};

void TestDialogBoxes::questionButtons_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("escapeAnswer");
    QTest::newRow("save, discard or cancel")
        << int(Questions::Kind::SaveDiscardCancel)
        << QList<int>{QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel}
        << int(QMessageBox::Save) << int(Questions::Answer::Cancel);
    QTest::newRow("yes or no") << int(Questions::Kind::YesNo)
                               << QList<int>{QMessageBox::Yes, QMessageBox::No}
                               << int(QMessageBox::No) << int(Questions::Answer::No);
}

void TestDialogBoxes::questionButtons()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, buttons);
    QFETCH(int, defaultButton);
    QFETCH(int, escapeAnswer);
    // With no handler set the question comes up as a real box, which is what this test looks at.
    // The handler found here goes back in right after the answer, before a failed comparison can
    // end the test.
    const Questions::Handler previous = Questions::setHandler(nullptr);
    QList<int> seen;
    int seenDefault = -1;
    QString seenText;
    whenModalBoxOpens([&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        QVERIFY(box);
        for (QAbstractButton *button : box->buttons())
            seen << int(box->standardButton(button));
        seenDefault = int(box->standardButton(box->defaultButton()));
        seenText = box->text();
        // What Escape does.
        box->escapeButton()->click();
    });
    const Questions::Answer answer =
        Questions::ask(Questions::Kind(kind), QStringLiteral("<b>not markup</b>"));
    Questions::setHandler(previous);
    // The order of buttons in a message box follows the platform's style, so both lists are sorted
    // and only their contents are compared.
    std::sort(seen.begin(), seen.end());
    std::sort(buttons.begin(), buttons.end());
    QCOMPARE(seen, buttons);
    QCOMPARE(seenDefault, defaultButton);
    QCOMPARE(int(answer), escapeAnswer);
    QCOMPARE(seenText, QStringLiteral("<b>not markup</b>"));
}

void TestDialogBoxes::saveDialogAddsTheSuffixAndAsks()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Two handlers can stand in for the dialog, so both are taken out. Both go back before the
    // checks on the result, which return early on failure.
    const FileDialogs::RequestHandler previousRequests = FileDialogs::setRequestHandler(nullptr);
    const FileDialogs::Handler previous = FileDialogs::setHandler(nullptr);
    QString suffix;
    QString directory;
    bool saving = false;
    bool asksBeforeReplacing = false;
    // The settings are read while the dialog is open, since the call itself hands back only the
    // chosen file name.
    whenModalBoxOpens([&](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        QVERIFY(dialog);
        suffix = dialog->defaultSuffix();
        directory = dialog->directory().absolutePath();
        saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        // The option is a negative one: the dialog asks before replacing a file unless
        // DontConfirmOverwrite is set.
        asksBeforeReplacing = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->reject();
    });
    const QString answer = FileDialogs::getSaveFileName(QStringLiteral("Save text patch"),
                                                        QStringLiteral("Zelvar Text Patch(*.ztp)"),
                                                        folder.path(), QStringLiteral("ztp"));
    FileDialogs::setHandler(previous);
    FileDialogs::setRequestHandler(previousRequests);
    QVERIFY(answer.isEmpty()); // a rejected dialog is a cancel
    QCOMPARE(suffix, QStringLiteral("ztp"));
    QCOMPARE(directory, QDir(folder.path()).absolutePath());
    QVERIFY(saving);
    QVERIFY(asksBeforeReplacing);
}

QTEST_MAIN(TestDialogBoxes)
#include "tst_dialog_boxes.moc"
