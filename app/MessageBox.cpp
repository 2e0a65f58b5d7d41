#include "app/MessageBox.h"

#include "script/Messages.h"

#include <QMessageBox>

void installMessageBoxHandler()
{
    setMessageHandler([](const QString &text) {
        QMessageBox box;
        // Shown as written: a path or a text that looks like markup must not lose characters to
        // rich-text rendering.
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.exec();
    });
}
