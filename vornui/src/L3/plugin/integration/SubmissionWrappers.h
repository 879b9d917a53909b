#pragma once

#include "plugin/ArgumentPages.h"
#include "python/Module.h"
#include "util/VornUIError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace plugin {

class Argument;

namespace pack {
class SubmissionPlugin;
}

// The dictionary scripts get from getJob(): fixed, never the job being submitted.
class SubmissionJob : public QObject
{
    Q_OBJECT

public:
    explicit SubmissionJob(QObject* parent = nullptr);
    QVariantMap getJob() const { return m_job; }

private:
    QVariantMap m_job;
};

namespace integration {

// A field change a script may not make. Building one also records its text as the pending
// plugin error, which the hook runners raise again once the Python call has ended.
class SubmissionViewError : public ::exception::VornUIError
{
public:
    explicit SubmissionViewError(const QString& text);

    // The error of a refused change whose Python call has ended; the text is not recorded again.
    static SubmissionViewError pending(const QString& text);
    static QString pendingPluginError();
    static void clearPendingPluginError();

private:
    struct NoRecord
    {
    };
    SubmissionViewError(const QString& text, NoRecord);
};

// Raises the pending plugin error, if any, and clears it.
void raisePendingPluginError();

// The form as plugin scripts see it ("view" in a plugin module, the first argument of a hook).
class SubmissionViewWrapper : public QObject
{
    Q_OBJECT

public:
    SubmissionViewWrapper();
    SubmissionViewWrapper(const PagedArgumentMap& pages, const python::Module& module,
                          bool settable);
    ~SubmissionViewWrapper() override;

    void setPlugin(pack::SubmissionPlugin* plugin);
    pack::SubmissionPlugin* plugin() const { return m_plugin; }
    bool isSettable() const { return m_settable; }
    const PagedArgumentMap& pages() const { return m_pages; }

    static const QString& tooLateText();

public slots:
    // The argument, settable as this wrapper is; null when the page or the field is missing.
    plugin::Argument* field(const QString& pageName, const QString& fieldName) const;
    // Throws SubmissionViewError when this wrapper may not set fields.
    void setField(const QString& pageName, const QString& fieldName, const QVariant& value);
    QVariantMap getJob() const;
    void setCommandLineTemplate(const QString& commandLineTemplate);

private:
    PagedArgumentMap m_pages;
    SubmissionJob m_job;
    python::Module m_module;
    QPointer<pack::SubmissionPlugin> m_plugin;
    bool m_settable = false;
};

class SubmissionJobWrapper : public QObject
{
    Q_OBJECT

public:
    SubmissionJobWrapper() = default;

public slots:
    QVariantMap getJob() const { return m_job.getJob(); }

private:
    SubmissionJob m_job;
};

} // namespace integration
} // namespace plugin

Q_DECLARE_METATYPE(plugin::integration::SubmissionViewWrapper*)
