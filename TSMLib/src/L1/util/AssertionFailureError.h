#pragma once

#include "util/VornUIError.h"

namespace exception {

// Thrown by failed checks of exception::assertCondition.
class AssertionFailureError : public VornUIError
{
public:
    explicit AssertionFailureError(const QString& text);
    ~AssertionFailureError() override;
};

} // namespace exception
