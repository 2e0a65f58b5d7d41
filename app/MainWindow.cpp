#include "app/MainWindow.h"
#include "ui_MainWindow.h"

#include "app/CyrillicToLatin.h"
#include "app/FileDialogs.h"
#include "script/Messages.h"
#include "script/TextCodecs.h"

#include <QAction>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTextCodec>

QTextCodec *localizedTextCodec = nullptr;

namespace {
const char recentFilesKey[] = "recentFiles";
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), japaneseCodec(nullptr), cyrillicCodec(nullptr),
      settings(nullptr), maxRecentFiles(10), aboutDialog(nullptr), bootBinEditor(nullptr),
      shiftJisCoder(nullptr), datParser(nullptr), currentRecord(-1)
{
    // The icon lives in the window library; a static library registers its resources only when
    // asked to.
    Q_INIT_RESOURCE(resources);
    ui->setupUi(this);

    japaneseCodec = QTextCodec::codecForName("Shift-JIS");
    cyrillicCodec = QTextCodec::codecForName("CP1251");
    datParser.mainWindow = this;
    localizedTextCodec = japaneseCodec;

    settings = new QSettings(QStringLiteral("config.ini"), QSettings::IniFormat);
    for (int i = 0; i < maxRecentFiles; ++i) {
        auto *action = new QAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &MainWindow::openRecent);
        recentFileActions.append(action);
    }
    for (QAction *action : qAsConst(recentFileActions))
        ui->menuOpenRecent->addAction(action);
    updateRecentFileActions();
}

MainWindow::~MainWindow()
{
    delete settings;
    delete ui;
}

bool MainWindow::openScript(const QString &path)
{
    if (!loadWithSourceCodec(japaneseCodec, [&] { return datParser.loadFile(path); }))
        return false;
    walkLoadedScript();
    return true;
}

void MainWindow::openScriptFromDialog(QTextCodec *sourceCodec)
{
    if (loadWithSourceCodec(sourceCodec, [this] { return datParser.on_pushButton_clicked(); }))
        walkLoadedScript();
}

bool MainWindow::loadWithSourceCodec(QTextCodec *sourceCodec, const std::function<bool()> &load)
{
    // A cancelled or failed open must not cost the translator the script on screen: the model
    // keeps its commands, its texts and the codec that decodes them.
    QTextCodec *previousCodec = datParser.datObject.sourceCodec;
    datParser.datObject.sourceCodec = sourceCodec;
    if (load())
        return true;
    datParser.datObject.sourceCodec = previousCodec;
    return false;
}

void MainWindow::walkLoadedScript()
{
    datParser.on_pushButton_start_clicked();
    currentRecord = datParser.datObject.nextTextCommand(-1);
    if (currentRecord != -1)
        showRecord();
}

void MainWindow::showRecord()
{
    const int record = currentRecord;
    if (record == -1)
        return;
    DatObject &datObject = datParser.datObject;
    ui->label_info->setText(QStringLiteral("command id: ") + QString::number(record) +
                            QStringLiteral("\naudio file: \"") + datObject.audioFileName(record) +
                            QStringLiteral("\""));
    // Plain text both ways: a text that happens to look like markup must come back from the edit
    // exactly as it went in, or merely showing a record would rewrite its stored translation.
    ui->textEdit_source->setPlainText(datObject.sourceText(record));
    ui->textEdit_localized->setPlainText(datObject.localizedText(record));
}

void MainWindow::on_actionLoad_obj_triggered()
{
    openScriptFromDialog(japaneseCodec);
}

void MainWindow::on_pushButton_prevRec_clicked()
{
    if (currentRecord == -1)
        return;
    currentRecord = datParser.datObject.prevTextCommand(currentRecord);
    showRecord();
}

void MainWindow::on_pushButton_nextRec_clicked()
{
    if (currentRecord == -1)
        return;
    currentRecord = datParser.datObject.nextTextCommand(currentRecord);
    showRecord();
}

