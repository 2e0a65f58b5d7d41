#include "WindowTestSupport.h"

#include <QFile>
#include <QScrollBar>
#include <QtTest>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ZELVAR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVAR_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef ZELVAR_ADDRESS_SANITIZER
// The sanitizer's own hand-back of freed memory (its quarantine and caches) to the system.
extern "C" void __sanitizer_purge_allocator();
#endif

// The parser window's output box: a walk made while the window is hidden prints when the
// window is shown, a load keeps only a bounded part of the output before it, and a long walk is
// in the box as the handler returns.

namespace {

QByteArray sjis(const char *utf8)
{
    return ScriptBuilder::sjis(QString::fromUtf8(utf8));
}

// A script whose walk prints about 70 characters per command.
QByteArray scriptOf(int dialogues, const QByteArray &voicePrefix = "V")
{
    ScriptBuilder b;
    b.sceneTitle(sjis("第一話"));
    for (int i = 0; i < dialogues; ++i)
        b.dialogue(voicePrefix + QByteArray::number(i), sjis("おはよう！")).byte(0x17);
    b.end();
    return b.script();
}

QString writeScript(const TemporaryWorkingDirectory &dir, const QString &name,
                    const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// On screen, nothing waits for the box once a handler has returned; hidden, the output waits.
bool waitForOutput(DatParser &parser)
{
    return !parser.isVisible() || !parser.hasPendingOutput();
}

// The main window's road: the load, then "Начать".
void open(DatParser &parser, const QString &path)
{
    QVERIFY(parser.loadFile(path));
    parser.on_pushButton_start_clicked();
    QVERIFY(waitForOutput(parser));
}

// The closing line of a walk of those scripts, without its line feed.
QString maxLengthLine()
{
    return QStringLiteral("Максимальная длина сообщения: %1").arg(sjis("おはよう！").size());
}

// The process's resident memory once the allocator has given back what it can: under the address
// sanitizer, freed blocks wait in a quarantine of up to 256 MB, which would count as growth.
qint64 residentBytes()
{
#ifdef ZELVAR_ADDRESS_SANITIZER
    __sanitizer_purge_allocator();
#endif
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096;
}

QString rawOutput(DatParser &parser)
{
    return outputBox(parser)->text();
}

} // namespace

class ParserOutputTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hiddenWalkPrintsWhenShown();
    void hiddenWalksBeforeLaterLoadsArePrinted_data();
    void hiddenWalksBeforeLaterLoadsArePrinted();
    void loadKeepsTheLatestOutputWholeAndTheEarlierCut();
    void longWalkIsInTheBoxAsTheHandlerReturns();
    void walkLeavesTheEndInView_data();
    void walkLeavesTheEndInView();
    void boxGivesBackTheRoomOfALongOutput_data();
    void boxGivesBackTheRoomOfALongOutput();
    void repeatedOpensDoNotGrowTheProcess_data();
    void repeatedOpensDoNotGrowTheProcess();

private:
    std::unique_ptr<TemporaryWorkingDirectory> dir;
    std::unique_ptr<UserStandIn> user;
};

void ParserOutputTest::init()
{
    dir = std::make_unique<TemporaryWorkingDirectory>();
    QVERIFY(dir->isValid());
    user = std::make_unique<UserStandIn>();
}

void ParserOutputTest::cleanup()
{
    user.reset();
    dir.reset();
}

void ParserOutputTest::hiddenWalkPrintsWhenShown()
{
    const QString path = writeScript(*dir, "a.dat", scriptOf(50));
    DatParser onScreen;
    onScreen.show();
    open(onScreen, path);

    DatParser hidden;
    open(hidden, path);
    QCOMPARE(rawOutput(hidden), QString());
    hidden.show();
    QVERIFY(waitForOutput(hidden));
    QCOMPARE(rawOutput(hidden), rawOutput(onScreen));
    QVERIFY(rawOutput(hidden).contains(maxLengthLine()));
}

