#pragma once

#include <QString>

#include <functional>

// Every user-facing report of the system goes through showMessage. The desktop tool installs a
// modal message box, the command-line tool standard error, the tests a recorder.
using MessageHandler = std::function<void(const QString &text)>;

void showMessage(const QString &text);

// Installs a handler and returns the one it replaces; an empty handler restores the default,
// which writes the text and a line feed to standard error.
MessageHandler setMessageHandler(MessageHandler handler);
