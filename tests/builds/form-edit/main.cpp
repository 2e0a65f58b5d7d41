/*
 * Prints the form's label text as UTF-8, after creating the QApplication that widgets need.
 */
#include "FormText.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::fputs(formClosingText().toUtf8().constData(), stdout);
    return 0;
}
