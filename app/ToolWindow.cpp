/*
 * Holds the state the tool windows share, a text bound and a count of reservations due to fail,
 * and builds their messages and Enter handling. Both values are function statics, reached by
 * reference and changed for the whole process.
 */
#include "app/ToolWindow.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <climits>

namespace ToolWindow {

namespace {

qint64 &boundInForce()
{
    static qint64 bound = DefaultShownTextBound;
    return bound;
}

int &reservationsToFail()
{
    static int count = 0;
    return count;
}

// A child of its field, so it is deleted along with it.
class EnterFilter : public QObject {
public:
    EnterFilter(QLineEdit *field, std::function<void()> action)
        : QObject(field), action(std::move(action))
    {
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (action)
            action();
        // Reached even when the action is empty: the key is swallowed either way.
        return true;
    }

private:
    std::function<void()> action;
};

} // namespace

qint64 shownTextBound()
{
    return boundInForce();
}

qint64 setShownTextBound(qint64 bound)
{
    const qint64 previous = boundInForce();
    boundInForce() = bound;
    return previous;
}

bool fitsShownTextBound(qint64 length)
{
    return length <= boundInForce();
}

QString tooLongMessage(qint64 length)
{
    return QStringLiteral(
               "The text to show would be up to %1 characters long; a tool window shows at most %2 "
               "characters. Nothing was changed.")
        .arg(length)
        .arg(boundInForce());
}

void reserveText(QString &text, qint64 length)
{
    // Each forced failure uses up one of the count: after failReservations(2), two calls throw and
    // the third goes on normally.
    if (reservationsToFail() > 0) {
        --reservationsToFail();
        throw std::bad_alloc();
    }
    // Refuses anything above 1073741823 characters, which also keeps the cast to int below from
    // overflowing.
    if (length > INT_MAX / 2)
        throw std::bad_alloc();
    text.reserve(int(length));
}

void failReservations(int count)
{
    reservationsToFail() = count;
}

QString outOfMemoryMessage()
{
    return QStringLiteral("Not enough memory to finish this action.");
}

QString failedActionMessage(const char *reason)
{
    return QStringLiteral("This action failed: ") + QString::fromLocal8Bit(reason);
}

void onEnter(QLineEdit *field, std::function<void()> action)
{
    field->installEventFilter(new EnterFilter(field, std::move(action)));
}

} // namespace ToolWindow
