#include "app/MainWindow.h"
#include "app/GameMenu.h"
#include "app/QualityMenu.h"
#include "ui_MainWindow.h"

#include "app/CyrillicToLatin.h"
#include "app/FileDialogs.h"
#include "app/Questions.h"
#include "app/RecentFileCodecs.h"
#include "app/RecoveryFiles.h"
#include "app/ToolWindow.h"
#include "app/TranslationEditing.h"
#include "app/TranslatorWorkspace.h"
#include "app/WindowFiles.h"
#include "app/WindowGeometry.h"
#include "app/WorkspaceWindow.h"
#include "script/Encodability.h"
#include "script/FileIO.h"
#include "script/GameProject.h"
#include "script/LocalizedTextOrder.h"
#include "script/Messages.h"
#include "script/RecordStatus.h"
#include "script/ReviewMarks.h"
#include "script/TranslationDocument.h"
#include "script/TextCodecs.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTextCodec>
#include <QTextDocument>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

QTextCodec *localizedTextCodec = nullptr;

namespace {

const char recentFilesKey[] = "recentFiles";
// The codec an entry of the menu was opened with; an entry without one opens in Shift-JIS.
const char recentFileCodecProperty[] = "zelvarCodec";
// At most this long after a change its translation is in the recovery patch.
constexpr int RecoveryDelayMs = 2000;

const char specifiedTitle[] = "Bramoria Zelvar no Tindaleo Translation Tool";

// Sets a flag for the life of the object.
class FlagScope {
public:
    explicit FlagScope(bool &flag) : flag(flag), previous(flag) { flag = true; }
    ~FlagScope() { flag = previous; }

private:
    bool &flag;
    bool previous;
};

// Runs a function when the scope ends, also when an exception ends it.
template <typename Function> class ScopeExit {
public:
    explicit ScopeExit(Function function) : function(std::move(function)) {}
    ~ScopeExit()
    {
        if (armed)
            function();
    }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;
    void release() { armed = false; }

private:
    Function function;
    bool armed = true;
};

// "OBJ", a zero byte: how every script begins.
bool hasScriptHeader(const QByteArray &content)
{
    return content.startsWith(QByteArray("OBJ\0", 4));
}

// A stored text as the editor shows it: without the closing line feed it adds when storing, so
// that the caret at the end stays on the last line. A text that would not get the same line feed
// back (one ending in two) is shown whole.
QString shownText(const QString &stored)
{
    if (stored.endsWith(QLatin1Char('\n')) && !stored.chopped(1).endsWith(QLatin1Char('\n')))
        return stored.chopped(1);
    return stored;
}

// The CR of a closing CRLF is kept out of sight as well, and given back when the text is stored,
// so that the edit's last line is the text's own.
QString hiddenClosingPart(const QString &shown)
{
    return shown.endsWith(QLatin1Char('\r')) ? QStringLiteral("\r") : QString();
}

// The line end a new line typed into the record takes: the text's own, else its source's.
QString lineEndOf(const QString &text, const QString &source)
{
    for (const QString &candidate : {text, source}) {
        const int at = candidate.indexOf(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        if (at == -1)
            continue;
        if (candidate.at(at) == QLatin1Char('\r'))
            return at + 1 < candidate.size() && candidate.at(at + 1) == QLatin1Char('\n')
                       ? QStringLiteral("\r\n")
                       : QStringLiteral("\r");
        // A line end at the very end is the closing line feed the editor gives every text.
        if (at == candidate.size() - 1 && candidate == text)
            continue;
        return QStringLiteral("\n");
    }
    return QStringLiteral("\n");
}

QString lengthLabelText(const QString &text, int length)
{
    const int lost = findUnencodableCharacters(localizedTextCodec, text).occurrences;
    const bool fits = length <= RecordByteLimit && lost == 0;
    QString label = QStringLiteral("length=<font color=") +
                    (fits ? QStringLiteral("#008800>") : QStringLiteral("#880000>")) +
                    QString::number(length);
    if (length > RecordByteLimit)
        label += QLatin1Char('(') + QString::number(RecordByteLimit - length) + QLatin1Char(')');
    // The codec would save each of these characters as "?".
    if (lost)
        label += QStringLiteral(" ?\u00D7") + QString::number(lost);
    return label + QStringLiteral("</font>");
}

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
    RecentFileCodecs::takeOver(*settings);
    for (int i = 0; i < maxRecentFiles; ++i) {
        auto *action = new QAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &MainWindow::openRecent);
        recentFileActions.append(action);
    }
    for (QAction *action : qAsConst(recentFileActions))
        ui->menuOpenRecent->addAction(action);
    updateRecentFileActions();

    connect(&datParser, &DatParser::scriptLoaded, this, &MainWindow::recordLoadedScript);
    connect(&datParser, &DatParser::modelReplaced, this, &MainWindow::showReplacedModel);
    // A walk started in the parser window replaces the model as well.
    datParser.beforeWalk = [this] { return replacementApproved || mayDropTranslations(); };

    recoveryTimer.setSingleShot(true);
    recoveryTimer.setInterval(RecoveryDelayMs);
    connect(&recoveryTimer, &QTimer::timeout, this, &MainWindow::writeRecovery);

