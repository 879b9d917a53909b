/*
 * Reports a failed check twice over: in the log and as an AssertionFailureError carrying the same
 * headline.
 */
#include "util/Assert.h"

#include "logging/LogManager.h"
#include "util/AssertionFailureError.h"
#include "util/Constants.h"

namespace exception {

bool assertCondition(bool condition, const QString& sourceFile, int line, const QString& message)
{
    if (!condition)
        throwAssertionFailure(sourceFile, line, message);
    return condition;
}

void throwAssertionFailure(const QString& sourceFile, int line, const QString& message)
{
    // Gives, for example, "Assert failure at a.cpp:12".
    const QString headline =
        QStringLiteral("Assert failure at %1:%2").arg(sourceFile, QString::number(line));
    // Logged before the throw, so the log has the failure even when a caller catches the error.
    logging::LogManager::log(LOG_LEVEL_FATAL, headline, sourceFile, line);
    logging::LogManager::log(LOG_LEVEL_FATAL,
                             QStringLiteral("    Further information: '%1'").arg(message),
                             sourceFile, line);
    AssertionFailureError error(headline);
    error.setMessage(message);
    throw error;
}

} // namespace exception
