// A synthetic script of about 4,000 records: the time from the end of the walk until the records
// window is listed on screen, the time a filter and a search take to answer, and the cost of one
// typed character in the translation. Each figure is a ratio against a reference timed in the
// same run, alternating with it, best of several runs: the walk of the script for opening, one
// full repaint of the listed table for filtering, searching and stepping to a record (what every
// answer has to show anyway), and the text edit's own insertion of a character for typing. The
// goals stand beside the figures: the view on screen within 1 s of the walk, an answer within 100
// ms, a keystroke within one frame at 60 Hz.
#include "SyntheticScript.h"
#include "app/RecordsFilterProxy.h"
#include "app/RecordsModel.h"
#include "app/MainWindow.h"
#include "app/Questions.h"
#include "app/RecoveryFiles.h"
#include "app/WorkspaceWindow.h"
#include "parser/ScriptLoader.h"
#include "parser/ScriptInterpreter.h"
#include "script/DatObject.h"
#include "script/Messages.h"
#include "script/TranslationDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTextCodec>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdio>
#include <functional>

namespace {

QTextCodec *sjis()
{
    return QTextCodec::codecForName("Shift-JIS");
}

double secondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

struct Pair {
    double figure = 1e9;
    double reference = 1e9;
};

// Runs the two alternately and keeps the best time of each.
Pair bestOf(int runs, const std::function<double()> &figure,
            const std::function<double()> &reference)
{
    Pair best;
    for (int i = 0; i < runs; ++i) {
        best.reference = qMin(best.reference, reference());
        best.figure = qMin(best.figure, figure());
    }
    return best;
}

void walk(const QByteArray &script, DatObject &datObject)
{
    int cursor = 8;
    QVector<int> returnStack;
    QString output;
    datObject.sourceCodec = sjis();
    WalkState state{script, cursor, sjis(), returnStack, false, true, datObject};
    runInterpreter(state, output);
}

void print(const char *name, const Pair &pair, const char *referenceName, double goalRatio,
           double goalSeconds)
{
    const double ratio = pair.figure / pair.reference;
    std::printf("%s: %.4f s, %s %.4f s, ratio %.2f (goal: ratio <= %.0f and under %.3f s) %s\n",
                name, pair.figure, referenceName, pair.reference, ratio, goalRatio, goalSeconds,
                ratio <= goalRatio && pair.figure < goalSeconds ? "ok" : "MISSED");
    std::fflush(stdout);
}

// The same through the desktop tool: opening the script (load, walk, the records window on
// screen) against the headless load and walk of the same file, and a keystroke in the
// translation edit with the records window following it.
void measureMainWindow(const QByteArray &script, int runs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("synthetic.dat"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        return;
    file.close();
    setMessageHandler([](const QString &) {});
    Questions::setHandler([](Questions::Kind, const QString &) { return Questions::Answer::No; });
    RecoveryFiles::setFolder(dir.filePath(QStringLiteral("recovery")));

    MainWindow window;
    window.show();
    const Pair open = bestOf(
        runs,
        [&] {
            return secondsOf([&] {
                window.openScript(path);
                QApplication::processEvents();
            });
        },
        [&] {
            DatObject model;
            ScriptSession session;
            QString output;
            WalkOptions options;
            return secondsOf(
                [&] { loadAndWalk(path, sjis(), options, session, model, output, nullptr); });
        });
    print("main_window_open", open, "headless load and walk", 8, 1.0);

    auto *localized = window.findChild<QTextEdit *>(QStringLiteral("textEdit_localized"));
    QTextEdit bare;
    bare.show();
    constexpr int Keys = 50;
    const auto typeInto = [](QTextEdit *edit) {
        return secondsOf([edit] {
                   for (int i = 0; i < Keys; ++i) {
                       edit->insertPlainText(QStringLiteral("я"));
                       QApplication::processEvents();
                   }
               }) /
               Keys;
    };
    const Pair typing = bestOf(
        runs, [&] { return typeInto(localized); }, [&] { return typeInto(&bare); });
    print("main_window_keystroke", typing, "text edit alone", 60, 0.016);
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int Runs = 7;

    // About one command in eight is a record.
    const QByteArray script = SyntheticScript::build(36000);
    DatObject datObject;
    walk(script, datObject);
    TranslationDocument document(datObject);
    WalkFacts walked;
    walked.ran = true;
    walked.filled = true;
    document.reset(QStringLiteral("synthetic.dat"), walked);
    WorkspaceWindow window;
    window.setDocument(&document, sjis());
    std::printf("records: %d\n", window.recordsModel()->rowCount());

    const Pair open = bestOf(
        Runs,
        [&] {
            return secondsOf([&] {
                document.reset(QStringLiteral("synthetic.dat"), walked);
                window.setCurrentRecord(window.recordsModel()->commandAt(0));
                window.show();
                QApplication::processEvents();
            });
        },
        [&] {
            DatObject again;
            return secondsOf([&] { walk(script, again); });
        });
    print("view_open_after_walk", open, "walk", 8, 1.0);

    auto *table = window.findChild<QTableView *>(QStringLiteral("tableView_records"));
    auto fullRepaint = [&] { return secondsOf([&] { table->viewport()->repaint(); }); };
    // Every other record translated, so that a filter changes what is listed.
    QVector<RecordChange> translated;
    for (int row = 0; row < window.recordsModel()->rowCount(); row += 2) {
        RecordChange change;
        change.command = window.recordsModel()->commandAt(row);
        change.text = QStringLiteral("Перевод строки %1\n").arg(row);
        translated << change;
    }
    document.changeRecords(QStringLiteral("import"), translated);
    auto *filter = window.findChild<QComboBox *>(QStringLiteral("comboBox_filter"));
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("lineEdit_search"));
    const Pair filtering = bestOf(
        Runs,
        [&] {
            return secondsOf([&] {
                       filter->setCurrentIndex(RecordsFilterProxy::Untranslated);
                       QApplication::processEvents();
                       filter->setCurrentIndex(RecordsFilterProxy::AllRecords);
                       QApplication::processEvents();
                   }) /
                   2;
        },
        fullRepaint);
    print("filter", filtering, "table repaint", 10, 0.1);

    const Pair searching = bestOf(
        Runs,
        [&] {
            return secondsOf([&] {
                       search->setText(QStringLiteral("天気"));
                       QApplication::processEvents();
                       search->setText(QString());
                       QApplication::processEvents();
                   }) /
                   2;
        },
        fullRepaint);
    print("search", searching, "table repaint", 10, 0.1);

    search->setText(QStringLiteral("(天気|明日)"));
    window.findChild<QCheckBox *>(QStringLiteral("checkBox_regex"))->setChecked(true);
    const Pair regex = bestOf(
        Runs,
        [&] {
            return secondsOf([&] {
                       search->setText(QStringLiteral("(天気|明日)ね"));
                       QApplication::processEvents();
                       search->setText(QStringLiteral("(天気|明日)"));
                       QApplication::processEvents();
                   }) /
                   2;
        },
        fullRepaint);
    print("regex_search", regex, "table repaint", 10, 0.1);
    search->setText(QString());

    // Typing: the text edit's own insertion, then the same with the row brought up to date.
    QTextEdit edit;
    edit.show();
    const int command = window.recordsModel()->commandAt(window.recordsModel()->rowCount() / 2);
    constexpr int Keys = 50;
    const Pair typing = bestOf(
        Runs,
        [&] {
            return secondsOf([&] {
                       for (int i = 0; i < Keys; ++i) {
                           edit.insertPlainText(QStringLiteral("я"));
                           document.typeText(command, edit.toPlainText());
                           QApplication::processEvents();
                       }
                   }) /
                   Keys;
        },
        [&] {
            return secondsOf([&] {
                       for (int i = 0; i < Keys; ++i) {
                           edit.insertPlainText(QStringLiteral("я"));
                           QApplication::processEvents();
                       }
                   }) /
                   Keys;
        });
    print("keystroke", typing, "text edit alone", 60, 0.016);
    // A step to the next record: the selection, the pin of the record being edited moving on,
    // the context line; against the same full repaint of the table.
    constexpr int Steps = 100;
    const Pair stepping = bestOf(
        Runs,
        [&] {
            return secondsOf([&] {
                       for (int i = 0; i < Steps; ++i) {
                           window.setCurrentRecord(window.recordsModel()->commandAt(i));
                           QApplication::processEvents();
                       }
                   }) /
                   Steps;
        },
        fullRepaint);
    print("step_to_record", stepping, "table repaint", 10, 0.016);
    window.hide();
    measureMainWindow(script, Runs);
    return 0;
}
