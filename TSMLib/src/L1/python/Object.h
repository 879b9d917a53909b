#pragma once

#include <QMetaType>
#include <QVariant>

struct _object;
class QObject;

namespace python {

// A reference to any Python object, safe to copy and destroy on any thread. It is the only way
// C++ code keeps Python objects: once the interpreter is finalised it lets go without touching
// Python (a leak at exit instead of a crash).
class Object
{
public:
    Object() = default;
    Object(const Object& other);
    Object(Object&& other) noexcept;
    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;
    ~Object();

    // Takes a new reference to a borrowed object / adopts an owned one. Need the interpreter lock.
    static Object borrow(_object* object);
    static Object steal(_object* object);

    bool isNull() const { return m_object == nullptr; }
    _object* ptr() const { return m_object; }
    void reset();

    // The value conversions of the scripting layer, both ways. A value too large to convert
    // gives an invalid QVariant: its error goes to `error` when given, else to sys.stderr.
    QVariant toVariant(QString* error = nullptr) const;
    static Object fromVariant(const QVariant& value);

    // Identity, as Python's `is`.
    friend bool operator==(const Object& a, const Object& b) { return a.m_object == b.m_object; }
    friend bool operator!=(const Object& a, const Object& b) { return a.m_object != b.m_object; }

private:
    _object* m_object = nullptr;
};

// Moves ownership of a Python-made QObject (a layout a script built) to C++ before C++ keeps it,
// so that rebinding the Python name no longer deletes it. False when Python does not know it.
bool takeOwnership(QObject* object);

} // namespace python

Q_DECLARE_METATYPE(python::Object)
