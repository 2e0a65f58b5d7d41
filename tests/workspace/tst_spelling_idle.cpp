#include "app/TranslationSpelling.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

// Spelling on a desktop whose only dictionary is the translation's: the spelling library's own
// default language then has none, and the library's highlighter is left with a timer that
// repeats without end once it is started. A suite of its own, since the other spelling suite
// installs dictionaries of other languages for the whole process.
class TestSpellingIdle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void idleEditFiresNoTimerOverAndOver();

private:
    QTemporaryDir settingsDir;
};

void TestSpellingIdle::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    // The library's default language, whatever the test machine's locale: one without a
    // dictionary.
    QSettings library(QStringLiteral("KDE"), QStringLiteral("Sonnet"));
    library.setValue(QStringLiteral("defaultLanguage"), QStringLiteral("xx_XX"));
}

void TestSpellingIdle::idleEditFiresNoTimerOverAndOver()
{
    QTextEdit edit;
    auto *spelling = new TranslationSpelling(&edit);
    if (!spelling->isAvailable())
        QSKIP(qPrintable(spelling->unavailableReason()));
    edit.setPlainText(QStringLiteral("Доброе утро, капитнао!"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QTRY_VERIFY(!edit.document()->firstBlock().layout()->formats().isEmpty());

    // Every timer of the edit and of what spelling hung on it, counted while nobody types: one
    // that fires without end keeps a core busy for as long as the tool is open.
    int timeouts = 0;
    const QList<QTimer *> timers = edit.findChildren<QTimer *>();
    QVERIFY(!timers.isEmpty());
    for (QTimer *timer : timers)
        connect(timer, &QTimer::timeout, this, [&timeouts] { ++timeouts; });
    QTest::qWait(1000);
    QVERIFY2(timeouts <= 3, qPrintable(QStringLiteral("%1 timeouts in 1 s").arg(timeouts)));

    // Words written afterwards are still checked: a misspelt one is underlined.
    edit.moveCursor(QTextCursor::End);
    edit.insertPlainText(QStringLiteral("\nмалако "));
    QTRY_VERIFY(!edit.document()->lastBlock().layout()->formats().isEmpty());
    const QTextLayout::FormatRange mark = edit.document()->lastBlock().layout()->formats().first();
    QCOMPARE(mark.format.underlineStyle(), QTextCharFormat::SpellCheckUnderline);
    QCOMPARE(edit.document()->lastBlock().text().mid(mark.start, mark.length),
             QStringLiteral("малако"));
}

QTEST_MAIN(TestSpellingIdle)
#include "tst_spelling_idle.moc"
