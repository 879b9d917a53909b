/*
 * Checks icon recolouring at two levels: the pixel functions on tiny images, and tool buttons that
 * receive a tinted icon. The rows of tintedPixel_data feed tintedPixel, and both name the same
 * grey, which must stay equal. Expected values of coloured rows pass through saturateColor itself,
 * so saturateColorPullsLightnessHalfway pins that function on its own.
 */
#include "image/IconTint.h"

#include <QApplication>
#include <QToolButton>
#include <QtTest>

// Recolouring monochrome icons to the theme.
class TestIconTint : public QObject
{
    Q_OBJECT

private slots:
    void tintedPixel_data()
    {
        QTest::addColumn<QColor>("pixel");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<QColor>("expected");

        const QColor grey(10, 20, 30);
        // Takes the colour by value because saturateColor changes its argument in place.
        auto saturated = [](QColor colour) {
            image::saturateColor(colour);
            return colour;
        };
        QTest::newRow("white tint keeps the channels before saturation")
            << QColor(200, 100, 50) << QColor(Qt::white) << saturated(QColor(200, 100, 50));
        QTest::newRow("white pixel takes the tint")
            << QColor(Qt::white) << QColor(255, 0, 0) << QColor(255, 0, 0);
        // Each channel is pixel x tint / 255: 255 x 128 / 255 = 128, 128 x 255 / 255 = 128, and 0
        // stays 0.
        QTest::newRow("channels scale and round")
            << QColor(255, 128, 0) << QColor(128, 255, 255) << saturated(QColor(128, 128, 0));
        QTest::newRow("opaque black becomes the grey colour")
            << QColor(Qt::black) << QColor(255, 0, 0) << grey;
        QTest::newRow("grey pixel with grey tint becomes the grey colour, alpha included")
            << QColor(255, 255, 255, 100) << QColor(128, 128, 128) << grey;
    }

    void tintedPixel()
    {
        QFETCH(QColor, pixel);
        QFETCH(QColor, tint);
        QFETCH(QColor, expected);
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setPixelColor(0, 0, pixel);
        image::tintImage(image, tint, QColor(10, 20, 30));
        // Packed 8-bit values are compared because QColor's own equality also looks at the colour
        // model and the 16-bit channels.
        QCOMPARE(image.pixelColor(0, 0).rgba(), expected.rgba());
    }

    void transparentPixelStaysTransparent()
    {
        QImage image(2, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        image::tintImage(image, QColor(Qt::red), QColor(Qt::green));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(1, 0).alpha(), 0);
    }

    void saturateColorPullsLightnessHalfway()
    {
        QColor colour = QColor::fromHslF(0.5, 0.2, 0.1, 0.4);
        image::saturateColor(colour);
        QCOMPARE(qRound(colour.hslHueF() * 100), 50);
        QCOMPARE(colour.hslSaturationF(), 1.0);
        // Halfway from 0.1 to 0.5 is 0.3; rounding to hundredths absorbs QColor's 16-bit storage.
        QCOMPARE(qRound(colour.lightnessF() * 100), 30);
        QCOMPARE(qRound(colour.alphaF() * 100), 40);
    }

    void squareButtonAndDisabledIcon()
    {
        QToolButton button;
        image::setSquareButtonIcon(&button, QStringLiteral("add.png"), QColor(0, 200, 0), 24);
        QCOMPARE(button.iconSize(), QSize(16, 16));
        QCOMPARE(button.minimumSize(), QSize(24, 24));
        QCOMPARE(button.maximumSize(), QSize(24, 24));

        // Asks for far more than the 16-pixel icon size, so the icon must hold a picture of at
        // least 64 pixels.
        const QImage normal = button.icon().pixmap(QSize(64, 64)).toImage();
        const QImage disabled = button.icon().pixmap(QSize(64, 64), QIcon::Disabled).toImage();
        QCOMPARE(normal.size(), QSize(64, 64));
        // The centre of the plus sign: green, inverted to magenta when disabled.
        const QColor on = normal.pixelColor(32, 32);
        const QColor off = disabled.pixelColor(32, 32);
        QCOMPARE(on.alpha(), 255);
        QCOMPARE(on.hslHue(), 120);
        QCOMPARE(off.red(), 255 - on.red());
        QCOMPARE(off.green(), 255 - on.green());
        QCOMPARE(off.blue(), 255 - on.blue());
    }

    void missingIconLeavesAnEmptyIcon()
    {
        QToolButton button;
        image::setButtonIcon(&button, QStringLiteral("nothing-here.png"), QSize(30, 20),
                             QSize(10, 10), Qt::red, Qt::gray);
        QVERIFY(button.icon().pixmap(QSize(10, 10)).isNull());
        // The button's size is set even though no picture was found.
        QCOMPARE(button.maximumSize(), QSize(30, 20));
    }
};

// The generated main creates the application object that the QToolButton tests need.
QTEST_MAIN(TestIconTint)
#include "tst_icontint.moc"
