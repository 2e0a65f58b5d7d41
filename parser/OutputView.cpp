/*
 * Implements an editable plain-text box for very long output, laying out just the rows it needs.
 * One string holds the text, a sorted index holds the row starts, and a small cache of row layouts
 * turns offsets into screen lines and back. Output comes in through appendText; keys, mouse, input
 * methods, drops and screen readers edit through replaceRange, which records the undo steps. After
 * a change of the text, the row index must be brought up to date and stale layouts dropped before
 * setTop fixes the scroll position again, a row and a screen line within it.
 */
#include "parser/OutputView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A line longer than this is laid out in parts of this length, each beginning a screen line, so
// that no single layout grows with a huge line (a hex read of a whole file is one line).
constexpr int MaxRowChars = 1 << 15;

// Laid-out rows are kept up to about this many characters; a few screens' worth.
constexpr int CachedLayoutChars = 1 << 18;

// Room beyond twice the text that the text keeps after a walk.
constexpr int SpareRoomChars = 1 << 20;

// The room around the text, as a plain-text box leaves it.
constexpr qreal TextMargin = 4;

// A code unit of a QString's UTF-16 text: ushort in Qt 5, char16_t in Qt 6.
using CodeUnit = std::remove_cv_t<std::remove_pointer_t<decltype(QString().utf16())>>;

// Besides line feed, carriage return and the paragraph separator, the two code points with which
// Qt's text documents mark frames end a line. U+2028 is not among them, so it does not begin a new
// row in the index.
bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// The offset of the first line end at or after from, or size. A walk's text is indexed as it is
// appended, so this runs over every character of it: eight at a time where the processor can.
int nextLineBreak(const CodeUnit *chars, int from, int size)
{
    int i = from;
#ifdef __SSE2__
    const __m128i lineFeed = _mm_set1_epi16(0x0A);
    const __m128i carriageReturn = _mm_set1_epi16(0x0D);
    const __m128i paragraph = _mm_set1_epi16(0x2029);
    // Clearing the lowest bit turns 0xFDD1 into 0xFDD0, so one comparison finds both. This set of
    // tests must stay equal to isLineBreak, which decides for the characters left over at the end.
    const __m128i frameMask = _mm_set1_epi16(short(0xFFFE));
    const __m128i frame = _mm_set1_epi16(short(0xFDD0));
    // A block is read just when eight whole units remain, so the load does not pass size; up to
    // seven units are left to the plain loop below.
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i));
        const __m128i ends = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(v, lineFeed), _mm_cmpeq_epi16(v, carriageReturn)),
            _mm_or_si128(_mm_cmpeq_epi16(v, paragraph),
                         _mm_cmpeq_epi16(_mm_and_si128(v, frameMask), frame)));
        // The mask has two bits for each 16-bit unit. A first match in unit 3 sets bits 6 and 7,
        // so the count of trailing zeros is 6, and half of it gives the unit.
        const int found = _mm_movemask_epi8(ends);
        if (found != 0)
            return i + __builtin_ctz(unsigned(found)) / 2;
    }
#endif
    // Takes the tail of the vector loop, or the whole range where the processor has no SSE2.
    for (; i < size; ++i) {
        if (isLineBreak(chars[i]))
            return i;
    }
    return size;
}

// Gives the distance to the next screen line. Qt's line height takes in positive leading but
// leaves out negative leading, which is added here rounded up: a height of 15 with a leading of
// -2.5 gives 13. Layout, painting and hit tests must all use this same figure, or lines and clicks
// would drift apart.
qreal heightOf(const QTextLine &line)
{
    return line.height() + (line.leading() < 0 ? std::ceil(line.leading()) : 0);
}

// The text that a menu entry shows for its shortcut, as the toolkit's own text boxes show it.
QString shortcutSuffix(QKeySequence::StandardKey key)
{
    const QString text = QKeySequence(key).toString(QKeySequence::NativeText);
    if (text.isEmpty() || QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) ||
        !QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return QString();
    // A menu shows what follows the tab in its shortcut column.
    return QLatin1Char('\t') + text;
}

// Text as a plain-text box takes it in: every line end a line feed.
QString withLineFeeds(const QString &text)
{
    QString result;
    // Each line end becomes one character, so the result is never longer than the text and this
    // room is enough.
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isLineBreak(c.unicode())) {
            result += c;
            continue;
        }
        result += QLatin1Char('\n');
        // Skips the second half of a "\r\n", so "a\r\nb" becomes "a\nb" and not two line ends; a
        // lone carriage return still gives one line feed.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
    }
    return result;
}

// Whether a key's text is something to type in, as the toolkit's text boxes decide it.
bool isTypedText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    // Format characters, such as the zero-width joiner, are let in before the modifiers are looked
    // at, as some keyboard layouts type them with Ctrl and Shift held.
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The modifiers are compared whole, not tested bit by bit: Ctrl+Alt passes, because that is
    // how Windows reports AltGr, with which many layouts type ordinary characters.
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    // Tab is a control character and half a surrogate pair is not printable, so both need their
    // own test; a high surrogate counts only with its low one behind it.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == QLatin1Char('\t') ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// Return is the main key and Enter the one on the number pad.
bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Shift is allowed, as it is easily still held while typing. With Ctrl or Alt the key is not a
// plain backspace and is left to the word-deleting shortcuts.
bool isBackspace(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
}

} // namespace

// What screen readers and other assistive tools read of the view: an editable, multi-line text
// with its caret and selection, as they read the text box it replaced.
class OutputViewAccessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit OutputViewAccessible(OutputView *view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {
    }

    // The casts matter: each interface is a separate base with its own address inside the object,
    // and the caller takes the untyped pointer as it is. Returning plain this would hand out the
    // wrong base.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // The interface allows several selections and the view has one, so an index other than 0
    // yields an empty range. The ends come out in text order even when the caret stands before the
    // anchor.
    void selection(int index, int *start, int *end) const override
    {
        const bool selected = index == 0 && view()->hasSelection();
        *start = selected ? std::min(view()->anchor(), view()->caret()) : 0;
        *end = selected ? std::max(view()->anchor(), view()->caret()) : 0;
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    // With room for a single selection, adding one replaces the one before.
    void addSelection(int start, int end) override { view()->setSelection(start, end); }
    // Collapses the selection onto the caret, which stays where it is.
    void removeSelection(int) override { view()->setSelection(view()->caret(), view()->caret()); }
    void setSelection(int, int start, int end) override { view()->setSelection(start, end); }
    int cursorPosition() const override { return view()->caret(); }
    void setCursorPosition(int position) override { view()->setSelection(position, position); }
    QString text(int start, int end) const override
    {
        const int size = characterCount();
        // The start is clamped first and the end then to no less than it, so a reversed range
        // gives an empty string: with 10 characters, 8 to 3 becomes 8 to 8.
        start = std::clamp(start, 0, size);
        end = std::clamp(end, start, size);
        return view()->text().mid(start, end - start);
    }
    int characterCount() const override { return int(view()->text().size()); }
    QRect characterRect(int offset) const override
    {
        const QRect rect = view()->characterRect(offset);
        // A position that is not on screen has no rectangle; mapping the empty one would give a
        // place that looks real.
        if (rect.isEmpty())
            return QRect();
        return QRect(view()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return view()->positionAt(view()->viewport()->mapFromGlobal(point));
    }
    // Scrolls by way of the selection, so the user's own selection is replaced. The caret goes to
    // end, and its line is the one brought into view.
    void scrollToSubstring(int start, int end) override
    {
        view()->setSelection(start, end);
        view()->ensureCaretVisible();
    }
    // The text has one plain format, so a single run without attributes covers it from start to
    // end.
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return QString();
    }

    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    // Passes through the selection and insertText, so the change is clamped to the text, can be
    // undone and moves the caret as an edit by key does.
    void replaceText(int start, int end, const QString &text) override
    {
        view()->setSelection(start, end);
        view()->insertText(text);
    }

private:
    // The cast relies on accessibleOutputView, which makes this object for the OutputView class
    // name alone.
    OutputView *view() const { return static_cast<OutputView *>(object()); }
};

namespace {

// Qt asks its factories by class name; null for other names leaves the object to the next factory.
QAccessibleInterface *accessibleOutputView(const QString &className, QObject *object)
{
    if (className == QLatin1String("OutputView") && object && object->isWidgetType())
        return new OutputViewAccessible(static_cast<OutputView *>(object));
    return nullptr;
}

} // namespace

// The index begins with row 0 even for an empty text. Code throughout relies on at least one row
// being there, as with rowStarts.last() or rowCount() - 1.
OutputView::OutputView(QWidget *parent) : QAbstractScrollArea(parent), rowStarts{0}
{
    // A function-local static runs its initializer once, so further views do not install the
    // factory again; the comma gives the call a value to store.
    static const bool accessible = (QAccessible::installFactory(accessibleOutputView), true);
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute Qt sends the widget no input method events, and composed characters
    // would not arrive.
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &OutputView::stepScrollBar);
    updateScrollBar();
}

