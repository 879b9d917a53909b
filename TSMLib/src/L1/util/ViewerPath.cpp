#include "util/ViewerPath.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "logging/LogManager.h"
#include "util/Constants.h"
#include "util/StringMap.h"
#include "util/Table.h"

#include <QRegularExpression>

namespace util {

namespace {

// The rows of the preference: a table's rows, or a string map's pairs (the preference's own
// type, as the settings view writes it); any other value gives none.
type::Table remappingRows(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<StringMap>()) {
        type::Table rows;
        for (const StringMapItem& item : value.value<StringMap>())
            rows.append({item.first, item.second});
        return rows;
    }
    if (value.userType() == qMetaTypeId<QVector<QVector<QString>>>())
        return type::Table(value.value<QVector<QVector<QString>>>());
    return value.value<type::Table>();
}

QString withForwardSlashes(const QString& text)
{
    static const QRegularExpression slashRuns(QStringLiteral("/+"));
    QString result = text;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    result.replace(slashRuns, QStringLiteral("/"));
    return result;
}

} // namespace

QString remapViewerPath(const QString& path)
{
    const type::Table rows =
        remappingRows(config::ConfigManager::get(UI_VIEWER_PATH_REMAPPING)->value());
    QString result = path;
    for (const QVector<QString>& row : rows) {
        if (row.size() < 2)
            continue;
        const QString from = withForwardSlashes(row.at(0));
        const QString to = withForwardSlashes(row.at(1));
        const QRegularExpression start(QStringLiteral("^%1").arg(from),
                                       QRegularExpression::CaseInsensitiveOption);
        if (!start.isValid()) {
            logging::LogManager::log(LOG_LEVEL_WARNING,
                                     QStringLiteral("Skipped the viewer path remapping of '%1': %2")
                                         .arg(from, start.errorString()),
                                     QStringLiteral(__FILE__), __LINE__);
            continue;
        }
        result = withForwardSlashes(result);
        // Only a match at the very start counts, and "to" goes in as it stands, never read as
        // a back-reference.
        const QRegularExpressionMatch match = start.match(
            result, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
        if (match.hasMatch())
            result = to + result.mid(match.capturedEnd());
    }
    return result;
}

} // namespace util
