#pragma once

#include "script/Messages.h"

#include <QString>

#include <exception>
#include <functional>
#include <new>

class QLineEdit;

// What the tool windows (the parser window, the boot executable editor, the Shift-JIS coder)
// share: one bound on the text they show at once, a guard that turns an exception leaving a
// handler into a message, and Enter in a line edit kept from pressing the dialog's default button.
namespace ToolWindow {

// A text box with this much text already takes seconds to lay out, and any file can be opened:
// a read, print or find whose text would pass the bound is refused with a message instead.
constexpr qint64 DefaultShownTextBound = 64 * 1024 * 1024;

// The bound in force, in characters. Tests lower it so that a small file passes it.
qint64 shownTextBound();
qint64 setShownTextBound(qint64 bound); // returns the bound it replaces

bool fitsShownTextBound(qint64 length);

// "The text to show would be up to 2250000000 characters long; a tool window shows at most
// 67108864 characters. Nothing was changed." A text read counts one character a byte, which a
// double-byte character only halves.
QString tooLongMessage(qint64 length);

// Makes room for a text of the given length before a window builds it, so that a failed
// allocation comes before anything has changed. Throws std::bad_alloc when it cannot, and for
// as many calls as a test asked for with failReservations.
void reserveText(QString &text, qint64 length);
void failReservations(int count);

// "Not enough memory to finish this action."
QString outOfMemoryMessage();
// "This action failed: " and the reason.
QString failedActionMessage(const char *reason);

// Runs a slot's work. The toolkit's event loop cannot pass an exception on, so one that leaves
// the work is shown as a message, after beforeMessage (a window may have output to put on screen
// first), and the program keeps running with everything the user has in memory.
template <typename Work>
void runHandler(Work &&work, const std::function<void()> &beforeMessage = {})
{
    QString message;
    try {
        work();
        return;
    } catch (const std::bad_alloc &) {
        message = outOfMemoryMessage();
    } catch (const std::exception &error) {
        message = failedActionMessage(error.what());
    } catch (...) {
        message = failedActionMessage("unknown error");
    }
    if (beforeMessage)
        beforeMessage();
    showMessage(message);
}

// Enter or Return in the line edit runs the action (nothing when it is empty) and goes no
// further: in a dialog it would press the default button, the first of the form, which opens
// a file dialog in both windows that have one.
void onEnter(QLineEdit *field, std::function<void()> action);

} // namespace ToolWindow
