#pragma once

#include "ScriptBuilder.h"
#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "parser/DatParser.h"
#include "script/Messages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQueue>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextEdit>
#include <QVector>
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

// Stands in for the user: records every message box instead of showing it, and answers every
// file dialog from a queue of paths, the empty path of a cancel once the queue is empty.
class UserStandIn {
public:
    struct Question {
        FileDialogs::Kind kind;
        QString caption;
        QString filter;
    };

    UserStandIn()
    {
        previousMessageHandler = setMessageHandler([this](const QString &text) {
            messages << text;
            if (onMessage)
                onMessage(text);
        });
        previousDialogHandler = FileDialogs::setHandler(
            [this](FileDialogs::Kind kind, const QString &caption, const QString &filter) {
                questions.append({kind, caption, filter});
                return answers.isEmpty() ? QString() : answers.dequeue();
            });
    }
    ~UserStandIn()
    {
        setMessageHandler(previousMessageHandler);
        FileDialogs::setHandler(previousDialogHandler);
    }
    UserStandIn(const UserStandIn &) = delete;
    UserStandIn &operator=(const UserStandIn &) = delete;

    void answer(const QString &path) { answers.enqueue(path); }
    void cancel() { answers.enqueue(QString()); }

    QStringList messages;
    QVector<Question> questions;
    QQueue<QString> answers;
    // Runs while a message box would be open, to look at the windows behind it.
    std::function<void(const QString &)> onMessage;

private:
    MessageHandler previousMessageHandler;
    FileDialogs::Handler previousDialogHandler;
};

// The base of the window suites: every test function runs in a fresh working directory, with a
// stand-in user answering the file dialogs and recording the messages.
class WindowTestCase : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        workingDirectory = std::make_unique<TemporaryWorkingDirectory>();
        QVERIFY(workingDirectory->isValid());
        user = std::make_unique<UserStandIn>();
    }
    void cleanup()
    {
        user.reset();
        workingDirectory.reset();
    }

protected:
    std::unique_ptr<TemporaryWorkingDirectory> workingDirectory;
    std::unique_ptr<UserStandIn> user;
};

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

inline QTextEdit *outputBox(DatParser &parser)
{
    return parser.findChild<QTextEdit *>(QStringLiteral("textEdit"));
}

// The output as the user reads it once the window is on screen.
inline QString visibleOutput(DatParser &parser)
{
    parser.flushOutput();
    return outputBox(parser)->toPlainText();
}

template <typename Widget> Widget *child(QObject &parent, const char *name)
{
    return parent.findChild<Widget *>(QLatin1String(name));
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
