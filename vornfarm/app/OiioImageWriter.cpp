/*
 * Writes farm images through OpenImageIO when the build has it. install() registers write() with
 * FrameImages; write() picks the output from the file name, fills a float buffer from the image
 * and lets the library convert it to half or 8-bit pixels. Without the library install() registers
 * nothing and write() answers false.
 */
#include "OiioImageWriter.h"

#include "FrameImages.h"

#include <QImage>

#ifdef VORNFARM_HAVE_OIIO
#include <OpenImageIO/imageio.h>

#include <cmath>
#include <vector>
#endif

namespace vornfarm {

#ifdef VORNFARM_HAVE_OIIO

namespace {

// Undoes the sRGB curve for a channel of 0 to 255: 128 becomes 0.502 and then about 0.216, while
// values up to 10 take the straight part near black.
float linearFromSrgb(int value)
{
    const float v = value / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

} // namespace

void OiioImageWriter::install()
{
    FrameImages::setFileWriter(&OiioImageWriter::write);
}

bool OiioImageWriter::write(const QImage& image, const QString& path, bool alpha)
{
    const std::string file = path.toStdString();
    auto output = OIIO::ImageOutput::create(file);
    if (!output)
        return false;
    const bool exr = output->format_name() == std::string("openexr");
    const int channels = alpha ? 4 : 3;
    OIIO::ImageSpec layout(image.width(), image.height(), channels,
                           exr ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::UINT8);
    if (alpha)
        layout.alpha_channel = 3;
    layout.attribute("oiio:ColorSpace", exr ? "Linear" : "sRGB");
    // ARGB32 is not premultiplied, so the multiplication by cover below is the only one.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<float> pixels(size_t(image.width()) * image.height() * channels);
    size_t at = 0;
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = line[x];
            const int rgb[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
            // EXR keeps colour premultiplied by alpha.
            const float cover = alpha && exr ? qAlpha(pixel) / 255.0f : 1.0f;
            for (int c = 0; c < 3; ++c)
                pixels[at++] = exr ? linearFromSrgb(rgb[c]) * cover : rgb[c] / 255.0f;
            if (alpha)
                pixels[at++] = qAlpha(pixel) / 255.0f;
        }
    }
    if (!output->open(file, layout))
        return false;
    const bool written = output->write_image(OIIO::TypeDesc::FLOAT, pixels.data());
    // close() stands first in the expression so that the file is closed even after a failed write.
    return output->close() && written;
}

#else

void OiioImageWriter::install() {}

bool OiioImageWriter::write(const QImage&, const QString&, bool)
{
    return false;
}

#endif

} // namespace vornfarm
