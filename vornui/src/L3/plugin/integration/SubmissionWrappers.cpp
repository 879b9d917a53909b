/*
 * Backs the view object that plugin scripts use on a submission form, and carries a refused change
 * past the end of a Python call. Building a SubmissionViewError with its public constructor stores
 * the text in one shared slot; raisePendingPluginError later empties that slot and throws the text
 * again from C++. Field lookups and changes go through the wrapper's page map, and the plugin is
 * told only after a change, so a wrapper without a plugin still edits its arguments.
 */
#include "plugin/integration/SubmissionWrappers.h"

#include "plugin/Argument.h"
#include "plugin/pack/SubmissionPlugin.h"

#include "logging/LogManager.h"
#include "util/Constants.h"

namespace plugin {

namespace {

// GUI thread only, like every Python call that records or reads it.
QString& pendingText()
{
    // There is one slot, not a queue: a second refusal before the first is raised replaces its
    // text.
    static QString text;
    return text;
}

} // namespace

SubmissionJob::SubmissionJob(QObject* parent)
    : QObject(parent)
    , m_job{{QStringLiteral("name"), QStringLiteral("THIS IS THE JOB NAME2")},
            {QStringLiteral("blocked"), QStringLiteral("True")}}
{
}

namespace integration {

SubmissionViewError::SubmissionViewError(const QString& text)
    : ::exception::VornUIError(text)
{
    pendingText() = text;
}

SubmissionViewError::SubmissionViewError(const QString& text, NoRecord)
    : ::exception::VornUIError(text)
{
}

SubmissionViewError SubmissionViewError::pending(const QString& text)
{
    return SubmissionViewError(text, NoRecord{});
}

QString SubmissionViewError::pendingPluginError()
{
    return pendingText();
}

void SubmissionViewError::clearPendingPluginError()
{
    pendingText().clear();
}

void raisePendingPluginError()
{
    if (pendingText().isEmpty())
        return;
    // A copy, because pendingText() returns a reference that the next line empties. The clearing
    // has to come before the throw, which leaves the function.
    const QString text = pendingText();
    pendingText().clear();
    throw SubmissionViewError::pending(text);
}

SubmissionViewWrapper::SubmissionViewWrapper() = default;

SubmissionViewWrapper::SubmissionViewWrapper(const PagedArgumentMap& pages,
                                             const python::Module& module, bool settable)
    : m_pages(pages)
    , m_module(module)
    , m_settable(settable)
{
}

SubmissionViewWrapper::~SubmissionViewWrapper() = default;

void SubmissionViewWrapper::setPlugin(pack::SubmissionPlugin* plugin)
{
    m_plugin = plugin;
}

const QString& SubmissionViewWrapper::tooLateText()
{
    static const QString text = QStringLiteral(
        "Setting a parameter on or after on_post_dialog() is invalid, set the value in the job "
        "instead.");
    return text;
}

Argument* SubmissionViewWrapper::field(const QString& pageName, const QString& fieldName) const
{
    const std::shared_ptr<Argument> argument = m_pages.argument(pageName, fieldName);
    if (!argument)
        return nullptr;
    // The flag is written to the shared argument itself at each lookup, so it follows whichever
    // wrapper looked the argument up last.
    argument->setSettable(m_settable);
    return argument.get();
}

void SubmissionViewWrapper::setField(const QString& pageName, const QString& fieldName,
                                     const QVariant& value)
{
    // Tested before the lookup, so a wrapper that may not set fields throws even for a name that
    // does not exist, while a settable one ignores an unknown page or field without an error.
    if (!m_settable) {
        logging::LogManager::log(LOG_LEVEL_WARNING, tooLateText(), QStringLiteral(__FILE__),
                                 __LINE__);
        throw SubmissionViewError(tooLateText());
    }
    const std::shared_ptr<Argument> argument = m_pages.argument(pageName, fieldName);
    if (!argument)
        return;
    // The form's command line follows what a script changed.
    if (argument->setValueFromVariant(value) && m_plugin)
        m_plugin->argumentsChanged();
}

QVariantMap SubmissionViewWrapper::getJob() const
{
    return m_job.getJob();
}

void SubmissionViewWrapper::setCommandLineTemplate(const QString& commandLineTemplate)
{
    // The QPointer turns null once the plugin is destroyed; a template set after that is dropped.
    if (m_plugin)
        m_plugin->setCommandTemplate(commandLineTemplate);
}

} // namespace integration
} // namespace plugin
