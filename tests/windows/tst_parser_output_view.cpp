// The parser window's output view on its own: it holds exactly what was appended, shows every
// kind of line end as a line break, wraps long lines, follows the end, lets the user select and
// copy with the mouse and the keyboard, and edit as in a plain-text box.
#include "parser/OutputView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QImage>
#include <QMimeData>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

#include <memory>

namespace {

// A view on screen, in the window's fixed font, with the keyboard focus.
std::unique_ptr<OutputView> shownView(int width = 300, int height = 160)
{
    // The fixed font gives the letters of a line equal widths, and the small default size makes a
    // few hundred lines overflow the view. A window that is not exposed in time gives a null
    // pointer, which the tests check before using the view.
    auto view = std::make_unique<OutputView>();
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->resize(width, height);
    view->show();
    view->activateWindow();
    view->setFocus();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

QString manyLines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    return text;
}

// A standard key stands for whatever the platform binds to that action, so the tests do not depend
// on one system's shortcuts.
void press(OutputView &view, QKeySequence::StandardKey key)
{
    QTest::keySequence(&view, QKeySequence(key));
}

// Where the caret comes to rest, line after line, when the user goes down from the start.
QVector<int> caretGoingDown(OutputView &view, int lines)
{
    // The start itself is the first entry, so a result of n entries takes n - 1 presses. These are
    // screen lines: inside a wrapped line the caret stops at each wrapped row.
    press(view, QKeySequence::MoveToStartOfDocument);
    QVector<int> carets{view.caret()};
    for (int i = 1; i < lines; ++i) {
        press(view, QKeySequence::MoveToNextLine);
        carets << view.caret();
    }
    return carets;
}

// Where each screen line begins and ends, going down from the start.
QVector<int> screenLinesGoingDown(OutputView &view, int lines)
{
    // The result has two entries for each line asked for, its start and its end. Once the last
    // line is reached, going down changes nothing and its pair repeats, so asking for more lines
    // than there are does no harm when two views are compared.
    press(view, QKeySequence::MoveToStartOfDocument);
    QVector<int> bounds;
    for (int i = 0; i < lines; ++i) {
        press(view, QKeySequence::MoveToStartOfLine);
        bounds << view.caret();
        press(view, QKeySequence::MoveToEndOfLine);
        bounds << view.caret();
        press(view, QKeySequence::MoveToNextLine);
    }
    return bounds;
}

void sendMouse(OutputView &view, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    // Qt reports no button as the cause of a move, while the buttons argument tells which are
    // held. Callers therefore pass the left button for a press and a drag, and none for the
    // release.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

// The middle of the given screen line's height, at x.
QPoint onLine(OutputView &view, int line, int x)
{
    const int spacing = view.fontMetrics().lineSpacing();
    return QPoint(x, 4 + line * spacing + spacing / 2);
}

} // namespace

// Most slots build a view of their own with shownView, so no text, selection or undo step passes
// from one to the next. The clipboard is shared by the whole process, and tests that read it set
// or clear it first where an old value could mislead them.
class OutputViewTest : public QObject {
    Q_OBJECT

private slots:
    void textIsWhatWasAppended_data();
    void textIsWhatWasAppended();
    void everyLineEndShowsAsABreak_data();
    void everyLineEndShowsAsABreak();
    void surrogatePairSplitAcrossPiecesIsOneCharacter();
    void selectionNeverSplitsALineEndOrAPair();
    void appendingPutsTheCaretAtTheEnd();
    void editsAsInAPlainTextBox_data();
    void editsAsInAPlainTextBox();
    void walkAfterTypingAppendsAtTheEnd();
    void inputMethodCommitsAreTyped();
    void mouseSelectsAndCtrlCCopies();
    void keyboardSelects();
    void ctrlASelectsAll();
    void contextMenuCopiesAndSelectsAll();
    void contextMenuIsThePlainTextBoxMenu_data();
    void contextMenuIsThePlainTextBoxMenu();
    void endIsInViewAfterEveryAppend();
    void endStaysInViewWhenResized();
    void wheelScrollsAndTheNextAppendReturnsToTheEnd();
    void longLinesWrap_data();
    void longLinesWrap();
    void scrollBarStepsByScreenLines();
    void clearEmptiesTheView();
    void keepLastLines_data();
    void keepLastLines();
    void enterIsTakenByTheView();
    void assistiveToolsReadTheText();
    void typingIsUndoneAndRedone();
    void middleButtonPastesTheSelection();
    void droppedTextIsInserted_data();
    void droppedTextIsInserted();
    void ctrlWheelZooms();
    void clickInsideTheSelectionPlacesTheCaret();
};

void OutputViewTest::textIsWhatWasAppended_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("copied");
    QTest::addRow("one piece") << QStringList{QStringLiteral("Файл \"a.dat\"\n\nOBJ\n")}
                               << QStringLiteral("Файл \"a.dat\"\n\nOBJ\n");
    QTest::addRow("pieces without line ends between them")
        << QStringList{QStringLiteral("00 AB "), QStringLiteral("0C "), QString(),
                       QStringLiteral("82 A0 ")}
        << QStringLiteral("00 AB 0C 82 A0 ");
    QTest::addRow("no-break spaces and tabs as they are")
        << QStringList{QStringLiteral("a\u00A0b\tc")} << QStringLiteral("a\u00A0b\tc");
    QTest::addRow("nothing") << QStringList{QString()} << QString();
}

// The pieces are joined without anything between them, so an append starts no new line by itself.
// An empty piece must change nothing.
void OutputViewTest::textIsWhatWasAppended()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, copied);
    const auto view = shownView();
    QVERIFY(view);
    for (const QString &piece : pieces)
        view->appendText(piece);
    QCOMPARE(view->text(), pieces.join(QString()));
    // Selecting it all also proves that what is copied has the no-break spaces and tabs unchanged,
    // not turned into plain spaces.
    view->selectAll();
    QCOMPARE(view->selectedText(), copied);
}

