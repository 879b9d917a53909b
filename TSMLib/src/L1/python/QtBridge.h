#pragma once

#include <QVariant>

struct _object;
class QObject;

namespace python {

// Qt values and objects as PySide2 sees them. All functions need the interpreter lock;
// new references are returned.
class QtBridge
{
public:
    // Imports PySide2's QtCore, QtGui and QtWidgets and reads their type tables.
    // Throws std::runtime_error when PySide2 cannot be imported.
    static void initialise();

    // QDateTime, QDate, QTime, QColor as a PySide2 copy; nullptr for any other type.
    static _object* valueToPython(const QVariant& value);
    // The wrapper of the most derived class PySide2 knows, never owned by Python; None for null.
    static _object* objectToPython(QObject* object);
    // PySide2 values and QObject wrappers; false for anything else.
    static bool fromPython(_object* object, QVariant& value);
    // Gives a Python-made QObject to C++ (see python::takeOwnership).
    static bool releaseToCpp(QObject* object);
};

} // namespace python
