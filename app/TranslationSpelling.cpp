/*
 * Underlines misspelled words in a text edit, offers corrections in its context menu and keeps the
 * user's word list in the settings. The constructor looks for the dictionary and, when there is
 * one, sets up the highlighter and the event filters. The speller answers queries and the
 * highlighter draws, so an added word must reach both. Without the library or the dictionary the
 * object still works, but it finds no misspellings and leaves the edit's own menu in place.
 */
#include "app/TranslationSpelling.h"

#include "app/UserSettings.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QSettings>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#ifdef ZELVAR_HAVE_SONNET
#include <Sonnet/Highlighter>
#include <Sonnet/Speller>
#include <sonnet_version.h>
#endif

namespace {

// The settings keys of the saved words and language. Changing one would leave the values users
// have already saved unread.
const char wordListKey[] = "spelling/words";
const char languageKey[] = "spelling/language";

} // namespace

// Read from the settings on each call, with ru_RU when nothing is set. An existing checker keeps
// the language it was built with.
QString TranslationSpelling::targetLanguage()
{
    const QString chosen = userSettings().value(QLatin1String(languageKey)).toString();
    return chosen.isEmpty() ? QStringLiteral("ru_RU") : chosen;
}

struct TranslationSpelling::Checker {
    // In the initializers, language is the parameter, not the member. That matters for speller,
    // which is initialized before the member language exists.
    explicit Checker(const QString &language)
        :
#ifdef ZELVAR_HAVE_SONNET
          speller(language),
#endif
          language(language)
    {
    }
#ifdef ZELVAR_HAVE_SONNET
    Sonnet::Speller speller;
    // Stays null when the language has no dictionary, so it is tested, or available is, before
    // use.
    Sonnet::Highlighter *highlighter = nullptr;
#endif
    QString language;
    // Set once in the constructor and never true without the library.
    bool available = false;
};

// The edit is the parent, so this object is deleted with it at the latest. An empty language means
// the one from the settings.
TranslationSpelling::TranslationSpelling(QTextEdit *edit, const QString &language)
    : QObject(edit), edit(edit),
      checker(std::make_unique<Checker>(language.isEmpty() ? targetLanguage() : language))
{
#ifdef ZELVAR_HAVE_SONNET
    const QString checked = checker->language;
    // The name must match exactly: a dictionary listed as "ru" does not serve "ru_RU".
    checker->available = checker->speller.availableLanguages().contains(checked);
    if (!checker->available)
        return;
    checker->speller.setLanguage(checked);
    checker->highlighter = new Sonnet::Highlighter(edit);
    // Made while the library's own default language has no dictionary (a desktop with the
    // translation's dictionary alone), the highlighter leaves its rehighlight timer repeating,
    // and the language set below starts it at 0 ms: a core spun for as long as the tool is open.
    // Each of its starts is meant for one rehighlight.
    for (QTimer *timer : checker->highlighter->findChildren<QTimer *>())
        timer->setSingleShot(true);
        // The library's own setting guesses the language of every sentence by default; a short
        // Russian line guessed as Ukrainian or Bulgarian gets every word underlined.
#if SONNET_VERSION >= QT_VERSION_CHECK(5, 71, 0)
    checker->highlighter->setAutoDetectLanguageDisabled(true);
#endif
    checker->highlighter->setCurrentLanguage(checked);
    // Automatic mode lets the highlighter switch itself off when too many words are wrong; here it
    // has to stay on.
    checker->highlighter->setAutomatic(false);
    const QStringList words = wordList();
    // Session words are not stored by the library, so the saved list is fed in again for each new
    // edit.
    for (const QString &word : words) {
        checker->speller.addToSession(word);
        checker->highlighter->ignoreWord(word);
    }
    // A right click reaches the viewport and the menu key reaches the edit, so both are filtered.
    edit->viewport()->installEventFilter(this);
    edit->installEventFilter(this);
#endif
}

// Defined here, after Checker, because deleting the checker needs its full type.
TranslationSpelling::~TranslationSpelling() = default;

// Call this after the edit has been given another document; the highlighter would otherwise stay
// on the old one. When the document is the same, nothing is done.
void TranslationSpelling::followDocument()
{
#ifdef ZELVAR_HAVE_SONNET
    if (checker->highlighter && checker->highlighter->document() != edit->document())
        checker->highlighter->setDocument(edit->document());
#endif
}

bool TranslationSpelling::isAvailable() const
{
    return checker->available;
}

QString TranslationSpelling::language() const
{
    return checker->language;
}

