#pragma once

// Reading frame files: Qt's readers where they serve, OpenImageIO with a colour conversion to
// sRGB otherwise. Only ImageIo.cpp includes OpenImageIO. Every reader opens the file once,
// without waiting on what the path names (a FIFO or a device would hold it for ever), reads only
// a regular file and reads that very file, never the path again.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

namespace image {

// Headers claiming more than this many pixels (width x height) are refused unread.
qint64 pixelLimit();
// Also bounds OpenImageIO's own allocation of one image.
void setPixelLimit(qint64 pixels);
bool exceedsPixelLimit(qint64 width, qint64 height);
// The height that keeps a full size's aspect at the width, truncated toward zero; a size
// without pixels counts as square. Never beyond what an int holds.
int heightAtWidth(unsigned width, const QSize& full);

// The colour-space names of OpenImageIO's colour configuration (the one $OCIO names, else its
// built-in spaces); the configuration is read once per process.
QStringList availableColorSpaces();

namespace io {

// Whether Qt's readers are tried before OpenImageIO for the path.
bool qtFirst(const QString& path);
// The file at full size through Qt's plain reader, no conversion; null when refused or unread.
QImage readFullSize(const QString& path);
// The file decoded at a width, converted from the category's colour space to sRGB when it is
// read through OpenImageIO; null when it cannot be read or is refused.
QImage decodeAtWidth(const QString& path, unsigned width, const QString& category);

// Source index of every target pixel of a nearest-pixel scale from `from` to `to` pixels,
// exactly as QImage::scaled with Qt::FastTransformation picks them along that axis (Qt rounds
// the two axes differently).
QVector<int> nearestPixelMap(int from, int to, Qt::Orientation axis);

} // namespace io
} // namespace image
