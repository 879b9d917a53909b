/*
 * Paints a numbered gradient picture for a frame and saves it where the path rules allow. A
 * request passes the mode and overwrite checks first, is then rendered in memory, and goes to Qt's
 * image writer or, for a suffix Qt does not support, to the installed function. Rendering uses
 * only locals and members that stay constant, which lets a batch run on several threads at once.
 * The function pointer is shared by the whole process and has no lock, so it has to be set before
 * images are written.
 */
#include "FrameImages.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QtConcurrent/QtConcurrentMap>

namespace vornfarm {

namespace {

// A 3x5 pixel font for the few characters a frame shows. Fonts proper need the GUI
// application's font database, which is neither there in every process nor safe to start
// from several threads at once.
struct PixelGlyph
{
    char character;
    const char* rows; // five rows of three cells, "#" filled
};

const PixelGlyph kPixelGlyphs[] = {
    {'0', "###"
          "# #"
          "# #"
          "# #"
          "###"},
    {'1', " # "
          "## "
          " # "
          " # "
          "###"},
    {'2', "###"
          "  #"
          "###"
          "#  "
          "###"},
    {'3', "###"
          "  #"
          "###"
          "  #"
          "###"},
    {'4', "# #"
          "# #"
          "###"
          "  #"
          "  #"},
    {'5', "###"
          "#  "
          "###"
          "  #"
          "###"},
    {'6', "###"
          "#  "
          "###"
          "# #"
          "###"},
    {'7', "###"
          "  #"
          "  #"
          "  #"
          "  #"},
    {'8', "###"
          "# #"
          "###"
          "# #"
          "###"},
    {'9', "###"
          "# #"
          "###"
          "  #"
          "###"},
    {'J', "  #"
          "  #"
          "  #"
          "# #"
          "###"},
    {'F', "###"
          "#  "
          "## "
          "#  "
          "#  "},
    {'-', "   "
          "   "
          "###"
          "   "
          "   "},
};

// Draws a line of text centred on centreY, cell pixels per font cell.
void drawPixelText(QPainter& painter, const QString& text, int centreX, int centreY, int cell)
{
    const int advance = 4 * cell;
    // The last glyph has no gap after it, hence the one cell less: three characters at cell 6 are
    // 3 * 24 - 6 = 66 pixels wide and start 33 left of the centre.
    int x = centreX - (text.size() * advance - cell) / 2;
    const int top = centreY - 5 * cell / 2;
    for (QChar c : text) {
        for (const PixelGlyph& glyph : kPixelGlyphs) {
            if (glyph.character != c.toLatin1())
                continue;
            for (int row = 0; row < 5; ++row) {
                for (int column = 0; column < 3; ++column) {
                    if (glyph.rows[row * 3 + column] == '#')
                        painter.fillRect(x + column * cell, top + row * cell, cell, cell,
                                         Qt::white);
                }
            }
        }
        // A character without a glyph draws nothing but still takes its place.
        x += advance;
    }
}

} // namespace

FrameImages::FrameImages(const QString& stateDir, const QString& mode, QSize size)
    : m_stateDir(QDir::cleanPath(stateDir))
    , m_mode(mode == QLatin1String("off")   ? Mode::Off
             : mode == QLatin1String("exr") ? Mode::Exr
                                            : Mode::Png)
    , m_size(size.isValid() ? size : QSize(480, 270))
{
}

QString FrameImages::defaultExtension() const
{
    return m_mode == Mode::Exr ? QStringLiteral("exr") : QStringLiteral("png");
}

namespace {
FrameImages::FileWriter g_fileWriter = nullptr;
}

void FrameImages::setFileWriter(FileWriter writer)
{
    g_fileWriter = writer;
}

bool FrameImages::haveExr()
{
    return g_fileWriter != nullptr;
}

bool FrameImages::mayWrite(const QString& path) const
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The slash keeps a sibling such as /farm/state2 from matching /farm/state; the cleaning above
    // has already resolved any "..".
    if (clean.startsWith(m_stateDir + QLatin1Char('/')))
        return true;
    const QFileInfo target(clean);
    // exists() follows links, so a dangling link looks like a free path; the second test keeps the
    // write from going through it.
    return !target.exists() && !target.isSymLink();
}

QImage FrameImages::render(const Request& request) const
{
    QImage image(m_size, request.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Each job has its own hue; the frame number moves the gradient a little.
    const int hue = (request.jobId * 47) % 360;
    QLinearGradient gradient(0, 0, m_size.width(), 0);
    // Frame 10 gets 90 + 70 % 60 = 100; the value stays within 31 to 149 even for negative frames,
    // and the pattern repeats after 60 frames.
    gradient.setColorAt(0, QColor::fromHsv(hue, 180, 90 + (request.frame * 7) % 60));
    gradient.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 140, 230));
    painter.fillRect(image.rect(), gradient);
    if (request.alpha) {
        QLinearGradient fade(0, 0, 0, m_size.height());
        fade.setColorAt(0, QColor(0, 0, 0, 255));
        fade.setColorAt(1, QColor(0, 0, 0, 64));
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(image.rect(), fade);
        // Left in the fading mode, the opaque white cells would only keep the gradient under them
        // and the numbers would not show.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const QString job = QStringLiteral("J%1").arg(request.jobId);
    const QString frame = QStringLiteral("F%1").arg(request.frame);
    const int longest = qMax(job.size(), frame.size());
    // For 480x270 with J12 and F100 the longest text has 4 characters: 480 * 3 / 80 = 18 against
    // 270 / 14 = 19, so cell is 18. Both lines together span 11 cells in height, one of them the
    // gap between.
    const int cell = qMax(1, qMin(m_size.width() * 3 / (5 * 4 * longest), m_size.height() / 14));
    drawPixelText(painter, job, m_size.width() / 2, m_size.height() / 2 - 3 * cell, cell);
    drawPixelText(painter, frame, m_size.width() / 2, m_size.height() / 2 + 3 * cell, cell);
    painter.end();
    return image;
}

bool FrameImages::writeOne(const Request& request) const
{
    if (m_mode == Mode::Off || !mayWrite(request.path))
        return false;
    const QFileInfo info(request.path);
    // Folders are made only after the checks, so a refused request leaves nothing behind.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QImage image = render(request);
    const QByteArray suffix = info.suffix().toLower().toLatin1();
    if (QImageWriter::supportedImageFormats().contains(suffix)) {
        QImageWriter writer(request.path, suffix);
        // Speed over size: these images only stand in for renders.
        if (suffix == "png")
            writer.setQuality(80);
        return writer.write(image);
    }
    return g_fileWriter && g_fileWriter(image, request.path, request.alpha);
}

void FrameImages::write(const QVector<Request>& requests) const
{
    if (m_mode == Mode::Off || requests.isEmpty())
        return;
    if (requests.size() == 1) {
        writeOne(requests.first());
        return;
    }
    // Blocks until the whole batch is done, which keeps the captured this and the borrowed
    // requests valid; the results of single writes are dropped.
    QtConcurrent::blockingMap(requests, [this](const Request& request) { writeOne(request); });
}

} // namespace vornfarm
