#pragma once

#include <QRunnable>
#include <QString>

#include <memory>

namespace image {
class ImageManager;
}

namespace image::thread {

// A background load of the image manager: puts a new image of the path into the entry of
// (category, path). Nothing is decoded here.
class LoadImage : public QRunnable
{
public:
    LoadImage(const QString& category, const QString& path, std::weak_ptr<ImageManager> manager);
    ~LoadImage() override;

    void run() override;

private:
    QString m_category;
    QString m_path;
    std::weak_ptr<ImageManager> m_manager;
    bool m_ran = false;
};

} // namespace image::thread
