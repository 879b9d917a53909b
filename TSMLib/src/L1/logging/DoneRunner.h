#pragma once

#include <QObject>

#include <functional>

namespace logging::_private {

// Lives on the thread that called runAsync and calls its completion function there.
class DoneRunner : public QObject
{
    Q_OBJECT

public:
    explicit DoneRunner(std::function<void()> onDone);

public slots:
    void done();

private:
    std::function<void()> m_onDone;
};

} // namespace logging::_private
