/*
 * Checks two helpers for the translation edit: one makes Tab leave the edit while Ctrl+Tab types a
 * tab, the other replaces the whole text as a single undo step. The first needs a shown, focused
 * window with a second field to receive the focus; the second works on an edit that is never
 * shown.
 */
#include "app/TranslationEditing.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

class TestTranslationEditing : public QObject {
    Q_OBJECT

private slots:
    void tabKeys_data();
    void tabKeys();
    void wholeTextReplacedInOneUndoStep();
};

void TestTranslationEditing::tabKeys_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("focusMoved");
    QTest::addRow("Tab moves the focus on") << int(Qt::NoModifier) << "ab" << true;
    QTest::addRow("Ctrl+Tab types a tab") << int(Qt::ControlModifier) << "a\tb" << false;
}

void TestTranslationEditing::tabKeys()
{
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, focusMoved);
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *edit = new QTextEdit(&form);
    // Created after the edit, so it comes next in the tab order and is where Tab should lead.
    auto *next = new QLineEdit(&form);
    layout->addWidget(edit);
    layout->addWidget(next);
    makeTabMoveFocus(edit);
    edit->setPlainText(QStringLiteral("ab"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // No window manager gives the window the keyboard: it is asked for explicitly.
    form.activateWindow();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTextCursor cursor = edit->textCursor();
    // The caret goes between the two letters, so a typed tab gives "a\tb". textCursor() returns a
    // copy, which has no effect until it is set back.
    cursor.setPosition(1);
    edit->setTextCursor(cursor);

    QTest::keyClick(edit, Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(edit->toPlainText(), text);
    QCOMPARE(next->hasFocus(), focusMoved);
}

void TestTranslationEditing::wholeTextReplacedInOneUndoStep()
{
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("КОТ и кот"));
    // The caret is at 0 after setPlainText, so this yields "!КОТ и кот" and one undo step of its
    // own.
    edit.textCursor().insertText(QStringLiteral("!"));
    // Attached after the typing so that only the replacement is counted.
    QSignalSpy changed(&edit, &QTextEdit::textChanged);
    replaceTextAsOneStep(&edit, QStringLiteral("KOT и кoт!"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("KOT и кoт!"));
    // A removal and an insertion signalled separately would give 2.
    QCOMPARE(changed.count(), 1);
    edit.undo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("!КОТ и кот"));
    // The typing before it keeps its own step.
    edit.undo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("КОТ и кот"));
    // Two redos, one for the typing and one for the replacement.
    edit.redo();
    edit.redo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("KOT и кoт!"));
}

QTEST_MAIN(TestTranslationEditing)
#include "tst_translation_editing.moc"
