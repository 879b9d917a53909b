/*
 * Builds the exception; the base class keeps the headline as UTF-8 bytes for what().
 */
#include "util/VornUIError.h"

namespace exception {

VornUIError::VornUIError(const QString& text)
    : std::runtime_error(text.toUtf8().toStdString())
{
}

VornUIError::~VornUIError() = default;

} // namespace exception
