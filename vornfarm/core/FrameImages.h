#pragma once

#include <QSize>
#include <QString>
#include <QVector>

class QImage;

namespace vornfarm {

// The images a finished frame leaves at its output paths: a small gradient with the job and
// frame numbers ("J<job>", "F<frame>"). PNG and the other formats Qt writes go through
// QImage; EXR and the rest through the file writer the program installs, when it does.
class FrameImages
{
public:
    enum class Mode { Png, Exr, Off };

    struct Request
    {
        QString path;
        int jobId = 0;
        int frame = 0;
        bool alpha = false;
    };

    FrameImages(const QString& stateDir, const QString& mode, QSize size);

    Mode mode() const { return m_mode; }
    // The extension of the default output pattern.
    QString defaultExtension() const;

    // Writes every requested image, several at once. A path outside the state folder is
    // written only when nothing is there yet: a job's output never replaces a file the farm
    // did not make.
    void write(const QVector<Request>& requests) const;
    bool writeOne(const Request& request) const;
    bool mayWrite(const QString& path) const;

    QImage render(const Request& request) const;

    // Writes an image file in a format Qt cannot write (EXR: half float, linear); false when
    // it cannot. Installed once, before any farm starts.
    using FileWriter = bool (*)(const QImage& image, const QString& path, bool alpha);
    static void setFileWriter(FileWriter writer);
    static bool haveExr();

private:
    QString m_stateDir;
    Mode m_mode;
    QSize m_size;
};

} // namespace vornfarm