OutputView::~OutputView() = default;

// Adds output at the end without recording an undo step. Nothing before the old end changes, so
// the offsets in recorded edits still hold.
void OutputView::appendText(const QString &piece)
{
    if (piece.isEmpty())
        return;
    // Taken before the text grows: the piece may continue this row, whose cached layout is then
    // out of date, while the rows above it keep theirs.
    const int lastRow = rowCount() - 1;
    const int from = int(content.size());
    content += piece;
    indexRowsFrom(from);
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent inserted(this, from, piece);
        QAccessible::updateAccessibility(&inserted);
    }
    dropLayoutsFrom(lastRow);
    // The output goes where the caret is put first, the end: a selection is dropped.
    anchorAt = caretAt = int(content.size());
    // Inside a batch the view is not scrolled for each piece, which would lay out the end of the
    // text again and again; closeBatch does it once.
    if (openBatches > 0)
        endPending = true;
    else
        scrollToEnd();
}

// Batches may nest, and just the close that brings the count to zero does the work. As an example
// of the room kept, a text of 100,000 characters may hold capacity for 200,000 + 1,048,576 before
// it is squeezed.
void OutputView::closeBatch()
{
    if (--openBatches > 0)
        return;
    // The room kept for a walk like the one before goes back when this one was much smaller.
    if (content.capacity() > 2 * content.size() + SpareRoomChars)
        content.squeeze();
    if (endPending) {
        endPending = false;
        scrollToEnd();
    }
}

void OutputView::clear()
{
    // Sent while the text is still there, as the event tells assistive tools what is removed.
    if (QAccessible::isActive() && !content.isEmpty()) {
        QAccessibleTextRemoveEvent removed(this, 0, content);
        QAccessible::updateAccessibility(&removed);
    }
    content = QString();
    // Index, layouts, edits and caret all refer to offsets in the old text, so they are reset
    // together before scrollToEnd measures anything.
    rowStarts = {0};
    dropAllLayouts();
    forgetEdits();
    anchorAt = caretAt = 0;
    top = ScreenLine();
    scrollToEnd();
}

// Cuts the text from its beginning so that at most maxChars remain, made up of whole lines. A text
// already short enough is left alone, undo steps included.
void OutputView::keepLastLines(int maxChars)
{
    const int size = int(content.size());
    if (size <= maxChars)
        return;
    // The edits' offsets would point before the new start.
    forgetEdits();
    // With 1000 characters and a limit of 300 the cut starts at 700 and then moves forward to a
    // line start, so usually somewhat less than the limit stays. A limit below zero counts as
    // zero.
    int start = size - std::max(0, maxChars);
    // The place between "\r" and "\n" is no line start; a cut there would leave a stray empty line
    // at the top. The caller passes positions of 1 or more, as the one before is read.
    const auto isLineStart = [this](int position) {
        const QChar before = content.at(position - 1);
        return isLineBreak(before.unicode()) &&
               !(before == QLatin1Char('\r') && content.at(position) == QLatin1Char('\n'));
    };
    // If no line starts after the cut, as with one huge unbroken line, start reaches size and
    // nothing is kept.
    while (start < size && !isLineStart(start))
        ++start;
    if (QAccessible::isActive()) {
        QAccessibleTextRemoveEvent removed(this, 0, content.left(start));
        QAccessible::updateAccessibility(&removed);
    }
    // On screen the text keeps its room: the next walk, most often of a script like this one,
    // fills it without asking the system for fresh pages, which took the larger part of the
    // time to show a walk. Hidden, the room goes back.
    content.remove(0, start);
    if (!isVisible())
        content.squeeze();
    rowStarts = {0};
    indexRowsFrom(0);
    dropAllLayouts();
    // A caret or anchor in the removed part lands at the new start.
    anchorAt = std::max(0, anchorAt - start);
    caretAt = std::max(0, caretAt - start);
    scrollToEnd();
}

// Appends the starts of the rows that follow, reading from position. The last entry of rowStarts
// must already be the row that position lies in, and later entries must be gone. It ends at the
// end of the text or as soon as a line start reaches stopAt, which lets an edit index just the
// stretch it touched.
void OutputView::indexRowsFrom(int position, int stopAt)
{
    const CodeUnit *chars = content.utf16();
    const int size = int(content.size());
    int rowStart = rowStarts.last();
    for (int i = position; i <= size;) {
        const int lineEnd = nextLineBreak(chars, i, size);
        // A long line in parts; a surrogate pair stays in one.
        while (lineEnd - rowStart > MaxRowChars) {
            // A line of 70,000 characters beginning at 0 gets further rows at 32,768 and 65,536.
            // If the last unit before the split is a high surrogate, the split moves back by one.
            const int split = rowStart + MaxRowChars;
            rowStart = QChar::isHighSurrogate(chars[split - 1]) ? split - 1 : split;
            rowStarts.append(rowStart);
        }
        if (lineEnd == size)
            break;
        // The line feed of a "\r\n" whose carriage return has begun the row already.
        if (chars[lineEnd] == u'\n' && lineEnd == rowStart && lineEnd > 0 &&
            chars[lineEnd - 1] == u'\r')
            rowStarts.last() = lineEnd + 1;
        else
            rowStarts.append(lineEnd + 1);
        // Tested on line starts and not on the splits of a long line, so the row reached here
        // follows a line end.
        if (rowStarts.last() >= stopAt)
            return;
        rowStart = lineEnd + 1;
        i = lineEnd + 1;
    }
}

// Where Backspace deletes from. It steps back one code unit, or two for "\r\n" and a surrogate
// pair, so with a letter and a combining accent just the accent goes. In "a\r\n", position 3 gives
// 1.
int OutputView::previousCharacter(int position) const
{
    if (position <= 0)
        return 0;
    const int before = position - 1;
    const QChar c = content.at(before);
    if (before > 0 && ((c.isLowSurrogate() && content.at(before - 1).isHighSurrogate()) ||
                       (c == QLatin1Char('\n') && content.at(before - 1) == QLatin1Char('\r'))))
        return before - 1;
    return before;
}

