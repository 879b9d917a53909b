#pragma once

#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace image {
class Image;
}

namespace ui::widget {

// Frame decodes on the "Previewer" read pool: the frame on screen and the frames ahead of the
// preview's play head, so that the window's thread never reads a frame. Each decode remembers
// what it was made for (path, proxy, colour space, caching); the GUI thread takes one that
// matches and is told when it has finished. Pool tasks touch nothing but their decode.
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

    // What a decode gives: the image object, its picture at the proxy width and the frame's
    // full size. No image when the task was dropped before it ran.
    struct Decoded
    {
        std::shared_ptr<image::Image> image;
        QImage picture;
        QSize frameSize;
    };

    // One decode, shared by the GUI thread and its pool task.
    class Job
    {
    public:
        explicit Job(Request r);

        const Request request;

        // Moves a queued job to running; false when it runs or ran already, or was cancelled.
        bool claim();
        void finish(Decoded decoded);
        bool isDone() const;
        Decoded result() const;
        // Calls whenDone on the pool thread once the decode has finished; false, calling
        // nothing, when it has finished already.
        bool notifyWhenDone(std::function<void()> whenDone);
        // Nobody waits for it any more: the notification is forgotten, a queued decode skipped.
        void cancel();

    private:
        enum class State { Queued, Running, Done };
        mutable std::mutex m_mutex;
        State m_state = State::Queued;
        Decoded m_decoded;
        std::function<void()> m_whenDone;
    };

    PreviewReadAhead();
    ~PreviewReadAhead();

    // Keeps exactly these frames (index -> request) in the window: new ones are queued, those
    // no longer wanted are dropped.
    void keep(const QMap<int, Request>& wanted);
    // The window's decode of the frame when it was made for this request, finished or not; it
    // leaves the window. Null otherwise. Never waits.
    std::shared_ptr<Job> take(int index, const Request& request);
    void dropAll();

    int size() const { return m_slots.size(); }
    // Entries whose decoding has finished.
    int readyCount() const;

    // Queues a decode of the frame on screen, ahead of the frames decoded ahead.
    static std::shared_ptr<Job> start(const Request& request);

    // The pixel width a frame is decoded at for a proxy fraction: at least 1.
    static unsigned proxyWidth(int fullWidth, double proxyScale);
    // A frame's full size as read so far; the placeholder's before its first read.
    static QSize frameSize(const QString& path, const QString& category);
    // Decodes the request now (any thread); a frame that cannot be decoded gives the error
    // picture.
    static Decoded decode(const Request& request);
    // Runs with each frame's path as its decode starts; tests hold a decode there, as a slow
    // file share would.
    static void setDecodeHook(std::function<void(const QString& path)> hook);

private:
    class Task;

    QMap<int, std::shared_ptr<Job>> m_slots;
};

} // namespace ui::widget
