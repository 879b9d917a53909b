// Where the scene libraries plug in, and the program's own backends: this build has neither
// SDK, so every load fails with one warning per process and kind.
#include "renderfile/IMaxwellScene.h"
#include "renderfile/IMelangeLibrary.h"

#include "logging/LogManager.h"

#include <QString>

#include <atomic>
#include <utility>

namespace renderfile {

namespace {

// The exchange sets the flag and returns its old value in one step, so when several threads fail
// at once just one of them logs.
void warnOnce(std::atomic<bool>& warned, const char* text)
{
    if (!warned.exchange(true))
        logging::LogManager::log(QStringLiteral("WARNING"), QString::fromLatin1(text),
                                 QStringLiteral(__FILE__), __LINE__);
}

// Behaves as a scene that never opens: readMXS answers 0, and the getters leave the caller's
// outputs untouched, so a caller must initialise them itself.
class NoSdkMaxwellScene : public IMaxwellScene
{
public:
    unsigned char readMXS(const char*, MaxwellReadMode&) override
    {
        static std::atomic<bool> warned{false};
        warnOnce(warned, "Maxwell scenes cannot be read: this build has no Maxwell SDK");
        return 0;
    }
    const char* getPath(const char*, unsigned char&) override { return nullptr; }
    void getColorSpace(std::uint32_t&) override {}
    bool getRenderParameter(const char*, std::uint32_t, void*, std::size_t, std::size_t*) override
    {
        return false;
    }
    void getDiffraction(bool&, double&, double&, const char*&, const char*&) override {}
    void getToneMapping(double&, double&) override {}
    // Null instead of an empty iterator, so test the result before calling first on it.
    std::unique_ptr<IMaxwellCameraIterator> newCameraIterator() override { return nullptr; }
    void freeScene() override {}
};

class NoSdkMelangeLibrary : public IMelangeLibrary
{
public:
    melange::Filename* newFilename(const char*) override { return nullptr; }
    void deleteFilename(melange::Filename*) override {}
    melange::BaseDocument* loadDocument(melange::Filename*, int) override
    {
        static std::atomic<bool> warned{false};
        warnOnce(warned, "Cinema 4D scenes cannot be read: this build has no Cinema 4D SDK");
        return nullptr;
    }
    melange::TakeData* takeData(melange::BaseDocument*) override { return nullptr; }
    melange::BaseTake* mainTake(melange::TakeData*) override { return nullptr; }
    char* nameCopy(melange::BaseTake*) override { return nullptr; }
    melange::BaseTake* firstChild(melange::BaseTake*) override { return nullptr; }
    melange::BaseTake* nextSibling(melange::BaseTake*) override { return nullptr; }
    // No document was ever made here, so there is no block to free and only the handle is cleared.
    void freeDocument(melange::BaseDocument*& document) override { document = nullptr; }
};

// A function-local static is built on first use, so a backend can be installed even while other
// static objects are still being initialised.
MaxwellSceneFactory& maxwellFactory()
{
    static MaxwellSceneFactory factory;
    return factory;
}

IMelangeLibrary*& installedMelange()
{
    static IMelangeLibrary* library = nullptr;
    return library;
}

} // namespace

IMaxwellCamera::~IMaxwellCamera() = default;
IMaxwellCameraIterator::~IMaxwellCameraIterator() = default;
IMaxwellScene::~IMaxwellScene() = default;
IMelangeLibrary::~IMelangeLibrary() = default;

MaxwellSceneFactory setMaxwellBackend(MaxwellSceneFactory factory)
{
    // The old factory is handed out as the new one moves in; passing the result back later
    // restores the earlier state.
    return std::exchange(maxwellFactory(), std::move(factory));
}

std::unique_ptr<IMaxwellScene> newMaxwellScene(MaxwellErrorCallback callback)
{
    // Calling an empty std::function throws, so an empty factory has to be caught here and leads
    // to the fallback.
    if (maxwellFactory())
        return maxwellFactory()(callback);
    return std::make_unique<NoSdkMaxwellScene>();
}

IMelangeLibrary* setMelangeLibrary(IMelangeLibrary* library)
{
    return std::exchange(installedMelange(), library);
}

IMelangeLibrary& melangeLibrary()
{
    // The fallback is static because a reference to it is returned; an installed library is only
    // borrowed and must outlive its use.
    static NoSdkMelangeLibrary noSdk;
    IMelangeLibrary* installed = installedMelange();
    return installed ? *installed : noSdk;
}

} // namespace renderfile
