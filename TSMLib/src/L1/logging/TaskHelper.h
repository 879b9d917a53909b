#pragma once

#include <QObject>

namespace logging::_private {

// Made on the worker thread for one run of runAsync; its signal crosses to the caller's thread.
class TaskHelper : public QObject
{
    Q_OBJECT

signals:
    void done();
};

} // namespace logging::_private
