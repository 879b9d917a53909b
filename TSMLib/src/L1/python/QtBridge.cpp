/*
 * Converts Qt values and QObject pointers to and from their PySide2 counterparts through the
 * Shiboken runtime. initialise() must come first, since type lookups read the global tables it
 * fills. Values are copied in both directions, whereas a QObject is passed by pointer and shown
 * through a wrapper. releaseToCpp() changes who deletes such an object.
 */
#include "QtBridge.h"

#include <sbkpython.h>

#include <autodecref.h>
#include <basewrapper.h>
#include <bindingmanager.h>
#include <sbkconverter.h>
#include <sbkmodule.h>

#include <pyside.h>
#include <pyside2_qtcore_python.h>
#include <pyside2_qtgui_python.h>
#include <pyside2_qtwidgets_python.h>

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QTime>

#include <stdexcept>

// The type tables the PySide2 headers expect the embedding program to define; filled from the
// imported modules by QtBridge::initialise().
PyTypeObject** SbkPySide2_QtCoreTypes = nullptr;
SbkConverter** SbkPySide2_QtCoreTypeConverters = nullptr;
// Null until initialise() has run; a type lookup before that would read through a null pointer.
PyTypeObject** SbkPySide2_QtGuiTypes = nullptr;
SbkConverter** SbkPySide2_QtGuiTypeConverters = nullptr;
PyTypeObject** SbkPySide2_QtWidgetsTypes = nullptr;
SbkConverter** SbkPySide2_QtWidgetsTypeConverters = nullptr;

namespace python {

namespace {

// The references bind to the global tables, so a successful call fills them in place. A failed
// import throws before either is changed.
PyObject* importPySideModule(const char* name, PyTypeObject**& types, SbkConverter**& converters)
{
    PyObject* module = Shiboken::Module::import(name); // kept for the life of the interpreter
    if (!module)
        throw std::runtime_error(std::string("Cannot import ") + name);
    types = Shiboken::Module::getTypes(module);
    converters = Shiboken::Module::getTypeConverters(module);
    return module;
}

template<typename T> SbkObjectType* sbkType()
{
    // SbkType() gives a plain PyTypeObject, while the conversion functions take the Shiboken type;
    // for bound classes both name the same object.
    return reinterpret_cast<SbkObjectType*>(Shiboken::SbkType<T>());
}

template<typename T> PyObject* copyValueToPython(const QVariant& value)
{
    const T copy = value.value<T>();
    // The Python object gets its own copy of the value, so the local one may go out of scope.
    return Shiboken::Conversions::copyToPython(sbkType<T>(), &copy);
}

template<typename T> bool copyValueFromPython(PyObject* object, QVariant& value)
{
    // Instances of Python subclasses pass this check too. On a mismatch value stays untouched, so
    // the caller can try the next type.
    if (!PyObject_TypeCheck(object, Shiboken::SbkType<T>()))
        return false;
    T copy;
    Shiboken::Conversions::pythonToCppCopy(sbkType<T>(), object, &copy);
    value = QVariant::fromValue(copy);
    return true;
}

// Our own QObject classes have no binding: show them as their nearest bound base class.
PyTypeObject* nearestBoundType(const QObject* object)
{
    // For a class of ours derived from QPushButton, the first name finds no bound type and the
    // second round returns PySide2's QPushButton. checkType() admits Shiboken types alone, which
    // the cast in objectToPython() depends on.
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        PyTypeObject* type = Shiboken::Conversions::getPythonTypeObject(meta->className());
        if (type && Shiboken::ObjectType::checkType(type))
            return type;
    }
    return Shiboken::SbkType<QObject>();
}

} // namespace

void QtBridge::initialise()
{
    importPySideModule("PySide2.QtCore", SbkPySide2_QtCoreTypes, SbkPySide2_QtCoreTypeConverters);
    importPySideModule("PySide2.QtGui", SbkPySide2_QtGuiTypes, SbkPySide2_QtGuiTypeConverters);
    importPySideModule("PySide2.QtWidgets", SbkPySide2_QtWidgetsTypes,
                       SbkPySide2_QtWidgetsTypeConverters);
}

PyObject* QtBridge::valueToPython(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QDateTime:
        return copyValueToPython<QDateTime>(value);
    case QMetaType::QDate:
        return copyValueToPython<QDate>(value);
    case QMetaType::QTime:
        return copyValueToPython<QTime>(value);
    case QMetaType::QColor:
        return copyValueToPython<QColor>(value);
    default:
        // No Python error is set here, so nullptr just means that the type is not handled.
        return nullptr;
    }
}

PyObject* QtBridge::objectToPython(QObject* object)
{
    if (!object)
        Py_RETURN_NONE;
    // PySide2 re-uses an existing wrapper and invalidates its wrappers when the object is
    // destroyed, so a script keeping one gets a RuntimeError instead of a dangling pointer.
    return PySide::getWrapperForQObject(object,
                                        reinterpret_cast<SbkObjectType*>(nearestBoundType(object)));
}

bool QtBridge::fromPython(PyObject* object, QVariant& value)
{
    // Plain Python objects leave here, before the casts below that hold for Shiboken objects only.
    if (!Shiboken::Object::checkType(object))
        return false;
    if (copyValueFromPython<QDateTime>(object, value) ||
        copyValueFromPython<QDate>(object, value) || copyValueFromPython<QTime>(object, value) ||
        copyValueFromPython<QColor>(object, value))
        return true;
    if (!PyObject_TypeCheck(object, Shiboken::SbkType<QObject>()))
        return false;
    auto* wrapper = reinterpret_cast<SbkObject*>(object);
    // The wrapper can outlive its C++ object. Such a wrapper counts as converted, to an invalid
    // QVariant, so that no dangling pointer gets out; the false argument keeps isValid() from
    // raising a Python error.
    if (!Shiboken::Object::isValid(wrapper, false)) {
        value = QVariant();
        return true;
    }
    // cppPointer() returns void*, so the type asked for must match the cast. Asking for QObject
    // yields the address of that base even in a class with several bases, such as QWidget.
    auto* cppObject =
        static_cast<QObject*>(Shiboken::Object::cppPointer(wrapper, Shiboken::SbkType<QObject>()));
    value = QVariant::fromValue(cppObject);
    return true;
}

bool QtBridge::releaseToCpp(QObject* object)
{
    // Finds the wrapper by the C++ address; an object that Python has not wrapped has none.
    SbkObject* wrapper = Shiboken::BindingManager::instance().retrieveWrapper(object);
    if (!wrapper)
        return false;
    // From here on the end of the wrapper no longer deletes the object, so C++ must see to that.
    Shiboken::Object::releaseOwnership(wrapper);
    return true;
}

} // namespace python