// The common path of edits by key, paste, drop, input method, undo and assistive tools. It
// measures the top of the view in the old text, changes text and index, drops stale layouts, and
// only then places caret and view, since those steps need layouts of the new text.
void OutputView::replaceRange(int start, int end, const QString &text)
{
    // Whether position lies inside a "\r\n" or a surrogate pair.
    const auto insidePair = [this](int position) {
        if (position <= 0 || position >= content.size())
            return false;
        const QChar before = content.at(position - 1);
        const QChar after = content.at(position);
        return (before == QLatin1Char('\r') && after == QLatin1Char('\n')) ||
               (before.isHighSurrogate() && after.isLowSurrogate());
    };
    start = std::clamp(start, 0, int(content.size()));
    end = std::clamp(end, start, int(content.size()));
    // The range is widened to take in a whole pair, as half of a "\r\n" or of a surrogate pair
    // must not be left behind.
    if (insidePair(start))
        --start;
    if (insidePair(end))
        ++end;
    if (start == end && text.isEmpty())
        return;
    const int delta = int(text.size()) - (end - start);
    // The offset of the first character on screen, read while rows and layouts still fit the text.
    // Row numbers may change with the edit, but this offset can be carried over.
    const int topPosition = rowStarts.at(top.row) + layoutOf(top.row)->lineAt(top.line).textStart();

    // Rows that begin before the edit stay; the first line start after it and the rows after
    // that only move by delta. Those between are indexed again.
    const int keptRows = std::max(
        1, int(std::lower_bound(rowStarts.cbegin(), rowStarts.cend(), start) - rowStarts.cbegin()));
    auto moved = std::lower_bound(rowStarts.cbegin(), rowStarts.cend(), end + 1);
    // Rows that are parts of a long line are passed over: their places count from the start of
    // that line, so after an edit in it they do not simply shift by delta.
    while (moved != rowStarts.cend() && !isLineBreak(content.at(*moved - 1).unicode()))
        ++moved;
    // With rows at 0, 10, 20 and 30, replacing 12 to 14 by five characters keeps 0 and 10 and
    // moves 20 and 30 by 3 to 23 and 33. Indexing then runs from 10 up to 23.
    QVector<int> movedRows(moved, rowStarts.cend());
    const QString removed = content.mid(start, end - start);
    recordEdit(start, removed, text);

    content.replace(start, end - start, text);
    rowStarts.resize(keptRows);
    for (int &rowStart : movedRows)
        rowStart += delta;
    // Starts from the last kept row and not from the edit, so that a carriage return ending the
    // text before it is seen together with a line feed the edit begins with.
    indexRowsFrom(rowStarts.last(), movedRows.isEmpty() ? INT_MAX : movedRows.first());
    if (!movedRows.isEmpty()) {
        // When the new index arrives exactly at the first moved row, that start is already in the
        // list and the others are added behind it. Otherwise the two do not fit together, and the
        // rest of the text is indexed afresh.
        if (rowStarts.last() == movedRows.first()) {
            rowStarts.append(movedRows.mid(1));
        } else {
            rowStarts.resize(keptRows);
            indexRowsFrom(rowStarts.last());
        }
    }
    // Layouts are kept by row number, so beyond the edited row a number may now stand for
    // different text. The last kept row goes too, as the edit may lie in it.
    dropLayoutsFrom(keptRows - 1);

    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent updated(this, start, removed, text);
        QAccessible::updateAccessibility(&updated);
    }
    caretAt = start + int(text.size());
    // The edit may have joined a carriage return and a line feed, or the halves of a pair.
    if (insidePair(caretAt))
        ++caretAt;
    anchorAt = caretAt;
    preferredX = -1;

    // Keeps the same text at the top of the view. If the top was at 500 and 100 to 110 became four
    // characters, it moves to 494; if the edit reached over the top, the view goes to where the
    // edit began.
    const int newTop = topPosition >= end ? topPosition + delta : std::min(topPosition, start);
    top = lineOf(newTop);
    // A view that stood at the end stays at the end as the text grows or shrinks;
    // ensureCaretVisible below may still scroll it back to the caret.
    if (followEnd)
        scrollToEnd();
    else
        setTop(top);
    ensureCaretVisible();
    restartCaretBlink();
    announceCaret();
}

namespace {

// The steps of undo kept at most; the oldest go first.
constexpr int MaxUndoSteps = 1000;

} // namespace

void OutputView::recordEdit(int start, const QString &removed, const QString &inserted)
{
    // While undo and redo replay a step they switch recording off; recorded as new edits, their
    // changes would clear the redo list.
    if (!recordingEdits)
        return;
    // The undone steps hold offsets into a text that this edit changes, so they can no longer be
    // replayed.
    redoSteps.clear();
    // Characters typed one after another are undone together, as in the toolkit's boxes; a
    // line break ends the run.
    if (typing && removed.isEmpty() && !undoSteps.isEmpty()) {
        // If "a" was typed at 5 and "b" comes at 6, then 5 + 1 equals 6 and the step becomes "ab".
        // A caret moved in between breaks the equality and begins a new step.
        Edit &last = undoSteps.last();
        if (last.removed.isEmpty() && last.start + last.inserted.size() == start &&
            !last.inserted.endsWith(QLatin1Char('\n'))) {
            last.inserted += inserted;
            return;
        }
    }
    undoSteps.append(Edit{start, removed, inserted});
    if (undoSteps.size() > MaxUndoSteps)
        undoSteps.removeFirst();
}

void OutputView::forgetEdits()
{
    undoSteps.clear();
    redoSteps.clear();
}

// Swaps what a step inserted for what it removed. For a step at 5 that put "abc" in place of "xy",
// undo replaces 5 to 8 with "xy", and redo replaces 5 to 7 with "abc". The step then moves to the
// other list unchanged.
void OutputView::undo()
{
    if (undoSteps.isEmpty())
        return;
    const Edit edit = undoSteps.takeLast();
    recordingEdits = false;
    replaceRange(edit.start, edit.start + int(edit.inserted.size()), edit.removed);
    recordingEdits = true;
    redoSteps.append(edit);
}

void OutputView::redo()
{
    if (redoSteps.isEmpty())
        return;
    const Edit edit = redoSteps.takeLast();
    recordingEdits = false;
    replaceRange(edit.start, edit.start + int(edit.removed.size()), edit.inserted);
    recordingEdits = true;
    undoSteps.append(edit);
}

// A negative range makes the font smaller, down to one point. Setting the font leads to
// changeEvent, which drops the layouts made with the old one.
void OutputView::zoomIn(int range)
{
    QFont zoomed = font();
    zoomed.setPointSizeF(std::max(1.0, zoomed.pointSizeF() + range));
    setFont(zoomed);
}

void OutputView::zoomOut(int range)
{
    zoomIn(-range);
}

// Replaces the selection, or inserts at the caret when anchor and caret are equal.
void OutputView::insertText(const QString &text)
{
    replaceRange(std::min(anchorAt, caretAt), std::max(anchorAt, caretAt), text);
}

void OutputView::deleteSelected()
{
    if (hasSelection())
        insertText(QString());
}

