#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

class QAbstractButton;

namespace image {

// Makes the icons under ":/resources/icons/" available (once per process).
void registerIconResources();

// Recolours a monochrome icon: coloured pixels are scaled by the colour and pushed to full
// saturation with their lightness pulled halfway towards the middle; grey, visible pixels become
// greyColour (alpha included); fully transparent pixels stay transparent.
void tintImage(QImage& image, const QColor& colour, const QColor& greyColour);

// The tint's lightness rule on one colour: hue and alpha kept, saturation 1.
void saturateColor(QColor& colour);

// Sets the resource icon ":/resources/icons/<iconName>" tinted for the theme, with an inverted
// copy for the disabled state, and fixes the button's size.
void setButtonIcon(QAbstractButton* button, const QString& iconName, const QSize& buttonSize,
                   const QSize& iconSize, const QColor& colour, const QColor& greyColour);

// A square button of size x size with an icon 8 pixels smaller, both colours the same.
void setSquareButtonIcon(QAbstractButton* button, const QString& iconName, const QColor& colour,
                         int size);

} // namespace image
