/*
 * Keeps one counted reference to a Python object and converts between such objects and QVariant.
 * Copying adds a reference, moving hands it over, and reset() drops it, which the destructor and
 * move assignment rely on. Work on the count or the value goes through an InterpreterUse, except
 * in borrow() and steal(), whose callers already hold the lock.
 */
#include "Object.h"

#include "Conversion.h"
#include "GilLock.h"
#include "PythonEnvironment.h"
#include "QtBridge.h"

namespace python {

Object::Object(const Object& other)
    : m_object(other.m_object)
{
    // Reference counts change only while Python lives; during and after finalisation they are
    // left alone.
    if (!m_object)
        return;
    if (InterpreterUse use; use)
        Py_INCREF(m_object);
}

Object::Object(Object&& other) noexcept
    : m_object(other.m_object)
{
    // The source must end up null, or both objects would drop the same reference.
    other.m_object = nullptr;
}

Object& Object::operator=(const Object& other)
{
    if (this != &other) {
        // The new reference is taken before the move assignment drops the old one.
        Object copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Object& Object::operator=(Object&& other) noexcept
{
    if (this != &other) {
        reset();
        m_object = other.m_object;
        other.m_object = nullptr;
    }
    return *this;
}

Object::~Object()
{
    reset();
}

Object Object::borrow(_object* object)
{
    Object result;
    result.m_object = object;
    Py_XINCREF(object);
    return result;
}

Object Object::steal(_object* object)
{
    Object result;
    result.m_object = object;
    return result;
}

void Object::reset()
{
    if (!m_object)
        return;
    // Py_CLEAR nulls the pointer before it drops the reference, so code run by the object's
    // finaliser cannot meet a stale one here.
    if (InterpreterUse use; use)
        Py_CLEAR(m_object);
    else
        m_object = nullptr;
}

QVariant Object::toVariant(QString* error) const
{
    if (!m_object)
        return {};
    // Declared outside the try so that the handler, which reads and prints the Python error, still
    // runs under the lock.
    InterpreterUse use;
    if (!use)
        return {};
    try {
        return fromPython(m_object);
    } catch (py::error_already_set& failure) {
        if (error) {
            *error = QString::fromUtf8(failure.what());
        } else {
            failure.restore();
            PyErr_PrintEx(0);
        }
    }
    return {};
}

Object Object::fromVariant(const QVariant& value)
{
    InterpreterUse use;
    if (!use)
        return {};
    py::object object = toPython(value);
    // release() gives up the py::object's reference and steal() adopts it, so the count stays
    // unchanged.
    return steal(object.release().ptr());
}

bool takeOwnership(QObject* object)
{
    if (!object)
        return false;
    InterpreterUse use;
    return use && QtBridge::releaseToCpp(object);
}

} // namespace python