// The line starts are offsets into the text as it was appended, so a CR LF pair counts as two. A
// final line end opens one more, empty line: "ab\ncd\n" starts lines at 0, 3 and 6.
void OutputViewTest::everyLineEndShowsAsABreak_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("splitAt"); // appended in two pieces there, or in one
    QTest::addColumn<QVector<int>>("lineStarts");
    QTest::addColumn<QString>("copied");
    // A line feed, a carriage return and the two together end a line, as in the text box the
    // window had; a copy has a line feed for each.
    QTest::addRow("LF") << QStringLiteral("ab\ncd\n") << -1 << QVector<int>{0, 3, 6}
                        << QStringLiteral("ab\ncd\n");
    QTest::addRow("CR LF") << QStringLiteral("ab\r\ncd\r\n") << -1 << QVector<int>{0, 4, 8}
                           << QStringLiteral("ab\ncd\n");
    // The split at 3 leaves "ab\r" in the first piece and puts the line feed at the start of the
    // second. The view has to join the two again, or a line would also start at 3.
    QTest::addRow("CR LF split across pieces")
        << QStringLiteral("ab\r\ncd\r\n") << 3 << QVector<int>{0, 4, 8}
        << QStringLiteral("ab\ncd\n");
    QTest::addRow("CR") << QStringLiteral("ab\rcd\r") << -1 << QVector<int>{0, 3, 6}
                        << QStringLiteral("ab\ncd\n");
    // The first CR is a break of its own and the second forms one with the LF after it, giving
    // starts at 2 and 4.
    QTest::addRow("CR CR LF") << QStringLiteral("a\r\r\nb") << -1 << QVector<int>{0, 2, 4}
                              << QStringLiteral("a\n\nb");
    QTest::addRow("paragraph separator")
        << QStringLiteral("ab\u2029cd") << -1 << QVector<int>{0, 3} << QStringLiteral("ab\ncd");
    // The pair counts as one line end in the order CR LF alone. Here the LF ends a line at 2 and
    // the CR another at 3.
    QTest::addRow("LF CR is two breaks")
        << QStringLiteral("a\n\rb") << -1 << QVector<int>{0, 2, 3} << QStringLiteral("a\n\nb");
}

void OutputViewTest::everyLineEndShowsAsABreak()
{
    QFETCH(QString, text);
    QFETCH(int, splitAt);
    QFETCH(QVector<int>, lineStarts);
    QFETCH(QString, copied);
    const auto view = shownView();
    QVERIFY(view);
    // A splitAt of -1 takes the whole text in one piece, and the second append is then skipped.
    view->appendText(text.left(splitAt < 0 ? int(text.size()) : splitAt));
    if (splitAt >= 0)
        view->appendText(text.mid(splitAt));
    // The line starts are checked twice, by the keyboard here and by mouse positions below, since
    // both have to agree on where the lines are.
    QCOMPARE(caretGoingDown(*view, int(lineStarts.size())), lineStarts);
    // Below the last line there is nothing to go to.
    press(*view, QKeySequence::MoveToNextLine);
    QCOMPARE(view->caret(), lineStarts.last());
    for (int line = 0; line < lineStarts.size(); ++line)
        QCOMPARE(view->positionAt(onLine(*view, line, 1)), lineStarts.at(line));
    view->selectAll();
    QCOMPARE(view->selectedText(), copied);
    // Only the copy turns line ends into line feeds. The stored text keeps the characters it was
    // given, which the offsets above rely on.
    QCOMPARE(view->text(), text);
}

// A character outside the basic plane takes two QChars, and output handed on in pieces may be cut
// between them. The caret must still pass over the two as one.
void OutputViewTest::surrogatePairSplitAcrossPiecesIsOneCharacter()
{
    const QString pair = QString::fromUcs4(U"\U0001F600");
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(QStringLiteral("a") + pair.at(0));
    view->appendText(pair.at(1) + QStringLiteral("b"));
    QCOMPARE(view->text(), QStringLiteral("a") + pair + QStringLiteral("b"));
    // The text is four units long, with the pair at 1 and 2. One step selects from 1 to 3, the
    // next reaches 4, and the way back goes from 4 to 3 and then over the pair to 1.
    view->setSelection(1, 1);
    press(*view, QKeySequence::SelectNextChar);
    QCOMPARE(view->selectedText(), pair);
    press(*view, QKeySequence::SelectNextChar);
    QCOMPARE(view->caret(), 4);
    press(*view, QKeySequence::MoveToPreviousChar);
    press(*view, QKeySequence::MoveToPreviousChar);
    QCOMPARE(view->caret(), 1);
}

void OutputViewTest::selectionNeverSplitsALineEndOrAPair()
{
    const QString pair = QString::fromUcs4(U"\U0001F600");
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(QStringLiteral("ab\r\n") + pair);
    // An offset inside a unit moves back to its start: 3 lies between CR at 2 and LF at 3, so it
    // becomes 2, and 5 lies inside the pair that starts at 4.
    view->setSelection(3, 5); // between CR and LF, between the pair's halves
    QCOMPARE(view->anchor(), 2);
    QCOMPARE(view->caret(), 4);
    // Offsets outside the text are brought to its ends, here 0 and 6, so the whole text is
    // selected.
    view->setSelection(-5, 100);
    QCOMPARE(view->selectedText(), QStringLiteral("ab\n") + pair);
}

void OutputViewTest::appendingPutsTheCaretAtTheEnd()
{
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(manyLines(100));
    QCOMPARE(view->caret(), int(view->text().size()));
    // From the end, the keys go on from where the user reads.
    press(*view, QKeySequence::MoveToPreviousLine);
    QCOMPARE(view->caret(), int(view->text().lastIndexOf(QStringLiteral("line 99"))));
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    // A selection the user made is dropped: the output goes in where the caret is put first.
    view->setSelection(5, 9);
    view->appendText(QStringLiteral("more\n"));
    const int end = int(view->text().size());
    // Anchor and caret are compared together, since an equal pair also means that no selection is
    // left.
    QCOMPARE(QVector<int>({view->anchor(), view->caret()}), QVector<int>({end, end}));
}

