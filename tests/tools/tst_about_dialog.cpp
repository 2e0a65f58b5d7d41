/*
 * Checks the about window against its expected form, and two embedded images against their
 * expected size and format. The two window tests each build their own AboutDialog, so no state
 * passes between them. The JPEG test decodes a Base64 text and hands the bytes to readJpegFrame,
 * which reads the frame header without decoding the picture. Qt Test runs initTestCase before the
 * other slots, and the icon test depends on that because it opens a resource path.
 */
#include "FormCells.h"

#include "app/AboutDialog.h"
#include "resources/AboutPicture.h"

#include "ZelvarVersion.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QtTest>

namespace {

// The other fields mean something only when found is true; otherwise they keep these defaults.
struct JpegFrame {
    bool found = false;
    bool baseline = false;
    int width = 0;
    int height = 0;
    int components = 0;
};

// Walks the JPEG markers up to the first start-of-frame and reads its kind and dimensions.
JpegFrame readJpegFrame(const QByteArray &jpeg)
{
    JpegFrame frame;
    // The cast matters because plain char may be signed: 0xFF would then read as -1, and neither
    // the comparisons nor the shifts below would work.
    const auto byteAt = [&jpeg](int i) { return static_cast<unsigned char>(jpeg.at(i)); };
    if (jpeg.size() < 4 || byteAt(0) != 0xFF || byteAt(1) != 0xD8)
        return frame;
    int pos = 2;
    // A turn reads four bytes: 0xFF, the marker and a big-endian length. The walk ends with found
    // still false when fewer remain or the next byte is no marker.
    while (pos + 4 <= jpeg.size() && byteAt(pos) == 0xFF) {
        const int marker = byteAt(pos + 1);
        const int length = (byteAt(pos + 2) << 8) | byteAt(pos + 3);
        // C0 to CF start a frame, except C4, C8 and CC, which share the range but carry no
        // dimensions.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            // The furthest byte read below is the component count at pos + 9, so ten bytes must be
            // there.
            if (pos + 10 > jpeg.size())
                return frame;
            frame.found = true;
            frame.baseline = marker == 0xC0;
            frame.height = (byteAt(pos + 5) << 8) | byteAt(pos + 6);
            frame.width = (byteAt(pos + 7) << 8) | byteAt(pos + 8);
            frame.components = byteAt(pos + 9);
            return frame;
        }
        // The length counts its own two bytes but not the marker's two: a segment at 2 with length
        // 16 puts the next marker at 20.
        pos += 2 + length;
    }
    return frame;
}

} // namespace

class AboutDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void form();
    void showsThePictureWhole();
    void pictureIsABaselineColourJpeg();
    void iconIsAnAlphaPng();
};

void AboutDialogTest::initTestCase()
{
    // The resources live in a static library; nothing else in this test pulls them in.
    Q_INIT_RESOURCE(resources);
}

void AboutDialogTest::form()
{
    AboutDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("AboutDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
    QCOMPARE(dialog.size(), QSize(400, 300));
    QVERIFY(!dialog.parentWidget());
    // No buttons: the window's own close control closes it.
    QVERIFY(dialog.findChildren<QAbstractButton *>().isEmpty());
    QCOMPARE(dialog.layout()->objectName(), QStringLiteral("gridLayout"));
    QCOMPARE(formCell(&dialog, QStringLiteral("gridLayout"), QStringLiteral("verticalLayout")),
             QStringLiteral("QVBoxLayout|||1,0,1,1"));
    QCOMPARE(dialog.layout()->count(), 1);
    // Three labels top to bottom, none stretched.
    auto *column = dialog.findChild<QVBoxLayout *>(QStringLiteral("verticalLayout"));
    QVERIFY(column);
    QStringList labels;
    for (int i = 0; i < column->count(); ++i) {
        QWidget *widget = column->itemAt(i)->widget();
        labels << (widget ? QString::fromLatin1(widget->metaObject()->className()) +
                                QLatin1Char(' ') + widget->objectName()
                          : QStringLiteral("no widget"));
        QCOMPARE(column->stretch(i), 0);
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("QLabel label_2"), QStringLiteral("QLabel label"),
                                  QStringLiteral("QLabel label_3")}));
    auto *title = dialog.findChild<QLabel *>(QStringLiteral("label_2"));
    auto *closing = dialog.findChild<QLabel *>(QStringLiteral("label_3"));
    QVERIFY(title && closing);
    QCOMPARE(title->text(), QStringLiteral("Инструмент для перевода скриптов игры \n"
                                           "\"Bramoria Zelvar no Tindaleo\""));
    // The closing line names the version that --version prints.
    QCOMPARE(closing->text(), QStringLiteral("Удачного перевода!\nВерсия " ZELVAR_VERSION_TEXT));
    // The shown version may add something after the plain version number, but has to begin with
    // it.
    QVERIFY(QStringLiteral(ZELVAR_VERSION_TEXT).startsWith(QStringLiteral(ZELVAR_VERSION)));
}

void AboutDialogTest::showsThePictureWhole()
{
    AboutDialog dialog;
    auto *picture = dialog.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(picture);
    const QPixmap shown = picture->pixmap(Qt::ReturnByValue);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.size(), QSize(500, 375));
    QVERIFY(picture->text().isEmpty());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The form starts 400 wide, less than the picture's 500, so this holds only if the layout
    // widened the window on showing.
    QVERIFY(dialog.width() > 500);
    QVERIFY(picture->width() >= 500 && picture->height() >= 375);
}

void AboutDialogTest::pictureIsABaselineColourJpeg()
{
    const QByteArray text(aboutPictureBase64);
    // One standard Base64 text: nothing outside its alphabet, and it survives a round trip.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"))
                .match(QString::fromLatin1(text))
                .hasMatch());
    const QByteArray jpeg = QByteArray::fromBase64(text);
    QCOMPARE(jpeg.toBase64(), text);
    // Four characters carry three bytes: 33387 / 3 = 11129 groups, and 11129 * 4 = 44516, so the
    // text ends without padding.
    QCOMPARE(text.size(), 44516);
    QCOMPARE(jpeg.size(), 33387);
    const JpegFrame frame = readJpegFrame(jpeg);
    QVERIFY(frame.found);
    QVERIFY(frame.baseline);
    QCOMPARE(frame.width, 500);
    QCOMPARE(frame.height, 375);
    QCOMPARE(frame.components, 3);
}

void AboutDialogTest::iconIsAnAlphaPng()
{
    QFile file(QStringLiteral(":/icon.png"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage icon = QImage::fromData(png, "PNG");
    QCOMPARE(icon.size(), QSize(249, 249));
    QVERIFY(icon.hasAlphaChannel());
    // The corners around the scroll are see-through, its middle is not.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    // With 249 pixels a side, numbered 0 to 248, the middle one is 124.
    QCOMPARE(qAlpha(icon.pixel(124, 124)), 255);
}

QTEST_MAIN(AboutDialogTest)
#include "tst_about_dialog.moc"
