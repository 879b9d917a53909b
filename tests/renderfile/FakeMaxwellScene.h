/*
 * Answers the scene reader's calls from plain data that a test fills in beforehand.
 * InstalledFakeMaxwell registers a factory, and each scene the factory makes refers back to that
 * one library object. Scenes copy the camera list when they are made and look up the rest at the
 * time of the call, so cameras have to be set before the reader starts. Calls are counted in the
 * library and not in the scene, which lets a test check them after the scene is gone. The library
 * must outlive its scenes.
 */
#pragma once

// An in-memory Maxwell scene library: a scene with an output path, cameras and render
// parameters answered by name and size, and a record of what the reader asked.

#include "renderfile/IMaxwellScene.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct FakeMaxwellLibrary
{
    // The scene every read gives.
    bool readSucceeds = true;
    // Independent of readSucceeds: a read can report an error through the callback and still
    // return success.
    QByteArray readErrorMethod, readErrorText; // reported through the callback when set
    QByteArray renderPath;                     // null: the scene has none
    unsigned char bitDepth = 0;
    std::uint32_t colorSpace = 0;
    // Size 0 marks a text, whose real length is that of the byte array. For other entries the size
    // is that of the stored value.
    std::map<std::string, std::pair<std::uint32_t, QByteArray>> parameters; // size, bytes
    bool diffractionEnabled = false;
    double diffractionIntensity = 0, diffractionFrequency = 0;
    double monitorGamma = 0, burn = 0;
    QList<QByteArray> cameras; // a null entry has no name

    // What the readers did.
    int scenesMade = 0, scenesDestroyed = 0, reads = 0, frees = 0;
    QByteArray lastPath;
    int lastMode = -1;
    // Names in the order they were requested, including those that were not found.
    QStringList asked;

    // Stores the raw bytes of the value, so T has to be trivially copyable. The size becomes part
    // of the match: a std::uint32_t is stored with size 4, and a request for the same name with
    // size 8 is turned down.
    template<typename T> void setValue(const char* name, T value)
    {
        parameters[name] = {sizeof value,
                            QByteArray(reinterpret_cast<const char*>(&value), int(sizeof value))};
    }
    void setText(const char* name, const QByteArray& text) { parameters[name] = {0, text}; }
};

class FakeMaxwellCamera : public renderfile::IMaxwellCamera
{
public:
    explicit FakeMaxwellCamera(QByteArray name)
        : m_name(std::move(name))
    {
    }
    // The pointer refers to the camera's own buffer and is valid as long as the camera is.
    const char* getName() const override { return m_name.isNull() ? nullptr : m_name.constData(); }

private:
    QByteArray m_name;
};

class FakeMaxwellScene : public renderfile::IMaxwellScene
{
public:
    FakeMaxwellScene(FakeMaxwellLibrary& library, renderfile::MaxwellErrorCallback callback)
        : m_library(library)
        , m_callback(callback)
    {
        ++m_library.scenesMade;
        // Copied once, so later changes to the library's list do not reach this scene.
        for (const QByteArray& name : m_library.cameras)
            m_cameras.emplace_back(name);
    }
    ~FakeMaxwellScene() override { ++m_library.scenesDestroyed; }

