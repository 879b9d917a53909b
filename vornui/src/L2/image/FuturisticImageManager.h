#pragma once

#include "image/BoundedPictureCache.h"

#include <QFuture>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

namespace image {

// Frame thumbnails for the frame list: each path is decoded once, 200 pixels wide, on a pool
// of its own, and handed out as a future that every caller of the path shares. The maps are
// touched on the GUI thread only; the pool's tasks return pictures and nothing else.
class FuturisticImageManager : public QObject
{
public:
    static constexpr unsigned THUMBNAIL_WIDTH = 200;
    static constexpr int READ_THREADS = 5;

    // Decodes one path at a width; may throw. Replaceable for tests and benchmarks.
    using Decoder = std::function<QImage(const QString& path, unsigned width)>;

    ~FuturisticImageManager() override;

    static std::shared_ptr<FuturisticImageManager> instance();

    QFuture<QImage> image(const QString& path);
    static QFuture<QImage> getImage(const QString& path);
    // Waits for every pending load (processing events meanwhile, so their completion steps
    // run), then forgets the loaded pictures.
    static void clear();

    static QThreadPool* readPool();
    static void setDecoder(Decoder decoder);
    static Decoder defaultDecoder();
    // The picture stored for a load that failed.
    static QImage warningPicture();

    int pendingCount() const;
    bool isDone(const QString& path);
    QImage doneImage(const QString& path);
    int doneCount() const;

private:
    FuturisticImageManager();
    void complete(const QString& path, const QFuture<QImage>& future);
    void clearLoaded();

    QMap<QString, QFuture<QImage>> m_pending;
    BoundedPictureCache<QImage> m_done;
};

} // namespace image
