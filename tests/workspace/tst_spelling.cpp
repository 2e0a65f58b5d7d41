/*
 * Checks spell checking in a text edit against a live dictionary: single words are judged, the
 * underline is looked for in the text layout, and the context menu is built and triggered without
 * being opened. Each test gets a fresh edit, a checker attached to it and an empty settings
 * directory, so no word list carries over between tests. Where no dictionary is available, the
 * tests are skipped rather than failed.
 */
#include "app/TranslationSpelling.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>

#include <memory>

class TestSpelling : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void judgesWords_data();
    void judgesWords();
    void underlinesMisspeltWords();
    void suggestionReplacesTheWordAsOneUndoStep();
    void wordListIsKeptPerUser();

private:
    QPoint pointInWord(int position) const;
    // Declared before the edit so that, with members destroyed in reverse order, the directory
    // outlives it.
    std::unique_ptr<QTemporaryDir> settingsDir;
    std::unique_ptr<QTextEdit> edit;
    // Set anew by init() for each test and not deleted by this class.
    TranslationSpelling *spelling = nullptr;
};

void TestSpelling::init()
{
    settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(settingsDir->isValid());
    // Has to come before the checker is built, because a path set here applies only to QSettings
    // objects created afterwards.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir->path());
    edit = std::make_unique<QTextEdit>();
    spelling = new TranslationSpelling(edit.get());
    if (!spelling->isAvailable())
        QSKIP(qPrintable(spelling->unavailableReason()));
}

void TestSpelling::cleanup()
{
    // Same order as member destruction: the edit goes while its settings directory still exists.
    edit.reset();
    settingsDir.reset();
}

// Gives a point in viewport coordinates just right of the caret at that position. The caret stands
// at the left edge of the character, so the two extra pixels land inside it rather than on the
// border with the one before.
QPoint TestSpelling::pointInWord(int position) const
{
    QTextCursor cursor(edit->document());
    cursor.setPosition(position);
    return edit->cursorRect(cursor).center() + QPoint(2, 0);
}

void TestSpelling::judgesWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("misspelled");
    QTest::addRow("a Russian word") << QStringLiteral("молоко") << false;
    QTest::addRow("an inflected form") << QStringLiteral("капитану") << false;
    QTest::addRow("a misspelt word") << QStringLiteral("малако") << true;
    QTest::addRow("letters swapped") << QStringLiteral("капитнао") << true;
}

void TestSpelling::judgesWords()
{
    QFETCH(QString, word);
    QFETCH(bool, misspelled);
    QCOMPARE(spelling->isMisspelled(word), misspelled);
}

void TestSpelling::underlinesMisspeltWords()
{
    edit->setPlainText(QStringLiteral("Доброе утро, капитнао!"));
    edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
    // The underline need not be there as soon as the text is set, so the lambda reads the layout
    // afresh on each retry until it holds or the time runs out.
    QTRY_VERIFY([&] {
        const QVector<QTextLayout::FormatRange> formats =
            edit->document()->firstBlock().layout()->formats();
        for (const QTextLayout::FormatRange &range : formats) {
            // The misspelt word starts at 13, after "Доброе утро, ", and has 8 letters. The
            // exclamation mark must stay outside the range, and the two correct words must add no
            // range of their own.
            if (range.start == 13 && range.length == 8 &&
                range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                return formats.size() == 1;
        }
        return false;
    }());
}

void TestSpelling::suggestionReplacesTheWordAsOneUndoStep()
{
    edit->setPlainText(QStringLiteral("Стакан малако."));
    edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
    const QStringList suggestions = spelling->suggestions(QStringLiteral("малако"));
    QVERIFY(!suggestions.isEmpty());
    // The caller owns the menu. Position 9 lies inside "малако", which covers 7 to 12.
    std::unique_ptr<QMenu> menu(spelling->createContextMenu(pointInWord(9)));
    const QList<QAction *> actions = menu->actions();
    // The suggestions come first, in the dictionary's order, then the word list.
    QVERIFY(actions.size() > suggestions.size());
    QAction *suggestion = actions.first();
    QCOMPARE(suggestion->text(), suggestions.first());
    // The menu shows at most eight suggestions: with 3 of them the word list entry is at index 3,
    // with 12 it is at index 8.
    QCOMPARE(actions.at(qMin(suggestions.size(), 8))->text(), QStringLiteral("Add to word list"));
    suggestion->trigger();
    QCOMPARE(edit->toPlainText(),
             QStringLiteral("Стакан ") + suggestions.first() + QStringLiteral("."));
    // One undo must bring back the whole word, not a state with the word deleted and nothing put
    // in.
    edit->undo();
    QCOMPARE(edit->toPlainText(), QStringLiteral("Стакан малако."));

    // A word spelt right gets the edit's own menu alone.
    std::unique_ptr<QMenu> plain(spelling->createContextMenu(pointInWord(2)));
    for (QAction *action : plain->actions())
        QVERIFY(action->text() != QStringLiteral("Add to word list"));
}

void TestSpelling::wordListIsKeptPerUser()
{
    const QString name = QStringLiteral("Зельвар");
    // Shows the name is unknown at first; otherwise the check after adding it would prove nothing.
    QVERIFY(spelling->isMisspelled(name));
    spelling->addToWordList(name);
    QVERIFY(!spelling->isMisspelled(name));
    QCOMPARE(spelling->wordList(), QStringList{name});

    // The next run of the tool knows it too; nothing went to the working directory.
    QTextEdit other;
    // A second checker reads the same settings path, so it can know the name only if the first one
    // stored it.
    TranslationSpelling again(&other);
    QVERIFY(!again.isMisspelled(name));
    // A config.ini may already be there; what must not be in it is the word list key.
    QVERIFY(!QFile::exists(QStringLiteral("config.ini")) ||
            !QSettings(QStringLiteral("config.ini"), QSettings::IniFormat)
                 .contains(QStringLiteral("spelling/words")));
}

QTEST_MAIN(TestSpelling)
#include "tst_spelling.moc"