// Finds the first row that starts after position and takes the one before. With starts 0, 10 and
// 20, position 10 gives row 1 and position 25 row 2. Where a long line is split, the offset
// belongs to the later part.
int OutputView::rowOf(int position) const
{
    const auto after = std::upper_bound(rowStarts.cbegin(), rowStarts.cend(), position);
    return std::max(0, int(after - rowStarts.cbegin()) - 1);
}

// The end of a row without its line end. In "abc\r\ndef" row 1 starts at 5 and row 0 ends at 3. A
// part of a long line has no line end and stops exactly where the next begins, which callers use
// to tell the two cases apart.
int OutputView::rowEnd(int row) const
{
    if (row + 1 >= rowCount())
        return int(content.size());
    const int next = rowStarts.at(row + 1);
    const QChar before = content.at(next - 1);
    if (!isLineBreak(before.unicode()))
        return next;
    if (before == QLatin1Char('\n') && next - 2 >= rowStarts.at(row) &&
        content.at(next - 2) == QLatin1Char('\r'))
        return next - 2;
    return next - 1;
}

qreal OutputView::margin() const
{
    return TextMargin;
}

// Returns the wrapped layout of a row, made on first use. Callers share ownership, so a layout in
// their hands survives when a later call empties the cache.
std::shared_ptr<QTextLayout> OutputView::layoutOf(int row) const
{
    const int viewWidth = viewport()->width();
    // The cached layouts are wrapped to one width, so a new viewport width makes them all useless.
    if (viewWidth != laidOutWidth) {
        dropAllLayouts();
        laidOutWidth = viewWidth;
    }
    const auto found = layouts.constFind(row);
    if (found != layouts.constEnd())
        return *found;

    const int start = rowStarts.at(row);
    const int length = rowEnd(row) - start;
    auto layout = std::make_shared<QTextLayout>(content.mid(start, length), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // A viewport without width yet gets a practically endless line instead of a negative width.
    const qreal width = (viewWidth > 0 ? qreal(viewWidth) : qreal(INT_MAX)) - 2 * margin();
    qreal height = 0;
    layout->beginLayout();
    // Stacks the screen lines from y 0 at the top of the row; the place of the row in the viewport
    // is added when it is drawn or hit.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += heightOf(line);
    }
    layout->endLayout();

    // The cache is emptied as a whole before it would pass its bound, and the new row then goes in
    // whatever its length. Of full parts of 32,768 characters seven fit, and the eighth empties it
    // first.
    if (layoutChars + length > CachedLayoutChars)
        dropAllLayouts();
    layouts.insert(row, layout);
    // One more than the length, so that empty rows count as well; dropLayoutsFrom must subtract
    // the same amount.
    layoutChars += length + 1;
    return layout;
}

void OutputView::dropLayoutsFrom(int row)
{
    for (auto it = layouts.begin(); it != layouts.end();) {
        if (it.key() >= row) {
            layoutChars -= int(it.value()->text().size()) + 1;
            it = layouts.erase(it);
        } else {
            ++it;
        }
    }
}

void OutputView::dropAllLayouts() const
{
    layouts.clear();
    layoutChars = 0;
}

qreal OutputView::lineHeight(const ScreenLine &line) const
{
    return heightOf(layoutOf(line.row)->lineAt(line.line));
}

// Steps to the next screen line, within the row or into the next one. At the end of the text it
// returns false and leaves line as it was, which the counting loops rely on.
bool OutputView::nextLine(ScreenLine &line) const
{
    if (line.line + 1 < layoutOf(line.row)->lineCount()) {
        ++line.line;
        return true;
    }
    if (line.row + 1 >= rowCount())
        return false;
    line = ScreenLine{line.row + 1, 0};
    return true;
}

bool OutputView::previousLine(ScreenLine &line) const
{
    if (line.line > 0) {
        --line.line;
        return true;
    }
    if (line.row == 0)
        return false;
    // The row above has to be laid out to learn which of its screen lines is the last.
    line = ScreenLine{line.row - 1, layoutOf(line.row - 1)->lineCount() - 1};
    return true;
}

OutputView::ScreenLine OutputView::lineOf(int position) const
{
    const int row = rowOf(position);
    const std::shared_ptr<QTextLayout> layout = layoutOf(row);
    const QTextLine line = layout->lineForTextPosition(position - rowStarts.at(row));
    // A position within the line end lies past the row's layout and finds no line there; it counts
    // to the last screen line of the row.
    return ScreenLine{row, line.isValid() ? line.lineNumber() : layout->lineCount() - 1};
}

OutputView::ScreenLine OutputView::lastLine() const
{
    const int row = rowCount() - 1;
    return ScreenLine{row, layoutOf(row)->lineCount() - 1};
}

// Finds the top line with which bottom is the last line fully shown, with extra room below it. It
// walks upwards and lays out about a screenful, however long the text. In a viewport 405 high the
// room is 400; with lines of 16 and an extra of 4, 24 lines fit, so the top is 23 lines above.
// Bottom itself counts even if it is taller than the room.
OutputView::ScreenLine OutputView::topShowingAtBottom(ScreenLine bottom, qreal extra) const
{
    // The top margin is left free above the text, the bottom margin below the last line.
    const qreal room = viewport()->height() - margin() - 1;
    qreal used = extra + lineHeight(bottom);
    ScreenLine topLine = bottom;
    for (ScreenLine above = topLine; previousLine(above); topLine = above) {
        used += lineHeight(above);
        if (used > room)
            break;
    }
    return topLine;
}

OutputView::ScreenLine OutputView::endTop() const
{
    return topShowingAtBottom(lastLine(), margin());
}

// Calls visit for the rows on screen from the top down, with the layout, the point where its first
// line would be, and the first of its lines in view. Painting, hit tests and character rectangles
// share it, so they agree on where the text is. The top margin is there just while the text's
// first line is the top.
template <typename Visit> void OutputView::forEachRowOnScreen(Visit visit) const
{
    qreal y = top == ScreenLine() ? margin() : 0;
    const int height = viewport()->height();
    for (int row = top.row; row < rowCount() && y < height; ++row) {
        const std::shared_ptr<QTextLayout> layout = layoutOf(row);
        qreal rowTop = y;
        if (row == top.row)
            rowTop -= layout->lineAt(std::min(top.line, layout->lineCount() - 1)).y();
        const int firstLine = row == top.row ? top.line : 0;
        visit(row, *layout, QPointF(margin(), rowTop), firstLine);
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        y = rowTop + last.y() + heightOf(last);
    }
}

// Where scrolling ends up: it holds the top no lower than endTop and notes whether it stands
// there, so that later edits and resizes know to follow the end.
void OutputView::setTop(ScreenLine line)
{
    const ScreenLine end = endTop();
    top = end < line ? end : line;
    followEnd = top == end;
    updateScrollBar();
    viewport()->update();
}

void OutputView::scrollToEnd()
{
    setTop(endTop());
}

// Steps down for a positive count and up for a negative one, stopping early where the text begins
// or ends.
void OutputView::scrollByLines(int count)
{
    ScreenLine line = top;
    for (; count > 0 && nextLine(line); --count) {
    }
    for (; count < 0 && previousLine(line); ++count) {
    }
    setTop(line);
}

int OutputView::linesPerPage() const
{
    // One line less than fits, so that a line of the old page stays in view: 400 high with a
    // spacing of 16 gives 24. It does not go below one, or paging would stand still.
    return std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()) - 1);
}

