/*
 * Tests the spell checker that sits on a text edit: its verdict on single words, the underlines it
 * draws, the language it checks in, the suggestion menu and the user's word list. Extra
 * dictionaries are laid out once, before the first checker exists. Every test then gets a fresh
 * edit and checker over an empty settings directory, so a language or word stored by one test
 * can't reach the next. The tests that look at underlines or click positions must first show the
 * edit, since they depend on its layout.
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
    void initTestCase();
    void init();
    void cleanup();
    void judgesWords_data();
    void judgesWords();
    void underlinesMisspeltWords();
    void checksInTheTargetLanguageWithoutGuessing_data();
    void checksInTheTargetLanguageWithoutGuessing();
    void languageIsAPerUserSetting();
    void suggestionReplacesTheWordAsOneUndoStep();
    void wordListIsKeptPerUser();

private:
    QPoint pointInWord(int position) const;
    // Lives as long as the test object, because the environment points at it for the whole run.
    QTemporaryDir dataDir;
    // Replaced before every test, unlike the dictionary directory.
    std::unique_ptr<QTemporaryDir> settingsDir;
    std::unique_ptr<QTextEdit> edit;
    // A raw pointer set anew by init(); cleanup() doesn't clear it, so nothing may use it between
    // tests.
    TranslationSpelling *spelling = nullptr;
};

void TestSpelling::initTestCase()
{
    // Dictionaries of other languages beside the Russian one, as a translator's desktop has
    // them: a guess of the language per sentence then finds one of them to check Russian lines
    // in. The library looks for dictionaries under the data folders too.
    QVERIFY(dataDir.isValid());
    QVERIFY(QDir(dataDir.path()).mkpath(QStringLiteral("hunspell")));
    for (const char *language : {"en_US", "uk_UA", "bg_BG"}) {
        const QString base =
            dataDir.filePath(QStringLiteral("hunspell/") + QLatin1String(language));
        QFile aff(base + QStringLiteral(".aff"));
        QVERIFY(aff.open(QIODevice::WriteOnly));
        // The smallest affix file that will do: it only names the encoding and has no inflection
        // rules.
        aff.write("SET UTF-8\n");
        aff.close();
        QFile dic(base + QStringLiteral(".dic"));
        QVERIFY(dic.open(QIODevice::WriteOnly));
        // The first line of a .dic file is its word count, here 2 for the two words that follow.
        dic.write("2\nhello\nworld\n");
    }
    // Has to be set before the first checker is built, or the dictionaries above would be missed
    // in the search.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataDir.path()));
}

void TestSpelling::init()
{
    settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(settingsDir->isValid());
    // The path only counts for QSettings objects made afterwards, so this comes before the checker
    // is constructed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir->path());
    edit = std::make_unique<QTextEdit>();
    spelling = new TranslationSpelling(edit.get());
    // A machine without the needed dictionary skips the tests with the checker's own reason
    // instead of failing them.
    if (!spelling->isAvailable())
        QSKIP(qPrintable(spelling->unavailableReason()));
}

void TestSpelling::cleanup()
{
    // The edit goes first, while the settings directory its checker was built over still exists.
    edit.reset();
    settingsDir.reset();
}

// The cursor stands before the character at this position; two pixels to the right lands the point
// on that character rather than on the boundary.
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
    // Underlines may arrive only after the event loop has run, so the check is repeated until it
    // holds or times out. "Доброе утро, " takes positions 0 to 12, which puts the misspelt word at
    // 13 with length 8. It must be the sole format in the block, so a mark on a correct word fails
    // too.
    QTRY_VERIFY([&] {
        const QVector<QTextLayout::FormatRange> formats =
            edit->document()->firstBlock().layout()->formats();
        for (const QTextLayout::FormatRange &range : formats) {
            if (range.start == 13 && range.length == 8 &&
                range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                return formats.size() == 1;
        }
        return false;
    }());
}

void TestSpelling::checksInTheTargetLanguageWithoutGuessing_data()
{
    QTest::addColumn<QString>("text");
    // Short lines, where guessing the language per sentence goes wrong most often.
    QTest::addRow("a greeting") << QStringLiteral("Доброе утро!");
    QTest::addRow("a short answer") << QStringLiteral("Да, конечно.");
    QTest::addRow("two words") << QStringLiteral("Пойдём домой.");
}

void TestSpelling::checksInTheTargetLanguageWithoutGuessing()
{
    QFETCH(QString, text);
    // The second line holds a misspelt word: once it is underlined, the highlighter has been
    // over the whole text.
    edit->setPlainText(text + QStringLiteral("\nкапитнао"));
    edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
    QTRY_VERIFY(!edit->document()->lastBlock().layout()->formats().isEmpty());
    const QVector<QTextLayout::FormatRange> marks =
        edit->document()->firstBlock().layout()->formats();
    // Collects the words wrongly underlined, so that a failure names them.
    QString marked;
    for (const QTextLayout::FormatRange &range : marks)
        marked += text.mid(range.start, range.length) + QLatin1Char(' ');
    QVERIFY2(marks.isEmpty(), qPrintable(QStringLiteral("marked: ") + marked));
}

void TestSpelling::languageIsAPerUserSetting()
{
    QCOMPARE(TranslationSpelling::targetLanguage(), QStringLiteral("ru_RU"));
    QCOMPARE(spelling->language(), QStringLiteral("ru_RU"));
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zelvar"),
                       QStringLiteral("zelvar-tool"));
    settings.setValue(QStringLiteral("spelling/language"), QStringLiteral("xx_NONE"));
    // Writes the value out before the second checker is constructed and reads its language.
    settings.sync();
    QTextEdit other;
    TranslationSpelling chosen(&other);
    QCOMPARE(chosen.language(), QStringLiteral("xx_NONE"));
    // No dictionary for it: spelling is off and says why, naming the language.
    QVERIFY(!chosen.isAvailable());
    // With spelling off even a misspelt word passes, so a missing dictionary doesn't mark the
    // whole text.
    QVERIFY(!chosen.isMisspelled(QStringLiteral("капитнао")));
    QVERIFY2(chosen.unavailableReason().contains(QStringLiteral("xx_NONE")),
             qPrintable(chosen.unavailableReason()));
}

void TestSpelling::suggestionReplacesTheWordAsOneUndoStep()
{
    edit->setPlainText(QStringLiteral("Стакан малако."));
    edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
    const QStringList suggestions = spelling->suggestions(QStringLiteral("малако"));
    QVERIFY(!suggestions.isEmpty());
    // Position 9 is inside "малако", which starts at 7. The caller owns the returned menu.
    std::unique_ptr<QMenu> menu(spelling->createContextMenu(pointInWord(9)));
    const QList<QAction *> actions = menu->actions();
    // The suggestions come first, in the dictionary's order, then the word list.
    QVERIFY(actions.size() > suggestions.size());
    QAction *suggestion = actions.first();
    QCOMPARE(suggestion->text(), suggestions.first());
    // The menu shows at most 8 suggestions: with 3 the entry is at index 3, with 12 it is at index
    // 8.
    QCOMPARE(actions.at(qMin(suggestions.size(), 8))->text(), QStringLiteral("Add to word list"));
    suggestion->trigger();
    QCOMPARE(edit->toPlainText(),
             QStringLiteral("Стакан ") + suggestions.first() + QStringLiteral("."));
    // A single undo must bring the old word back, so removing it and inserting the suggestion have
    // to form one edit block.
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
    // The name must be unknown at first, or the check after adding it would prove nothing.
    QVERIFY(spelling->isMisspelled(name));
    spelling->addToWordList(name);
    QVERIFY(!spelling->isMisspelled(name));
    QCOMPARE(spelling->wordList(), QStringList{name});

    // The next run of the tool knows it too; nothing went to the working directory.
    QTextEdit other;
    // A second checker on its own edit shares only the stored settings with the first, so it can
    // know the name only from there.
    TranslationSpelling again(&other);
    QVERIFY(!again.isMisspelled(name));
    // A config.ini may already be there for other reasons; it only must not hold the word list.
    QVERIFY(!QFile::exists(QStringLiteral("config.ini")) ||
            !QSettings(QStringLiteral("config.ini"), QSettings::IniFormat)
                 .contains(QStringLiteral("spelling/words")));
}

// The moc include has to follow in this file because the Q_OBJECT class is defined here and not in
// a header.
QTEST_MAIN(TestSpelling)
#include "tst_spelling.moc"