void MainWindow::on_textEdit_localized_textChanged()
{
    const QString text = withClosingLineFeed(ui->textEdit_localized->toPlainText());

    const int length = localizedTextCodec->fromUnicode(text).size();
    if (length <= RecordByteLimit) {
        ui->label_translate_info->setText(QStringLiteral("length=<font color=#008800>") +
                                          QString::number(length) + QStringLiteral("</font>"));
    } else {
        ui->label_translate_info->setText(QStringLiteral("length=<font color=#880000>") +
                                          QString::number(length) + QStringLiteral("(") +
                                          QString::number(RecordByteLimit - length) +
                                          QStringLiteral(")</font>"));
    }

    if (currentRecord != -1)
        datParser.datObject.setLocalizedText(currentRecord, text);
}

void MainWindow::on_actionAbout_triggered()
{
    aboutDialog.show();
}

void MainWindow::on_actionSave_localized_file_triggered()
{
    const QString fileName = FileDialogs::getSaveFileName(QStringLiteral("Save dat file"),
                                                          QStringLiteral("Zelvar Script(*.dat)"));
    datParser.datObject.localizedCodec = localizedTextCodec;
    datParser.datObject.writeLocalizedScript(fileName);
}

void MainWindow::on_actionParser_Window_triggered()
{
    datParser.show();
}

void MainWindow::on_pushButton_compress_clicked()
{
    ui->textEdit_localized->setPlainText(cyrillicToLatin(ui->textEdit_localized->toPlainText()));
}

void MainWindow::on_actionSave_patch_to_file_triggered()
{
    QString fileName = FileDialogs::getSaveFileName(QStringLiteral("Save text patch"),
                                                    QStringLiteral("Zelvar Text Patch(*.ztp)"));
    if (!fileName.isEmpty() && !fileName.endsWith(QLatin1String(".ztp")))
        fileName += QLatin1String(".ztp");
    datParser.datObject.writeTextPatch(fileName);
}

void MainWindow::on_actionLoad_patch_from_file_triggered()
{
    const QString fileName = FileDialogs::getOpenFileName(
        QStringLiteral("Open text patch"), QStringLiteral("Zelvar Text Patch(*.ztp)"));
    datParser.datObject.readTextPatch(fileName);
}

void MainWindow::on_actionBoot_bin_patcher_triggered()
{
    bootBinEditor.show();
}

void MainWindow::on_comboBox_currentIndexChanged(int index)
{
    if (index == 0)
        localizedTextCodec = cyrillicCodec;
    else if (index == 1)
        localizedTextCodec = japaneseCodec;
    on_textEdit_localized_textChanged();
}

void MainWindow::on_actionOpen_script_file_in_CP1251_triggered()
{
    openScriptFromDialog(cyrillicCodec);
}

void MainWindow::on_actionShift_JIS_to_hex_triggered()
{
    shiftJisCoder.show();
}

void MainWindow::openRecent()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // Recent files always open with the Japanese codec; the path is shown before the open.
    const QString path = action->data().toString();
    showMessage(path);
    openScript(path);
}

void MainWindow::addRecentFile(const QString &path)
{
    QStringList files = settings->value(QLatin1String(recentFilesKey)).toStringList();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > maxRecentFiles)
        files.removeLast();
    settings->setValue(QLatin1String(recentFilesKey), files);
    settings->sync();
    updateRecentFileActions();
}

void MainWindow::updateRecentFileActions()
{
    const QStringList files = settings->value(QLatin1String(recentFilesKey)).toStringList();
    const int shown = qMin(files.size(), maxRecentFiles);
    for (int i = 0; i < shown; ++i) {
        // The bare file name: an ampersand in it is shown, not taken for an accelerator.
        QString text = QFileInfo(files[i]).fileName();
        recentFileActions[i]->setText(text.replace(QLatin1Char('&'), QLatin1String("&&")));
        recentFileActions[i]->setData(files[i]);
        recentFileActions[i]->setVisible(true);
    }
    for (int i = shown; i < maxRecentFiles; ++i)
        recentFileActions[i]->setVisible(false);
}