void OutputView::stepScrollBar(int action)
{
    int lines = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        lines = 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        lines = -1;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        lines = linesPerPage();
        break;
    case QAbstractSlider::SliderPageStepSub:
        lines = -linesPerPage();
        break;
    // Dragging the slider and other actions are not steps; they change the bar's value and reach
    // the view through scrollContentsBy.
    default:
        return;
    }
    // The bar counts rows, and a long line is many screen lines: the step is made here, and the
    // bar is left where the new top is.
    scrollByLines(lines);
    // The action signal comes before the bar takes over its new position as its value. Setting the
    // position here replaces the bar's own step, and scrollContentsBy then finds nothing left to
    // do.
    verticalScrollBar()->setSliderPosition(top.row);
}

void OutputView::updateScrollBar()
{
    // The bar counts rows; its last value stands for the end, whichever screen line of its row
    // that begins with.
    const ScreenLine end = endTop();
    QScrollBar *bar = verticalScrollBar();
    // Changing range or value calls scrollContentsBy at once. Without this flag that call would
    // move the top to the first screen line of a row while the bar is still being set.
    settingScrollBar = true;
    bar->setRange(0, end.row);
    bar->setPageStep(std::max(1, rowCount() - end.row));
    bar->setSingleStep(1);
    bar->setValue(top.row);
    settingScrollBar = false;
}

void OutputView::scrollContentsBy(int, int)
{
    if (settingScrollBar)
        return;
    const int value = verticalScrollBar()->value();
    // The bar knows rows alone. When the row is unchanged, the screen line within it must be kept
    // and not reset to the first.
    if (value == top.row)
        return;
    const ScreenLine end = endTop();
    // The last value stands for the end of the text, even if the end's top lies far inside a long
    // row.
    setTop(value >= end.row ? end : ScreenLine{value, 0});
}

// Scrolls no further than needed: a caret above the view puts its line at the top, one below puts
// it at the bottom. The last line also gets the bottom margin.
void OutputView::ensureCaretVisible()
{
    const ScreenLine line = lineOf(caretAt);
    if (line < top) {
        setTop(line);
        return;
    }
    const ScreenLine needed = topShowingAtBottom(line, line == lastLine() ? margin() : 0);
    if (top < needed)
        setTop(needed);
}

void OutputView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A wider view wraps the top row into fewer lines, so the line number is brought back into
    // range before it is used. The row at the top stays the same.
    const int lines = layoutOf(top.row)->lineCount();
    top.line = std::min(top.line, lines - 1);
    setTop(followEnd ? endTop() : top);
}

void OutputView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        dropAllLayouts();
        // The number of a screen line means nothing under another font, so the view keeps the row
        // and starts at its beginning.
        top.line = 0;
        setTop(followEnd ? endTop() : top);
    }
}

void OutputView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRectF exposed = event->rect();
    const int selectionStart = std::min(anchorAt, caretAt);
    const int selectionEnd = std::max(anchorAt, caretAt);
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    // The row is -1, which matches none, while the blink hides the caret or the focus is
    // elsewhere.
    const int caretRow = caretShown && hasFocus() ? rowOf(caretAt) : -1;

    forEachRowOnScreen([&](int row, QTextLayout &layout, QPointF offset, int) {
        const int start = rowStarts.at(row);
        const int end = rowEnd(row);
        // A selection across the line end shows past the last character, as the line end is
        // part of it.
        const bool endsLine = row + 1 < rowCount() && rowStarts.at(row + 1) > end;
        const int selectable = end + (endsLine ? 1 : 0);
        QVector<QTextLayout::FormatRange> selections;
        if (selectionStart < selectable && selectionEnd > start && selectionEnd > selectionStart) {
            QTextLayout::FormatRange range;
            // For a row from 10 to 15 with its line feed at 15 and a selection from 12 to 20,
            // selectable is 16, the range starts at 2 and its length is 4: three characters and
            // the line end.
            range.start = std::max(selectionStart, start) - start;
            range.length = std::min(selectionEnd, selectable) - start - range.start;
            range.format = selected;
            selections.append(range);
        }
        layout.draw(&painter, offset, selections, exposed);
        if (row == caretRow)
            layout.drawCursor(&painter, offset, caretAt - start, 1);
    });
}

// Gives the text offset nearest to a point, also outside the text. A point above hits the first
// line on screen, and one below everything takes the last line seen at the same x, which lets a
// drag past the edge go on selecting.
int OutputView::positionAt(const QPoint &point) const
{
    int found = -1;
    int lastSeen = int(content.size());
    forEachRowOnScreen([&](int row, QTextLayout &layout, QPointF offset, int firstLine) {
        // The walk over the rows cannot be stopped from within, so the rows after a hit are
        // skipped here.
        if (found >= 0)
            return;
        for (int i = firstLine; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int position = rowStarts.at(row) + line.xToCursor(point.x() - offset.x());
            if (point.y() < offset.y() + line.y() + heightOf(line)) {
                found = position;
                return;
            }
            lastSeen = position;
        }
    });
    return found >= 0 ? found : lastSeen;
}

// Clamps both ends to the text and does not scroll; scrollToSubstring asks for that separately.
void OutputView::setSelection(int anchor, int caret)
{
    // Never inside a line end or a surrogate pair.
    const auto normalized = [this](int position) {
        position = std::clamp(position, 0, int(content.size()));
        // An offset inside a line end moves back to the end of the row: in "ab\r\ncd", position 3
        // becomes 2.
        const int row = rowOf(position);
        position = std::min(position, std::max(rowEnd(row), rowStarts.at(row)));
        if (position > 0 && position < content.size() && content.at(position).isLowSurrogate() &&
            content.at(position - 1).isHighSurrogate())
            --position;
        return position;
    };
    anchorAt = normalized(anchor);
    caretAt = normalized(caret);
    announceCaret();
    viewport()->update();
}

void OutputView::announceCaret()
{
    if (!QAccessible::isActive())
        return;
    if (hasSelection()) {
        QAccessibleTextSelectionEvent selected(this, std::min(anchorAt, caretAt),
                                               std::max(anchorAt, caretAt));
        // The caret may be at either end of the selection, which the ordered range does not tell.
        selected.setCursorPosition(caretAt);
        QAccessible::updateAccessibility(&selected);
    } else {
        QAccessibleTextCursorEvent moved(this, caretAt);
        QAccessible::updateAccessibility(&moved);
    }
}

// The rectangle in viewport coordinates, or an empty one when the position is off screen, inside a
// line end or on a line scrolled off above. At the end of a row there is no character, and the
// width is 1, enough for a caret.
QRect OutputView::characterRect(int position) const
{
    QRect found;
    forEachRowOnScreen([&](int row, QTextLayout &layout, QPointF offset, int firstLine) {
        const int start = rowStarts.at(row);
        if (!found.isEmpty() || position < start || position > rowEnd(row))
            return;
        const QTextLine line = layout.lineForTextPosition(position - start);
        if (!line.isValid() || line.lineNumber() < firstLine)
            return;
        const qreal left = line.cursorToX(position - start);
        const qreal right = line.cursorToX(std::min(position + 1, rowEnd(row)) - start);
        // As tall as the line's place on screen: with a font whose leading is negative the
        // line's own height reaches into the next line, whose characters a point there hits.
        found = QRectF(offset.x() + left, offset.y() + line.y(), std::max(1.0, right - left),
                       heightOf(line))
                    .toAlignedRect();
    });
    return found;
}

