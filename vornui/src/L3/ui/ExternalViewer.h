#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

namespace config {
class IConfig;
}

namespace ui {

class ExternalViewer;
using ExternalViewers = QMap<QString, ExternalViewer>;

// One external frame viewer: a name, the program, and an argument template whose "{KEY}" tokens
// take the frames' paths and range. The one reader and writer of the stored list: a map of name
// to "enabled%SEPARATOR%executable%SEPARATOR%template", the template's quotes encoded.
class ExternalViewer
{
public:
    ExternalViewer() = default;
    ExternalViewer(const QString& name, const QString& executable, const QString& arguments,
                   bool enabled = true);

    QString name() const { return m_name; }
    QString executable() const { return m_executable; }
    QString arguments() const { return m_arguments; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // The template with every token of a given key replaced; other tokens stay.
    QString resolvedArguments(const QMap<QString, QString>& values) const;

    QString storedText() const;

    // Entries that do not split into exactly three fields are no viewers and are skipped.
    static ExternalViewers read(const QVariant& stored);
    static ExternalViewers read(config::IConfig& preference);
    static QVariantMap storedMap(const ExternalViewers& viewers);
    // Replaces the whole stored list (not silently).
    static void write(config::IConfig& preference, const ExternalViewers& viewers);

    bool operator==(const ExternalViewer& other) const;

private:
    QString m_name;
    QString m_executable;
    QString m_arguments;
    bool m_enabled = true;
};

} // namespace ui
