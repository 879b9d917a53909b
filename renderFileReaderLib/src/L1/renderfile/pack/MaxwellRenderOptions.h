/*
 * Declares a plain settings record and a descriptor that lets code reach its members through a
 * table instead of by name. The scene reader uses the table to fill the fields that have a
 * parameter name and sets others directly; toVariantMap then uses the same table to export the
 * record for scripts. A change to a member's type therefore affects both the request made to the
 * scene library and the type that scripts receive.
 */
#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <variant>
#include <vector>

namespace renderfile::pack {

// A Maxwell scene's render settings. Every text starts null and every number at zero; what the
// scene does not supply keeps that state.
struct MaxwellRenderOptions
{
    QString outputImagePath;
    QString mxiFullname;
    QString mxsFullname;
    QString copyToImagePathChar;
    QString copyToMXIPathChar;
    QString copyToMXSPathChar;
    QString extraSamplingCustomAlpha;
    QString extraSamplingUserBitmap;
    QString denoiseImagePath;

    double burn = 0;
    double deepMinDistance = 0;
    double devignetting = 0;
    double diffractionIntensity = 0;
    double diffrationFrequency = 0;
    double monitorGamma = 0;
    double scattering = 0;
    double sharpeness = 0;
    // Both limits come from a single two-value reply, so they are filled together.
    double zBufferMin = 0;
    double zBufferMax = 0;

    // The width matters: the reader passes the member's size with the request, so turning this
    // float into a double would ask for 8 bytes instead of 4.
    float samplingLevel = 0;
    float extraSamplingSL = 0;

    std::uint32_t colorSpace = 0;
    std::uint32_t deepMaxSamples = 0;
    std::uint32_t extraSamplingMask = 0;
    std::uint32_t maxTime = 0;
    std::uint32_t numberOfThreads = 0;

    // These single bytes are exported as unsigned char, so scripts get a number even from the
    // fields that read like switches.
    std::uint8_t deepChannelType = 0;
    std::uint8_t denoiseAutoConfigScene = 0;
    std::uint8_t denoiseEnabled = 0;
    std::uint8_t denoiseGPU = 0;
    std::uint8_t denoiseIntervalStart = 0;
    std::uint8_t denoiseShadow = 0;
    std::uint8_t doAlphaChannel = 0;
    std::uint8_t doAlphaCustomChannel = 0;
    std::uint8_t doAlphaOpaqueChannel = 0;
    std::uint8_t doDeepChannel = 0;
    std::uint8_t doDevignetting = 0;
    std::uint8_t doDiffussePass = 0;
    std::uint8_t doDirectLayer = 0;
    std::uint8_t doDirectReflectionCausticLayer = 0;
    std::uint8_t doDirectRefractionCausticLayer = 0;
    std::uint8_t doDispersion = 0;
    std::uint8_t doDisplacement = 0;
    std::uint8_t doExtraSampling = 0;
    std::uint8_t doFloatingReflections = 0;
    std::uint8_t doFloatingShadows = 0;
    std::uint8_t doFresnelChannel = 0;
    std::uint8_t doIdMaterialChannel = 0;
    std::uint8_t doIdObjectChannel = 0;
    std::uint8_t doIdTriangleChannel = 0;
    std::uint8_t doIndirectLayer = 0;
    std::uint8_t doIndirectReflectionCausticLayer = 0;
    std::uint8_t doIndirectRefractionCausticLayer = 0;
    std::uint8_t doMotionBlur = 0;
    std::uint8_t doMotionChannel = 0;
    std::uint8_t doNormalsChannel = 0;
    std::uint8_t doNotSaveImageFile = 0;
    std::uint8_t doNotSaveMXIFile = 0;
    std::uint8_t doNotSaveMXSFile = 0;
    std::uint8_t doPositionChannel = 0;
    std::uint8_t doReflectanceChannel = 0;
    std::uint8_t doReflectionPass = 0;
    std::uint8_t doRenderChannel = 0;
    std::uint8_t doRoughnessChannel = 0;
    std::uint8_t doScattering = 0;
    std::uint8_t doShadowPassChannel = 0;
    std::uint8_t doSharpness = 0;
    std::uint8_t doUVChannel = 0;
    std::uint8_t doVelocityChannel = 0;
    std::uint8_t doZbufferChannel = 0;
    std::uint8_t embedChannels = 0;
    std::uint8_t extraSamplingInvert = 0;
    std::uint8_t motionChannelType = 0;
    std::uint8_t msxFullName = 0;
    std::uint8_t normalsChannelSpace = 0;
    // Filled by the same call that returns outputImagePath, not by a request of its own.
    std::uint8_t outputBitDepthMode = 0;
    std::uint8_t positionChannelSpace = 0;
    std::uint8_t removeFilesAfterCopy = 0;
    std::uint8_t renameAfterSaving = 0;
    std::uint8_t renderLayers = 0;
    std::uint8_t saveLightsInSeparateFiles = 0;
    std::uint8_t stopRenderIfExtensionError = 0;
    std::uint8_t stopRenderIfNoPhysicalMemory = 0;
    std::uint8_t useHardDisk = 0;
    std::uint8_t useMultilight = 0;

    // The only bool in the record; it is passed straight to getDiffraction together with the
    // intensity and frequency.
    bool diffEnabled = false;
};

// One field of the record: its key for scripts and, for the fields the scene library answers
// by name, that name (null for the fields filled otherwise).
struct MaxwellField
{
    using Member =
        std::variant<QString MaxwellRenderOptions::*, double MaxwellRenderOptions::*,
                     float MaxwellRenderOptions::*, std::uint32_t MaxwellRenderOptions::*,
                     std::uint8_t MaxwellRenderOptions::*, bool MaxwellRenderOptions::*>;
    // Not owned: the table points at string literals. The text is converted as Latin-1, so keep it
    // to plain ASCII.
    const char* key;
    // The alternative held selects the field's handling when reading and exporting. A member of a
    // new type needs its own alternative here.
    Member member;
    // Compared with strcmp and passed on as it stands, so case and spaces count.
    const char* parameter;
};

// Every field of the record, once.
const std::vector<MaxwellField>& maxwellFields();

// All keys, each with a QVariant of the field's type (text, double, float, unsigned long,
// unsigned char, bool).
QVariantMap toVariantMap(const MaxwellRenderOptions& options);

} // namespace renderfile::pack