QString OutputView::selectedText() const
{
    const int start = std::min(anchorAt, caretAt);
    const int end = std::max(anchorAt, caretAt);
    // As long as the selection, which the result cannot exceed, since a line end of one or two
    // units gives one line feed; the rest is cut off at the end.
    QString text(end - start, Qt::Uninitialized);
    QChar *out = text.data();
    const QChar *chars = content.constData();
    for (int i = start; i < end; ++i) {
        const QChar c = chars[i];
        if (!isLineBreak(c.unicode())) {
            *out++ = c;
            continue;
        }
        *out++ = QLatin1Char('\n');
        if (c == QLatin1Char('\r') && i + 1 < end && chars[i + 1] == QLatin1Char('\n'))
            ++i;
    }
    text.truncate(int(out - text.constData()));
    return text;
}

// Puts the caret at the end without scrolling, so the view stays where the user was reading.
void OutputView::selectAll()
{
    anchorAt = 0;
    caretAt = int(content.size());
    putSelectionOnX11();
    announceCaret();
    viewport()->update();
}

// Without a selection the clipboard keeps what it had.
void OutputView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void OutputView::cut()
{
    if (!hasSelection())
        return;
    copy();
    deleteSelected();
}

void OutputView::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    // The clipboard may hold any kind of line end; converting them here keeps "\r\n" out of edited
    // text. An empty clipboard leaves the selection alone.
    if (!text.isEmpty())
        insertText(withLineFeeds(text));
}

// The selection that X11 pastes with the middle button. It is set when a selection is finished and
// not at each step of a mouse drag, as the text is copied out in full each time.
void OutputView::putSelectionOnX11()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

QMenu *OutputView::createContextMenu(QWidget *parent)
{
    // The entries, texts, translations, icons and object names of the toolkit's own editable
    // plain-text boxes.
    auto *menu = new QMenu(parent);
    const auto add = [this, menu](const char *text, const char *name, const char *icon,
                                  bool enabled, auto slot, QKeySequence::StandardKey key) {
        // The context is that of Qt's own text control, so Qt's translations apply; the texts must
        // therefore match its wording, ampersands included.
        QString label = QCoreApplication::translate("QWidgetTextControl", text);
        if (key != QKeySequence::UnknownKey)
            label += shortcutSuffix(key);
        QAction *action = menu->addAction(label, this, slot);
        action->setEnabled(enabled);
        action->setObjectName(QLatin1String(name));
        action->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    };
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    // Whether there is something to paste is settled when the menu is made and does not follow the
    // clipboard while it is open.
    const bool canPaste = clipboard && clipboard->hasText() && !clipboard->text().isEmpty();
    add("&Undo", "edit-undo", "edit-undo", isUndoAvailable(), &OutputView::undo,
        QKeySequence::Undo);
    add("&Redo", "edit-redo", "edit-redo", isRedoAvailable(), &OutputView::redo,
        QKeySequence::Redo);
    menu->addSeparator();
    add("Cu&t", "edit-cut", "edit-cut", hasSelection(), &OutputView::cut, QKeySequence::Cut);
    add("&Copy", "edit-copy", "edit-copy", hasSelection(), &OutputView::copy, QKeySequence::Copy);
    add("&Paste", "edit-paste", "edit-paste", canPaste, &OutputView::paste, QKeySequence::Paste);
    add("Delete", "edit-delete", "edit-delete", hasSelection(), &OutputView::deleteSelected,
        QKeySequence::UnknownKey);
    menu->addSeparator();
    add("Select All", "select-all", "edit-select-all", !content.isEmpty(), &OutputView::selectAll,
        QKeySequence::SelectAll);
    return menu;
}

void OutputView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(this);
    // The popup call returns while the menu is still open, so the menu deletes itself on closing;
    // otherwise each click would leave one behind as a child of the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void OutputView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal turn is passed on to the parent.
    if (delta == 0) {
        event->ignore();
        return;
    }
    // A notch is 120 units, and finer wheels send less at a time. The rest is saved: three turns
    // of 50 make 150, which is one step with 30 left over.
    wheelRemainder += delta;
    const int steps = wheelRemainder / 120;
    wheelRemainder -= steps * 120;
    if (event->modifiers() & Qt::ControlModifier)
        zoomIn(steps);
    else
        scrollByLines(-steps * QApplication::wheelScrollLines());
    event->accept();
}

void OutputView::keyPressEvent(QKeyEvent *event)
{
    struct KeyMove {
        QKeySequence::StandardKey key;
        Move move;
        bool keepAnchor;
    };
    // Each move stands here twice, without and with the anchor kept, which is what makes the
    // second one select. The keys follow the platform's own bindings.
    static const KeyMove moves[] = {
        {QKeySequence::MoveToNextChar, Move::NextChar, false},
        {QKeySequence::SelectNextChar, Move::NextChar, true},
        {QKeySequence::MoveToPreviousChar, Move::PreviousChar, false},
        {QKeySequence::SelectPreviousChar, Move::PreviousChar, true},
        {QKeySequence::MoveToNextWord, Move::NextWord, false},
        {QKeySequence::SelectNextWord, Move::NextWord, true},
        {QKeySequence::MoveToPreviousWord, Move::PreviousWord, false},
        {QKeySequence::SelectPreviousWord, Move::PreviousWord, true},
        {QKeySequence::MoveToNextLine, Move::NextLine, false},
        {QKeySequence::SelectNextLine, Move::NextLine, true},
        {QKeySequence::MoveToPreviousLine, Move::PreviousLine, false},
        {QKeySequence::SelectPreviousLine, Move::PreviousLine, true},
        {QKeySequence::MoveToStartOfLine, Move::StartOfLine, false},
        {QKeySequence::SelectStartOfLine, Move::StartOfLine, true},
        {QKeySequence::MoveToEndOfLine, Move::EndOfLine, false},
        {QKeySequence::SelectEndOfLine, Move::EndOfLine, true},
        {QKeySequence::MoveToNextPage, Move::NextPage, false},
        {QKeySequence::SelectNextPage, Move::NextPage, true},
        {QKeySequence::MoveToPreviousPage, Move::PreviousPage, false},
        {QKeySequence::SelectPreviousPage, Move::PreviousPage, true},
        {QKeySequence::MoveToStartOfDocument, Move::StartOfText, false},
        {QKeySequence::SelectStartOfDocument, Move::StartOfText, true},
        {QKeySequence::MoveToEndOfDocument, Move::EndOfText, false},
        {QKeySequence::SelectEndOfDocument, Move::EndOfText, true},
    };
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    for (const KeyMove &entry : moves) {
        if (event->matches(entry.key)) {
            moveCaret(entry.move, entry.keepAnchor);
            return;
        }
    }
    // A key nobody took is ignored, so that Qt offers it to the parent widget.
    if (!editByKey(event))
        event->ignore();
}

