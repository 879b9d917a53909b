#pragma once

#include <QString>

class QImage;

namespace vornfarm {

// Image files Qt cannot write, EXR above all, through OpenImageIO; the library stays behind
// this one source file.
class OiioImageWriter
{
public:
    // Makes the farm's frames use it; nothing without OpenImageIO.
    static void install();
    // EXR as half float RGB(A) in linear light, tagged "Linear"; other formats as 8 bits.
    static bool write(const QImage& image, const QString& path, bool alpha);
};

} // namespace vornfarm
