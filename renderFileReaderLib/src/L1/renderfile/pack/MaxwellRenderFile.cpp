/*
 * Reads a Maxwell scene in the constructor: it loads the file, copies the render settings and
 * camera names into members of its own, then frees the scene, so the getters do not depend on it.
 * Settings arrive by two routes: fields with a parameter name are requested in loops over the
 * field table, the others through dedicated scene calls. A missing file, a missing scene object or
 * a failed read leaves both results at their defaults.
 */
#include "renderfile/pack/MaxwellRenderFile.h"

#include "logging/LogManager.h"
#include "renderfile/IMaxwellScene.h"

#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <cstring>

namespace renderfile::pack {

namespace {

const char* const zBufferRange = "ZBUFFER RANGE";

// The named fields, texts apart from values, each group in ascending order of the names.
struct NamedFields
{
    std::vector<const MaxwellField*> texts;
    std::vector<const MaxwellField*> values;
};

const NamedFields& namedFields()
{
    // Split and sorted once, on first use. The stored pointers stay valid because the table they
    // point into is itself a constant static.
    static const NamedFields fields = [] {
        NamedFields named;
        for (const MaxwellField& field : maxwellFields()) {
            // Fields without a name must be dropped before the sort, since strcmp cannot take a
            // null pointer.
            if (!field.parameter)
                continue;
            if (std::holds_alternative<QString MaxwellRenderOptions::*>(field.member))
                named.texts.push_back(&field);
            else
                named.values.push_back(&field);
        }
        const auto byName = [](const MaxwellField* a, const MaxwellField* b) {
            return std::strcmp(a->parameter, b->parameter) < 0;
        };
        std::sort(named.texts.begin(), named.texts.end(), byName);
        std::sort(named.values.begin(), named.values.end(), byName);
        return named;
    }();
    return fields;
}

QString fromUtf8OrNull(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

unsigned char maxwellErrorCallback(unsigned char flag, const char* method, const char* error, void*)
{
    if (flag != 0)
        return 1;
    // The two-text form of arg replaces both markers in one pass, so a "%2" inside the method text
    // is left as it is.
    const QString text =
        QStringLiteral("Errors in loading Mxs process! \n") +
        QStringLiteral("%1: %2").arg(fromUtf8OrNull(method), fromUtf8OrNull(error));
    qDebug().noquote() << text;
    return 0;
}

MaxwellRenderFile::MaxwellRenderFile(const QString& fileName)
    : IRenderFile(fileName)
    , m_scene(newMaxwellScene(&maxwellErrorCallback))
{
    if (!m_scene || !QFileInfo(fileName).isFile())
        return;
    const QByteArray path = fileName.toUtf8();
    MaxwellReadMode mode = MaxwellReadMode::WholeScene; // cameras and settings need all of it
    if (m_scene->readMXS(path.constData(), mode) != 1) {
        qDebug("Error reading MXS file!");
        return;
    }
    readRenderOptions();
    readCameraNames();
    m_scene->freeScene();
}

// Defined here because the header only forward-declares IMaxwellScene, and unique_ptr needs the
// complete type to delete it.
MaxwellRenderFile::~MaxwellRenderFile() = default;

void MaxwellRenderFile::readRenderOptions()
{
    MaxwellRenderOptions& options = m_renderOptions;
    IMaxwellScene& scene = *m_scene;

    options.outputImagePath = fromUtf8OrNull(scene.getPath("RENDER", options.outputBitDepthMode));
    scene.getColorSpace(options.colorSpace);

    for (const MaxwellField* field : namedFields().texts) {
        char buffer[textCapacity] = {};
        std::size_t length = 0;
        if (!scene.getRenderParameter(field->parameter, 0, buffer, sizeof buffer, &length))
            continue;
        buffer[sizeof buffer - 1] = '\0';
        // A length of 511 fits beside the NUL and passes silently; for 600 the warning names 600
        // bytes and 511 are kept.
        if (length >= sizeof buffer)
            logging::LogManager::log(
                QStringLiteral("WARNING"),
                QStringLiteral("The scene's \"%1\" is %2 bytes long; only its first %3 are kept")
                    .arg(QLatin1String(field->parameter))
                    .arg(length)
                    .arg(sizeof buffer - 1),
                QStringLiteral(__FILE__), __LINE__);
        // An answered but empty text becomes an empty QString, while a parameter skipped above
        // stays null.
        options.*std::get<QString MaxwellRenderOptions::*>(field->member) =
            QString::fromUtf8(buffer, int(::strnlen(buffer, sizeof buffer)));
    }

    // Unanswered values keep their zero.
    for (const MaxwellField* field : namedFields().values) {
        // The lambda is compiled for every alternative, QString included, so the constexpr test is
        // what keeps the raw-byte request from compiling for a text. The size follows the member's
        // type: 8 bytes for a double, 4 for a uint32_t, 1 for a uint8_t.
        std::visit(
            [&](auto member) {
                auto& value = options.*member;
                if constexpr (std::is_arithmetic_v<std::decay_t<decltype(value)>>)
                    scene.getRenderParameter(field->parameter, sizeof value, &value, sizeof value);
            },
            field->member);
    }
    // One request covers both limits, minimum first; without an answer both stay 0.
    double range[2] = {0, 0};
    scene.getRenderParameter(zBufferRange, sizeof range, range, sizeof range);
    options.zBufferMin = range[0];
    options.zBufferMax = range[1];

    const char* mapPath = nullptr; // the two map paths are not kept
    scene.getDiffraction(options.diffEnabled, options.diffractionIntensity,
                         options.diffrationFrequency, mapPath, mapPath);
    scene.getToneMapping(options.monitorGamma, options.burn);
}

void MaxwellRenderFile::readCameraNames()
{
    std::unique_ptr<IMaxwellCameraIterator> cameras = m_scene->newCameraIterator();
    if (!cameras)
        return;
    for (const IMaxwellCamera* camera = cameras->first(*m_scene); camera; camera = cameras->next())
        m_cameraNames.append(fromUtf8OrNull(camera->getName()));
}

} // namespace renderfile::pack