// Carries out an editing key and tells whether it was one. A key that changes nothing, such as
// Backspace at the start, still counts as taken.
bool OutputView::editByKey(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (isBackspace(event)) {
        if (hasSelection())
            deleteSelected();
        else
            replaceRange(previousCharacter(caretAt), caretAt, QString());
    } else if (event->matches(QKeySequence::Delete)) {
        // Delete takes the next character as the caret steps over it, accents included, while
        // Backspace goes by code units. At the end of the text the move leads nowhere and the
        // empty range changes nothing.
        if (hasSelection())
            deleteSelected();
        else
            replaceRange(caretAt, movedPosition(Move::NextChar), QString());
    } else if (event->matches(QKeySequence::DeleteStartOfWord) ||
               event->matches(QKeySequence::DeleteEndOfWord)) {
        // Without a selection, the stretch to the word boundary is made the selection and then
        // deleted, so it goes the same way as a selection made by hand.
        if (!hasSelection())
            anchorAt =
                movedPosition(event->matches(QKeySequence::DeleteStartOfWord) ? Move::PreviousWord
                                                                              : Move::NextWord);
        deleteSelected();
    } else if (isEnter(event)) {
        // Taken with any modifier: let through, Enter would press the dialog's default button.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            insertText(QStringLiteral("\n"));
    } else if (isTypedText(event)) {
        // Tells recordEdit that this insertion may join the step before it; it must be off again
        // before another kind of edit.
        typing = true;
        insertText(event->text());
        typing = false;
    } else {
        return false;
    }
    return true;
}

void OutputView::inputMethodEvent(QInputMethodEvent *event)
{
    // What an input method commits is typed in (a composed character, a converted word); the
    // text it is still composing is not shown in the box.
    int start = std::min(anchorAt, caretAt);
    int end = std::max(anchorAt, caretAt);
    // An input method may replace text it committed before, given relative to the caret: at caret
    // 10, a start of -2 and a length of 2 replace 8 to 10. A selection takes precedence over this.
    if (!hasSelection() && event->replacementLength() > 0) {
        start = std::clamp(caretAt + event->replacementStart(), 0, int(content.size()));
        end = std::clamp(start + event->replacementLength(), start, int(content.size()));
    }
    if (!event->commitString().isEmpty() || start != end)
        replaceRange(start, end, withLineFeeds(event->commitString()));
    event->accept();
}

QVariant OutputView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Positions are given within the caret's row, as a plain-text box gives them in its block.
    const int row = rowOf(caretAt);
    const int start = rowStarts.at(row);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        const QRect rect = characterRect(caretAt);
        // The rectangle is known in viewport coordinates, while the query expects those of the
        // widget.
        return QRect(viewport()->mapTo(this, rect.topLeft()), QSize(1, rect.height()));
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return caretAt - start;
    case Qt::ImAnchorPosition:
        // The surrounding text given is this row alone, so an anchor in another row is brought to
        // its nearer end. With a row from 100 to 120, an anchor at 90 is reported as 0.
        return std::clamp(anchorAt, start, rowEnd(row)) - start;
    case Qt::ImSurroundingText:
        return content.mid(start, rowEnd(row) - start);
    case Qt::ImCurrentSelection:
        return selectedText();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// Names the keys that edit or copy in the box. It has to be kept in step with editByKey, or a
// window shortcut on the same key could take the key first.
bool OutputView::isEditingKey(QKeyEvent *event) const
{
    static const QKeySequence::StandardKey keys[] = {
        QKeySequence::Cut,
        QKeySequence::Copy,
        QKeySequence::Paste,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Delete,
        QKeySequence::SelectAll,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
    };
    for (const QKeySequence::StandardKey key : keys) {
        if (event->matches(key))
            return true;
    }
    return isBackspace(event) || isEnter(event) || isTypedText(event);
}

bool OutputView::event(QEvent *event)
{
    // The box's own keys are not taken by the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride &&
        isEditingKey(static_cast<QKeyEvent *>(event))) {
        // Accepting this event makes Qt deliver the key as an ordinary press instead of firing a
        // shortcut.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

bool OutputView::focusNextPrevChild(bool)
{
    // Tab is typed into the box, as in a plain-text box.
    return false;
}

void OutputView::moveCaret(Move move, bool keepAnchor)
{
    const bool vertical = move == Move::NextLine || move == Move::PreviousLine ||
                          move == Move::NextPage || move == Move::PreviousPage;
    // A sideways move gives the caret a new column, so the one remembered for moves up and down is
    // forgotten.
    if (!vertical)
        preferredX = -1;
    caretAt = movedPosition(move);
    if (!keepAnchor)
        anchorAt = caretAt;
    else
        putSelectionOnX11();
    restartCaretBlink();
    ensureCaretVisible();
    announceCaret();
    viewport()->update();
}

// Works out where a move would lead from caretAt, without setting it. It is not free of effects:
// moves by line remember their column, and moves by page also scroll the view.
int OutputView::movedPosition(Move move)
{
    const int row = rowOf(caretAt);
    const int start = rowStarts.at(row);
    const std::shared_ptr<QTextLayout> layout = layoutOf(row);
    const int inRow = caretAt - start;
    const int length = rowEnd(row) - start;
    const QTextLayout::CursorMode mode = move == Move::NextWord || move == Move::PreviousWord
                                             ? QTextLayout::SkipWords
                                             : QTextLayout::SkipCharacters;
    switch (move) {
    case Move::NextChar:
    case Move::NextWord:
        if (inRow < length)
            return start + layout->nextCursorPosition(inRow, mode);
        // At the end of a row the next stop is the start of the next one, so a "\r\n" is crossed
        // in one step. On the last row the caret stays.
        return row + 1 < rowCount() ? rowStarts.at(row + 1) : caretAt;
    case Move::PreviousChar:
    case Move::PreviousWord: {
        if (inRow > 0)
            return start + layout->previousCursorPosition(inRow, mode);
        if (row == 0)
            return caretAt;
        const int previousEnd = rowEnd(row - 1);
        // A part of a long line goes on where the one before ends: step into that one.
        if (previousEnd < start)
            return previousEnd;
        const int previousStart = rowStarts.at(row - 1);
        return previousStart +
               layoutOf(row - 1)->previousCursorPosition(previousEnd - previousStart, mode);
    }
    case Move::StartOfLine:
        // The start of the screen line and not of the whole line, which may be wrapped.
        return start + layout->lineForTextPosition(inRow).textStart();
    case Move::EndOfLine: {
        const QTextLine line = layout->lineForTextPosition(inRow);
        // The offset behind that space is the first of the next screen line, so the caret would
        // otherwise show up there.
        int end = line.textStart() + line.textLength();
        // A wrapped line ends before the space it broke at.
        if (line.lineNumber() < layout->lineCount() - 1 && end > line.textStart() &&
            content.at(start + end - 1).isSpace())
            --end;
        return start + end;
    }
    case Move::NextLine:
    case Move::PreviousLine:
    case Move::NextPage:
    case Move::PreviousPage: {
        ScreenLine line = lineOf(caretAt);
        // The column is fixed by the first move in a row of them, so that passing over a short
        // line does not pull the caret to the left for good.
        if (preferredX < 0)
            preferredX = layout->lineAt(line.line).cursorToX(inRow);
        const bool down = move == Move::NextLine || move == Move::NextPage;
        int count = 1;
        if (move == Move::NextPage || move == Move::PreviousPage) {
            // The view scrolls by the same count as the caret, which so keeps its height on screen
            // except near the ends of the text.
            count = linesPerPage();
            scrollByLines(down ? count : -count);
        }
        int moved = 0;
        while (moved < count && (down ? nextLine(line) : previousLine(line)))
            ++moved;
        // On the first or last line there is nowhere to go, and the caret does not jump to the
        // remembered column.
        if (moved == 0)
            return caretAt;
        const int target = int(layoutOf(line.row)->lineAt(line.line).xToCursor(preferredX));
        return rowStarts.at(line.row) + target;
    }
    case Move::StartOfText:
        return 0;
    case Move::EndOfText:
        return int(content.size());
    }
    return caretAt;
}

void OutputView::mousePressEvent(QMouseEvent *event)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
        // The selection of the system, pasted where the middle button was pressed.
        const QString selection = clipboard->text(QClipboard::Selection);
        anchorAt = caretAt = positionAt(event->pos());
        if (!selection.isEmpty())
            insertText(withLineFeeds(selection));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const int position = positionAt(event->pos());
    // A press inside the selection may begin a drag of it; a release without one places the
    // caret there.
    if (hasSelection() && !(event->modifiers() & Qt::ShiftModifier) &&
        position >= std::min(anchorAt, caretAt) && position < std::max(anchorAt, caretAt)) {
        maybeTextDrag = true;
        textDragStart = event->pos();
        return;
    }
    if (tripleClickTimer.isActive() &&
        (event->pos() - doubleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        tripleClickTimer.stop();
        selectScreenLineAt(position);
        return;
    }
    // With Shift held the anchor stays, and the press extends the selection to this place.
    preferredX = -1;
    caretAt = position;
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchorAt = position;
    dragging = true;
    restartCaretBlink();
    viewport()->update();
}

void OutputView::mouseMoveEvent(QMouseEvent *event)
{
    if (maybeTextDrag && (event->buttons() & Qt::LeftButton)) {
        // The drag begins only after the pointer has moved some distance, so that a slightly shaky
        // click does not start one.
        if ((event->pos() - textDragStart).manhattanLength() >= QApplication::startDragDistance()) {
            maybeTextDrag = false;
            startTextDrag();
        }
        return;
    }
    if (dragging && (event->buttons() & Qt::LeftButton))
        dragTo(event->pos());
}

void OutputView::startTextDrag()
{
    auto *mime = new QMimeData;
    mime->setText(selectedText());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    draggingText = true;
    droppedHere = false;
    // The call returns when the drag has ended. A drop onto this same view runs dropEvent before
    // that, and the two flags are how the handlers know of each other.
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    draggingText = false;
    // Moved somewhere else: it leaves this text. A drop here has moved it already.
    if (action == Qt::MoveAction && !droppedHere && hasSelection())
        deleteSelected();
}

namespace {

// Where a drag is over the viewport, in both toolkits.
QPoint dropPoint(const QDropEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->position().toPoint();
#else
    return event->pos();
#endif
}

} // namespace

void OutputView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void OutputView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // The caret shows where the text would land.
    caretAt = positionAt(dropPoint(event));
    if (!draggingText)
        anchorAt = caretAt;
    restartCaretBlink();
    viewport()->update();
    event->acceptProposedAction();
}