    translation = std::make_unique<TranslationDocument>(datParser.datObject);
    connect(translation.get(), &TranslationDocument::recordTextChanged, this,
            &MainWindow::followRecordText);
    connect(translation.get(), &TranslationDocument::recordsChanged, this,
            &MainWindow::followRecordsChanged);
    connect(translation.get(), &TranslationDocument::modifiedChanged, this,
            &MainWindow::updateTitle);
    // The document keeps the history of every record; the edit keeps none of its own, and
    // Ctrl+Z and Ctrl+Shift+Z in it take the steps of the record on screen.
    ui->textEdit_localized->setUndoRedoEnabled(false);
    ui->textEdit_localized->installEventFilter(this);
    workspace = new TranslatorWorkspace(this, ui->textEdit_localized);
    buildTranslationActions();
    // Where the translator left them last time (per-user settings, not config.ini).
    WindowGeometry::remember(this, QStringLiteral("mainWindow"));
    WindowGeometry::remember(&datParser, QStringLiteral("parserWindow"));
    WindowGeometry::remember(&bootBinEditor, QStringLiteral("bootBinEditor"));
    WindowGeometry::remember(&shiftJisCoder, QStringLiteral("shiftJisCoder"));
    WindowGeometry::remember(&aboutDialog, QStringLiteral("aboutDialog"));
    installGameMenu(this);
    installQualityMenu(this);
}

MainWindow::~MainWindow()
{
    datParser.beforeWalk = nullptr;
    disconnect(&datParser, nullptr, this, nullptr);
    delete settings;
    delete ui;
}

bool MainWindow::openScript(const QString &path)
{
    return openScriptWith(japaneseCodec, [&] { return datParser.loadFile(path); });
}

bool MainWindow::openGameScript(const QString &script, const QString &patch,
                                QTextCodec *sourceCodec, QTextCodec *localizedCodec, int record)
{
    {
        // The project names the patch: the one beside the script is not offered.
        FlagScope given(projectPatchGiven);
        if (!openScriptWith(sourceCodec, [&] { return datParser.loadFile(script); }))
            return false;
    }
    const bool cyrillic = localizedCodec && localizedCodec->mibEnum() == cyrillicCodec->mibEnum();
    ui->comboBox->setCurrentIndex(cyrillic ? 0 : 1);
    // A recovery taken at the open comes first, as with the patch beside a script.
    if (!hasUnsavedTranslations() && QFileInfo(patch).isFile())
        loadPatchFile(patch);
    // The project's patch is where this script's work is saved, also before it exists.
    if (translation->patchPath().isEmpty())
        translation->setPatchPath(patch);
    const QVector<int> records = datParser.datObject.recordCommands();
    if (record >= 0 && record < records.size())
        goToRecord(records.at(record));
    return true;
}

void MainWindow::openScriptFromDialog(QTextCodec *sourceCodec)
{
    openScriptWith(sourceCodec, [this] { return datParser.on_pushButton_clicked(); });
}

bool MainWindow::openScriptWith(QTextCodec *sourceCodec, const std::function<bool()> &load)
{
    if (!mayDropTranslations())
        return false;
    FlagScope approved(replacementApproved);
    // The parser window loads any file; a script opened for translation must look like one.
    datParser.acceptLoad = [](const QString &path, const QByteArray &content) {
        return hasScriptHeader(content) ||
               Questions::confirm(
                   QStringLiteral("%1\ndoes not begin like a script (\"OBJ\" and a zero byte). "
                                  "Walk it anyway?")
                       .arg(QDir::toNativeSeparators(path)));
    };
    bool loaded = false;
    {
        ScopeExit forget([this] { datParser.acceptLoad = nullptr; });
        loaded = loadWithSourceCodec(sourceCodec, load);
    }
    if (!loaded)
        return false;
    datParser.on_pushButton_start_clicked();
    return true;
}

bool MainWindow::loadWithSourceCodec(QTextCodec *sourceCodec, const std::function<bool()> &load)
{
    // A cancelled or failed open must not cost the translator the script on screen: the model
    // keeps its commands, its texts and the codec that decodes them.
    QTextCodec *previousCodec = datParser.datObject.sourceCodec;
    ScopeExit restore([this, previousCodec] { datParser.datObject.sourceCodec = previousCodec; });
    datParser.datObject.sourceCodec = sourceCodec;
    if (!load())
        return false;
    restore.release();
    return true;
}

void MainWindow::showReplacedModel()
{
    ToolWindow::runHandler([this] { showNewModel(); });
}

void MainWindow::showNewModel()
{
    // The translations of the model replaced were saved or given up before the walk; a recovery
    // this window did not write (one not offered yet) stays.
    if (hasUnsavedTranslations() || recoveryOwned)
        dropRecovery();
    recoveryTimer.stop();
    recoveryPending = false;
    // An index into the old model means another record in the new one: nothing is stored until
    // the first record is on screen.
    currentRecord = -1;
    const DatParser::WalkRecord &walk = datParser.lastWalk;
    WalkFacts facts;
    facts.ran = walk.ran;
    facts.filled = walk.filled;
    facts.followedJumps = walk.followedJumps;
    facts.stoppedEarly = walk.stoppedEarly;
    facts.startOffset = walk.startOffset;
    translation->reset(datParser.loadedPath, facts);
    {
        const QSignalBlocker quiet(ui->textEdit_localized);
        localizedMapping.reset(QString());
        ui->textEdit_localized->document()->clear();
    }
    const int first = datParser.datObject.nextTextCommand(-1);
    if (first == -1) {
        clearRecordDisplay();
        updateTitle();
        emit scriptShown();
        showMessage(QStringLiteral("No text records in this script."));
        return;
    }
    showRecord(first);
    updateTitle();
    emit scriptShown();
    offerRecovery();
    // Recovered work comes first; the patch beside the script is offered when there is none.
    if (!hasUnsavedTranslations() && !projectPatchGiven)
        offerPatchBesideScript();
}

