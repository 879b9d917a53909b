/*
 * Wraps Qt's event delivery so that a VornUIError thrown by a handler is shown in a modal dialog
 * and does not unwind through the event loop. Exceptions of other types pass through unchanged.
 */
#include "VornUIApplication.h"

#include "ui/dialog/FatalErrorDialog.h"
#include "util/VornUIError.h"

VornUIApplication::VornUIApplication(int& argc, char** argv) : QApplication(argc, argv) {}

VornUIApplication::~VornUIApplication() = default;

bool VornUIApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const exception::VornUIError& error) {
        // An interrupted operation may have left its wait cursor behind.
        QApplication::restoreOverrideCursor();
        ui::dialog::FatalErrorDialog dialog(error);
        dialog.exec();
        if (error.isFatal())
            QCoreApplication::exit(1);
        return false;
    }
}
