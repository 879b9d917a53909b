#pragma once

#include <QImage>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QWaitCondition>

#include <memory>

namespace image {

// The category whose colour space frames are decoded in unless a view asks for its own.
inline const QString DEFAULT_IMAGE_CATEGORY = QStringLiteral("Default");
// The colour space that takes the file's own "oiio:ColorSpace".
inline const QString COLOR_SPACE_DETECT = QStringLiteral("Detect");

class Image;
class ImageByteBudget;

namespace thread {
class LoadImage;
}

// The frame images of the thumbnail viewer and the previewer, by image category ("Default",
// "Previewer", "Thumbnailer"): one cached image per category and path in the cache manager,
// background loads on a read pool per category, and the placeholders shown meanwhile. Its maps
// are shared by the GUI thread and the read pools and are guarded by one lock; pictures are
// decoded outside it.
class ImageManager : public QObject, public std::enable_shared_from_this<ImageManager>
{
    Q_OBJECT

public:
    ~ImageManager() override;

    static std::shared_ptr<ImageManager> instance();
    static ImageManager* rawInstance();

    // The picture at the width (at least 1). Without waiting nothing is read or decoded here: a
    // path not loaded or not decoded at the width yet gives the caching picture, and the read
    // pool decodes it and reports it; a missing file gives the missing-artwork picture.
    QImage image(const QString& category, const QString& path, unsigned width, bool wait);
    std::shared_ptr<Image> imageObject(const QString& category, const QString& path,
                                       bool background, bool cache);
    void requestLoad(const QString& category, const QString& path);
    // Forgets the category's requests and drops their entries (with all false, only those of
    // paths no other category has requested).
    void clearCategory(const QString& category, bool all);
    // Drops the category's queued loads; a waiting request then loads the image itself.
    void clearReadPool(const QString& category);

    // The colour space a category's frames are decoded in: "Detect" unless set.
    static QString colorSpace(const QString& category);
    static void setColorSpace(const QString& category, const QString& colorSpace);

    QSize placeholderSize() const;
    // The placeholders shown while a frame is being read and for a frame that cannot be shown.
    std::shared_ptr<Image> cachingImage() const { return m_caching; }
    std::shared_ptr<Image> errorImage() const { return m_error; }
    QString otherCategoryHolding(const QString& path, const QString& category) const;
    std::shared_ptr<Image> cachedImage(const QString& key) const;

    // Decoded bytes each category may keep before its least recently used frames are dropped.
    qint64 categoryByteLimit() const;
    void setCategoryByteLimit(qint64 bytes);
    qint64 categoryBytes(const QString& category) const;
    // Paths of the category whose load state is recorded: never more than it has requested.
    int recordedLoads(const QString& category) const;

    static QString cacheCategory();
    static QString cacheKey(const QString& category, const QString& path);
    static QString readPoolName(const QString& category);

signals:
    void imageLoadedInBackground(QString category, QString filename);

private:
    friend class thread::LoadImage;

    ImageManager();

    void requestLoadLocked(const QString& category, const QString& path, unsigned width = 0);
    void requestDecodeLocked(const QString& category, const QString& path, unsigned width);
    bool storeLoadedLocked(const QString& category, const QString& path,
                           std::shared_ptr<Image> loaded = nullptr);
    QImage decodeForHandover(const std::shared_ptr<Image>& image, const QString& path,
                             unsigned width) const;
    std::shared_ptr<ImageByteBudget> budgetLocked(const QString& category);
    QString otherCategoryHoldingLocked(const QString& path, const QString& category) const;
    void checkRequestedLocked(const QString& category, const QString& path) const;

    // Called by the read-pool task and by its destructor when it was dropped unrun.
    void finishLoad(const QString& category, const QString& path, unsigned width);
    void abandonLoad(const QString& category, const QString& path);
    void finishDecode(const QString& category, const QString& path, unsigned width);
    void abandonDecode(const QString& category, const QString& path, unsigned width);
    static QString decodeKey(const QString& key, unsigned width);

    mutable QMutex m_mutex;
    QWaitCondition m_loadsChanged;
    QMap<QString, QMap<QString, QString>> m_requests;
    QMap<QString, QMap<QString, bool>> m_loaded;
    // Keys whose queued load was dropped before it ran.
    QSet<QString> m_abandoned;
    // Widths queued for decoding on a read pool, by decodeKey.
    QSet<QString> m_decoding;
    // Pictures a read pool decoded, kept until the next request of that width takes them, so a
    // frame the byte budget dropped meanwhile still shows once.
    QHash<QString, QImage> m_handover;
    QMap<QString, std::shared_ptr<ImageByteBudget>> m_budgets;
    qint64 m_categoryByteLimit;

    std::shared_ptr<Image> m_error;
    std::shared_ptr<Image> m_missingArtwork;
    std::shared_ptr<Image> m_caching;
    QSize m_placeholderSize;
};

} // namespace image