void MainWindow::showRecord()
{
    showRecord(currentRecord);
}

void MainWindow::showRecord(int record)
{
    if (record == -1)
        return;
    DatObject &datObject = datParser.datObject;
    // The texts are built before any widget changes, with room for the closing line feed the
    // editor gives the text, and the record changes together with the edit's document: a show
    // that runs out of memory leaves the editor storing into the record whose text it holds.
    const QString stored = datObject.localizedText(record);
    QString shown;
    ToolWindow::reserveText(shown, qint64(stored.size()) + 1);
    shown += shownText(stored);
    const QString hidden = hiddenClosingPart(shown);
    shown.chop(hidden.size());
    const QString info = QStringLiteral("command id: ") + QString::number(record) +
                         QStringLiteral("\naudio file: \"") + datObject.audioFileName(record) +
                         QStringLiteral("\"");
    const QString source = datObject.sourceText(record);
    ui->label_info->setText(info);
    // Plain text both ways, and the stored characters kept behind the edit: merely showing a
    // record must not rewrite its line ends, spaces or markup-looking text.
    ui->textEdit_source->setPlainText(source);
    // Typing in the record shown next is a step of its own.
    translation->endTyping();
    currentRecord = record;
    hiddenTail = hidden;
    {
        const QSignalBlocker quiet(ui->textEdit_localized);
        localizedMapping.reset(shown, lineEndOf(stored, source));
        ui->textEdit_localized->document()->setPlainText(shown);
        // A record comes up with the caret at its start.
        ui->textEdit_localized->setTextCursor(QTextCursor(ui->textEdit_localized->document()));
    }
    storeShownText();
    emit recordShown(record);
}

void MainWindow::goToRecord(int record)
{
    if (record == currentRecord || !datParser.datObject.isTextCommand(record))
        return;
    ToolWindow::runHandler([this, record] { showRecord(record); });
}

void MainWindow::clearRecordDisplay()
{
    ui->label_info->clear();
    ui->textEdit_source->clear();
    localizedMapping.reset(QString());
    ui->textEdit_localized->clear();
    ui->label_translate_info->clear();
}

void MainWindow::on_actionLoad_obj_triggered()
{
    ToolWindow::runHandler([this] { openScriptFromDialog(japaneseCodec); });
}

void MainWindow::on_pushButton_prevRec_clicked()
{
    ToolWindow::runHandler([this] { stepTo(datParser.datObject.prevTextCommand(currentRecord)); });
}

void MainWindow::on_pushButton_nextRec_clicked()
{
    ToolWindow::runHandler([this] { stepTo(datParser.datObject.nextTextCommand(currentRecord)); });
}

void MainWindow::stepTo(int record)
{
    if (currentRecord == -1)
        return;
    writeRecovery();
    showRecord(record);
}

void MainWindow::on_textEdit_localized_textChanged()
{
    // The edit also reports a change of formats alone, as the spelling underline makes them;
    // only a change of its text is an edit.
    if (ui->textEdit_localized->document()->toRawText() == handledRawText)
        return;
    ToolWindow::runHandler([this] { storeShownText(); });
}

void MainWindow::storeShownText()
{
    // Room for the text first, so that a keystroke that runs out of memory leaves the mapping and
    // the stored text as they were; the next one stores the whole edit.
    const QString raw = ui->textEdit_localized->document()->toRawText();
    handledRawText = raw;
    QString text;
    ToolWindow::reserveText(text, qint64(raw.size()) + 1);
    text += localizedMapping.update(raw);
    if (currentRecord != -1)
        text += hiddenTail;
    text = withClosingLineFeed(text);
    // What the shown record will take in the script; with none, the text as it is.
    ui->label_translate_info->setText(lengthLabelText(
        text, currentRecord == -1
                  ? int(localizedTextCodec->fromUnicode(text).size())
                  : RecordStatus::writtenBytes(
                        localizedTextCodec, datParser.datObject.sourceText(currentRecord), text)));
    // The characters behind "?×N", each with its substitute.
    ui->label_translate_info->setToolTip(unencodableTooltip(this, text));
    if (currentRecord != -1) {
        const bool edited = withClosingLineFeed(translation->text(currentRecord)) != text;
        {
            FlagScope own(storingEdit);
            translation->typeText(currentRecord, text);
        }
        emit recordTextStored(currentRecord, edited);
    }
}

void MainWindow::on_actionAbout_triggered()
{
    aboutDialog.show();
}

void MainWindow::on_actionSave_localized_file_triggered()
{
    ToolWindow::runHandler([this] { saveScriptFromDialog(); });
}

