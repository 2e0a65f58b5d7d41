#include "app/AboutDialog.h"

#include "resources/AboutPicture.h"
#include "ui_AboutDialog.h"

#include "ZelvarVersion.h"

#include <QByteArray>
#include <QPixmap>

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    // Without a JPEG reader the pixmap stays null and the label shows nothing.
    QPixmap picture;
    picture.loadFromData(QByteArray::fromBase64(QByteArray(aboutPictureBase64)), "JPG");
    ui->label->setPixmap(picture);
    // The closing line names the version, the one that zelvar-tool --version prints.
    ui->label_3->setText(
        tr("Удачного перевода!\nВерсия %1").arg(QStringLiteral(ZELVAR_VERSION_TEXT)));
}

AboutDialog::~AboutDialog()
{
    delete ui;
}
