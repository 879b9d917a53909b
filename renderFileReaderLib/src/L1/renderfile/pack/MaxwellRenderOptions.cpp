/*
 * Ties each member of the settings record to its script key and, where the scene library answers
 * by name, to that parameter name, then exports a filled record by walking this table. The scene
 * reader walks the same table to decide what to request, so a new entry with a parameter name is
 * both requested and exported without a change to either loop. Entries hold pointers to members,
 * not values, so one table serves whichever record is passed in. A member added to the record
 * without an entry here would be neither requested by name nor exported.
 */
#include "renderfile/pack/MaxwellRenderOptions.h"

#include <QVariant>

namespace renderfile::pack {

// The key and the parameter name are independent: the key repeats the member's spelling and is
// what scripts see, while the parameter is what the scene is asked for. So "maxTime" is requested
// as "STOP TIME", and "sharpeness" as "SHARPNESS"; correcting a spelling on one side does not call
// for a change on the other. The order of the entries has no effect on the results, because the
// reader sorts by parameter name and the exported map sorts by key.
const std::vector<MaxwellField>& maxwellFields()
{
    using O = MaxwellRenderOptions;
    // Fields filled by getPath, getColorSpace, getDiffraction, getToneMapping and the
    // "ZBUFFER RANGE" pair carry no parameter name; "msxFullName" is never filled.
    static const std::vector<MaxwellField> fields{
        {"outputImagePath", &O::outputImagePath, nullptr},
        {"mxiFullname", &O::mxiFullname, "MXI FULLNAME"},
        {"mxsFullname", &O::mxsFullname, "MXS FULLNAME"},
        {"copyToImagePathChar", &O::copyToImagePathChar, "COPY IMAGE AFTER RENDER"},
        {"copyToMXIPathChar", &O::copyToMXIPathChar, "COPY MXI AFTER RENDER"},
        {"copyToMXSPathChar", &O::copyToMXSPathChar, "COPY MXS AFTER RENDER"},
        {"extraSamplingCustomAlpha", &O::extraSamplingCustomAlpha, "EXTRA SAMPLING CUSTOM ALPHA"},
        {"extraSamplingUserBitmap", &O::extraSamplingUserBitmap, "EXTRA SAMPLING USER BITMAP"},
        {"denoiseImagePath", &O::denoiseImagePath, "DENOISE IMAGE PATH"},
        {"burn", &O::burn, nullptr},
        {"deepMinDistance", &O::deepMinDistance, "DEEP MIN DISTANCE"},
        {"devignetting", &O::devignetting, "DEVIGNETTING"},
        {"diffractionIntensity", &O::diffractionIntensity, nullptr},
        {"diffrationFrequency", &O::diffrationFrequency, nullptr},
        {"monitorGamma", &O::monitorGamma, nullptr},
        {"scattering", &O::scattering, "SCATTERING_LENS"},
        {"sharpeness", &O::sharpeness, "SHARPNESS"},
        {"zBufferMin", &O::zBufferMin, nullptr},
        {"zBufferMax", &O::zBufferMax, nullptr},
        {"samplingLevel", &O::samplingLevel, "SAMPLING LEVEL"},
        {"extraSamplingSL", &O::extraSamplingSL, "EXTRA SAMPLING SL"},
        {"colorSpace", &O::colorSpace, nullptr},
        {"deepMaxSamples", &O::deepMaxSamples, "DEEP MAX SAMPLES"},
        {"extraSamplingMask", &O::extraSamplingMask, "EXTRA SAMPLING MASK"},
        {"maxTime", &O::maxTime, "STOP TIME"},
        {"numberOfThreads", &O::numberOfThreads, "NUM THREADS"},
        {"deepChannelType", &O::deepChannelType, "DEEP CHANNEL TYPE"},
        {"denoiseAutoConfigScene", &O::denoiseAutoConfigScene, "DENOISE AUTOCONFIG SCENE"},
        {"denoiseEnabled", &O::denoiseEnabled, "DENOISE ENABLED"},
        {"denoiseGPU", &O::denoiseGPU, "DENOISE GPU"},
        {"denoiseIntervalStart", &O::denoiseIntervalStart, "DENOISE INTERVAL_START"},
        {"denoiseShadow", &O::denoiseShadow, "DENOISE SHADOW"},
        {"doAlphaChannel", &O::doAlphaChannel, "DO ALPHA CHANNEL"},
        {"doAlphaCustomChannel", &O::doAlphaCustomChannel, "DO ALPHA CUSTOM CHANNEL"},
        {"doAlphaOpaqueChannel", &O::doAlphaOpaqueChannel, "OPAQUE ALPHA"},
        {"doDeepChannel", &O::doDeepChannel, "DO DEEP CHANNEL"},
        {"doDevignetting", &O::doDevignetting, "DO DEVIGNETTING"},
        {"doDiffussePass", &O::doDiffussePass, "DO DIFFUSE LAYER"},
        {"doDirectLayer", &O::doDirectLayer, "DO DIRECT LAYER"},
        {"doDirectReflectionCausticLayer", &O::doDirectReflectionCausticLayer,
         "DO DIRECT REFLECTION CAUSTIC LAYER"},
        {"doDirectRefractionCausticLayer", &O::doDirectRefractionCausticLayer,
         "DO DIRECT REFRACTION CAUSTIC LAYER"},
        {"doDispersion", &O::doDispersion, "DO DISPERSION"},
        {"doDisplacement", &O::doDisplacement, "DO DISPLACEMENT"},
        {"doExtraSampling", &O::doExtraSampling, "DO EXTRA SAMPLING"},
        {"doFloatingReflections", &O::doFloatingReflections, "DO FLOATING REFLECTIONS"},
        {"doFloatingShadows", &O::doFloatingShadows, "DO FLOATING SHADOWS"},
        {"doFresnelChannel", &O::doFresnelChannel, "DO FRESNEL CHANNEL"},
        {"doIdMaterialChannel", &O::doIdMaterialChannel, "DO IDMATERIAL CHANNEL"},
        {"doIdObjectChannel", &O::doIdObjectChannel, "DO IDOBJECT CHANNEL"},
        {"doIdTriangleChannel", &O::doIdTriangleChannel, "DO IDTRIANGLE CHANNEL"},
        {"doIndirectLayer", &O::doIndirectLayer, "DO INDIRECT LAYER"},
        {"doIndirectReflectionCausticLayer", &O::doIndirectReflectionCausticLayer,
         "DO INDIRECT REFLECTION CAUSTIC LAYER"},
        {"doIndirectRefractionCausticLayer", &O::doIndirectRefractionCausticLayer,
         "DO INDIRECT REFRACTION CAUSTIC LAYER"},
        {"doMotionBlur", &O::doMotionBlur, "DO MOTION BLUR"},
        {"doMotionChannel", &O::doMotionChannel, "DO MOTION CHANNEL"},
        {"doNormalsChannel", &O::doNormalsChannel, "DO NORMALS CHANNEL"},
        {"doNotSaveImageFile", &O::doNotSaveImageFile, "DO NOT SAVE IMAGE FILE"},
        {"doNotSaveMXIFile", &O::doNotSaveMXIFile, "DO NOT SAVE MXI FILE"},
        {"doNotSaveMXSFile", &O::doNotSaveMXSFile, "DO NOT SAVE MXS FILE"},
        {"doPositionChannel", &O::doPositionChannel, "DO POSITION CHANNEL"},
        {"doReflectanceChannel", &O::doReflectanceChannel, "DO REFLECTANCE CHANNEL"},
        {"doReflectionPass", &O::doReflectionPass, "DO REFLECTION LAYER"},
        {"doRenderChannel", &O::doRenderChannel, "DO RENDER CHANNEL"},
        {"doRoughnessChannel", &O::doRoughnessChannel, "DO ROUGHNESS CHANNEL"},
        {"doScattering", &O::doScattering, "DO SCATTERING_LENS"},
        {"doShadowPassChannel", &O::doShadowPassChannel, "DO SHADOW PASS CHANNEL"},
        {"doSharpness", &O::doSharpness, "DO SHARPNESS"},
        {"doUVChannel", &O::doUVChannel, "DO UV CHANNEL"},
        {"doVelocityChannel", &O::doVelocityChannel, "DO VELOCITY CHANNEL"},
        {"doZbufferChannel", &O::doZbufferChannel, "DO ZBUFFER CHANNEL"},
        {"embedChannels", &O::embedChannels, "EMBED CHANNELS"},
        {"extraSamplingInvert", &O::extraSamplingInvert, "EXTRA SAMPLING INVERT"},
        {"motionChannelType", &O::motionChannelType, "MOTION CHANNEL TYPE"},
        {"msxFullName", &O::msxFullName, nullptr},
        {"normalsChannelSpace", &O::normalsChannelSpace, "NORMALS CHANNEL SPACE"},
        {"outputBitDepthMode", &O::outputBitDepthMode, nullptr},
        {"positionChannelSpace", &O::positionChannelSpace, "POSITION CHANNEL SPACE"},
        {"removeFilesAfterCopy", &O::removeFilesAfterCopy, "REMOVE FILES AFTER COPY"},
        {"renameAfterSaving", &O::renameAfterSaving, "RENAME AFTER SAVING"},
        {"renderLayers", &O::renderLayers, "RENDER LAYERS"},
        {"saveLightsInSeparateFiles", &O::saveLightsInSeparateFiles,
         "SAVE LIGHTS IN SEPARATE FILES"},
        {"stopRenderIfExtensionError", &O::stopRenderIfExtensionError,
         "STOP RENDER IF EXTENSION ERROR"},
        {"stopRenderIfNoPhysicalMemory", &O::stopRenderIfNoPhysicalMemory,
         "STOP RENDER IF NO PHYSICAL MEMORY"},
        {"useHardDisk", &O::useHardDisk, "USE HARDDISK"},
        {"useMultilight", &O::useMultilight, "USE MULTILIGHT"},
        {"diffEnabled", &O::diffEnabled, nullptr},
    };
    // Returned by reference to a static that lives until the program ends. The reader keeps
    // pointers to single entries, which would dangle if a caller were given a temporary copy.
    return fields;
}

// Works on any record, read or not: a field the scene did not supply still gets its key, with a
// null text or a zero as its value. Scripts can therefore look up each key without testing for it
// first, but cannot tell a number that was never supplied from a real zero.
QVariantMap toVariantMap(const MaxwellRenderOptions& options)
{
    QVariantMap map;
    // Keys have to be unique in the table, since insert replaces the value already stored under an
    // equal key and the earlier field would vanish from the result.
    for (const MaxwellField& field : maxwellFields()) {
        // The visit recovers the static type of the member pointer, and applying it to options
        // reads that field from this record. The lambda has to compile for all six alternatives,
        // so a type added to the variant must also be one that QVariant can hold.
        std::visit(
            [&](auto member) {
                using Value = std::decay_t<decltype(options.*member)>;
                // Because options is const, the expression's type is a reference to const; decay
                // strips both, as is_same would otherwise match neither integer type. The explicit
                // template arguments fix the type a script receives: a maxTime of 3600 is stored
                // as unsigned long, not as the unsigned int that uint32_t usually is, and a
                // useMultilight of 1 as unsigned char, not bool. Nothing is lost in the widening,
                // as unsigned long has at least 32 bits. Texts, doubles, floats and the bool keep
                // their own type.
                if constexpr (std::is_same_v<Value, std::uint32_t>)
                    map.insert(QLatin1String(field.key),
                               QVariant::fromValue<unsigned long>(options.*member));
                else if constexpr (std::is_same_v<Value, std::uint8_t>)
                    map.insert(QLatin1String(field.key),
                               QVariant::fromValue<unsigned char>(options.*member));
                else
                    map.insert(QLatin1String(field.key), QVariant::fromValue(options.*member));
            },
            field.member);
    }
    return map;
}

} // namespace renderfile::pack
