/*
 * Holds the editable translations of one walked script: its record texts and review marks, what is
 * unsaved among them, and an undo history. An edit normally becomes a Step of per-record Changes,
 * which push applies to the model and the marks and appends to history; undo and redo later run
 * that step backward or forward and flip its applied flag. reset has to follow a walk, because it
 * builds the tables that translate between record numbers and command indexes. Unsaved state is
 * separate from history: texts are measured against savedTexts and marks against savedMarks, so
 * undoing past a save makes a record modified again.
 */
#include "script/TranslationDocument.h"

#include "script/FileIO.h"
#include "script/LocalizedTextOrder.h"
#include "script/RecordStatus.h"
#include "script/TextCodecs.h"

#include <QTextCodec>

#include <algorithm>

namespace {

// The editor stores every text with a closing line feed, so a text saved without one (a record
// never shown, in a patch of every record) is the same translation.
bool sameTranslation(const QString &a, const QString &b)
{
    // Both sides are completed with the closing line feed before comparing, so "abc" and "abc\n"
    // are equal while "abc" and "abd\n" are not.
    return withClosingLineFeed(a) == withClosingLineFeed(b);
}

RecordReview withoutSourceChanged(RecordReview review)
{
    review.sourceChanged = false;
    return review;
}

// Callers may pass a null error when they do not want the message.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// datObject is taken from ownModel, so ownModel has to be declared before it in the class: members
// are initialised in declaration order. Registering QVector<int> lets signals that carry command
// lists pass through queued connections.
TranslationDocument::TranslationDocument(QObject *parent)
    : QObject(parent), ownModel(std::make_unique<DatObject>()), datObject(ownModel.get())
{
    qRegisterMetaType<QVector<int>>("QVector<int>");
}

// Here the model belongs to the caller and is held by plain pointer, so it must outlive the
// document.
TranslationDocument::TranslationDocument(DatObject &model, QObject *parent)
    : QObject(parent), datObject(&model)
{
    qRegisterMetaType<QVector<int>>("QVector<int>");
}

TranslationDocument::~TranslationDocument() = default;

// A binary search, so changes must be sorted by command; push sorts them before a step enters
// history. With changes of commands 3, 7 and 9, asking for 8 stops at 9, which is not equal, and
// gives false.
bool TranslationDocument::Step::touches(int command) const
{
    const auto found =
        std::lower_bound(changes.cbegin(), changes.cend(), command,
                         [](const Change &change, int wanted) { return change.command < wanted; });
    return found != changes.cend() && found->command == command;
}

// Starts over on the model as the walk left it. The three flags are read before anything is
// cleared, so that emitState can tell which of them flipped, and signals go out last, when
// listeners can already read the new tables.
void TranslationDocument::reset(const QString &scriptPath, const WalkFacts &walk)
{
    const bool wasModified = isModified();
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    script = scriptPath;
    patch.clear();
    walked = walk;
    // Position n of this list is record number n, its value the command index. recordNumbers is
    // the inverse, so the two must be rebuilt together.
    commandsOfRecords = datObject->recordCommands();
    recordNumbers.clear();
    recordNumbers.reserve(commandsOfRecords.size());
    for (int n = 0; n < commandsOfRecords.size(); ++n)
        recordNumbers.insert(commandsOfRecords.at(n), n);
    marks.clear();
    savedMarks.clear();
    savedTexts.clear();
    history.clear();
    typingOpen = false;
    // savedTexts is empty by now, so each text the model already holds is compared with its
    // source, and one that differs counts as unsaved.
    compareAll();
    emit recordsReset();
    emitState(wasModified, couldUndo, couldRedo);
}

// A number outside the records gives -1: with 5 records, 0 to 4 are valid and 5 is not.
int TranslationDocument::commandOfRecord(int number) const
{
    return number >= 0 && number < commandsOfRecords.size() ? commandsOfRecords.at(number) : -1;
}

// A record without an entry of its own reads as its source with the closing line feed, the form
// the editor would store, so showing it does not look like an edit.
QString TranslationDocument::text(int command) const
{
    const int entry = datObject->findLocalizedText(command);
    return entry == -1 ? withClosingLineFeed(datObject->sourceText(command))
                       : datObject->localizedTexts.at(entry).text;
}

QString TranslationDocument::sourceText(int command) const
{
    return datObject->sourceText(command);
}

bool TranslationDocument::isTranslated(int command) const
{
    return !RecordStatus::isUntranslatedText(sourceText(command), text(command));
}

// Marks are kept by record number while callers speak in command indexes, hence the conversion.
RecordReview TranslationDocument::review(int command) const
{
    return marks.at(recordNumber(command));
}

bool TranslationDocument::isRecordModified(int command) const
{
    const int number = recordNumber(command);
    return unsavedTexts.contains(command) || marks.at(number) != savedMarks.at(number);
}

// Gives command indexes in ascending order, each once, for records with an unsaved text or an
// unsaved mark.
QList<int> TranslationDocument::modifiedRecords() const
{
    QSet<int> records = unsavedTexts;
    QSet<int> marked;
    for (int number : marks.records())
        marked.insert(number);
    // A mark removed since the last save is found only among the saved ones, so both sides have to
    // be gathered before comparing.
    for (int number : savedMarks.records())
        marked.insert(number);
    for (int number : qAsConst(marked)) {
        if (marks.at(number) != savedMarks.at(number))
            records.insert(commandOfRecord(number));
    }
    QList<int> sorted = records.values();
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Brings one record's membership in unsavedTexts up to date, and has to run after each write of
// its text. A record absent from savedTexts is measured against its source, so putting the source
// text back makes it unmodified.
void TranslationDocument::noteRecord(int command)
{
    const auto saved = savedTexts.constFind(command);
    const QString savedText =
        saved == savedTexts.cend() ? withClosingLineFeed(sourceText(command)) : *saved;
    if (sameTranslation(text(command), savedText))
        unsavedTexts.remove(command);
    else
        unsavedTexts.insert(command);
}

// Rebuilds unsavedTexts from nothing. Callers that replace savedTexts must do so first, since
// noteRecord compares against it.
void TranslationDocument::compareAll()
{
    unsavedTexts.clear();
    for (const LocalizedText &entry : qAsConst(datObject->localizedTexts))
        noteRecord(entry.commandIndex);
}

// The arguments are the flags as they were before the change; a signal goes out only for a flag
// that differs now. The first edit after a save thus sends modifiedChanged(true), and the second
// sends nothing.
void TranslationDocument::emitState(bool wasModified, bool couldUndo, bool couldRedo)
{
    if (wasModified != isModified())
        emit modifiedChanged(isModified());
    if (couldUndo != canUndo())
        emit canUndoChanged(canUndo());
    if (couldRedo != canRedo())
        emit canRedoChanged(canRedo());
}

// Works out the before and after of one record without touching it. It reads the current text and
// marks, so it has to run before the step is applied.
TranslationDocument::Change TranslationDocument::changeFor(const RecordChange &change) const
{
    Change made;
    made.command = change.command;
    if (change.changesText) {
        made.textBefore = text(change.command);
        made.textAfter = change.text;
        // This comparison is exact, so adding just a closing line feed is still a change to store.
        // The test below that clears sourceChanged ignores the line feed, because such a change is
        // no new translation.
        made.text = made.textBefore != made.textAfter;
    }
    made.reviewBefore = review(change.command);
    made.reviewAfter = change.changesReview ? change.review : made.reviewBefore;
    // A new text is the translator's answer to a changed source, unless it is the carried one.
    if (change.carriedOverChangedSource)
        made.reviewAfter.sourceChanged = true;
    else if (made.text && !sameTranslation(made.textBefore, made.textAfter))
        made.reviewAfter.sourceChanged = false;
    // Compared after sourceChanged was adjusted, so a plain text edit can carry a review change
    // with it, and undoing the step brings the flag back.
    made.review = made.reviewBefore != made.reviewAfter;
    return made;
}

// Writes one side of a step into the model and the marks: the after values going forward, the
// before values going back. It sends no signals and leaves the applied flag alone; push and run do
// both.
void TranslationDocument::apply(const Step &step, bool forward)
{
    // Stays -1 for a step of review marks alone, which then adds no text entries to the model. For
    // text changes of commands 4 and 12 it becomes 12, and entries are filled up to there.
    int last = -1;
    for (const Change &change : step.changes) {
        if (change.text)
            last = qMax(last, change.command);
    }
    // A text patch keeps its texts in the order of the entries: the records before a changed one
    // get theirs first, as stepping to it would have given them.
    if (last != -1)
        fillLocalizedTextsThrough(*datObject, last);
    for (const Change &change : step.changes) {
        if (change.text)
            datObject->setLocalizedText(change.command,
                                        forward ? change.textAfter : change.textBefore);
        if (change.review)
            marks.set(recordNumber(change.command),
                      forward ? change.reviewAfter : change.reviewBefore);
        // Has to follow the write above, since it reads the text back from the model.
        noteRecord(change.command);
    }
}

// Undone steps of other records survive and can still be redone. With undone steps on records 5
// and 9, a new change of 9 drops the second alone. The loop runs from the end so that a removal
// does not shift the positions still to be visited.
void TranslationDocument::dropUndoneTouching(const Step &step)
{
    // An undone step of a record that changes again can never come back in its order.
    for (int i = history.size() - 1; i >= 0; --i) {
        const Step &old = history.at(i);
        if (old.applied)
            continue;
        const bool shared = std::any_of(step.changes.cbegin(), step.changes.cend(),
                                        [&old](const Change &c) { return old.touches(c.command); });
        if (shared)
            history.remove(i);
    }
}

// The way new steps enter history. With alreadyApplied the model and the marks must hold the after
// values already, as loadPatch arranges; the step is then recorded and announced but not written
// again.
void TranslationDocument::push(Step step, bool alreadyApplied)
{
    // Only the changes that change something.
    step.changes.erase(std::remove_if(step.changes.begin(), step.changes.end(),
                                      [](const Change &c) { return !c.text && !c.review; }),
                       step.changes.end());
    // A step that changes nothing leaves history, the open typing run and the undone steps
    // untouched, and no signal is sent.
    if (step.changes.isEmpty())
        return;
    // Step::touches searches by halves and depends on this order.
    std::sort(step.changes.begin(), step.changes.end(),
              [](const Change &a, const Change &b) { return a.command < b.command; });
    const bool wasModified = isModified();
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    if (!alreadyApplied)
        apply(step, true);
    step.applied = true;
    dropUndoneTouching(step);
    QVector<int> commands;
    for (const Change &change : qAsConst(step.changes))
        commands << change.command;
    // Any step that is not typing closes the run, so the next keystroke starts a step of its own.
    typingOpen = step.typing;
    // The step is moved into history here and must not be read afterwards; pushed refers to it in
    // its new place.
    const Step &pushed = (history.append(std::move(step)), history.constLast());
    for (const Change &change : pushed.changes) {
        if (change.text)
            emit recordTextChanged(change.command);
        if (change.review)
            emit reviewChanged(change.command);
    }
    emit recordsChanged(commands);
    emitState(wasModified, couldUndo, couldRedo);
}

// Takes the whole text of a record after each edit, not the single key. An identical text does
// nothing, a difference of the closing line feed goes to the model without a step, typing on in
// the same record extends the last step, and anything else opens a new one.
void TranslationDocument::typeText(int command, const QString &typed)
{
    if (!isRecord(command))
        return;
    const QString before = text(command);
    if (before == typed)
        return;
    if (sameTranslation(before, typed)) {
        // The editor showing the record stores it with its closing line feed; no step of the
        // history, and the record stays as saved or unsaved as it was.
        const bool wasModified = isModified();
        datObject->setLocalizedText(command, typed);
        noteRecord(command);
        emit recordTextChanged(command);
        emitState(wasModified, canUndo(), canRedo());
        return;
    }
    // Joining needs the last step to be typing, in place, and of this record alone. Its textBefore
    // is kept, so typing "a", "ab", "abc" makes one step, and one undo returns to the text before
    // "a". Undone steps of this record need no dropping here: the push that opened the run did
    // that, and run closes the run on any undo.
    if (typingOpen && !history.isEmpty()) {
        Step &last = history.last();
        if (last.typing && last.applied && last.changes.size() == 1 &&
            last.changes.first().command == command) {
            const bool wasModified = isModified();
            Change &change = last.changes.first();
            change.textAfter = typed;
            datObject->setLocalizedText(command, typed);
            noteRecord(command);
            // Typing back to the starting text leaves nothing to undo, so the step goes. The
            // reference change is dead after removeLast.
            const bool undoneWhole = change.textAfter == change.textBefore;
            if (undoneWhole)
                history.removeLast();
            emit recordTextChanged(command);
            emit recordsChanged({command});
            // An applied step existed until now, so the earlier undo state is true by definition;
            // canUndoChanged goes out only when removing the step left none.
            emitState(wasModified, true, canRedo());
            // The run's step is gone. Left open, the run could let the next keystroke join an
            // older typing step of the same record.
            if (undoneWhole)
                typingOpen = false;
            return;
        }
    }
    Step step;
    step.what = QStringLiteral("typing");
    step.typing = true;
    Change change;
    change.command = command;
    change.text = true;
    change.textBefore = before;
    change.textAfter = typed;
    // Typing answers a changed source, so the flag is cleared within the same step and one undo
    // restores both text and flag.
    if (review(command).sourceChanged) {
        change.review = true;
        change.reviewBefore = review(command);
        change.reviewAfter = withoutSourceChanged(change.reviewBefore);
    }
    step.changes << change;
    push(std::move(step));
}

// False for a command that is no record, and also when the record already holds exactly this text.
bool TranslationDocument::setText(int command, const QString &newText, const QString &what)
{
    if (!isRecord(command))
        return false;
    RecordChange change;
    change.command = command;
    change.text = newText;
    return changeRecords(what, {change}) == 1;
}

// Replaces the whole review of a record, so callers that change one field start from a copy of the
// current one, as setNeedsReview and setNote do.
bool TranslationDocument::setReview(int command, const RecordReview &newReview, const QString &what)
{
    if (!isRecord(command))
        return false;
    RecordChange change;
    change.command = command;
    change.changesText = false;
    change.changesReview = true;
    change.review = newReview;
    return changeRecords(what, {change}) == 1;
}

bool TranslationDocument::setNeedsReview(int command, bool needsReview)
{
    RecordReview changed = review(command);
    changed.needsReview = needsReview;
    // Reviewed is the translator's answer to a changed source too.
    if (!needsReview)
        changed.sourceChanged = false;
    return setReview(command, changed,
                     needsReview ? QStringLiteral("needs review") : QStringLiteral("reviewed"));
}

bool TranslationDocument::setNote(int command, const QString &note)
{
    RecordReview changed = review(command);
    changed.note = note;
    return setReview(command, changed, QStringLiteral("note"));
}

// Makes one step of many records, so a single undo takes all of them back, and returns how many
// records really change. Given "a" for record 5, then "b" for 5, and for 7 the text it already
// has, the step holds "a" for 5 and the result is 1.
int TranslationDocument::changeRecords(const QString &what, const QVector<RecordChange> &changes)
{
    Step step;
    step.what = what;
    QSet<int> seen;
    for (const RecordChange &change : changes) {
        // The first change of a record counts; a record given twice is a caller's slip.
        if (!isRecord(change.command) || seen.contains(change.command))
            continue;
        seen.insert(change.command);
        const Change made = changeFor(change);
        if (made.text || made.review)
            step.changes << made;
    }
    // Counted before the step is moved away.
    const int changed = step.changes.size();
    push(std::move(step));
    return changed;
}

// For texts that were written into the model without going through a step. An empty list means any
// record may have changed, so the whole history goes; otherwise just the steps touching a named
// record are dropped, applied or not, because their before and after texts no longer fit the
// model. Marks are not touched, so reviewChanged is not sent.
void TranslationDocument::takeModelChanges(const QVector<int> &commands)
{
    const bool wasModified = isModified();
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    typingOpen = false;
    const QVector<int> changed = commands.isEmpty() ? commandsOfRecords : commands;
    if (commands.isEmpty()) {
        history.clear();
        compareAll();
    } else {
        for (int i = history.size() - 1; i >= 0; --i) {
            const Step &step = history.at(i);
            if (std::any_of(changed.cbegin(), changed.cend(),
                            [&step](int command) { return step.touches(command); }))
                history.remove(i);
        }
        for (int command : changed)
            noteRecord(command);
    }
    for (int command : changed)
        emit recordTextChanged(command);
    emit recordsChanged(changed);
    emitState(wasModified, couldUndo, couldRedo);
}

// Looks through all steps, not just the last one: undoInRecord can leave undone steps between
// applied ones.
bool TranslationDocument::canUndo() const
{
    return std::any_of(history.cbegin(), history.cend(), [](const Step &s) { return s.applied; });
}

bool TranslationDocument::canRedo() const
{
    return std::any_of(history.cbegin(), history.cend(), [](const Step &s) { return !s.applied; });
}

// Picks the same step as undo does, so the text shown names what undo will take back; redoText
// matches redo in the same way.
QString TranslationDocument::undoText() const
{
    for (int i = history.size() - 1; i >= 0; --i) {
        if (history.at(i).applied)
            return history.at(i).what;
    }
    return QString();
}

QString TranslationDocument::redoText() const
{
    for (const Step &step : history) {
        if (!step.applied)
            return step.what;
    }
    return QString();
}

// Undo and redo meet here. The step keeps its place in history and only its applied flag flips. A
// position of -1, which the per-record searches give when nothing fits, returns an empty list and
// sends no signal.
QVector<int> TranslationDocument::run(int position, bool forward)
{
    if (position < 0 || position >= history.size())
        return {};
    const bool wasModified = isModified();
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    typingOpen = false;
    Step &step = history[position];
    apply(step, forward);
    step.applied = forward;
    QVector<int> commands;
    for (const Change &change : qAsConst(step.changes)) {
        commands << change.command;
        if (change.text)
            emit recordTextChanged(change.command);
        if (change.review)
            emit reviewChanged(change.command);
    }
    emit recordsChanged(commands);
    emitState(wasModified, couldUndo, couldRedo);
    return commands;
}

QVector<int> TranslationDocument::undo()
{
    // The latest step still in place: no later step is in place, so it undoes cleanly.
    for (int i = history.size() - 1; i >= 0; --i) {
        if (history.at(i).applied)
            return run(i, false);
    }
    return {};
}

QVector<int> TranslationDocument::redo()
{
    // The earliest undone step: every step before it is in place.
    for (int i = 0; i < history.size(); ++i) {
        if (!history.at(i).applied)
            return run(i, true);
    }
    return {};
}

// Finds the step that undo would take back for one record, or -1. If step 0 changed records 3 and
// 7 and step 1 changed 7, asking for 3 finds step 0, but step 1 is in place on 7, so the answer is
// -1. Once step 1 is undone, step 0 becomes available.
int TranslationDocument::undoableInRecord(int command) const
{
    int latest = -1;
    for (int i = history.size() - 1; i >= 0 && latest == -1; --i) {
        if (history.at(i).applied && history.at(i).touches(command))
            latest = i;
    }
    if (latest == -1)
        return -1;
    // Each record the step changed must still hold what the step left there.
    const Step &step = history.at(latest);
    for (int i = latest + 1; i < history.size(); ++i) {
        const Step &later = history.at(i);
        if (!later.applied)
            continue;
        for (const Change &change : step.changes) {
            if (later.touches(change.command))
                return -1;
        }
    }
    return latest;
}

// The mirror of undoableInRecord, with two ways to be blocked. If step 0 changed record 7 and step
// 1 changed 3 and 7, and both are undone, asking for 3 finds step 1, but step 0 has to be redone
// first, so the answer is -1.
int TranslationDocument::redoableInRecord(int command) const
{
    int earliest = -1;
    for (int i = 0; i < history.size() && earliest == -1; ++i) {
        if (!history.at(i).applied && history.at(i).touches(command))
            earliest = i;
    }
    if (earliest == -1)
        return -1;
    // Each record the step changes must be back where the step found it.
    const Step &step = history.at(earliest);
    for (int i = 0; i < earliest; ++i) {
        const Step &before = history.at(i);
        if (before.applied)
            continue;
        for (const Change &change : step.changes) {
            if (before.touches(change.command))
                return -1;
        }
    }
    // An applied step of the record after it would be undone first.
    for (int i = earliest + 1; i < history.size(); ++i) {
        const Step &later = history.at(i);
        if (!later.applied)
            continue;
        for (const Change &change : step.changes) {
            if (later.touches(change.command))
                return -1;
        }
    }
    return earliest;
}

QVector<int> TranslationDocument::undoInRecord(int command)
{
    return run(undoableInRecord(command), false);
}

QVector<int> TranslationDocument::redoInRecord(int command)
{
    return run(redoableInRecord(command), true);
}

// An empty string means the script can be saved. The script is built from the model's commands, so
// the model must hold all of them in the file's own order; the first condition that fails gives
// the message.
QString TranslationDocument::scriptSaveRefusal() const
{
    const QString nothingWritten = QStringLiteral(" Nothing was written.");
    if (!walked.ran || datObject->commands.isEmpty())
        return QStringLiteral("There is no script to save: the last walk put no commands into "
                              "the model (is \"Заполнять объект dat\" off?).") +
               nothingWritten;
    if (walked.followedJumps)
        return QStringLiteral("This script was walked with \"Исполнять команды goto\" on: the "
                              "model holds the commands in the order the jumps took, not the "
                              "script's own, and cannot be saved as a script. Open it again with "
                              "the option off.") +
               nothingWritten;
    if (walked.startOffset != 8)
        return QStringLiteral("The last walk began at offset %1, not behind the header at 8: the "
                              "model lacks the commands before it and cannot be saved as a "
                              "script.")
                   .arg(walked.startOffset) +
               nothingWritten;
    if (walked.stoppedEarly)
        return QStringLiteral("The walk of this script stopped before its end (see the parser "
                              "window): the model lacks the commands behind that point and cannot "
                              "be saved as a script.") +
               nothingWritten;
    return QString();
}

QVector<SaveProblem> TranslationDocument::saveProblems(QTextCodec *codec) const
{
    // A copy is sorted, since the order of the model's own entries matters to text patches and
    // must stay as it is.
    QVector<LocalizedText> entries = datObject->localizedTexts;
    std::sort(entries.begin(), entries.end(), [](const LocalizedText &a, const LocalizedText &b) {
        return a.commandIndex < b.commandIndex;
    });
    QVector<SaveProblem> problems;
    for (const LocalizedText &entry : qAsConst(entries)) {
        // The one rule of the length limit, as the length display and the records window
        // measure it.
        const RecordStatus::Measure measured =
            RecordStatus::measure(codec, sourceText(entry.commandIndex), entry.text, false);
        SaveProblem problem;
        problem.command = entry.commandIndex;
        problem.bytes = measured.bytes;
        problem.tooLong = measured.flags & RecordStatus::TooLong;
        // The search for the lost characters runs only for texts already measured as unencodable;
        // lost stays empty for a text that is merely too long.
        if (measured.flags & RecordStatus::Unencodable)
            problem.lost = findUnencodableCharacters(codec, entry.text);
        if (problem.tooLong || !problem.lost.isEmpty())
            problems << problem;
    }
    return problems;
}

// An empty string means there is nothing to ask. At most 20 problems are listed: with 23, the text
// holds 20 lines and "... and 3 more."
QString TranslationDocument::saveProblemsQuestion(QTextCodec *codec, const QString &codecName) const
{
    constexpr int MaxListed = 20;
    const QVector<SaveProblem> problems = saveProblems(codec);
    if (problems.isEmpty())
        return QString();
    QStringList lines;
    for (int i = 0; i < problems.size() && i < MaxListed; ++i) {
        const SaveProblem &problem = problems.at(i);
        // One record can have both problems; they are then joined with "; " on its line. Both
        // values of the first message go in through one arg call, so a percent sign among the
        // characters is not taken for a place marker.
        QStringList found;
        if (!problem.lost.isEmpty())
            found << QStringLiteral("%1 cannot be written in %2 and would be saved as \"?\"")
                         .arg(describeCharacters(problem.lost.characters), codecName);
        if (problem.tooLong)
            found << QStringLiteral("%1 bytes, %2 over the limit of %3")
                         .arg(problem.bytes)
                         .arg(problem.bytes - RecordByteLimit)
                         .arg(RecordByteLimit);
        lines << QStringLiteral("command %1: ").arg(problem.command) +
                     found.join(QStringLiteral("; "));
    }
    if (problems.size() > MaxListed)
        lines << QStringLiteral("... and %1 more.").arg(problems.size() - MaxListed);
    return QStringLiteral("These texts will not be saved as they are shown:\n") +
           lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nSave the script anyway?");
}

// Only produces the bytes. The saved state stays as it was until markScriptSaved is called, which
// belongs after the file was really written.
bool TranslationDocument::buildScript(QTextCodec *codec, QByteArray *out, QString *error)
{
    const QString refusal = scriptSaveRefusal();
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        return false;
    }
    datObject->localizedCodec = codec;
    return datObject->buildLocalizedScript(out, error);
}

// Makes the texts as the codec can hold them the new saved state. If a character turns into "?",
// savedTexts gets the "?" while the model keeps the character, so compareAll leaves that record
// unsaved. With no codec the texts are taken as they are. savedMarks is not updated, so unsaved
// marks stay unsaved.
void TranslationDocument::markScriptSaved(QTextCodec *codec, const QString &path)
{
    const bool wasModified = isModified();
    savedTexts.clear();
    // A script holds what its codec can: a translation it holds with "?" in place of some
    // characters is saved only once a patch holds it.
    for (const LocalizedText &entry : qAsConst(datObject->localizedTexts))
        savedTexts.insert(entry.commandIndex,
                          codec ? codec->toUnicode(codec->fromUnicode(entry.text)) : entry.text);
    compareAll();
    emit scriptSaved(path);
    emitState(wasModified, canUndo(), canRedo());
}

bool TranslationDocument::buildPatch(QByteArray *out, QString *error) const
{
    if (commandsOfRecords.isEmpty()) {
        setError(error, QStringLiteral("This script has no records, so there are no texts to save "
                                       "in a text patch. Nothing was written."));
        return false;
    }
    return buildTextPatchOfEveryRecord(*datObject, out, error);
}

// marks is handed over by address, so the rules must not outlive the document.
UserFileWrite TranslationDocument::patchWriteRules() const
{
    UserFileWrite rules;
    rules.keptFile = script;
    rules.everyRecord = true;
    rules.marks = &marks;
    return rules;
}

bool TranslationDocument::savePatch(const QString &path, QString *error)
{
    // buildPatch is called here just for its refusal: without records it fills the error and
    // returns false.
    if (commandsOfRecords.isEmpty()) {
        QByteArray none;
        return buildPatch(&none, error);
    }
    if (!datObject->saveTextPatch(path, patchWriteRules(), error))
        return false;
    markPatchSaved(path);
    return true;
}

// A patch holds texts and marks, so both become the saved state here, unlike after saving a
// script. The texts are taken without a codec round trip, which clears records that a script save
// left unsaved.
void TranslationDocument::markPatchSaved(const QString &path)
{
    const bool wasModified = isModified();
    patch = path;
    savedTexts.clear();
    for (const LocalizedText &entry : qAsConst(datObject->localizedTexts))
        savedTexts.insert(entry.commandIndex, entry.text);
    savedMarks = marks;
    compareAll();
    emit patchSaved(path);
    emitState(wasModified, canUndo(), canRedo());
}

// Reads and checks a patch without changing the document. The result is built in a local and moved
// out at the end, so on failure *file keeps what it had. patchCountQuestion and loadPatch then
// work on that result.
bool TranslationDocument::parsePatch(const QString &path, const QByteArray &bytes, PatchFile *file,
                                     QString *error) const
{
    PatchFile read;
    read.path = path;
    read.bytes = bytes;
    if (!readTextPatchTexts(bytes, &read.texts, error))
        return false;
    if (!loadReviewMarks(path, bytes, recordCount(), &read.marks, &read.marksMatchPatch, error))
        return false;
    *file = std::move(read);
    return true;
}

// An empty string means no question: the counts agree, or there are no records to load into. A
// patch of 12 texts for 10 records asks, and so does one of 8.
QString TranslationDocument::patchCountQuestion(const PatchFile &file) const
{
    const int records = recordCount();
    if (records == 0 || file.texts.size() == records)
        return QString();
    return shownPath(file.path) + QLatin1Char('\n') +
           patchCountMismatchText(file.texts.size(), records) +
           QStringLiteral(" Load text n into record n for the records both have, leaving the "
                          "rest as they are?");
}

// Loads texts and marks as one undoable step. The model stores the texts itself, so the step is
// pieced together around that call and pushed as already applied. If the model refuses, the
// function returns before marks, patch path or saved state have changed.
bool TranslationDocument::loadPatch(const PatchFile &file, QString *error)
{
    const bool wasModified = isModified();
    // With 10 records, a patch of 12 texts reaches 10 and one of 8 reaches 8; the last two records
    // then keep their texts.
    const int reached = qMin(int(file.texts.size()), recordCount());
    Step step;
    step.what = QStringLiteral("load patch");
    // The texts the patch replaces, kept before the model checks and stores it.
    for (int n = 0; n < reached; ++n) {
        Change change;
        change.command = commandsOfRecords.at(n);
        change.textBefore = text(change.command);
        step.changes << change;
    }
    TextPatchLoad load;
    if (!datObject->loadPatchTexts(file.texts, PatchCountMismatch::LoadWhatFits, &load, error))
        return false;
    for (Change &change : step.changes) {
        // Read back from the model instead of from the file, so the step records what was really
        // stored.
        change.textAfter = text(change.command);
        change.text = change.textAfter != change.textBefore;
    }
    // The marks of the patch replace those of every record.
    QSet<int> marked;
    for (int number : marks.records())
        marked.insert(number);
    for (int number : file.marks.records())
        marked.insert(number);
    // Maps a command to its place in step.changes, so that a record whose text and mark both
    // change gets one Change and not two.
    QHash<int, int> positions;
    for (int i = 0; i < step.changes.size(); ++i)
        positions.insert(step.changes.at(i).command, i);
    for (int number : qAsConst(marked)) {
        const int command = commandOfRecord(number);
        // Skips marks beyond this script's records and marks that are equal already.
        if (command == -1 || marks.at(number) == file.marks.at(number))
            continue;
        if (!positions.contains(command)) {
            Change change;
            change.command = command;
            // The size before appending is the index the new Change will get, so this must come
            // first. The appended changes may be out of order; push sorts them.
            positions.insert(command, step.changes.size());
            step.changes << change;
        }
        Change &change = step.changes[positions.value(command)];
        change.review = true;
        change.reviewBefore = marks.at(number);
        change.reviewAfter = file.marks.at(number);
        marks.set(number, change.reviewAfter);
    }
    // savedTexts is not cleared below: records the patch did not reach keep their earlier saved
    // text and stay as modified as they were.
    patch = file.path;
    // The records the patch reached now hold what its file holds.
    for (int n = 0; n < reached; ++n)
        savedTexts.insert(commandsOfRecords.at(n), file.texts.at(n));
    savedMarks = file.marks;
    compareAll();
    // push reads isModified only after the load has taken effect, so it sees no flip and sends no
    // modifiedChanged. The flip against the state at the start of this function is therefore
    // announced here, after the step's own signals.
    const bool modifiedAfterLoad = isModified();
    push(std::move(step), true);
    emit patchLoaded(file.path);
    if (wasModified != modifiedAfterLoad)
        emit modifiedChanged(modifiedAfterLoad);
    return true;
}

// Brings recovered texts and marks back as an ordinary step, so it can be undone. The saved state
// is not touched, so restored texts that differ from it count as unsaved. Returns true even when
// nothing differed.
bool TranslationDocument::restoreRecovery(const QByteArray &bytes,
                                          const ReviewMarks &recoveredMarks, QString *error)
{
    QStringList texts;
    if (!readTextPatchTexts(bytes, &texts, error))
        return false;
    if (recordCount() == 0) {
        setError(error, QStringLiteral("This script has no records to restore translations into."));
        return false;
    }
    QVector<RecordChange> changes;
    for (int n = 0; n < recordCount(); ++n) {
        RecordChange change;
        change.command = commandsOfRecords.at(n);
        // A recovery with fewer texts than records still gives the rest their marks: with 8 texts
        // and 10 records, records 8 and 9 take part with their review alone.
        change.changesText = n < texts.size();
        if (change.changesText) {
            change.text = texts.at(n);
            // A record the recovery holds as its source stays as the editor would show it.
            if (sameTranslation(change.text, text(change.command)))
                change.changesText = false;
        }
        change.changesReview = true;
        change.review = recoveredMarks.at(n);
        if (change.changesText || change.review != review(change.command))
            changes << change;
    }
    changeRecords(QStringLiteral("restore"), changes);
    return true;
}
