#pragma once

#include <QString>

namespace exception {

// Returns the condition when it holds; otherwise logs two "FATAL" lines and throws
// exception::AssertionFailureError. Callers pass __FILE__ and __LINE__ of the check.
bool assertCondition(bool condition, const QString& sourceFile, int line, const QString& message);

[[noreturn]] void throwAssertionFailure(const QString& sourceFile, int line,
                                        const QString& message);

} // namespace exception
