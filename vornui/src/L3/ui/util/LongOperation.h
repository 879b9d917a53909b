#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QProgressDialog;
class QWidget;

namespace ui::util {

// One long operation of the GUI thread: a modal progress window (no cancel: a request the farm
// may already have taken is never abandoned half-way) that keeps the user's input from the rest
// of the program, while the farm's requests made through Python on this thread and the pool
// tasks run here let the window answer, processing events every 10 ms. Operations nest; only
// the outermost one shows its window.
class LongOperation
{
public:
    LongOperation(QWidget* parent, const QString& text);
    ~LongOperation();

    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;

    // The step under way, shown at once.
    void setText(const QString& text);

    // Lets the window answer between two steps that hold the GUI thread; nothing outside an
    // operation, whose window keeps the user's input away.
    static void answer();

    // Empties `value`, freeing a long list it holds (and nobody else) a slice at a time with
    // answer() between slices.
    static void release(QVariant& value);

    // Runs `task` on the global pool while the window answers; returns when it has ended. The
    // task must not touch widgets or Python.
    void runTask(const std::function<void()>& task);

    static bool isRunning();

private:
    QPointer<QProgressDialog> m_dialog;
    bool m_outermost = false;
};

} // namespace ui::util
