#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <map>
#include <memory>
#include <mutex>

namespace image {

class ImageByteBudget;

// The picture shown for a frame that is missing, unreadable or refused.
extern const QString WARNING_IMAGE_PATH;

// One decoded picture of one path at one width. Once unloaded (or when decoding gave nothing)
// the next access reads the file again at full size.
class ImageData
{
public:
    // The whole file at full size through Qt's reader, no colour conversion.
    ImageData(const QString& path, const QString& category);
    // The file decoded at the width, in the colour space of the category.
    ImageData(const QString& path, unsigned width, const QString& category);
    // A picture made elsewhere, held for the path.
    ImageData(const QString& path, const QString& category, const QImage& picture);
    virtual ~ImageData();

    std::shared_ptr<QImage> image();
    QSize size();
    void unload();
    // Bytes of the picture held now (nothing is read).
    qint64 heldBytes() const;
    // The picture held now, null once unloaded (nothing is read).
    std::shared_ptr<QImage> heldImage() const;

    QString path() const { return m_path; }
    QString category() const { return m_category; }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<QImage> m_image;
    QString m_path;
    QString m_category;
};

// One path with every width decoded from it so far; a width is decoded once.
class Image : public std::enable_shared_from_this<Image>
{
public:
    Image(const QString& path, const QString& category);
    virtual ~Image();

    // The picture at the width (at least 1): decoded on its first request, kept afterwards. A
    // missing, unreadable or refused file gives the warning picture at that width.
    std::shared_ptr<ImageData> data(unsigned width, const QString& category);
    // The picture at the width when one is decoded and held now, else null; reads no file.
    std::shared_ptr<QImage> decodedPicture(unsigned width) const;
    // The file at full size, read on first use.
    std::shared_ptr<ImageData> primaryData();
    // Drops every decoded picture.
    void unload();

    // Decoded bytes held by this image, which the budget counts.
    void setBudget(std::shared_ptr<ImageByteBudget> budget);
    qint64 heldBytes() const;

    QString path() const { return m_path; }
    QString category() const;

private:
    struct SizeOrder
    {
        bool operator()(const QSize& a, const QSize& b) const
        {
            return a.width() != b.width() ? a.width() < b.width() : a.height() < b.height();
        }
    };

    qint64 heldBytesLocked() const;
    void reportUse(qint64 bytes);

    mutable std::mutex m_mutex;
    std::map<QSize, std::shared_ptr<ImageData>, SizeOrder> m_sizes;
    QString m_path;
    QString m_category;
    std::shared_ptr<ImageData> m_primary;
    std::shared_ptr<ImageByteBudget> m_budget;
};

} // namespace image