// A row gives the text, the selection as anchor and caret, and one edit: either characters to type
// or, where typed is empty, a key to press. The rest is what the edit must leave, including the
// clipboard.
void OutputViewTest::editsAsInAPlainTextBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("clipboard"); // on the clipboard before the edit
    QTest::addColumn<QString>("typed");     // typed, or else the key pressed
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<int>("caretAfter");
    QTest::addColumn<QString>("clipboardAfter");
    const QString none;
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // This is the length at which a long line is divided for layout, 32768 characters. The rows
    // built from it edit at such a boundary, or shift the boundaries that follow.
    const QString part = QStringLiteral("x").repeated(1 << 15);
    QTest::addRow("type into the middle")
        << QStringLiteral("abcdef") << 3 << 3 << none << QStringLiteral("XY") << QKeySequence()
        << QStringLiteral("abcXYdef") << 5 << none;
    // The anchor at 12 lies after the caret at 6, so this selection was made backwards. Typing
    // replaces it all the same, and the caret ends at 6 + 3 = 9.
    QTest::addRow("type over a selection")
        << QStringLiteral("first second third") << 12 << 6 << none << QStringLiteral("2nd")
        << QKeySequence() << QStringLiteral("first 2nd third") << 9 << none;
    QTest::addRow("type letters and a tab")
        << QStringLiteral("ab") << 1 << 1 << none << QStringLiteral("x\ty") << QKeySequence()
        << QStringLiteral("ax\tyb") << 4 << none;
    QTest::addRow("Enter") << QStringLiteral("ab\ncd") << 1 << 1 << none << none
                           << QKeySequence(Qt::Key_Return) << QStringLiteral("a\nb\ncd") << 2
                           << none;
    QTest::addRow("keypad Enter over a selection")
        << QStringLiteral("abcd") << 1 << 3 << none << none
        << QKeySequence(Qt::KeypadModifier | Qt::Key_Enter) << QStringLiteral("a\nd") << 2 << none;
    QTest::addRow("Tab") << QStringLiteral("ab") << 2 << 2 << none << none
                         << QKeySequence(Qt::Key_Tab) << QStringLiteral("ab\t") << 3 << none;
    QTest::addRow("Backspace at a line start joins lines")
        << QStringLiteral("one\ntwo") << 4 << 4 << none << none << QKeySequence(Qt::Key_Backspace)
        << QStringLiteral("onetwo") << 3 << none;
    // The caret moves from 5 to 3, over two characters, because CR LF is one line end. Removing
    // the LF alone would leave a stray CR that still breaks the line.
    QTest::addRow("Backspace after CR LF removes both")
        << QStringLiteral("one\r\ntwo") << 5 << 5 << none << none << QKeySequence(Qt::Key_Backspace)
        << QStringLiteral("onetwo") << 3 << none;
    // Taking one QChar would leave half a character in the text, so the caret goes from 3 back to
    // 1.
    QTest::addRow("Backspace removes a whole surrogate pair")
        << QStringLiteral("a") + pair + QStringLiteral("b") << 3 << 3 << none << none
        << QKeySequence(Qt::Key_Backspace) << QStringLiteral("ab") << 1 << none;
    QTest::addRow("Backspace removes the selection")
        << QStringLiteral("abcdef") << 1 << 4 << none << none << QKeySequence(Qt::Key_Backspace)
        << QStringLiteral("aef") << 1 << none;
    QTest::addRow("Backspace at the start does nothing")
        << QStringLiteral("ab") << 0 << 0 << none << none << QKeySequence(Qt::Key_Backspace)
        << QStringLiteral("ab") << 0 << none;
    QTest::addRow("Delete before CR LF removes both")
        << QStringLiteral("one\r\ntwo") << 3 << 3 << none << none
        << QKeySequence(QKeySequence::Delete) << QStringLiteral("onetwo") << 3 << none;
    // With the X gone, the CR at 1 and the LF at 2 become one line end. The caret's old place, 2,
    // would lie inside it, so it moves on to 3.
    QTest::addRow("Delete joins a CR and the LF after it into one line end")
        << QStringLiteral("a\rX\nb") << 2 << 2 << none << none << QKeySequence(QKeySequence::Delete)
        << QStringLiteral("a\r\nb") << 3 << none;
    QTest::addRow("Delete at the end does nothing")
        << QStringLiteral("ab") << 2 << 2 << none << none << QKeySequence(QKeySequence::Delete)
        << QStringLiteral("ab") << 2 << none;
    // The space before the word stays, so the caret ends at 9. The row below, going forward, takes
    // the space after the word as well.
    QTest::addRow("Ctrl+Backspace deletes a word")
        << QStringLiteral("read two words") << 14 << 14 << none << none
        << QKeySequence(QKeySequence::DeleteStartOfWord) << QStringLiteral("read two ") << 9
        << none;
    QTest::addRow("Ctrl+Delete deletes a word")
        << QStringLiteral("read two words") << 0 << 0 << none << none
        << QKeySequence(QKeySequence::DeleteEndOfWord) << QStringLiteral("two words") << 0 << none;
    // Pasted line ends become line feeds, while the clipboard keeps what it held. The 18
    // characters inserted after the first letter put the caret at 19.
    QTest::addRow("paste of multi-line text")
        << QStringLiteral("ab") << 1 << 1 << QStringLiteral("one\r\ntwo\rthree\nfour") << none
        << QKeySequence(QKeySequence::Paste) << QStringLiteral("aone\ntwo\nthree\nfourb") << 19
        << QStringLiteral("one\r\ntwo\rthree\nfour");
    QTest::addRow("Shift+Insert pastes over a selection")
        << QStringLiteral("abcdef") << 2 << 4 << QStringLiteral("XY") << none
        << QKeySequence(Qt::ShiftModifier | Qt::Key_Insert) << QStringLiteral("abXYef") << 4
        << QStringLiteral("XY");
    QTest::addRow("paste with an empty clipboard does nothing")
        << QStringLiteral("abcdef") << 2 << 2 << none << none << QKeySequence(QKeySequence::Paste)
        << QStringLiteral("abcdef") << 2 << none;
    QTest::addRow("cut") << QStringLiteral("one\ntwo\nthree") << 4 << 8 << none << none
                         << QKeySequence(QKeySequence::Cut) << QStringLiteral("one\nthree") << 4
                         << QStringLiteral("two\n");
    // The range from 0 to 4 holds "a", CR, LF and "b". The clipboard gets a plain line feed for
    // the pair, and the second CR LF stays in the text as it was.
    QTest::addRow("Shift+Delete cuts across CR LF")
        << QStringLiteral("a\r\nb\r\nc") << 0 << 4 << QStringLiteral("old") << none
        << QKeySequence(Qt::ShiftModifier | Qt::Key_Delete) << QStringLiteral("\r\nc") << 0
        << QStringLiteral("a\nb");
    // An empty selection must not put an empty text over what the user copied before.
    QTest::addRow("cut without a selection keeps the clipboard")
        << QStringLiteral("abc") << 1 << 1 << QStringLiteral("old") << none
        << QKeySequence(QKeySequence::Cut) << QStringLiteral("abc") << 1 << QStringLiteral("old");
    // The caret at 32768 is both the end of one layout part and the start of the next. The letter
    // must go in once, with the caret right behind it.
    QTest::addRow("type at a part boundary of a long line")
        << part + part + QStringLiteral("\nnext") << (1 << 15) << (1 << 15) << none
        << QStringLiteral("Y") << QKeySequence()
        << part + QStringLiteral("Y") + part + QStringLiteral("\nnext") << (1 << 15) + 1 << none;
    // One letter near the start pushes the text of the later parts along by one, so a layout kept
    // for them could no longer match their text.
    QTest::addRow("type into the first part of a line of three")
        << part + part + part + QStringLiteral("\nnext") << 100 << 100 << none
        << QStringLiteral("Y") << QKeySequence()
        << part.left(100) + QStringLiteral("Y") + part.mid(100) + part + part +
               QStringLiteral("\nnext")
        << 101 << none;
    // The line feed makes a short line of 100 characters and leaves the rest to be divided anew
    // from its own start at 101.
    QTest::addRow("Enter in a long line")
        << part + part << 100 << 100 << none << none << QKeySequence(Qt::Key_Enter)
        << part.left(100) + QStringLiteral("\n") + part.mid(100) + part << 101 << none;
}