void ParserOutputTest::hiddenWalksBeforeLaterLoadsArePrinted_data()
{
    QTest::addColumn<QVector<int>>("dialogues");
    // Each row: the scripts opened one after another, by their number of dialogues.
    QTest::addRow("two short walks") << QVector<int>{3, 3};
    QTest::addRow("three short walks") << QVector<int>{3, 5, 2};
    QTest::addRow("a long walk, then a short one: its end is kept") << QVector<int>{20000, 2};
    QTest::addRow("a short walk behind a long one behind another") << QVector<int>{20000, 2, 20000};
    QTest::addRow("two long walks: the first is cut away") << QVector<int>{20000, 20000, 1};
    QTest::addRow("more short walks than wait at once") << QVector<int>{1, 2, 3, 4, 5, 6, 7};
}

// Scripts opened one after another while the window is hidden, then the window shown: the box
// holds what it would hold had it been on screen all along, every walk made in between
// included, and earlier output cut at each load.
void ParserOutputTest::hiddenWalksBeforeLaterLoadsArePrinted()
{
    QFETCH(QVector<int>, dialogues);
    QStringList paths;
    for (int i = 0; i < dialogues.size(); ++i) {
        const QString name = QStringLiteral("s%1.dat").arg(i);
        paths.append(
            writeScript(*dir, name, scriptOf(dialogues.at(i), "V" + QByteArray::number(i) + "_")));
    }
    DatParser onScreen;
    onScreen.show();
    DatParser hidden;
    for (const QString &path : paths) {
        open(onScreen, path);
        open(hidden, path);
    }
    hidden.show();
    QVERIFY(waitForOutput(hidden));
    const QString shown = rawOutput(hidden);
    QCOMPARE(shown.size(), rawOutput(onScreen).size());
    QVERIFY(shown == rawOutput(onScreen));
    // The last two walks are both there, the earlier one's closing line included.
    const int last = int(paths.size()) - 1;
    const QString before = QStringLiteral("V%1_0").arg(last - 1);
    QVERIFY(shown.contains(QStringLiteral("V%1_0").arg(last)));
    if (dialogues.at(last - 1) < 1000)
        QVERIFY(shown.contains(before));
    QVERIFY(shown.count(QStringLiteral("Максимальная длина сообщения")) >= 2);
}

void ParserOutputTest::loadKeepsTheLatestOutputWholeAndTheEarlierCut()
{
    // About 2.8 million characters of walk, far more than a load keeps of what came before.
    const QString big = writeScript(*dir, "big.dat", scriptOf(40000, "BIG"));
    const QString small = writeScript(*dir, "small.dat", scriptOf(2, "SMALL"));
    DatParser parser;
    parser.show();
    open(parser, big);
    const QString bigOutput = rawOutput(parser);
    QVERIFY(bigOutput.size() > 2000000);

    open(parser, small);
    const QString output = rawOutput(parser);
    // The earlier walk's end is still there, whole lines of it, followed by the new load.
    const int load = output.indexOf(QStringLiteral("Файл \"") + small);
    QVERIFY(load > 0);
    QVERIFY(load <= (1 << 16));
    const QString kept = output.left(load);
    QVERIFY(bigOutput.endsWith(kept));
    QCOMPARE(bigOutput.at(bigOutput.size() - kept.size() - 1), QLatin1Char('\n'));
    QVERIFY(output.mid(load).contains(QStringLiteral("SMALL1")));

    // A short earlier output is kept whole.
    open(parser, small);
    QVERIFY(rawOutput(parser).endsWith(output.mid(load) + output.mid(load)));
}

void ParserOutputTest::longWalkIsInTheBoxAsTheHandlerReturns()
{
    const QString path = writeScript(*dir, "long.dat", scriptOf(20000));
    DatParser parser;
    parser.show();
    QVERIFY(parser.loadFile(path));
    parser.on_pushButton_start_clicked();
    QVERIFY(!parser.hasPendingOutput());
    const QString output = rawOutput(parser);
    QVERIFY(output.size() > 1000000);
    QVERIFY(output.endsWith(maxLengthLine() + QLatin1Char('\n')));
    QCOMPARE(output.count(QStringLiteral("Комманда 0x03")), 20000);
}

