/*
 * Hands the text to VornUIError and defines the destructor out of line.
 */
#include "util/AssertionFailureError.h"

namespace exception {

AssertionFailureError::AssertionFailureError(const QString& text)
    : VornUIError(text)
{
}

AssertionFailureError::~AssertionFailureError() = default;

} // namespace exception