void OutputViewTest::editsAsInAPlainTextBox()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QString, clipboard);
    QFETCH(QString, typed);
    QFETCH(QKeySequence, key);
    QFETCH(QString, edited);
    QFETCH(int, caretAfter);
    QFETCH(QString, clipboardAfter);
    const auto view = shownView();
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    view->appendText(text);
    view->setSelection(anchor, caret);
    // An empty column means an empty clipboard, so what an earlier row left there cannot be pasted
    // by this one.
    if (clipboard.isEmpty())
        QApplication::clipboard()->clear();
    else
        QApplication::clipboard()->setText(clipboard);
    if (typed.isEmpty())
        QTest::keySequence(view.get(), key);
    else
        QTest::keyClicks(view.get(), typed);
    QCOMPARE(view->text(), edited);
    // Each edit ends with anchor and caret at the same place, so nothing stays selected, whatever
    // was selected before.
    QCOMPARE(QVector<int>({view->anchor(), view->caret()}), QVector<int>({caretAfter, caretAfter}));
    QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
    QAccessibleTextInterface *accessible =
        QAccessible::queryAccessibleInterface(view.get())->textInterface();
    // Assistive tools read the text by a road of their own, which must show the edit too.
    QCOMPARE(accessible->text(0, accessible->characterCount()), edited);

    // Laid out as a view that was given the edited text: same lines, same bar.
    const auto fresh = shownView();
    QVERIFY(fresh);
    // An edit updates an existing layout, while the fresh view lays out the result from nothing. A
    // difference between the two would mean that something from before the edit was left in place.
    fresh->appendText(edited);
    QApplication::processEvents(); // the bars shown or hidden, the viewports at their widths
    // One more than the text's line count, and at least 6. A text with two line feeds gives 4 and
    // so 6, while in the long rows the six are the first wrapped rows of one line.
    const int lines = std::max(6, int(edited.count(QLatin1Char('\n'))) + 2);
    // The bar's range stands for the height of the whole text, so it also covers the screen lines
    // that the walk below does not reach.
    QCOMPARE(view->verticalScrollBar()->maximum(), fresh->verticalScrollBar()->maximum());
    QCOMPARE(screenLinesGoingDown(*view, lines), screenLinesGoingDown(*fresh, lines));
}

void OutputViewTest::inputMethodCommitsAreTyped()
{
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(QStringLiteral("first\nab cd\n"));
    // The second line starts at 6, so the selection runs from its offset 2 to its offset 4. An
    // input method is told of that line alone, and its positions count from the line's start.
    view->setSelection(8, 10); // " c"
    QVERIFY(view->testAttribute(Qt::WA_InputMethodEnabled));
    QCOMPARE(view->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ab cd"));
    QCOMPARE(view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);
    QCOMPARE(view->inputMethodQuery(Qt::ImAnchorPosition).toInt(), 2);
    QVERIFY(view->inputMethodQuery(Qt::ImCursorRectangle).toRect().height() > 0);

    // A commit replaces the selection; one with a replacement replaces the text before the caret.
    QInputMethodEvent committed(QString(), {});
    // The two characters take the place of " c" at 8, which leaves the caret at 10, after them and
    // before the "d".
    committed.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(view.get(), &committed);
    QCOMPARE(view->text(), QStringLiteral("first\nab日本d\n"));
    QCOMPARE(view->caret(), 10);
    QInputMethodEvent replaced(QString(), {});
    // The replacement starts one character before the caret and is one long: the second committed
    // character goes, the new one takes its place, and the caret is at 10 again.
    replaced.setCommitString(QStringLiteral("語"), -1, 1);
    QApplication::sendEvent(view.get(), &replaced);
    QCOMPARE(view->text(), QStringLiteral("first\nab日語d\n"));
    QCOMPARE(view->caret(), 10);
}

// A walk may print while the caret is in the middle of the text. Its output still belongs at the
// end, must not replace what the user selected, and leaves the typed text where it is.
void OutputViewTest::walkAfterTypingAppendsAtTheEnd()
{
    const auto view = shownView();
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    view->appendText(manyLines(200));
    // The user types into the middle, then selects a few characters there.
    view->setSelection(12, 12);
    QTest::keyClicks(view.get(), QStringLiteral("typed"));
    QCOMPARE(view->caret(), 17);
    press(*view, QKeySequence::SelectPreviousWord);
    QVERIFY(view->hasSelection());
    QString expected = view->text();
    {
        // The batch lasts for this block and spans the three appends. The checks come after the
        // block, once the batch has ended.
        OutputView::AppendBatch batch(*view);
        for (const QString &piece :
             {QStringLiteral("walk "), QStringLiteral("piece\n"), QStringLiteral("last")}) {
            view->appendText(piece);
            expected += piece;
        }
    }
    QCOMPARE(view->text(), expected);
    const int end = int(expected.size());
    QCOMPARE(QVector<int>({view->anchor(), view->caret()}), QVector<int>({end, end}));
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    // Typing goes on at the end.
    QTest::keyClicks(view.get(), QStringLiteral("!"));
    QCOMPARE(view->text(), expected + QStringLiteral("!"));
}

void OutputViewTest::mouseSelectsAndCtrlCCopies()
{
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(QStringLiteral("first line\nsecond line\nthird line\n"));
    // The append left the caret at the end. Putting it at the start gives the drag below a known
    // state.
    view->setSelection(0, 0);
    // The x offsets are the widths of the letters before the wanted place, so the press falls
    // after "fir", at 3, and the release after "second", at 17, whatever the font's size.
    const QPoint start = onLine(*view, 0, 4 + view->fontMetrics().horizontalAdvance("fir"));
    const QPoint end = onLine(*view, 1, 4 + view->fontMetrics().horizontalAdvance("second"));
    sendMouse(*view, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(*view, QEvent::MouseMove, end, Qt::LeftButton);
    sendMouse(*view, QEvent::MouseButtonRelease, end, Qt::NoButton);
    QCOMPARE(view->selectedText(), QStringLiteral("st line\nsecond"));

    // Cleared first, so that a copy which did nothing cannot pass on text already there.
    QApplication::clipboard()->clear();
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("st line\nsecond"));
    // Some platforms keep a second clipboard that follows the mouse selection. Where there is one,
    // the drag alone must have filled it.
    if (QApplication::clipboard()->supportsSelection())
        QCOMPARE(QApplication::clipboard()->text(QClipboard::Selection),
                 QStringLiteral("st line\nsecond"));

    // A click without a drag selects nothing; Ctrl+C then leaves the clipboard alone.
    sendMouse(*view, QEvent::MouseButtonPress, end, Qt::LeftButton);
    sendMouse(*view, QEvent::MouseButtonRelease, end, Qt::NoButton);
    QVERIFY(!view->hasSelection());
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("st line\nsecond"));
}

