/*
 * Recolours icons from the compiled-in resources and puts them on buttons. The icon is loaded as
 * an image, tinted pixel by pixel, and turned into a pixmap for the normal state; an inverted copy
 * of the tinted image serves the disabled state. The resources must be registered before the first
 * load, which the button setter does itself.
 */
#include "image/IconTint.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPixmap>

// The icons are compiled into the application's static library; registering them keeps the
// linker from dropping them. The macro must stand outside any namespace.
static void initIconResources()
{
    Q_INIT_RESOURCE(vornuiIcons);
}

namespace image {

namespace {

int scaledChannel(int channel, int tintChannel)
{
    // Adding 0.5 rounds to nearest: channel 200 with tint 128 gives 100.39 and becomes 100.
    return static_cast<int>(
        static_cast<float>(channel) * (static_cast<float>(tintChannel) / 255.0f) + 0.5f);
}

} // namespace

void registerIconResources()
{
    static const bool registered = [] {
        initIconResources();
        return true;
    }();
    Q_UNUSED(registered)
}

void saturateColor(QColor& colour)
{
    // Lightness 0.2 becomes 0.35 and 0.9 becomes 0.7, so results lie between 0.25 and 0.75.
    const qreal lightness = (colour.lightnessF() - 0.5) * 0.5 + 0.5;
    colour.setHslF(colour.hslHueF(), 1.0, lightness, colour.alphaF());
}

void tintImage(QImage& image, const QColor& colour, const QColor& greyColour)
{
    // Pixel colours need a format that keeps alpha; indexed or premultiplied icons are converted.
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            QColor scaled(scaledChannel(pixel.red(), colour.red()),
                          scaledChannel(pixel.green(), colour.green()),
                          scaledChannel(pixel.blue(), colour.blue()), pixel.alpha());
            // The test looks at the scaled pixel: white under an orange tint counts as coloured,
            // black stays black and takes greyColour. Fully transparent pixels go the first way
            // because it keeps their alpha, while greyColour would make them visible.
            if (scaled.hsvSaturation() != 0 || scaled.alpha() == 0)
                saturateColor(scaled);
            else
                scaled = greyColour;
            image.setPixelColor(x, y, scaled);
        }
    }
}

void setButtonIcon(QAbstractButton* button, const QString& iconName, const QSize& buttonSize,
                   const QSize& iconSize, const QColor& colour, const QColor& greyColour)
{
    registerIconResources();
    QImage image(QStringLiteral(":/resources/icons/%1").arg(iconName));
    tintImage(image, colour, greyColour);
    QIcon icon(QPixmap::fromImage(image));
    QImage disabled = image.copy();
    // InvertRgb leaves alpha alone, so the icon keeps its shape.
    disabled.invertPixels(QImage::InvertRgb);
    icon.addPixmap(QPixmap::fromImage(disabled), QIcon::Disabled, QIcon::Off);
    button->setIcon(icon);
    button->setIconSize(iconSize);
    button->setFixedSize(buttonSize);
}

void setSquareButtonIcon(QAbstractButton* button, const QString& iconName, const QColor& colour,
                         int size)
{
    setButtonIcon(button, iconName, QSize(size, size), QSize(size - 8, size - 8), colour, colour);
}

} // namespace image