void ParserOutputTest::walkLeavesTheEndInView_data()
{
    QTest::addColumn<int>("dialogues");
    QTest::addColumn<bool>("shownAfterTheWalk");
    QTest::addRow("short walk") << 3 << false;
    QTest::addRow("walk handed on in many pieces") << 20000 << false;
    QTest::addRow("walk made hidden, printed when shown") << 20000 << true;
}

void ParserOutputTest::walkLeavesTheEndInView()
{
    QFETCH(int, dialogues);
    QFETCH(bool, shownAfterTheWalk);
    const QString path = writeScript(*dir, "end.dat", scriptOf(dialogues));
    DatParser parser;
    parser.resize(785, 284);
    if (!shownAfterTheWalk)
        parser.show();
    open(parser, path);
    parser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parser));
    OutputView *box = outputBox(parser);
    QCOMPARE(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
    // The closing line is on screen, at the bottom.
    const int closingLine = int(rawOutput(parser).lastIndexOf(maxLengthLine()));
    QVERIFY(closingLine > 0);
    const QPoint bottom(5, box->viewport()->height() - 5);
    QVERIFY(box->positionAt(bottom) >= closingLine);
    QVERIFY(box->positionAt(QPoint(5, 5)) < closingLine);
}

void ParserOutputTest::boxGivesBackTheRoomOfALongOutput_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addRow("a short walk behind it") << false;
    QTest::addRow("the window hidden") << true;
}

// On screen, a load's trim keeps the room of a long output for the next walk, which is most
// often as long; a much shorter walk, or hiding the window, gives the room back.
void ParserOutputTest::boxGivesBackTheRoomOfALongOutput()
{
    QFETCH(bool, hidden);
    OutputView box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const qint64 before = residentBytes();
    box.appendText(QStringLiteral("0123456789abcdef\n").repeated(1000000));
    const qint64 textBytes = 2 * box.text().size();
    QVERIFY(residentBytes() > before + textBytes / 2);
    box.keepLastLines(1 << 16);
    if (hidden) {
        box.hide();
    } else {
        const OutputView::AppendBatch walk(box);
        box.appendText(QStringLiteral("a short walk\n"));
    }
    const qint64 after = residentBytes();
    QVERIFY2(after < before + textBytes / 4,
             qPrintable(QStringLiteral("%1 bytes before, %2 after, the text %3")
                            .arg(before)
                            .arg(after)
                            .arg(textBytes)));
}

void ParserOutputTest::repeatedOpensDoNotGrowTheProcess_data()
{
    QTest::addColumn<bool>("onScreen");
    QTest::addRow("window hidden") << false;
    QTest::addRow("window on screen") << true;
}

// Opening the same script again and again keeps the memory of the second open.
void ParserOutputTest::repeatedOpensDoNotGrowTheProcess()
{
    QFETCH(bool, onScreen);
    const QString path = writeScript(*dir, "again.dat", scriptOf(20000));
    DatParser parser;
    if (onScreen)
        parser.show();
    qint64 afterSecond = 0;
    for (int n = 1; n <= 20; ++n) {
        open(parser, path);
        if (n == 2)
            afterSecond = residentBytes();
    }
    const qint64 afterTwentieth = residentBytes();
    QVERIFY(afterSecond > 0);
    QVERIFY2(afterTwentieth <= afterSecond + afterSecond / 10,
             qPrintable(QStringLiteral("%1 bytes after the 2nd open, %2 after the 20th")
                            .arg(afterSecond)
                            .arg(afterTwentieth)));
}

QTEST_MAIN(ParserOutputTest)
#include "tst_parser_output.moc"
