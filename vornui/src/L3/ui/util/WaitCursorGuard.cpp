#include "ui/util/WaitCursorGuard.h"

#include <QApplication>
#include <QCursor>

namespace ui::util {

WaitCursorGuard::WaitCursorGuard()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_cursorSet = true;
    // Lets the cursor show before the caller blocks the event loop.
    QApplication::processEvents();
}

WaitCursorGuard::~WaitCursorGuard()
{
    if (!m_cursorSet)
        return;
    try {
        QApplication::restoreOverrideCursor();
        QApplication::processEvents();
    } catch (...) {
        // A destructor may run while an exception unwinds; nothing may leave it.
    }
}

} // namespace ui::util
