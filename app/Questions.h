#pragma once

#include <QString>

#include <functional>

// The one seam through which the windows ask the user to decide: a modal question box by
// default, a test's answer once a handler is installed. Like showMessage, it blocks until the
// user has answered.
namespace Questions {

enum class Kind {
    SaveDiscardCancel, // unsaved translations would be lost: save them, drop them, or stop
    YesNo,             // go ahead or not; no is the default and changes nothing
    // Translations kept after a crash: "Restore", "Open without restoring" (Escape, closing the
    // box, and any answer but the other two) or "Discard".
    RestoreKeepDiscard,
    // The save check when substitutes exist for characters the codec cannot hold: "Substitute
    // and save" (Substitute), "Save with \"?\"" (Yes) or "Cancel" (No: Escape, closing the box,
    // and any other answer).
    SubstituteSaveCancel,
};

enum class Answer { Save, Discard, Cancel, Yes, No, Restore, OpenWithoutRestoring, Substitute };

using Handler = std::function<Answer(Kind kind, const QString &text)>;

Answer ask(Kind kind, const QString &text);

// True only when the user said yes.
bool confirm(const QString &text);

// Installs a handler and returns the one it replaces; an empty handler restores the boxes.
Handler setHandler(Handler handler);

// Asks for a text of several lines (a record's note), starting from the one given: false when
// the user cancels, and the text is then unchanged.
using TextHandler = std::function<bool(const QString &label, QString *text)>;
bool editText(const QString &label, QString *text);
TextHandler setTextHandler(TextHandler handler);

} // namespace Questions