QString TranslationSpelling::unavailableReason() const
{
#ifdef ZELVAR_HAVE_SONNET
    if (checker->available)
        return QString();
    QString reason = QStringLiteral("Spelling is off: no dictionary for %1 is installed.")
                         .arg(checker->language);
    // The package hint is given for languages that start with "ru", such as ru_RU; others get the
    // first sentence alone.
    if (checker->language.startsWith(QLatin1String("ru")))
        reason += QStringLiteral(" On Debian: hunspell-ru and sonnet-plugins.");
    return reason;
#else
    return QStringLiteral("This build has no spelling library.");
#endif
}

// With no dictionary every word counts as correct, which makes createContextMenu return the plain
// standard menu.
bool TranslationSpelling::isMisspelled(const QString &word) const
{
#ifdef ZELVAR_HAVE_SONNET
    return checker->available && checker->speller.isMisspelled(word);
#else
    Q_UNUSED(word);
    return false;
#endif
}

QStringList TranslationSpelling::suggestions(const QString &word) const
{
#ifdef ZELVAR_HAVE_SONNET
    if (checker->available)
        return checker->speller.suggest(word);
#else
    Q_UNUSED(word);
#endif
    return QStringList();
}

void TranslationSpelling::addToWordList(const QString &word)
{
    if (word.isEmpty())
        return;
    QSettings settings = userSettings();
    QStringList words = settings.value(QLatin1String(wordListKey)).toStringList();
    // A word already saved is not stored twice, but it still goes to the speller below: it may
    // have been saved through another edit after this one loaded its list.
    if (!words.contains(word)) {
        words << word;
        settings.setValue(QLatin1String(wordListKey), words);
    }
#ifdef ZELVAR_HAVE_SONNET
    if (checker->available) {
        checker->speller.addToSession(word);
        checker->highlighter->ignoreWord(word);
        // Clears the underlines already drawn under the word.
        checker->highlighter->rehighlight();
    }
#endif
}

QStringList TranslationSpelling::wordList() const
{
    return userSettings().value(QLatin1String(wordListKey)).toStringList();
}

// The caller owns the returned menu and must delete it. The position is in viewport coordinates,
// as cursorForPosition expects.
QMenu *TranslationSpelling::createContextMenu(const QPoint &position)
{
    QMenu *menu = edit->createStandardContextMenu(position);
    QTextCursor cursor = edit->cursorForPosition(position);
    cursor.select(QTextCursor::WordUnderCursor);
    const QString word = cursor.selectedText();
    if (word.isEmpty() || !isMisspelled(word))
        return menu;

    // New entries go before the first standard action, which gives suggestions, "Add to word
    // list", a separator, then the standard entries. If the menu is empty, first is null and
    // insertAction appends.
    QAction *first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    // At most eight are shown: of twelve suggestions the last four are dropped.
    const QStringList offered = suggestions(word).mid(0, 8);
    for (const QString &suggestion : offered) {
        auto *action = new QAction(suggestion, menu);
        // The lambda holds its own copy of the cursor with the word still selected, so insertText
        // replaces the word. It is mutable because editing changes that copy.
        connect(action, &QAction::triggered, edit, [this, cursor, suggestion]() mutable {
            // One edit step: Ctrl+Z takes the whole word back.
            cursor.beginEditBlock();
            cursor.insertText(suggestion);
            cursor.endEditBlock();
            edit->setTextCursor(cursor);
        });
        menu->insertAction(first, action);
    }
    if (offered.isEmpty()) {
        auto *none = new QAction(QStringLiteral("No suggestions"), menu);
        none->setEnabled(false);
        menu->insertAction(first, none);
    }
    auto *add = new QAction(QStringLiteral("Add to word list"), menu);
    connect(add, &QAction::triggered, this, [this, word] { addToWordList(word); });
    menu->insertAction(first, add);
    menu->insertSeparator(first);
    return menu;
}

bool TranslationSpelling::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ContextMenu && (watched == edit || watched == edit->viewport())) {
        auto *contextEvent = static_cast<QContextMenuEvent *>(event);
        // An event sent to the edit has the edit's coordinates and is mapped to the viewport's;
        // one sent to the viewport already has them.
        const QPoint position = watched == edit
                                    ? edit->viewport()->mapFrom(edit, contextEvent->pos())
                                    : contextEvent->pos();
        QMenu *menu = createContextMenu(position);
        // exec returns once the menu is closed, and a chosen action has run by then, so the menu
        // and its actions can be deleted.
        menu->exec(contextEvent->globalPos());
        delete menu;
        // Stops the event here; passed on, it would make the edit open its own menu as well.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
