/*
 * Hands each message to one process-wide handler, or writes it to standard error as UTF-8 with a
 * line feed when none is set.
 */
#include "script/Messages.h"

#include <cstdio>

namespace {
MessageHandler &installedHandler()
{
    // Built on first use, so it is ready during static initialisation.
    static MessageHandler handler;
    return handler;
}
} // namespace

void showMessage(const QString &text)
{
    if (installedHandler()) {
        installedHandler()(text);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

MessageHandler setMessageHandler(MessageHandler handler)
{
    MessageHandler previous = installedHandler();
    installedHandler() = std::move(handler);
    return previous;
}
