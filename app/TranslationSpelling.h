#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

class QMenu;
class QTextEdit;

// Spelling for the translation edit: misspelt words are underlined as the translator types,
// the context menu offers the dictionary's suggestions and "Add to word list", and the words the
// translator added are kept in the per-user settings. Every text is checked in the language of
// the translation, never in one the library guesses per sentence (a short Russian line guessed
// as another language would be marked all over). Built without the spelling library, or with no
// dictionary for the language installed, it does nothing and isAvailable says so.
class TranslationSpelling : public QObject {
    Q_OBJECT

public:
    // The language of the translations: the per-user setting "spelling/language", Russian
    // (ru_RU) unless the translator chose another.
    static QString targetLanguage();

    // An empty language means targetLanguage().
    explicit TranslationSpelling(QTextEdit *edit, const QString &language = QString());
    ~TranslationSpelling() override;

    bool isAvailable() const;
    QString language() const;
    // The edit shows another document now: the underlining moves there.
    void followDocument();
    // Why spelling is off, for a person: no library in this build, or no dictionary.
    QString unavailableReason() const;

    bool isMisspelled(const QString &word) const;
    QStringList suggestions(const QString &word) const;
    // Adds the word to the per-user word list; it counts as spelt right from now on.
    void addToWordList(const QString &word);
    QStringList wordList() const;

    // The edit's context menu at a position in its viewport: the suggestions for a misspelt word
    // under it first, then the edit's own actions. The caller owns the menu.
    QMenu *createContextMenu(const QPoint &position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Checker;
    QTextEdit *edit;
    std::unique_ptr<Checker> checker;
};