void OutputViewTest::keyboardSelects()
{
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(QStringLiteral("0008|Комманда 0x75\n0011|Комманда 0x03\nend"));
    press(*view, QKeySequence::MoveToStartOfDocument);
    press(*view, QKeySequence::SelectEndOfLine);
    QCOMPARE(view->selectedText(), QStringLiteral("0008|Комманда 0x75"));
    // The caret keeps its column, and both lines are equally long, so it goes from the end of the
    // first to the end of the second.
    press(*view, QKeySequence::SelectNextLine);
    QCOMPARE(view->selectedText(), QStringLiteral("0008|Комманда 0x75\n0011|Комманда 0x03"));
    // The anchor stays at the start, so a step back by a word shortens the selection by "0x03" and
    // does not begin another.
    press(*view, QKeySequence::SelectPreviousWord);
    QCOMPARE(view->selectedText(), QStringLiteral("0008|Комманда 0x75\n0011|Комманда "));
    press(*view, QKeySequence::SelectEndOfDocument);
    QCOMPARE(view->selectedText(), QStringLiteral("0008|Комманда 0x75\n0011|Комманда 0x03\nend"));
    // A move without Shift drops the selection and goes on from the caret at the end, not from the
    // selection's start.
    press(*view, QKeySequence::MoveToPreviousChar);
    QVERIFY(!view->hasSelection());
    QCOMPARE(view->caret(), int(view->text().size()) - 1);
}

void OutputViewTest::ctrlASelectsAll()
{
    const auto view = shownView();
    QVERIFY(view);
    // Far more lines than the view can show, so the selection and the copy must cover what is out
    // of sight too.
    view->appendText(manyLines(500));
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(view->selectedText(), manyLines(500));
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), manyLines(500));
}

