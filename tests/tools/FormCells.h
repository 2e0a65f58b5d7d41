#pragma once

#include <QGridLayout>
#include <QLayout>
#include <QSpacerItem>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <QtTest>

// What a form puts into one cell of a grid, as one line that a failing comparison shows whole:
// "class|text|placeholder|row,column,row span,column span". The object is a widget or a layout
// named objectName inside the grid gridName of the window; a missing grid or object gives
// "missing".
inline QString formCell(QWidget *window, const QString &gridName, const QString &objectName)
{
    auto *grid = window->findChild<QGridLayout *>(gridName);
    if (!grid)
        return QStringLiteral("missing grid ") + gridName;
    for (int i = 0; i < grid->count(); ++i) {
        QLayoutItem *item = grid->itemAt(i);
        QObject *object = item->widget();
        if (!object)
            object = item->layout();
        if (!object || object->objectName() != objectName)
            continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        return QStringList{
            QString::fromLatin1(object->metaObject()->className()),
            object->property("text").toString(), object->property("placeholderText").toString(),
            QStringLiteral("%1,%2,%3,%4").arg(row).arg(column).arg(rowSpan).arg(columnSpan)}
            .join(QLatin1Char('|'));
    }
    return QStringLiteral("missing ") + objectName;
}

// The spacers of a grid, each as "width x height|horizontal policy,vertical policy|cell".
inline QStringList formSpacers(QWidget *window, const QString &gridName)
{
    QStringList spacers;
    auto *grid = window->findChild<QGridLayout *>(gridName);
    for (int i = 0; grid && i < grid->count(); ++i) {
        QSpacerItem *spacer = grid->itemAt(i)->spacerItem();
        if (!spacer)
            continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        const QSizePolicy policy = spacer->sizePolicy();
        spacers << QStringLiteral("%1x%2|%3,%4|%5,%6,%7,%8")
                       .arg(spacer->sizeHint().width())
                       .arg(spacer->sizeHint().height())
                       .arg(policy.horizontalPolicy())
                       .arg(policy.verticalPolicy())
                       .arg(row)
                       .arg(column)
                       .arg(rowSpan)
                       .arg(columnSpan);
    }
    return spacers;
}

// A table of form cells, one row per object: the grid that holds it, its name and its cell as
// formCell writes it.
inline void addFormCellColumns()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("cell");
}

inline void addFormCellRow(const char *grid, const char *objectName, const char *cell)
{
    QTest::newRow(objectName) << QString::fromLatin1(grid) << QString::fromLatin1(objectName)
                              << QString::fromLatin1(cell);
}

// Checks the current row of that table on a freshly built window.
template <typename Window> void compareFormCell()
{
    QFETCH(QString, grid);
    QFETCH(QString, objectName);
    QFETCH(QString, cell);
    Window window;
    QCOMPARE(formCell(&window, grid, objectName), cell);
}