void MainWindow::saveScriptFromDialog()
{
    const QString refusal = translation->scriptSaveRefusal();
    if (!refusal.isEmpty()) {
        showMessage(refusal);
        return;
    }
    // As the combo box names them.
    const QString codecName = localizedTextCodec == cyrillicCodec ? QStringLiteral("CP1251")
                                                                  : QStringLiteral("Shift-JIS");
    const ScriptSaveCheck check = checkScriptSave(this, localizedTextCodec, codecName);
    if (check == ScriptSaveCheck::Cancel)
        return;
    // A substitution made for this save is taken back when the save does not happen.
    auto takeBack = qScopeGuard([this, check] {
        if (check == ScriptSaveCheck::Substituted)
            takeBackSubstitution(this);
    });
    const QString scriptPath = translation->scriptPath();
    QString folder = QFileInfo(scriptPath).absolutePath();
    // With a game project open, its game's folder is never written: a script of the game is
    // proposed at its place in the output folder, and a name inside the game's folder refused.
    const GameProjectSession *game = GameProjectSession::of(this);
    const bool inGame = game && game->hasProject();
    if (inGame && !game->project().relativePathOf(scriptPath).isEmpty())
        folder = game->project().outputPath(game->project().relativePathOf(scriptPath));
    const QString fileName = FileDialogs::getSaveFileName(QStringLiteral("Save dat file"),
                                                          QStringLiteral("Zelvar Script(*.dat)"),
                                                          folder, QStringLiteral("dat"));
    if (fileName.isEmpty())
        return;
    QString refused;
    if (inGame &&
        !keepsOffTheGame(fileName, game->project(), QStringLiteral("the script"), &refused)) {
        showMessage(refused + QStringLiteral(" Nothing was written."));
        return;
    }
    // The text patch this run read or wrote holds the translation: a script never replaces it.
    const QString patch = translation->patchPath();
    if (!patch.isEmpty() && pathStatus(fileName).sameFileAs(pathStatus(patch))) {
        showMessage(shownPath(fileName) +
                    QStringLiteral(": this is the text patch of the open script, which a saved "
                                   "script never replaces. Nothing was written."));
        return;
    }
    // The model's own writer, with the rules of a window: a regular file only, never the script
    // the translation is made from, and the length reported once the file is written.
    DatObject &datObject = datParser.datObject;
    datObject.localizedCodec = localizedTextCodec;
    UserFileWrite rules;
    rules.keptFile = scriptPath;
    if (!datObject.writeLocalizedScript(fileName, rules))
        return;
    takeBack.dismiss();
    translation->markScriptSaved(localizedTextCodec, fileName);
    dropRecoveryIfSaved();
    if (!hasUnsavedTranslations())
        RecoveryFiles::removeKept(scriptPath);
}

void MainWindow::on_actionParser_Window_triggered()
{
    datParser.show();
}

void MainWindow::on_pushButton_compress_clicked()
{
    ToolWindow::runHandler([this] {
        // The converted text is built before the edit changes. One edit step, so that Ctrl+Z
        // takes the conversion back; the stored characters are then exactly the converted ones.
        QString converted;
        ToolWindow::reserveText(converted, localizedMapping.text().size());
        converted += cyrillicToLatin(localizedMapping.text());
        if (currentRecord == -1) {
            replaceTextAsOneStep(ui->textEdit_localized, converted);
            localizedMapping.reset(converted);
            storeShownText();
            return;
        }
        // One step of the record's history; the edit follows the document.
        translation->setText(currentRecord, withClosingLineFeed(converted + hiddenTail),
                             QStringLiteral("Cyrillic -> Latin"));
    });
}

void MainWindow::on_actionSave_patch_to_file_triggered()
{
    ToolWindow::runHandler([this] { savePatchFromDialog(); });
}

bool MainWindow::savePatchFromDialog()
{
    if (translation->recordCount() == 0) {
        showMessage(QStringLiteral("This script has no records, so there are no texts to save in "
                                   "a text patch. Nothing was written."));
        return false;
    }
    // The dialog proposes the patch last saved or loaded, else the one beside the script, of the
    // same name, which the next open of the script offers to load.
    QString proposed = translation->patchPath();
    if (proposed.isEmpty() && !translation->scriptPath().isEmpty())
        proposed = patchBesideScript();
    QString fileName = FileDialogs::getSaveFileName(QStringLiteral("Save text patch"),
                                                    QStringLiteral("Zelvar Text Patch(*.ztp)"),
                                                    proposed, QStringLiteral("ztp"));
    if (fileName.isEmpty())
        return false;
    if (!fileName.endsWith(QLatin1String(".ztp"))) {
        // The dialog asked about the name it returned, not about this one.
        const QString chosen = fileName;
        fileName += QLatin1String(".ztp");
        const bool replaces = QFileInfo::exists(fileName);
        if (QFileInfo::exists(chosen)) {
            // The dialog offered to replace a file that is not written: the question names the
            // one that is, before anything is.
            const bool isScript =
                !translation->scriptPath().isEmpty() &&
                pathStatus(chosen).sameFileAs(pathStatus(translation->scriptPath()));
            QString text =
                QStringLiteral("%1 %2 stays as it is: the name of a text patch ends in .ztp, so "
                               "the patch would be saved as %3.")
                    .arg(isScript ? QStringLiteral("The open script") : QStringLiteral("The file"),
                         QDir::toNativeSeparators(chosen), QDir::toNativeSeparators(fileName));
            if (replaces)
                text += QStringLiteral(" That file already exists and would be replaced.");
            if (!Questions::confirm(text + QStringLiteral(" Save the patch there?")))
                return false;
        } else if (replaces && !Questions::confirm(QStringLiteral("%1 already exists. Replace it?")
                                                       .arg(QDir::toNativeSeparators(fileName)))) {
            return false;
        }
    }
    return savePatchTo(fileName);
}

bool MainWindow::savePatchTo(QString fileName)
{
    // With a game project open, its game's folder is never written, the patch included.
    const GameProjectSession *game = GameProjectSession::of(this);
    QString refused;
    if (game && game->hasProject() &&
        (!keepsOffTheGame(fileName, game->project(), QStringLiteral("the text patch"), &refused) ||
         !keepsOffTheGame(reviewFilePath(fileName), game->project(),
                          QStringLiteral("the review marks"), &refused))) {
        showMessage(refused + QStringLiteral(" Nothing was written."));
        return false;
    }
    // The model's own patch writer, with the rules of a window: a regular file only, a text for
    // every record, the review marks beside it; it reports a failure itself.
    if (!datParser.datObject.writeTextPatch(fileName, translation->patchWriteRules()))
        return false;
    translation->markPatchSaved(fileName);
    dropRecoveryIfSaved();
    if (!hasUnsavedTranslations())
        RecoveryFiles::removeKept(translation->scriptPath());
    return true;
}