void OutputViewTest::contextMenuCopiesAndSelectsAll()
{
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(QStringLiteral("one\ntwo\n"));
    view->setSelection(0, 0);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            view->viewport()->mapToGlobal(QPoint(10, 10)));
    // The menu opens without blocking, so the event returns while it is still on screen and the
    // test can find it as a child of the view.
    QApplication::sendEvent(view->viewport(), &event);
    QMenu *menu = view->findChild<QMenu *>();
    QVERIFY(menu && menu->isVisible());
    const QList<QAction *> entries = menu->actions();
    // The entries are used by their place here and in the undo test: 0 undo, 1 redo, 3 cut, 4
    // copy, 5 paste, 6 delete and 8 select all.
    QCOMPARE(entries.size(), 9);
    // A menu text may carry its shortcut after a tab, which differs between platforms, so just the
    // part before the tab is compared.
    QCOMPARE(entries.at(4)->text().section(QLatin1Char('\t'), 0, 0), QStringLiteral("&Copy"));
    QVERIFY(entries.at(7)->isSeparator());
    QCOMPARE(entries.at(8)->text().section(QLatin1Char('\t'), 0, 0), QStringLiteral("Select All"));
    QVERIFY(!entries.at(4)->isEnabled()); // nothing selected
    entries.at(8)->trigger();
    menu->close();
    QCOMPARE(view->selectedText(), QStringLiteral("one\ntwo\n"));

    QApplication::clipboard()->clear();
    // A menu made directly belongs to the caller, who has to delete it. Its entries are enabled by
    // the state at the time it is made, so a new one is needed to see copy turned on by the
    // selection.
    std::unique_ptr<QMenu> again(view->createContextMenu());
    QAction *copy = again->actions().at(4);
    QVERIFY(copy->isEnabled());
    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\ntwo\n"));

    // Cut, Paste and Delete edit the text.
    view->setSelection(0, 4);
    // The temporary pointer keeps the menu alive to the end of the whole statement, so the action
    // has run before the menu is deleted.
    std::unique_ptr<QMenu>(view->createContextMenu())->actions().at(3)->trigger();
    QCOMPARE(view->text(), QStringLiteral("two\n"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\n"));
    // The caret goes to the end of "two\n", so the line cut from the top returns below it.
    view->setSelection(4, 4);
    std::unique_ptr<QMenu>(view->createContextMenu())->actions().at(5)->trigger();
    QCOMPARE(view->text(), QStringLiteral("two\none\n"));
    view->setSelection(0, 3);
    std::unique_ptr<QMenu>(view->createContextMenu())->actions().at(6)->trigger();
    // Delete takes the three letters but not the line feed after them, and unlike cut it leaves
    // the clipboard alone.
    QCOMPARE(view->text(), QStringLiteral("\none\n"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\n"));

    // An empty view has nothing to select.
    view->clear();
    std::unique_ptr<QMenu> empty(view->createContextMenu());
    QVERIFY(!empty->actions().at(8)->isEnabled());
}

// Between them the rows turn the entries on and off by their three conditions: a selection, a
// clipboard with text, and a text to select.
void OutputViewTest::contextMenuIsThePlainTextBoxMenu_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selected"); // characters selected from the start
    QTest::addColumn<QString>("clipboard");
    QTest::addRow("nothing selected, nothing to paste")
        << QStringLiteral("one\ntwo") << 0 << QString();
    QTest::addRow("text selected, text to paste")
        << QStringLiteral("one\ntwo") << 5 << QStringLiteral("pasted");
    QTest::addRow("empty box") << QString() << 0 << QStringLiteral("pasted");
}

void OutputViewTest::contextMenuIsThePlainTextBoxMenu()
{
    QFETCH(QString, text);
    QFETCH(int, selected);
    QFETCH(QString, clipboard);
    // The toolkit's plain-text box with its undo history off, as the window had it.
    QPlainTextEdit box;
    box.setUndoRedoEnabled(false);
    box.setPlainText(text);
    QTextCursor cursor = box.textCursor();
    // The first call puts anchor and caret at the start, and the second moves the caret alone,
    // which makes the selection. The cursor is a copy, so it must be set on the box to take
    // effect.
    cursor.setPosition(0);
    cursor.setPosition(selected, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(text);
    view->setSelection(0, selected);
    if (clipboard.isEmpty())
        QApplication::clipboard()->clear();
    else
        QApplication::clipboard()->setText(clipboard);

    // Each entry becomes one string with its text, object name, state and icon name, so a
    // difference shows which entry and which property it is in.
    const auto describe = [](QMenu &menu) {
        QStringList entries;
        for (const QAction *action : menu.actions())
            entries << (action->isSeparator()
                            ? QStringLiteral("---")
                            : QStringLiteral("%1|%2|%3|%4")
                                  .arg(action->text(), action->objectName(),
                                       action->isEnabled() ? QStringLiteral("enabled")
                                                           : QStringLiteral("disabled"),
                                       action->icon().name()));
        return entries;
    };
    std::unique_ptr<QMenu> expected(box.createStandardContextMenu());
    std::unique_ptr<QMenu> menu(view->createContextMenu());
    // The view has had no edit at this point, so its undo and redo entries are off like those of a
    // box without a history.
    QCOMPARE(describe(*menu), describe(*expected));
}

void OutputViewTest::endIsInViewAfterEveryAppend()
{
    const auto view = shownView();
    QVERIFY(view);
    // A point a little above the lower edge, so that it falls on the last line and not on the
    // space below it.
    const QPoint bottom(5, view->viewport()->height() - 12);
    view->appendText(manyLines(3000) + QStringLiteral("last line"));
    QScrollBar *bar = view->verticalScrollBar();
    // The range counts lines and leaves out the screenful in view at the end, so 3001 lines give
    // somewhat less than 3001.
    QVERIFY(bar->maximum() > 2900);
    QCOMPARE(bar->value(), bar->maximum());
    // The start of the last line. A position at or after it proves that the point at the bottom is
    // on that line.
    const int lastLine = int(view->text().lastIndexOf(QLatin1Char('\n'))) + 1;
    QVERIFY(view->positionAt(bottom) >= lastLine);
    // The user goes back to the top; the next append brings the end back.
    bar->setValue(0);
    QCOMPARE(view->positionAt(QPoint(1, 1)), 0);
    view->appendText(QStringLiteral(" and more\nlatest"));
    QCOMPARE(bar->value(), bar->maximum());
    // The word "latest" has six characters, so a position at most six before the end is on the
    // last line.
    QVERIFY(view->positionAt(bottom) >= int(view->text().size()) - 6);
}

void OutputViewTest::endStaysInViewWhenResized()
{
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(manyLines(200) + QStringLiteral("the end"));
    // Smaller, larger and smaller again: the end has to stay in view when fewer lines fit and also
    // when room is gained.
    for (const QSize size : {QSize(200, 100), QSize(400, 300), QSize(120, 80)}) {
        view->resize(size);
        // The resize has to be handled before the viewport's height is read for the point below.
        QApplication::processEvents();
        const QPoint bottom(5, view->viewport()->height() - 12);
        // The last line, "the end", is seven characters long, so any position on it is within
        // seven of the text's end.
        QVERIFY2(view->positionAt(bottom) >= int(view->text().size()) - 7,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }
}

void OutputViewTest::wheelScrollsAndTheNextAppendReturnsToTheEnd()
{
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(manyLines(100));
    const int before = view->positionAt(QPoint(1, 1));
    const QPoint at(20, 20);
    // An angle of 120 is one notch of the wheel in Qt's units, and the positive sign turns it
    // towards the start of the text.
    QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    // One notch shows the lines the system's wheel setting asks for, earlier.
    const int lines = QApplication::wheelScrollLines();
    // The line feeds before a position give its line number, counted from 0. These short lines do
    // not wrap, so text lines and screen lines are the same here.
    const int topLine = int(view->text().left(before).count(QLatin1Char('\n')));
    const int afterLine =
        int(view->text().left(view->positionAt(QPoint(1, 1))).count(QLatin1Char('\n')));
    QCOMPARE(afterLine, topLine - lines);
    QVERIFY(view->verticalScrollBar()->value() < view->verticalScrollBar()->maximum());
    view->appendText(QStringLiteral("new"));
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

void OutputViewTest::longLinesWrap_data()
{
    QTest::addColumn<QString>("line");
    // Lines wrap at the view's width, at a space where there is one, as in the text box the
    // window had: nothing hides to the right.
    QTest::addRow("words") << QStringLiteral("word ").repeated(400);
    QTest::addRow("hex digits") << QStringLiteral("0A ").repeated(2000);
    QTest::addRow("no space at all") << QStringLiteral("x").repeated(3000);
    // Laid out in parts, yet one line: no break is added to what is copied.
    QTest::addRow("longer than one layout")
        << QStringLiteral("abcdefghijklmnopqrstuvwxyz").repeated(3000);
}

void OutputViewTest::longLinesWrap()
{
    QFETCH(QString, line);
    const auto view = shownView(240, 120);
    QVERIFY(view);
    view->appendText(line + QStringLiteral("\nnext"));
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    // Going down from the start stays in the long line for many screen lines.
    const QVector<int> carets = caretGoingDown(*view, 4);
    // Three steps down move forward each time yet stay before the line's end, so they are rows of
    // one wrapped line.
    QVERIFY(carets.at(1) > 0 && carets.at(3) > carets.at(2) && carets.at(3) < line.size());
    // The second row is measured from its start to the start of the third. Fewer than 60
    // characters in a view 240 pixels wide means more than 4 pixels each, so the row is not
    // running out of sight.
    const int screenLineChars = carets.at(2) - carets.at(1);
    QVERIFY(screenLineChars > 5 && screenLineChars * 4 < 240);
    // Its end is one End away, the next line one Down away.
    press(*view, QKeySequence::MoveToEndOfDocument);
    press(*view, QKeySequence::MoveToPreviousLine);
    press(*view, QKeySequence::MoveToEndOfLine);
    QVERIFY(view->caret() <= line.size());
    // The five characters past the line are the line feed and "next". The wraps and the part
    // boundaries must add nothing to the copy.
    view->setSelection(0, int(line.size()) + 5);
    QCOMPARE(view->selectedText(), line + QStringLiteral("\nnext"));
    // Across the parts the caret goes one character at a time, both ways.
    const int part = 1 << 15;
    if (line.size() > part) {
        // The caret starts on the boundary, at 32768. One step back gives 32767, and two steps
        // forward cross the boundary to 32769 without stopping twice at it.
        view->setSelection(part, part);
        press(*view, QKeySequence::MoveToPreviousChar);
        QCOMPARE(view->caret(), part - 1);
        press(*view, QKeySequence::MoveToNextChar);
        press(*view, QKeySequence::MoveToNextChar);
        QCOMPARE(view->caret(), part + 1);
    }
}

void OutputViewTest::scrollBarStepsByScreenLines()
{
    // One line of many screens: the bar's arrow shows the next screen line, not the next line.
    const QString line = QStringLiteral("0A ").repeated(30000);
    const auto view = shownView(240, 120);
    QVERIFY(view);
    view->appendText(line + QStringLiteral("\nnext\n"));
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(0);
    const QPoint topLeft(5, 2);
    QCOMPARE(view->positionAt(topLeft), 0);
    // Triggering the action does what a click on the bar's arrow would do. The first position of
    // the new top row is then also the length of the first row.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const int secondLine = view->positionAt(topLeft);
    // Below 100 characters means one wrapped row was passed. A step by whole text lines would have
    // landed after 90000.
    QVERIFY2(secondLine > 0 && secondLine < 100, qPrintable(QString::number(secondLine)));
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const int pageDown = view->positionAt(topLeft);
    // A view 120 pixels high shows fewer than twelve rows, so a page moves on by more than one row
    // but by less than twelve row lengths.
    QVERIFY(pageDown > secondLine && pageDown < secondLine * 12);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    // Paging back must land on the same character, not merely near it, or the text would drift as
    // the user pages up and down.
    QCOMPARE(view->positionAt(topLeft), secondLine);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(view->positionAt(topLeft), 0);
    QCOMPARE(bar->value(), 0);
    // The last value of the bar shows the end.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    // The long line is passed, so the bottom of the view is on the text after it.
    QVERIFY(view->positionAt(QPoint(5, view->viewport()->height() - 12)) > line.size());
}

void OutputViewTest::clearEmptiesTheView()
{
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(manyLines(300));
    // With everything selected, clearing also has to drop anchor and caret, which would otherwise
    // point past the end of an empty text.
    view->selectAll();
    view->clear();
    QCOMPARE(view->text(), QString());
    QVERIFY(!view->hasSelection());
    QCOMPARE(view->verticalScrollBar()->maximum(), 0);
    // The view must go on working after it is emptied, with the new text beginning again at offset
    // 0 on the first line.
    view->appendText(QStringLiteral("again\n"));
    QCOMPARE(view->text(), QStringLiteral("again\n"));
    QCOMPARE(view->positionAt(onLine(*view, 0, 1)), 0);
}

// The cut falls maxChars before the end. If that is not a line start, the text is kept from the
// next line start on, so what stays is whole lines and at most maxChars characters.
void OutputViewTest::keepLastLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("kept");
    QTest::addRow("short text kept whole")
        << QStringLiteral("a\nb\n") << 10 << QStringLiteral("a\nb\n");
    // The 19 characters less 9 put the cut at 10, inside "second", and the next line starts at 13.
    QTest::addRow("cut inside a line: from the next one")
        << QStringLiteral("first\nsecond\nthird\n") << 9 << QStringLiteral("third\n");
    // The cut at 19 - 13 = 6 is already the start of "second", so that line is kept and not
    // skipped.
    QTest::addRow("cut at a line start")
        << QStringLiteral("first\nsecond\nthird\n") << 13 << QStringLiteral("second\nthird\n");
    // The cut at 3 is between CR and LF, which is no line start. Kept from there, the text would
    // begin with a stray line feed.
    QTest::addRow("cut between CR and LF")
        << QStringLiteral("ab\r\ncd\r\n") << 5 << QStringLiteral("cd\r\n");
    QTest::addRow("cut after a CR") << QStringLiteral("ab\rcd\r") << 3 << QStringLiteral("cd\r");
    // No line starts after the cut at 9, so nothing is kept, even though four characters would be
    // allowed.
    QTest::addRow("no line start left") << QStringLiteral("one long line") << 4 << QString();
}

void OutputViewTest::keepLastLines()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, kept);
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(text);
    // The user has selected the last character; it stays selected where it is kept.
    view->setSelection(int(text.size()) - 1, int(text.size()));
    const QString selected = view->selectedText();
    view->keepLastLines(maxChars);
    QCOMPARE(view->text(), kept);
    QCOMPARE(view->selectedText(), kept.isEmpty() ? QString() : selected);
    view->appendText(QStringLiteral("more"));
    // An append after the cut must join on right behind the kept text.
    QCOMPARE(view->text(), kept + QStringLiteral("more"));
}

void OutputViewTest::enterIsTakenByTheView()
{
    // In a dialog, an Enter the view let through would press the default button.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // The events go straight to a view that was never shown, so no focus or window decides the
        // result.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        OutputView view;
        QApplication::sendEvent(&view, &event);
        QVERIFY(event.isAccepted());
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    OutputView view;
    QApplication::sendEvent(&view, &escape);
    // Escape has no use in the view and is left for the window around it, where a dialog may close
    // on it.
    QVERIFY(!escape.isAccepted());
}

void OutputViewTest::assistiveToolsReadTheText()
{
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(QStringLiteral("first line\nsecond line\n"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view.get());
    QVERIFY(accessible && accessible->textInterface());
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(!accessible->state().readOnly && accessible->state().multiLine);
    QAccessibleTextInterface *text = accessible->textInterface();
    // The lines hold 11 and 12 characters, line feeds included, so the second line starts at 11.
    QCOMPARE(text->characterCount(), 23);
    QCOMPARE(text->text(11, 17), QStringLiteral("second"));
    // An end past the text is brought back to 23, which leaves the last three characters.
    QCOMPARE(text->text(20, 99), QStringLiteral("ne\n"));

    view->setSelection(6, 17);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    // The view's own selection shows through the interface, with the caret at its end, 17. The
    // next check goes the other way, from the interface to the view.
    QCOMPARE(QVector<int>({text->selectionCount(), start, end, text->cursorPosition()}),
             QVector<int>({1, 6, 17, 17}));
    text->setSelection(0, 0, 5);
    QCOMPARE(view->selectedText(), QStringLiteral("first"));
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);

    // Where a character is drawn, and which character is at a point, agree with the screen.
    const QRect s = text->characterRect(11);
    QVERIFY(!s.isEmpty());
    QCOMPARE(text->offsetAtPoint(s.topLeft() + QPoint(1, s.height() / 2)), 11);
    // Offset 11 begins the second line, so its top has to be where the first line's height ends.
    QCOMPARE(view->viewport()->mapFromGlobal(s.topLeft()).y(),
             view->characterRect(0).y() + view->characterRect(0).height());
    // Every point of a character's rectangle reaches that character's line, its lowest row of
    // pixels too (a font whose leading is negative draws its lines closer than they are tall).
    const QRect f = view->characterRect(0);
    QCOMPARE(view->positionAt(QPoint(f.left(), f.bottom())), 0);
    QCOMPARE(view->positionAt(QPoint(f.left(), f.bottom() + 1)), 11);

    // They may edit it, as the user does.
    QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
    QVERIFY(editable);
    // Each edit counts offsets in the text left by the one before. The replacement makes it 21
    // long, so 20 is just before the last line feed, and deleting 3 to 8 then takes " line" from
    // the first line.
    editable->replaceText(0, 5, QStringLiteral("1st"));
    editable->insertText(20, QStringLiteral("!"));
    editable->deleteText(3, 8);
    QCOMPARE(view->text(), QStringLiteral("1st\nsecond line!\n"));
    QCOMPARE(text->characterCount(), 17);
}

// Typing, deleting and pasting go back with Ctrl+Z and come again with the redo key; appended
// output is no edit and stays; the context menu's Undo and Redo follow.
void OutputViewTest::typingIsUndoneAndRedone()
{
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(QStringLiteral("walk\n"));
    // The output just appended is no edit, so there is nothing to undo yet.
    QVERIFY(!view->isUndoAvailable());
    QTest::keyClicks(view.get(), QStringLiteral("abc"));
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QCOMPARE(view->text(), QStringLiteral("walk\nab"));
    // This output arrives after the edits and must not stop them from being undone. It stays in
    // place while the text before it changes.
    view->appendText(QStringLiteral("\nmore output\n"));
    // The Backspace is the latest edit and is a step of its own, apart from the typing before it:
    // the "c" comes back first.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->text(), QStringLiteral("walk\nabc\nmore output\n"));
    // The three characters typed one after another go back as one.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->text(), QStringLiteral("walk\n\nmore output\n"));
    QVERIFY(!view->isUndoAvailable());
    std::unique_ptr<QMenu> menu(view->createContextMenu());
    QVERIFY(!menu->actions().at(0)->isEnabled());
    QVERIFY(menu->actions().at(1)->isEnabled());
    // Redo replays the steps in the order they were made, first the typing and then, with the key
    // below, the Backspace.
    menu->actions().at(1)->trigger();
    QCOMPARE(view->text(), QStringLiteral("walk\nabc\nmore output\n"));
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(view->text(), QStringLiteral("walk\nab\nmore output\n"));
    QVERIFY(!view->isRedoAvailable());
    // The menu is made again because its entries were enabled for the state before the redo.
    menu.reset(view->createContextMenu());
    QVERIFY(menu->actions().at(0)->isEnabled());
    menu->actions().at(0)->trigger();
    QCOMPARE(view->text(), QStringLiteral("walk\nabc\nmore output\n"));
    // A new edit drops what could be redone; a cut of the text's start forgets the edits.
    QTest::keyClick(view.get(), Qt::Key_X);
    QVERIFY(!view->isRedoAvailable());
    // The start of the text goes away here, and with it the undo step for the letter just typed.
    view->keepLastLines(5);
    QVERIFY(!view->isUndoAvailable());
}

void OutputViewTest::middleButtonPastesTheSelection()
{
    QClipboard *clipboard = QApplication::clipboard();
    // Where the platform has no such clipboard, the test is skipped and not counted as failed.
    if (!clipboard->supportsSelection())
        QSKIP("the platform has no selection to paste");
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(QStringLiteral("one\ntwo\n"));
    clipboard->setText(QStringLiteral("X\r\nY"), QClipboard::Selection);
    // The selection may be handed over by the window system with a delay, so the test waits until
    // the text can be read back.
    QTRY_COMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("X\r\nY"));
    // Offset 4 is the first letter of the second line. The click places the paste there, not at
    // the caret, which the append left at the end.
    const QRect two = view->characterRect(4);
    QTest::mouseClick(view->viewport(), Qt::MiddleButton, Qt::NoModifier, two.center());
    QCOMPARE(view->text(), QStringLiteral("one\nX\nYtwo\n"));
    // The paste goes back in one step, although it brought in more than one line.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->text(), QStringLiteral("one\ntwo\n"));
}

void OutputViewTest::droppedTextIsInserted_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("result");
    QTest::newRow("a word") << QStringLiteral("new ") << QStringLiteral("one\nnew two\n");
    QTest::newRow("lines with CR LF")
        << QStringLiteral("a\r\nb\n") << QStringLiteral("one\na\nb\ntwo\n");
}

