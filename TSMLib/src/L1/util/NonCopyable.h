#pragma once

namespace type {

// Base of the program's singleton managers: they are shared, never copied.
class NonCopyable
{
public:
    virtual ~NonCopyable() = default;

    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;

protected:
    NonCopyable() = default;
};

} // namespace type
