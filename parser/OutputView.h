#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QHash>
#include <QString>
#include <QVector>

#include <climits>

#include <memory>

class QMenu;
class QTextLayout;

// A box for a long, growing output: it holds the text once, with an index of where its rows
// begin, and lays out and paints only the rows on screen, so that a walk of hundreds of thousands
// of lines shows as soon as it is appended. It looks and behaves like a plain-text box in its
// default settings: lines wrap at the box's width, "\n", "\r\n", "\r" and U+2029 each end a
// line, the text can be selected with the mouse and the keyboard, copied, and edited by the user
// (typing, deleting, cutting and pasting plain text, the middle button pasting the selection),
// with undo and redo of those edits; text is dragged out and dropped in, and Ctrl with the
// wheel zooms.
class OutputView : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)

public:
    explicit OutputView(QWidget *parent = nullptr);
    ~OutputView() override;

    // The text exactly as it was appended.
    const QString &text() const { return content; }
    // Moves the caret to the end, dropping a selection, adds the piece there and brings the end
    // into view. A surrogate pair or a "\r\n" split across two pieces is one character or one
    // line end.
    void appendText(const QString &piece);
    // While one lives, appended pieces bring the end into view only once, as the last one ends:
    // a walk hands its text on in hundreds of pieces.
    class AppendBatch {
    public:
        explicit AppendBatch(OutputView &view) : view(view) { ++view.openBatches; }
        ~AppendBatch() { view.closeBatch(); }
        AppendBatch(const AppendBatch &) = delete;
        AppendBatch &operator=(const AppendBatch &) = delete;

    private:
        OutputView &view;
    };
    void clear();
    // Keeps only the last lines, whole lines within maxChars characters.
    void keepLastLines(int maxChars);

    // The selection runs from its anchor to the caret, both offsets into text().
    int anchor() const { return anchorAt; }
    int caret() const { return caretAt; }
    bool hasSelection() const { return anchorAt != caretAt; }
    void setSelection(int anchor, int caret);
    // Puts text in place of the selection, or at the caret, and leaves the caret after it, as
    // typing does.
    void insertText(const QString &text);
    // The selected text with every line end as "\n", as it is copied.
    QString selectedText() const;
    // The offset of the place in text() that a click at this point of the viewport would reach.
    int positionAt(const QPoint &point) const;
    // Where the character at position is drawn in the viewport; empty when it is not on screen.
    QRect characterRect(int position) const;
    // The user's edits can be undone and redone; appended output is no edit of theirs and stays.
    // Cutting the text at its start (clear, keepLastLines) forgets the edits.
    bool isUndoAvailable() const { return !undoSteps.isEmpty(); }
    bool isRedoAvailable() const { return !redoSteps.isEmpty(); }
    // The menu the user gets on a right click.
    QMenu *createContextMenu(QWidget *parent = nullptr);
    // What an input method asks of the caret's row and its place.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    void selectAll();
    void copy() const;
    void cut();
    // Inserts the clipboard's text, each of its line ends as "\n".
    void paste();
    void undo();
    void redo();
    // The font larger or smaller by range points, as Ctrl with the wheel makes it.
    void zoomIn(int range = 1);
    void zoomOut(int range = 1);

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    friend class OutputViewAccessible;
    // A screen line: one line of a row's layout.
    struct ScreenLine {
        int row = 0;
        int line = 0;
        bool operator<(const ScreenLine &other) const
        {
            return row != other.row ? row < other.row : line < other.line;
        }
        bool operator==(const ScreenLine &other) const
        {
            return row == other.row && line == other.line;
        }
    };
    enum class Move {
        NextChar,
        PreviousChar,
        NextWord,
        PreviousWord,
        NextLine,
        PreviousLine,
        StartOfLine,
        EndOfLine,
        NextPage,
        PreviousPage,
        StartOfText,
        EndOfText,
    };

    int rowCount() const { return int(rowStarts.size()); }
    int rowOf(int position) const;
    int rowEnd(int row) const;
    std::shared_ptr<QTextLayout> layoutOf(int row) const;
    qreal margin() const;
    qreal lineHeight(const ScreenLine &line) const;
    bool nextLine(ScreenLine &line) const;
    bool previousLine(ScreenLine &line) const;
    ScreenLine lineOf(int position) const;
    ScreenLine lastLine() const;
    // The top line that shows `bottom` as the last line on screen (extra: room below it).
    ScreenLine topShowingAtBottom(ScreenLine bottom, qreal extra) const;
    ScreenLine endTop() const;
    // Each row on screen with where it is drawn and its first line on screen, from the top line
    // down to the viewport's bottom.
    template <typename Visit> void forEachRowOnScreen(Visit visit) const;

    // Indexes the rows from position on, after the last row start kept; stops once a row begins
    // at stopAt (a line start).
    void indexRowsFrom(int position, int stopAt = INT_MAX);
    // Puts text in place of [start, end), which never begins or ends inside a "\r\n" or a
    // surrogate pair, and leaves the caret after it.
    void replaceRange(int start, int end, const QString &text);
    bool editByKey(QKeyEvent *event);
    bool isEditingKey(QKeyEvent *event) const;
    void deleteSelected();
    // The start of the character before position: a surrogate pair or a "\r\n" is one.
    int previousCharacter(int position) const;
    void dropLayoutsFrom(int row);
    void dropAllLayouts() const;
    void closeBatch();
    void setTop(ScreenLine line);
    void scrollToEnd();
    void scrollByLines(int count);
    // The bar's arrows and the clicks beside its handle step by screen lines and screens.
    void stepScrollBar(int action);
    int linesPerPage() const;
    void ensureCaretVisible();
    void updateScrollBar();
    void moveCaret(Move move, bool keepAnchor);
    int movedPosition(Move move);
    void selectWordAt(int position);
    void selectScreenLineAt(int position);
    void putSelectionOnX11();
    // Tells assistive tools where the caret or the selection is now.
    void announceCaret();
    void restartCaretBlink();
    void dragTo(const QPoint &point);
    // Drags the selection out; a move to another place deletes it here.
    void startTextDrag();
    void recordEdit(int start, const QString &removed, const QString &inserted);
    void forgetEdits();

    QString content;
    // Where each row begins. A row is a line, or a part of a line longer than MaxRowChars.
    QVector<int> rowStarts;
    mutable QHash<int, std::shared_ptr<QTextLayout>> layouts;
    mutable int layoutChars = 0;
    // The viewport's width the cached layouts wrap at.
    mutable int laidOutWidth = -1;

    ScreenLine top;
    // Whether the view keeps the end in view as text is appended and the box is resized.
    bool followEnd = true;
    bool settingScrollBar = false;
    int openBatches = 0;
    bool endPending = false;
    int wheelRemainder = 0;

    int anchorAt = 0;
    int caretAt = 0;
    qreal preferredX = -1;
    bool caretShown = false;
    bool dragging = false;
    QPoint dragPoint;
    QPoint doubleClickPoint;
    // A press inside the selection may start a drag of it.
    bool maybeTextDrag = false;
    QPoint textDragStart;
    // While the selection is dragged out: a drop here moves it within the text.
    bool draggingText = false;
    bool droppedHere = false;
    // One edit: at start, removed gave way to inserted.
    struct Edit {
        int start = 0;
        QString removed;
        QString inserted;
    };
    QVector<Edit> undoSteps;
    QVector<Edit> redoSteps;
    bool recordingEdits = true;
    bool typing = false;
    QBasicTimer caretTimer;
    QBasicTimer dragTimer;
    QBasicTimer tripleClickTimer;
};
