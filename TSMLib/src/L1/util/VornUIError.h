#pragma once

#include <QString>

#include <stdexcept>

namespace exception {

// Shared text of every failed allocation of an object created for a caller.
inline const QString ALLOCATION_FAILURE_TEXT = QStringLiteral("Could not allocate memory.");

// A failure the program cannot carry on from; what() is the headline, message() the details.
class VornUIError : public std::runtime_error
{
public:
    explicit VornUIError(const QString& text);
    VornUIError(const VornUIError& other) = default;
    ~VornUIError() override;

    QString message() const { return m_message; }
    void setMessage(const QString& message) { m_message = message; }

    // Whether the program quits once the error was shown.
    bool isFatal() const { return m_fatal; }
    void setFatal(bool fatal) { m_fatal = fatal; }

private:
    QString m_message;
    bool m_fatal = true;
};

} // namespace exception
