/*
 * Keeps external viewers as plain values and converts them to and from the preference store. On
 * reading, each entry of the stored map is split into one viewer, keyed by its name; on writing,
 * storedMap turns each viewer back into one text and write hands the whole map to the preference.
 * Both directions rely on the same separator and field order, so a change to one has to be made in
 * the other.
 */
#include "ui/ExternalViewer.h"

#include "ui/ExternalViewerLaunch.h"

#include "config/IConfig.h"
#include "util/StringHelpers.h"

namespace ui {

namespace {

const QString VIEWER_FIELD_SEPARATOR = QStringLiteral("%SEPARATOR%");

} // namespace

ExternalViewer::ExternalViewer(const QString& name, const QString& executable,
                               const QString& arguments, bool enabled)
    : m_name(name)
    , m_executable(executable)
    , m_arguments(arguments)
    , m_enabled(enabled)
{
}

QString ExternalViewer::resolvedArguments(const QMap<QString, QString>& values) const
{
    return fillFrameKeys(m_arguments, values);
}

// An enabled viewer with the executable "view" and the template "-f {FRAME_PATH}" gives
// "true%SEPARATOR%view%SEPARATOR%-f {FRAME_PATH}". The name is left out because it is the map's
// key.
QString ExternalViewer::storedText() const
{
    return QStringList{m_enabled ? QStringLiteral("true") : QStringLiteral("false"), m_executable,
                       ::util::encodeQuotes(m_arguments)}
        .join(VIEWER_FIELD_SEPARATOR);
}

ExternalViewers ExternalViewer::read(const QVariant& stored)
{
    ExternalViewers viewers;
    const QVariantMap entries = stored.toMap();
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        const QStringList fields =
            ::util::decodeQuotes(entry.value().toString()).split(VIEWER_FIELD_SEPARATOR);
        if (fields.size() != 3)
            continue;
        // A first field that contains "true" in any case enables the viewer; any other text there
        // disables it.
        viewers.insert(entry.key(), ExternalViewer(entry.key(), fields.at(1), fields.at(2),
                                                   fields.at(0).contains(QLatin1String("true"),
                                                                         Qt::CaseInsensitive)));
    }
    return viewers;
}

ExternalViewers ExternalViewer::read(config::IConfig& preference)
{
    return read(preference.value());
}

QVariantMap ExternalViewer::storedMap(const ExternalViewers& viewers)
{
    QVariantMap stored;
    for (auto viewer = viewers.cbegin(); viewer != viewers.cend(); ++viewer)
        stored.insert(viewer.key(), viewer.value().storedText());
    return stored;
}

void ExternalViewer::write(config::IConfig& preference, const ExternalViewers& viewers)
{
    preference.setValue(storedMap(viewers), false);
}

bool ExternalViewer::operator==(const ExternalViewer& other) const
{
    return m_name == other.m_name && m_executable == other.m_executable &&
           m_arguments == other.m_arguments && m_enabled == other.m_enabled;
}

} // namespace ui