void OutputView::dropEvent(QDropEvent *event)
{
    const QString text = withLineFeeds(event->mimeData()->text());
    int position = positionAt(dropPoint(event));
    if (text.isEmpty()) {
        event->ignore();
        return;
    }
    const int start = std::min(anchorAt, caretAt);
    const int end = std::max(anchorAt, caretAt);
    if (draggingText && start != end) {
        // Dropped onto the selection itself: nothing moves.
        if (position >= start && position <= end) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
            droppedHere = true;
            return;
        }
        if (event->dropAction() == Qt::MoveAction) {
            droppedHere = true;
            anchorAt = caretAt = start;
            replaceRange(start, end, QString());
            if (position > end)
                position -= end - start;
        }
    }
    // Collapses the selection first, as insertText would replace it.
    anchorAt = caretAt = position;
    insertText(text);
    // The caret now stands behind the inserted text; with the anchor back at its beginning, the
    // dropped text is selected.
    anchorAt = position;
    event->acceptProposedAction();
}

void OutputView::dragTo(const QPoint &point)
{
    // Kept for the timer, which goes on scrolling and selecting while the pointer rests outside
    // and sends no moves.
    dragPoint = point;
    caretAt = positionAt(point);
    // Past the top or the bottom, the view scrolls on while the button is held.
    if (point.y() < 0 || point.y() >= viewport()->height())
        dragTimer.start(50, this);
    else
        dragTimer.stop();
    viewport()->update();
}

void OutputView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && maybeTextDrag) {
        maybeTextDrag = false;
        anchorAt = caretAt = positionAt(event->pos());
        restartCaretBlink();
        viewport()->update();
        return;
    }
    if (event->button() != Qt::LeftButton || !dragging)
        return;
    dragging = false;
    dragTimer.stop();
    putSelectionOnX11();
    announceCaret();
}

void OutputView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A move with the button still held after a double click must not change the word selected.
    dragging = false;
    selectWordAt(positionAt(event->pos()));
    doubleClickPoint = event->pos();
    tripleClickTimer.start(QApplication::doubleClickInterval(), this);
}

// Selects the word around position, looking no further than its row. In "foo bar", position 5 goes
// back to 4 and on to 7. Position 3, right behind "foo", starts no word and so goes back to 0 and
// selects "foo".
void OutputView::selectWordAt(int position)
{
    const int row = rowOf(position);
    const int start = rowStarts.at(row);
    const QString rowText = content.mid(start, rowEnd(row) - start);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, rowText);
    finder.setPosition(position - start);
    int wordStart = position - start;
    if (!finder.isAtBoundary() || !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
        wordStart = std::max(0, int(finder.toPreviousBoundary()));
    finder.setPosition(wordStart);
    int wordEnd = int(finder.toNextBoundary());
    // There is no boundary after the end of the row, so the word ends with it; in an empty row
    // nothing is selected.
    if (wordEnd < 0)
        wordEnd = int(rowText.size());
    anchorAt = start + wordStart;
    caretAt = start + wordEnd;
    putSelectionOnX11();
    announceCaret();
    restartCaretBlink();
    viewport()->update();
}

void OutputView::selectScreenLineAt(int position)
{
    // The order counts: movedPosition starts from caretAt, so the caret is put on the line first,
    // and the start is taken before the caret moves to the end.
    caretAt = position;
    anchorAt = movedPosition(Move::StartOfLine);
    caretAt = movedPosition(Move::EndOfLine);
    putSelectionOnX11();
    announceCaret();
    restartCaretBlink();
    viewport()->update();
}

void OutputView::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    // A hidden view gives back the spare room it keeps on screen for the next output, as
    // keepLastLines does.
    content.squeeze();
}

void OutputView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartCaretBlink();
}

void OutputView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    caretTimer.stop();
    caretShown = false;
    // The selection is repainted as well, since its colours depend on the focus.
    viewport()->update();
}

void OutputView::restartCaretBlink()
{
    // Shown at once, so the caret stays visible while it is being moved or typed with.
    caretShown = true;
    const int flashTime = QApplication::cursorFlashTime();
    // The flash time covers both phases, so 1000 ms makes the caret change every 500. A time of
    // zero means a steady caret, for which no timer runs.
    if (flashTime > 0 && hasFocus())
        caretTimer.start(flashTime / 2, this);
    else
        caretTimer.stop();
    viewport()->update();
}

void OutputView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == caretTimer.timerId()) {
        caretShown = !caretShown;
        viewport()->update();
    } else if (event->timerId() == dragTimer.timerId()) {
        // One screen line per tick, and the caret is then found again under the resting pointer,
        // where other text now stands.
        scrollByLines(dragPoint.y() < 0 ? -1 : 1);
        caretAt = positionAt(dragPoint);
        viewport()->update();
    } else if (event->timerId() == tripleClickTimer.timerId()) {
        // A basic timer repeats until it is stopped, and this one has to fire once.
        tripleClickTimer.stop();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}