// Text dragged from another program lands where it is dropped, selected, and goes back with undo.
void OutputViewTest::droppedTextIsInserted()
{
    QFETCH(QString, dropped);
    QFETCH(QString, result);
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(QStringLiteral("one\ntwo\n"));
    QMimeData mime;
    mime.setText(dropped);
    // One pixel right of the letter's left edge, so the nearest place between characters is 4,
    // before "two".
    const QPoint at = view->characterRect(4).topLeft() + QPoint(1, 2);
    // The events follow the order of a real drag: enter, move, drop. Each has to be accepted,
    // since a refused one tells the source that nothing can be dropped there.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(view->text(), result);
    // The selection covers what was inserted, with its line ends read as line feeds, and not just
    // a caret behind it.
    QCOMPARE(view->selectedText(),
             QString(dropped).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->text(), QStringLiteral("one\ntwo\n"));
    // What is no text is not taken.
    QMimeData image;
    // Image data alone offers no text format, so the view must refuse it at the enter event.
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    QDragEnterEvent refused(at, Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &refused);
    QVERIFY(!refused.isAccepted());
}

void OutputViewTest::ctrlWheelZooms()
{
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(manyLines(100));
    const qreal size = view->font().pointSizeF();
    const int scrolled = view->verticalScrollBar()->value();
    const QPoint at(20, 20);
    // An angle of 240 is two notches, and each changes the font by one point. The turn back by one
    // notch below therefore leaves the size one point above the first.
    QWheelEvent zoomIn(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 240),
                       Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &zoomIn);
    QCOMPARE(view->font().pointSizeF(), size + 2);
    // Larger letters, more screen lines: the end stays in view, nothing scrolled back.
    QVERIFY(view->verticalScrollBar()->value() >= scrolled);
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    QWheelEvent zoomOut(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &zoomOut);
    QCOMPARE(view->font().pointSizeF(), size + 1);
}

