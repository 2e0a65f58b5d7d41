#pragma once

#include "ScriptBuilder.h"
#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "app/Questions.h"
#include "app/RecoveryFiles.h"
#include "parser/DatParser.h"
#include "parser/OutputView.h"
#include "script/Messages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QQueue>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextEdit>
#include <QVector>
#include <QSettings>
#include <QtTest>

#include <functional>
#include <memory>

// Makes a fresh temporary directory the working directory for the life of the object, so that
// the config.ini of the windows under test lands there and never in the repository.
class TemporaryWorkingDirectory {
public:
    TemporaryWorkingDirectory() : previous(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    ~TemporaryWorkingDirectory() { QDir::setCurrent(previous); }

    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    QString previous;
};

// Stands in for the user: records every message box instead of showing it, answers every file
// dialog from a queue of paths (the empty path of a cancel once the queue is empty) and every
// question from a queue of answers (cancel, or no, once that queue is empty). Like the real
// save dialog, it adds the default suffix to a name typed without one.
class UserStandIn {
public:
    struct Question {
        FileDialogs::Kind kind;
        QString caption;
        QString filter;
        QString directory;
        QString defaultSuffix;
    };
    struct Decision {
        Questions::Kind kind;
        QString text;
    };

    UserStandIn()
    {
        previousMessageHandler = setMessageHandler([this](const QString &text) {
            messages << text;
            if (onMessage)
                onMessage(text);
        });
        previousDialogHandler =
            FileDialogs::setRequestHandler([this](const FileDialogs::Request &request) {
                questions.append({request.kind, request.caption, request.filter, request.directory,
                                  request.defaultSuffix});
                QString path = answers.isEmpty() ? QString() : answers.dequeue();
                if (!path.isEmpty() && !request.defaultSuffix.isEmpty() &&
                    QFileInfo(path).suffix().isEmpty())
                    path += QLatin1Char('.') + request.defaultSuffix;
                return path;
            });
        previousQuestionHandler =
            Questions::setHandler([this](Questions::Kind kind, const QString &text) {
                decisions.append({kind, text});
                if (!decide.isEmpty())
                    return decide.dequeue();
                return kind == Questions::Kind::YesNo ? Questions::Answer::No
                                                      : Questions::Answer::Cancel;
            });
    }
    ~UserStandIn()
    {
        setMessageHandler(previousMessageHandler);
        FileDialogs::setRequestHandler(previousDialogHandler);
        Questions::setHandler(previousQuestionHandler);
    }
    UserStandIn(const UserStandIn &) = delete;
    UserStandIn &operator=(const UserStandIn &) = delete;

    void answer(const QString &path) { answers.enqueue(path); }
    void cancel() { answers.enqueue(QString()); }
    void reply(Questions::Answer answer) { decide.enqueue(answer); }

    QStringList messages;
    QVector<Question> questions;
    QQueue<QString> answers;
    QVector<Decision> decisions;
    QQueue<Questions::Answer> decide;
    // Runs while a message box would be open, to look at the windows behind it.
    std::function<void(const QString &)> onMessage;

private:
    MessageHandler previousMessageHandler;
    FileDialogs::RequestHandler previousDialogHandler;
    Questions::Handler previousQuestionHandler;
};

// The base of the window suites: every test function runs in a fresh working directory, with a
// stand-in user answering the file dialogs and recording the messages, and recovery patches in
// a fresh folder of their own.
class WindowTestCase : public QObject {
    Q_OBJECT

private slots:
    // The per-user settings of the suite (window places among them), away from the user's own.
    // A suite with an initTestCase of its own sets them itself.
    void initTestCase()
    {
        QVERIFY(userSettingsFolder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           userSettingsFolder.path());
    }
    void init()
    {
        workingDirectory = std::make_unique<TemporaryWorkingDirectory>();
        QVERIFY(workingDirectory->isValid());
        recoveryFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(recoveryFolder->isValid());
        RecoveryFiles::setFolder(recoveryFolder->filePath(QStringLiteral("recovery")));
        user = std::make_unique<UserStandIn>();
    }
    void cleanup()
    {
        user.reset();
        RecoveryFiles::setFolder(QString());
        recoveryFolder.reset();
        workingDirectory.reset();
    }

protected:
    QTemporaryDir userSettingsFolder;
    std::unique_ptr<TemporaryWorkingDirectory> workingDirectory;
    std::unique_ptr<QTemporaryDir> recoveryFolder;
    std::unique_ptr<UserStandIn> user;
};

// The message of a file that cannot be read, as the windows show it.
inline QString cantOpen(const QString &path, const QString &reason)
{
    return QStringLiteral("Can't open this file.\n") + QDir::toNativeSeparators(path) +
           QStringLiteral(": ") + reason;
}

inline const QString NoSuchFile = QStringLiteral("No such file or directory");

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records at commands 0 (a scene title), 1 and 4 (dialogue, the second with opcode 0x69), and a
// jump at command 2 over command 3; the texts are encoded with the codec.
inline QByteArray threeRecordScript(QTextCodec *codec, const QString &title,
                                    const QString &firstLine, const QString &secondLine)
{
    ScriptBuilder script;
    script.sceneTitle(codec->fromUnicode(title))
        .dialogue("V0001", codec->fromUnicode(firstLine))
        .jumpTo(QStringLiteral("after"))
        .byte(0x7A)
        .label(QStringLiteral("after"))
        .dialogue("V0002", codec->fromUnicode(secondLine), 1, 0x69)
        .end();
    return script.script();
}

// The main window keeps its parser window as a member with no parent, so it is one of the
// application's top-level widgets, and the one that points back to this main window.
inline DatParser *parserWindowOf(const MainWindow &window)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *parser = qobject_cast<DatParser *>(widget);
        if (parser && parser->mainWindow == &window)
            return parser;
    }
    return nullptr;
}

template <typename Window> Window *topLevelWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window *>(widget))
            return window;
    }
    return nullptr;
}

inline OutputView *outputBox(DatParser &parser)
{
    return parser.findChild<OutputView *>(QStringLiteral("textEdit"));
}

// The output as the user reads it once the window is on screen.
inline QString visibleOutput(DatParser &parser)
{
    parser.flushOutput();
    return outputBox(parser)->text();
}

template <typename Widget> Widget *child(QObject &parent, const char *name)
{
    return parent.findChild<Widget *>(QLatin1String(name));
}

// The main window's record editor as the translator reads and types into it.
inline QString sourceEdit(MainWindow &window)
{
    return child<QTextEdit>(window, "textEdit_source")->toPlainText();
}

inline QString localizedEdit(MainWindow &window)
{
    return child<QTextEdit>(window, "textEdit_localized")->toPlainText();
}

inline void typeLocalized(MainWindow &window, const QString &text)
{
    child<QTextEdit>(window, "textEdit_localized")->setPlainText(text);
}

inline void click(QObject &window, const char *button)
{
    child<QPushButton>(window, button)->click();
}

// False when the window has no such action.
inline bool triggerAction(QObject &window, const char *name)
{
    QAction *action = child<QAction>(window, name);
    if (!action)
        return false;
    action->trigger();
    return true;
}
