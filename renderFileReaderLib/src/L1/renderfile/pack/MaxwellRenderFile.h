#pragma once

#include "renderfile/IRenderFile.h"
#include "renderfile/pack/MaxwellRenderOptions.h"

#include <QStringList>

#include <cstddef>
#include <memory>

namespace renderfile {
class IMaxwellScene;
}

namespace renderfile::pack {

// The library's error reports: errors (flag zero) become one debug message.
unsigned char maxwellErrorCallback(unsigned char flag, const char* method, const char* error,
                                   void* value);

// A Maxwell scene's camera names and render settings, read by the constructor.
class MaxwellRenderFile : public IRenderFile
{
public:
    // Bytes of each text parameter's buffer, NUL included: longer texts are cut.
    static constexpr std::size_t textCapacity = 512;

    explicit MaxwellRenderFile(const QString& fileName);
    ~MaxwellRenderFile() override;

    const QStringList& cameraNames() const { return m_cameraNames; }
    const MaxwellRenderOptions& renderOptions() const { return m_renderOptions; }

private:
    void readRenderOptions();
    void readCameraNames();

    std::unique_ptr<IMaxwellScene> m_scene;
    MaxwellRenderOptions m_renderOptions;
    QStringList m_cameraNames;
};

} // namespace renderfile::pack