// A press inside the selection may begin a drag of it; a click without one drops the selection
// and puts the caret where it was clicked, as in the toolkit's boxes.
void OutputViewTest::clickInsideTheSelectionPlacesTheCaret()
{
    const auto view = shownView();
    QVERIFY(view);
    view->appendText(QStringLiteral("first line\nsecond line\n"));
    view->setSelection(0, 10);
    // Offset 3 is well inside the selection from 0 to 10, and the point is close to that letter's
    // left edge, so the caret must land at 3.
    const QPoint inside = view->characterRect(3).topLeft() + QPoint(1, 2);
    sendMouse(*view, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    // Still selected while the button is down: the drag would take it.
    QCOMPARE(view->selectedText(), QStringLiteral("first line"));
    sendMouse(*view, QEvent::MouseButtonRelease, inside, Qt::NoButton);
    QVERIFY(!view->hasSelection());
    QCOMPARE(view->caret(), 3);
    // A press outside the selection begins a new one.
    view->setSelection(0, 5);
    // Offset 14 is the "o" in "second", beyond the selection from 0 to 5. The drag to 17 takes the
    // rest of the word.
    const QPoint outside = view->characterRect(14).topLeft() + QPoint(1, 2);
    const QPoint end = view->characterRect(17).topLeft() + QPoint(1, 2);
    sendMouse(*view, QEvent::MouseButtonPress, outside, Qt::LeftButton);
    sendMouse(*view, QEvent::MouseMove, end, Qt::LeftButton);
    sendMouse(*view, QEvent::MouseButtonRelease, end, Qt::NoButton);
    QCOMPARE(view->selectedText(), QStringLiteral("ond"));
}

// The macro also creates the application object, which has to exist before any widget, clipboard
// or font is used.
QTEST_MAIN(OutputViewTest)
#include "tst_parser_output_view.moc"