    // Records the call before checking anything, so refused reads are counted too. A null or empty
    // path reports an error and fails even if readSucceeds is true.
    unsigned char readMXS(const char* path, renderfile::MaxwellReadMode& mode) override
    {
        ++m_library.reads;
        m_library.lastPath = path;
        m_library.lastMode = int(mode);
        if (!path || !*path) {
            m_callback(0, "readMXS", "Path is NULL or Empty", nullptr);
            return 0;
        }
        if (!m_library.readErrorMethod.isNull())
            m_callback(0, m_library.readErrorMethod.constData(),
                       m_library.readErrorText.constData(), nullptr);
        return m_library.readSucceeds ? 1 : 0;
    }
    // The path argument is ignored. The returned pointer refers to the library's renderPath and
    // holds until that is changed.
    const char* getPath(const char*, unsigned char& bitDepth) override
    {
        bitDepth = m_library.bitDepth;
        return m_library.renderPath.isNull() ? nullptr : m_library.renderPath.constData();
    }
    void getColorSpace(std::uint32_t& colorSpace) override { colorSpace = m_library.colorSpace; }
    // Copies a parameter out if both its name and its size match; a wrong size is treated like an
    // unknown name. For a text, size is 0 and capacity limits the copy. With "abcde" and a
    // capacity of 4, three characters and a terminator are written, textLength becomes 5 and the
    // result is true.
    bool getRenderParameter(const char* name, std::uint32_t size, void* destination,
                            std::size_t capacity, std::size_t* textLength) override
    {
        m_library.asked.append(QString::fromLatin1(name));
        const auto found = m_library.parameters.find(name);
        if (found == m_library.parameters.end() || found->second.first != size)
            return false;
        const QByteArray& bytes = found->second.second;
        if (size == 0) {
            // Gives the full length, not the copied one, so a caller can notice a cut text. It is
            // set even if the capacity is 0 and the call then fails.
            if (textLength)
                *textLength = std::size_t(bytes.size());
            if (capacity == 0)
                return false;
            // One byte is kept for the terminator. The subtraction cannot wrap, because a capacity
            // of 0 has already returned.
            const std::size_t copied = std::min(std::size_t(bytes.size()), capacity - 1);
            std::memcpy(destination, bytes.constData(), copied);
            static_cast<char*>(destination)[copied] = '\0';
            return true;
        }
        if (capacity < size)
            return false;
        std::memcpy(destination, bytes.constData(), size);
        return true;
    }
    void getDiffraction(bool& enabled, double& intensity, double& frequency,
                        const char*& apertureMap, const char*& obstacleMap) override
    {
        enabled = m_library.diffractionEnabled;
        intensity = m_library.diffractionIntensity;
        frequency = m_library.diffractionFrequency;
        // String literals, so the pointers stay valid after the scene is gone.
        apertureMap = "aperture.png";
        obstacleMap = "obstacle.png";
    }
    void getToneMapping(double& monitorGamma, double& burn) override
    {
        monitorGamma = m_library.monitorGamma;
        burn = m_library.burn;
    }
    // The iterator keeps a reference to this scene and must not be used after it.
    std::unique_ptr<renderfile::IMaxwellCameraIterator> newCameraIterator() override
    {
        return std::make_unique<Iterator>(*this);
    }
    // Counts the call and releases nothing. Destruction is counted separately in scenesDestroyed.
    void freeScene() override { ++m_library.frees; }

private:
    class Iterator : public renderfile::IMaxwellCameraIterator
    {
    public:
        explicit Iterator(FakeMaxwellScene& scene)
            : m_scene(scene)
        {
        }
        // Starts over from the first camera. A scene other than the one that made the iterator
        // yields null.
        const renderfile::IMaxwellCamera* first(renderfile::IMaxwellScene& scene) override
        {
            m_next = 0;
            return &scene == &m_scene ? next() : nullptr;
        }
        // Returns null past the end, and again on further calls, since the position then stays
        // put. The cameras are pointers into the scene's vector, which does not grow after
        // construction, so they remain valid while the scene lives.
        const renderfile::IMaxwellCamera* next() override
        {
            if (m_next >= m_scene.m_cameras.size())
                return nullptr;
            return &m_scene.m_cameras[m_next++];
        }

    private:
        FakeMaxwellScene& m_scene;
        std::size_t m_next = 0;
    };

    FakeMaxwellLibrary& m_library;
    renderfile::MaxwellErrorCallback m_callback;
    std::vector<FakeMaxwellCamera> m_cameras;
};

// The fake library as the readers' backend while it lives.
class InstalledFakeMaxwell : public FakeMaxwellLibrary
{
public:
    // The factory captures `this`, so the scenes use exactly this object. The backend it replaces
    // is kept for the destructor.
    InstalledFakeMaxwell()
        : m_previous(renderfile::setMaxwellBackend([this](renderfile::MaxwellErrorCallback cb) {
            return std::make_unique<FakeMaxwellScene>(*this, cb);
        }))
    {
    }
    // Puts the earlier backend back. Nested instances therefore have to end in reverse order, as
    // locals do.
    ~InstalledFakeMaxwell() { renderfile::setMaxwellBackend(std::move(m_previous)); }
    // A copy would put the earlier backend back a second time, while the registered factory still
    // pointed to the original.
    InstalledFakeMaxwell(const InstalledFakeMaxwell&) = delete;
    InstalledFakeMaxwell& operator=(const InstalledFakeMaxwell&) = delete;

private:
    renderfile::MaxwellSceneFactory m_previous;
};
