#pragma once

// The Maxwell scene library as the reader calls it: one scene object per read, made by the
// installed backend with the reader's error callback. The program's own backend has no SDK
// behind it; tests install fakes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace renderfile {

class IMaxwellScene;

// Reports of the library: a non-zero flag is a notice, zero an error. The answer is the
// library's "carry on".
using MaxwellErrorCallback = unsigned char (*)(unsigned char flag, const char* method,
                                               const char* error, void* value);

// How much of a scene readMXS reads.
enum class MaxwellReadMode : int { WholeScene = 0, HeaderOnly = 1 };

class IMaxwellCamera
{
public:
    virtual ~IMaxwellCamera();
    // NUL-terminated UTF-8, or null.
    virtual const char* getName() const = 0;
};

// Walks the scene's cameras; a null camera ends the walk.
class IMaxwellCameraIterator
{
public:
    virtual ~IMaxwellCameraIterator();
    virtual const IMaxwellCamera* first(IMaxwellScene& scene) = 0;
    virtual const IMaxwellCamera* next() = 0;
};

class IMaxwellScene
{
public:
    virtual ~IMaxwellScene();

    // 1 when the scene at the UTF-8 path was read.
    virtual unsigned char readMXS(const char* path, MaxwellReadMode& mode) = 0;
    // The output path of `type` ("RENDER"), NUL-terminated UTF-8 or null, and its bit depth.
    virtual const char* getPath(const char* type, unsigned char& bitDepth) = 0;
    virtual void getColorSpace(std::uint32_t& colorSpace) = 0;
    // Answers true and writes the value only when the scene knows `name` and `size` is its size
    // (0 text, 1 byte, 4 a 32-bit value, 8 a double, 16 a pair of doubles). `capacity` is the
    // number of bytes at `destination`, never written past: a text is cut to fit and always
    // NUL-terminated, and `textLength` (when given) receives its whole length in bytes.
    virtual bool getRenderParameter(const char* name, std::uint32_t size, void* destination,
                                    std::size_t capacity, std::size_t* textLength = nullptr) = 0;
    virtual void getDiffraction(bool& enabled, double& intensity, double& frequency,
                                const char*& apertureMap, const char*& obstacleMap) = 0;
    virtual void getToneMapping(double& monitorGamma, double& burn) = 0;
    virtual std::unique_ptr<IMaxwellCameraIterator> newCameraIterator() = 0;
    virtual void freeScene() = 0;
};

using MaxwellSceneFactory = std::function<std::unique_ptr<IMaxwellScene>(MaxwellErrorCallback)>;

// Installs the backend that makes scene objects and returns the one it replaces; an empty
// factory puts the program's own backend back.
MaxwellSceneFactory setMaxwellBackend(MaxwellSceneFactory factory);
std::unique_ptr<IMaxwellScene> newMaxwellScene(MaxwellErrorCallback callback);

} // namespace renderfile