void MainWindow::on_actionLoad_patch_from_file_triggered()
{
    ToolWindow::runHandler([this] { loadPatchFromDialog(); });
}

void MainWindow::loadPatchFromDialog()
{
    const QString patchPath = translation->patchPath();
    const QString folder =
        QFileInfo(patchPath.isEmpty() ? translation->scriptPath() : patchPath).absolutePath();
    const QString fileName = FileDialogs::getOpenFileName(
        QStringLiteral("Open text patch"), QStringLiteral("Zelvar Text Patch(*.ztp)"), folder);
    if (fileName.isEmpty())
        return;
    loadPatchFile(fileName);
}

QString MainWindow::patchBesideScript() const
{
    const QFileInfo script(translation->scriptPath());
    return script.dir().filePath(script.completeBaseName() + QStringLiteral(".ztp"));
}

void MainWindow::offerPatchBesideScript()
{
    const QString patch = patchBesideScript();
    if (translation->scriptPath().isEmpty() || !QFileInfo(patch).isFile())
        return;
    // Loading checks the patch against the script and asks again when the counts differ.
    if (Questions::confirm(
            QStringLiteral("A text patch of the same name lies beside the script:\n%1\nLoad it?")
                .arg(QDir::toNativeSeparators(patch))))
        loadPatchFile(patch);
}

bool MainWindow::loadPatchFile(const QString &fileName)
{
    // The model's own patch reader, with the rules of a window; it reports a failure itself.
    QByteArray bytes;
    QStringList texts;
    if (!datParser.datObject.readTextPatchFile(fileName, true, &bytes, &texts))
        return false;
    QString error;
    PatchFile patch;
    if (!translation->parsePatch(fileName, bytes, &patch, &error)) {
        showMessage(fileFailureMessage(error, fileName, QString()));
        return false;
    }
    // A patch made for another script would put its texts on the wrong records.
    const QString countQuestion = translation->patchCountQuestion(patch);
    if (!countQuestion.isEmpty() && !Questions::confirm(countQuestion))
        return false;
    if (!mayDropTranslations())
        return false;
    if (!translation->loadPatch(patch, &error)) {
        showMessage(fileFailureMessage(error, fileName, QString()));
        return false;
    }
    dropRecoveryIfSaved();
    emit translationsReplaced();
    // The record on screen shows the loaded text, so that no stale edit is stored over it.
    showRecord();
    if (!patch.marksMatchPatch)
        showMessage(QStringLiteral("The review marks beside %1 were saved with another version of "
                                   "the patch; they were loaded, but check them.")
                        .arg(QDir::toNativeSeparators(fileName)));
    return true;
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
    ToolWindow::runHandler([this] {
        storeShownText();
        emit localizedCodecChanged();
    });
}

void MainWindow::on_actionOpen_script_file_in_CP1251_triggered()
{
    ToolWindow::runHandler([this] { openScriptFromDialog(cyrillicCodec); });
}

void MainWindow::on_actionShift_JIS_to_hex_triggered()
{
    shiftJisCoder.show();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A hidden boot executable editor goes with the tool; its replacements not saved yet are
    // asked about first. An open one stays open and asks when it is closed itself.
    if (!bootBinEditor.isVisible() && !bootBinEditor.mayLeave()) {
        event->ignore();
        return;
    }
    // A question or a save that fails keeps the window, and the translations, open.
    bool mayClose = false;
    ToolWindow::runHandler([this, &mayClose] {
        mayClose = mayDropTranslations();
        if (mayClose && (hasUnsavedTranslations() || recoveryOwned))
            dropRecovery();
    });
    if (!mayClose) {
        event->ignore();
        return;
    }
    // The tool windows that are open stay open, and the program runs on until the last of them
    // is closed. The records window works on this window's translations, which are given up
    // or saved now: it goes, hidden so that it comes up again with the next start.
    workspace->window().hide();
    QMainWindow::closeEvent(event);
}

bool MainWindow::mayDropTranslations()
{
    if (!hasUnsavedTranslations())
        return true;
    const QString name = QFileInfo(translation->scriptPath()).fileName();
    switch (Questions::ask(Questions::Kind::SaveDiscardCancel,
                           QStringLiteral("The translations of %1 have changes that are not saved. "
                                          "Save them to a text patch?")
                               .arg(name))) {
    case Questions::Answer::Save:
        return savePatchFromDialog();
    case Questions::Answer::Discard:
        return true;
    default:
        return false;
    }
}

bool MainWindow::hasUnsavedTranslations() const
{
    return translation->isModified();
}

QString MainWindow::scriptFilePath() const
{
    return translation->scriptPath();
}

void MainWindow::followRecordText(int record)
{
    // What the edit holds already needs no new show.
    if (storingEdit || record != currentRecord || record == -1)
        return;
    ToolWindow::runHandler([this, record] { showStoredText(record, true); });
}

void MainWindow::followRecordsChanged(const QVector<int> &records)
{
    Q_UNUSED(records);
    scheduleRecovery();
}

