#pragma once

#include <QMap>
#include <QSize>
#include <QString>

#include <memory>

namespace image {
class Image;
}

namespace ui::widget {

// Frames decoded ahead of the preview's play head on the "Previewer" read pool, so that showing
// a frame while playing only uploads it. Each entry remembers what it was decoded for (path,
// proxy, colour space, caching); the GUI thread takes an entry that matches, runs a still
// queued one itself and waits for a running one. Pool tasks touch nothing but their entry.
class PreviewReadAhead
{
public:
    struct Request
    {
        QString path;
        double proxyScale = 1.0;
        QString colorSpace;
        bool cache = true;
        bool operator==(const Request& other) const
        {
            return path == other.path && proxyScale == other.proxyScale &&
                   colorSpace == other.colorSpace && cache == other.cache;
        }
    };

    PreviewReadAhead();
    ~PreviewReadAhead();

    // Keeps exactly these frames (index -> request) in the window: new ones are queued, those
    // no longer wanted are dropped.
    void keep(const QMap<int, Request>& wanted);
    // The decoded image of the frame when the window holds it for this request; null otherwise.
    // The entry leaves the window.
    std::shared_ptr<image::Image> take(int index, const Request& request);
    void dropAll();

    int size() const { return m_slots.size(); }
    // Entries whose decoding has finished.
    int readyCount() const;

    // The pixel width a frame is decoded at for a proxy fraction: at least 1.
    static unsigned proxyWidth(int fullWidth, double proxyScale);
    // A frame's full size as read so far; the placeholder's before its first read.
    static QSize frameSize(const QString& path, const QString& category);
    // Decodes the request now (any thread): the image object with its proxy picture decoded.
    static std::shared_ptr<image::Image> decode(const Request& request);

private:
    struct Slot;
    class Task;

    QMap<int, std::shared_ptr<Slot>> m_slots;
};

} // namespace ui::widget
