#include "app/MessageBox.h"

#include "script/Messages.h"

#include <QMessageBox>

void installMessageBoxHandler()
{
    setMessageHandler([](const QString &text) {
        QMessageBox box;
        box.setText(text);
        box.exec();
    });
}
