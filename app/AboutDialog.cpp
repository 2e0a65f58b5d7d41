#include "app/AboutDialog.h"

#include "resources/AboutPicture.h"
#include "ui_AboutDialog.h"

#include <QByteArray>
#include <QPixmap>

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    // Without a JPEG reader the pixmap stays null and the label shows nothing.
    QPixmap picture;
    picture.loadFromData(QByteArray::fromBase64(QByteArray(aboutPictureBase64)), "JPG");
    ui->label->setPixmap(picture);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}
