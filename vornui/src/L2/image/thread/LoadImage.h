#pragma once

#include <QRunnable>
#include <QString>

#include <memory>

namespace image {
class ImageManager;
}

namespace image::thread {

// A background load of the image manager: puts a new image of the path into the entry of
// (category, path), decoded at the width when one is given, so the window only shows it. With
// decodeOnly the image already loaded gets that width decoded instead.
class LoadImage : public QRunnable
{
public:
    LoadImage(const QString& category, const QString& path, unsigned width,
              std::weak_ptr<ImageManager> manager, bool decodeOnly = false);
    ~LoadImage() override;

    void run() override;

private:
    QString m_category;
    QString m_path;
    unsigned m_width;
    bool m_decodeOnly;
    std::weak_ptr<ImageManager> m_manager;
    bool m_ran = false;
};

} // namespace image::thread