void MainWindow::showStoredText(int record, bool sameRecord)
{
    const QString stored = translation->text(record);
    QString shown = shownText(stored);
    hiddenTail = hiddenClosingPart(shown);
    shown.chop(hiddenTail.size());
    QTextEdit *edit = ui->textEdit_localized;
    const QString before = edit->document()->toRawText();
    {
        const QSignalBlocker quiet(edit);
        localizedMapping.reset(shown, lineEndOf(stored, datParser.datObject.sourceText(record)));
        edit->document()->setPlainText(shown);
    }
    if (sameRecord) {
        // The caret goes behind what changed, as after typing it.
        const QString after = edit->document()->toRawText();
        int suffix = 0;
        while (suffix < before.size() && suffix < after.size() &&
               before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
            ++suffix;
        QTextCursor cursor(edit->document());
        cursor.setPosition(
            qBound(0, int(after.size()) - suffix, edit->document()->characterCount() - 1));
        edit->setTextCursor(cursor);
    }
    storeShownText();
}

void MainWindow::undoInShownRecord(bool redo)
{
    if (currentRecord == -1)
        return;
    const QVector<int> changed =
        redo ? translation->redoInRecord(currentRecord) : translation->undoInRecord(currentRecord);
    for (int record : changed)
        emit recordTextStored(record, true);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->textEdit_localized &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        const bool redo = key->matches(QKeySequence::Redo);
        if (undo || redo) {
            // Claimed before any shortcut can take it, then taken by the document.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                ToolWindow::runHandler([this, redo] { undoInShownRecord(redo); });
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::scheduleRecovery()
{
    recoveryPending = true;
    // Not restarted by every keystroke: a translator typing on is saved every few seconds.
    if (!recoveryTimer.isActive())
        recoveryTimer.start();
}

void MainWindow::writeRecovery()
{
    recoveryTimer.stop();
    const QString scriptPath = translation->scriptPath();
    if (!recoveryPending || scriptPath.isEmpty())
        return;
    recoveryPending = false;
    if (!hasUnsavedTranslations()) {
        if (recoveryOwned)
            dropRecovery();
        return;
    }
    QByteArray patch;
    QString error;
    // A recovery that cannot be written is tried again with the next change; the translator
    // still has the work on screen and the question before it is dropped.
    if (translation->buildPatch(&patch, &error) &&
        RecoveryFiles::write(scriptPath, patch, translation->reviewMarks(), &error))
        recoveryOwned = true;
}

void MainWindow::dropRecoveryIfSaved()
{
    if (hasUnsavedTranslations())
        scheduleRecovery();
    else
        dropRecovery();
}

void MainWindow::dropRecovery()
{
    recoveryTimer.stop();
    recoveryPending = false;
    recoveryOwned = false;
    if (!translation->scriptPath().isEmpty())
        RecoveryFiles::remove(translation->scriptPath());
}

void MainWindow::offerRecovery()
{
    const DatParser::WalkRecord &walk = datParser.lastWalk;
    if (walk.followedJumps || !walk.filled || walk.stoppedEarly || walk.startOffset != 8)
        return;
    const QString scriptPath = translation->scriptPath();
    // The latest first, then those set aside earlier; the first one restored ends the offers.
    QStringList candidates{RecoveryFiles::pathFor(scriptPath)};
    QStringList kept = RecoveryFiles::keptFor(scriptPath);
    std::reverse(kept.begin(), kept.end());
    candidates += kept;
    for (int i = 0; i < candidates.size(); ++i) {
        if (offerRecoveryFile(candidates.at(i), i > 0))
            return;
    }
}

bool MainWindow::offerRecoveryFile(const QString &recoveryPath, bool kept)
{
    const QString scriptPath = translation->scriptPath();
    const QFileInfo recovery(recoveryPath);
    // A recovery older than the script belongs to a version of it that is gone.
    if (!recovery.exists() || recovery.lastModified() < QFileInfo(scriptPath).lastModified())
        return false;
    const QString when = recovery.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString question =
        QStringLiteral("Translations of %1 that were not saved were kept on %2. Restore them?\n\n"
                       "\"Open without restoring\" keeps them for later; \"Discard\" deletes "
                       "them.")
            .arg(QDir::toNativeSeparators(scriptPath), when);
    const Questions::Answer answer = Questions::ask(Questions::Kind::RestoreKeepDiscard, question);
    QString error;
    if (answer == Questions::Answer::Discard &&
        Questions::confirm(QStringLiteral("Delete the translations of %1 kept on %2 for good?")
                               .arg(QDir::toNativeSeparators(scriptPath), when))) {
        RecoveryFiles::removeFile(recoveryPath);
        return false;
    }
    if (answer != Questions::Answer::Restore) {
        // Set aside, so that the recovery of this run's work never writes over it.
        if (!kept && !RecoveryFiles::keep(scriptPath, &error))
            showMessage(error);
        return false;
    }
    QByteArray patch;
    if (!readWindowFile(recoveryPath, &patch, &error)) {
        showMessage(error);
        return false;
    }
    ReviewMarks marks;
    bool marksMatch = true;
    if (!loadReviewMarks(recoveryPath, patch, translation->recordCount(), &marks, &marksMatch,
                         &error) ||
        !translation->restoreRecovery(patch, marks, &error)) {
        showMessage(fileFailureMessage(error, recoveryPath, QString()));
        return false;
    }
    emit translationsReplaced();
    showRecord();
    if (kept) {
        // The work is in this run's recovery before the one set aside goes.
        recoveryPending = true;
        writeRecovery();
        if (recoveryOwned)
            RecoveryFiles::removeFile(recoveryPath);
    } else {
        // The recovery now stands for the work on screen.
        recoveryOwned = true;
    }
    return true;
}

void MainWindow::updateTitle()
{
    const QString title = QLatin1String(specifiedTitle);
    const QString scriptPath = translation->scriptPath();
    if (scriptPath.isEmpty())
        setWindowTitle(title);
    else
        setWindowTitle(QFileInfo(scriptPath).fileName() + QStringLiteral("[*] - ") + title);
    setWindowModified(hasUnsavedTranslations());
}

void MainWindow::openRecent()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (action)
        ToolWindow::runHandler([this, action] { openRecentEntry(action); });
}

void MainWindow::openRecentEntry(QAction *action)
{
    const QString path = action->data().toString();
    QTextCodec *codec =
        QTextCodec::codecForName(action->property(recentFileCodecProperty).toByteArray());
    // The path is shown before the open; an entry opens with the codec it was opened with.
    showMessage(path);
    openScriptWith(codec ? codec : japaneseCodec, [&] { return datParser.loadFile(path); });
}

void MainWindow::recordLoadedScript(const QString &path)
{
    ToolWindow::runHandler([this, &path] { addRecentFile(path, datParser.datObject.sourceCodec); });
}

void MainWindow::addRecentFile(const QString &path, QTextCodec *codec)
{
    // Another instance may have added entries since this one last looked.
    settings->sync();
    QStringList files = settings->value(QLatin1String(recentFilesKey)).toStringList();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > maxRecentFiles)
        files.removeLast();
    settings->setValue(QLatin1String(recentFilesKey), files);
    settings->sync();
    // Named as the open actions name them.
    RecentFileCodecs::remember(
        path, codec == cyrillicCodec ? QStringLiteral("CP1251") : QStringLiteral("Shift-JIS"),
        files);
    updateRecentFileActions();
}

namespace {

// The file name, and as many of its folders as it takes to tell it from the other entries.
QStringList distinctEntryTexts(const QStringList &files)
{
    QVector<QStringList> parts;
    for (const QString &file : files)
        parts.append(QDir::fromNativeSeparators(file).split(QLatin1Char('/')));
    QVector<int> depth(files.size(), 1);
    auto textOf = [&](int i) { return parts[i].mid(parts[i].size() - depth[i]).join('/'); };
    // Every entry whose text another entry shares shows one folder more, until none is shared
    // or the paths have no more folders to show.
    for (bool changed = true; changed;) {
        changed = false;
        QHash<QString, int> uses;
        for (int i = 0; i < files.size(); ++i)
            ++uses[textOf(i)];
        for (int i = 0; i < files.size(); ++i) {
            if (uses.value(textOf(i)) > 1 && depth[i] < parts[i].size()) {
                ++depth[i];
                changed = true;
            }
        }
    }
    QStringList texts;
    for (int i = 0; i < files.size(); ++i)
        texts << QDir::toNativeSeparators(textOf(i));
    return texts;
}

} // namespace

void MainWindow::updateRecentFileActions()
{
    QStringList files = settings->value(QLatin1String(recentFilesKey)).toStringList();
    files = files.mid(0, maxRecentFiles);
    const QStringList texts = distinctEntryTexts(files);
    for (int i = 0; i < files.size(); ++i) {
        // An ampersand in a name is shown, not taken for an accelerator.
        QString text = texts[i];
        recentFileActions[i]->setText(text.replace(QLatin1Char('&'), QLatin1String("&&")));
        recentFileActions[i]->setData(files[i]);
        recentFileActions[i]->setProperty(recentFileCodecProperty,
                                          RecentFileCodecs::codecOf(files[i]).toLatin1());
        recentFileActions[i]->setVisible(true);
    }
    for (int i = files.size(); i < maxRecentFiles; ++i)
        recentFileActions[i]->setVisible(false);
}

QAction *MainWindow::addTranslationAction(QMenu *menu, const char *name, const QString &text,
                                          const QKeySequence &shortcut)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    menu->addAction(action);
    // The same action in the records window, so that its key works there too.
    workspace->window().addAction(action);
    return action;
}

void MainWindow::buildTranslationActions()
{
    // After the specified items of "File".
    ui->menuFile->addSeparator();
    QAction *save =
        addTranslationAction(ui->menuFile, "actionSave_patch", QStringLiteral("Save patch"),
                             QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    connect(save, &QAction::triggered, this,
            [this] { ToolWindow::runHandler([this] { savePatch(); }); });
    QAction *saveAs = addTranslationAction(ui->menuFile, "actionSave_patch_as",
                                           QStringLiteral("Save patch as..."), QKeySequence());
    connect(saveAs, &QAction::triggered, this,
            [this] { ToolWindow::runHandler([this] { savePatchFromDialog(); }); });

    translationMenu = menuBar()->addMenu(QStringLiteral("Translation"));
    translationMenu->setObjectName(QStringLiteral("menuTranslation"));
    const auto add = [this](const char *name, const QString &text, const QString &keys,
                            void (MainWindow::*work)()) {
        QAction *action = addTranslationAction(translationMenu, name, text, QKeySequence(keys));
        if (work)
            connect(action, &QAction::triggered, this,
                    [this, work] { ToolWindow::runHandler([this, work] { (this->*work)(); }); });
        return action;
    };
    add("actionCopy_source", QStringLiteral("Copy source into translation"),
        QStringLiteral("Ctrl+Shift+C"), &MainWindow::copySourceIntoTranslation);
    add("actionRevert_to_source", QStringLiteral("Revert to source"),
        QStringLiteral("Ctrl+Shift+R"), &MainWindow::revertToSource);
    translationMenu->addSeparator();
    QAction *done = add("actionDone_next", QStringLiteral("Done, next"),
                        QStringLiteral("Ctrl+Return"), &MainWindow::doneNext);
    done->setShortcuts(
        {QKeySequence(QStringLiteral("Ctrl+Return")), QKeySequence(QStringLiteral("Ctrl+Enter"))});
    QAction *next = add("actionNext_to_do", QStringLiteral("Next untranslated or needs review"),
                        QStringLiteral("Alt+Down"), nullptr);
    connect(next, &QAction::triggered, this,
            [this] { ToolWindow::runHandler([this] { stepToDo(1); }); });
    QAction *previous =
        add("actionPrevious_to_do", QStringLiteral("Previous untranslated or needs review"),
            QStringLiteral("Alt+Up"), nullptr);
    connect(previous, &QAction::triggered, this,
            [this] { ToolWindow::runHandler([this] { stepToDo(-1); }); });
    translationMenu->addSeparator();
    needsReviewAction = add("actionNeeds_review", QStringLiteral("Needs review"),
                            QStringLiteral("Ctrl+Shift+N"), &MainWindow::toggleNeedsReview);
    needsReviewAction->setCheckable(true);
    add("actionEdit_note", QStringLiteral("Edit note..."), QStringLiteral("Ctrl+Shift+M"),
        &MainWindow::editNote);

    // After "About".
    QAction *keys = addTranslationAction(ui->menuHelp, "actionKeyboard_shortcuts",
                                         QStringLiteral("Keyboard shortcuts"),
                                         QKeySequence(QStringLiteral("F1")));
    connect(keys, &QAction::triggered, this, &MainWindow::showShortcuts);

    connect(this, &MainWindow::recordShown, this, &MainWindow::updateReviewAction);
    connect(translation.get(), &TranslationDocument::reviewChanged, this,
            &MainWindow::updateReviewAction);
    updateReviewAction();
}

void MainWindow::updateReviewAction()
{
    // The check shows the record on screen; a click changes it, not this.
    const QSignalBlocker quiet(needsReviewAction);
    needsReviewAction->setChecked(currentRecord != -1 && translation->needsReview(currentRecord));
    needsReviewAction->setEnabled(currentRecord != -1);
}

void MainWindow::copySourceIntoTranslation()
{
    if (currentRecord == -1)
        return;
    // One step of its own, put where the caret is, over the selection.
    translation->endTyping();
    ui->textEdit_localized->textCursor().insertText(datParser.datObject.sourceText(currentRecord));
    translation->endTyping();
}

void MainWindow::revertToSource()
{
    if (currentRecord == -1)
        return;
    translation->setText(currentRecord,
                         withClosingLineFeed(datParser.datObject.sourceText(currentRecord)),
                         QStringLiteral("revert to source"));
}

void MainWindow::doneNext()
{
    if (currentRecord == -1)
        return;
    // The text is stored with every keystroke; done takes the mark away and moves on.
    translation->endTyping();
    const RecordReview review = translation->review(currentRecord);
    if (review.needsReview || review.sourceChanged)
        translation->setNeedsReview(currentRecord, false);
    stepToDo(1);
}

int MainWindow::nextToDo(int direction) const
{
    const QVector<int> &records = translation->recordCommands();
    const int count = records.size();
    const int from = translation->recordNumber(currentRecord);
    for (int step = 1; step <= count; ++step) {
        const int number = ((from + direction * step) % count + count) % count;
        if (number == from)
            break;
        const int command = records.at(number);
        if (!translation->isTranslated(command) || translation->needsReview(command))
            return command;
    }
    return -1;
}

void MainWindow::stepToDo(int direction)
{
    if (currentRecord == -1)
        return;
    const int target = nextToDo(direction);
    if (target != -1)
        stepTo(target);
}

void MainWindow::toggleNeedsReview()
{
    if (currentRecord != -1)
        translation->setNeedsReview(currentRecord, !translation->needsReview(currentRecord));
    updateReviewAction();
}

void MainWindow::editNote()
{
    if (currentRecord == -1)
        return;
    QString note = translation->note(currentRecord);
    const QString label = QStringLiteral("Note on command %1 (record %2):")
                              .arg(currentRecord)
                              .arg(translation->recordNumber(currentRecord) + 1);
    if (Questions::editText(label, &note))
        translation->setNote(currentRecord, note);
}

void MainWindow::savePatch()
{
    // Once the translations have a patch, they are saved to it without a question.
    const QString patch = translation->patchPath();
    if (patch.isEmpty())
        savePatchFromDialog();
    else
        savePatchTo(patch);
}

void MainWindow::showShortcuts()
{
    QStringList lines;
    const auto list = [&lines](const QString &menu, const QList<QAction *> &actions) {
        for (QAction *action : actions) {
            if (action->menu() || action->isSeparator())
                continue;
            QStringList keys;
            for (const QKeySequence &key : action->shortcuts())
                keys << key.toString(QKeySequence::NativeText);
            if (keys.isEmpty())
                continue;
            QString text = action->text();
            text.remove(QLatin1Char('&'));
            lines << QStringLiteral("%1\t%2: %3").arg(keys.join(QStringLiteral(", ")), menu, text);
        }
    };
    for (QAction *menuAction : menuBar()->actions()) {
        if (QMenu *menu = menuAction->menu()) {
            QString title = menu->title();
            list(title.remove(QLatin1Char('&')), menu->actions());
        }
    }
    lines << QStringLiteral("Ctrl+Z, Ctrl+Shift+Z\tundo, redo in the record on screen");
    lines << QStringLiteral("Tab, Shift+Tab\tmove the focus on from the translation");
    lines << QStringLiteral("Ctrl+Tab\ttype a tab character in the translation");
    showMessage(QStringLiteral("Keyboard shortcuts:\n") + lines.join(QLatin1Char('\n')));
}
