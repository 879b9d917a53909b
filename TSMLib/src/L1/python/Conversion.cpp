#include "Conversion.h"

#include "logging/LogManager.h"
#include "util/ChoiceValue.h"
#include "util/Constants.h"
#include "util/Path.h"
#include "util/QStringMap.h"
#include "util/QVariantMapMap.h"
#include "util/StringMap.h"
#include "util/Table.h"

#include "QtBridge.h"
#include "ScriptingRegistry.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <QtDebug>

#include <algorithm>
#include <limits>

namespace python {

namespace {

// Deeper structures (or self-containing ones) stay Python objects instead of recursing forever.
constexpr int kMaxConversionDepth = 100;

// Memory one conversion may build, estimated as it goes. A list that shares its children (a
// pickle's memo does that) counts once per path, as every reader that walks it meets it: 40
// levels of a few hundred bytes are 2^40 values.
struct Budget
{
    qint64 bytes = kMaxConvertedBytes;
    // Containers met again cost their size again but are not built again: a copy of the
    // first conversion shares its data. Only those worth a look-up, by object and depth (the
    // depth bound cuts them differently).
    QHash<QPair<PyObject*, int>, QPair<QVariant, qint64>> converted;

    void spend(qint64 estimate)
    {
        bytes -= estimate;
        if (bytes < 0) {
            PyErr_Format(PyExc_ValueError,
                         "value too large to convert (more than %lld MiB once converted)",
                         static_cast<long long>(kMaxConvertedBytes >> 20));
            throw py::error_already_set();
        }
    }
};

// Rough sizes of what Qt builds, allocator overhead included: a value's QVariant and its
// place in a list or map, and the header of a text, byte array or container.
constexpr qint64 kValueBytes = 64;
constexpr qint64 kHeaderBytes = 32;
constexpr qint64 kKeptContainerBytes = 4096;

py::object objectOrNone(PyObject* object)
{
    if (!object)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(object);
}

void warnNoConversion(const QVariant& value)
{
    // Once per type name; the lock of the interpreter guards the set.
    static QSet<QByteArray> warned;
    const QByteArray name = value.typeName() ? QByteArray(value.typeName()) : QByteArray("?");
    if (warned.contains(name))
        return;
    warned.insert(name);
    logging::LogManager::log(
        LOG_LEVEL_WARNING,
        QStringLiteral("No Python conversion for %1").arg(QString::fromLatin1(name)),
        QStringLiteral(__FILE__), __LINE__);
}

py::list toPythonList(const QVariantList& values)
{
    py::list list(values.size());
    for (int i = 0; i < values.size(); ++i)
        list[static_cast<size_t>(i)] = toPython(values.at(i));
    return list;
}

template<typename Map> py::dict toPythonDict(const Map& map)
{
    py::dict dict;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        dict[toPythonString(it.key())] = toPython(it.value());
    return dict;
}

// The foundation's own value types: StringMap as (key, value) tuples in order, ChoiceValue as
// (choices, selected), a table as a list of lists, a path as its text, maps as dicts.
py::object foundationToPython(const QVariant& value, bool& converted)
{
    converted = true;
    const int type = value.userType();
    if (type == qMetaTypeId<StringMap>()) {
        const StringMap map = value.value<StringMap>();
        py::list items(map.size());
        for (int i = 0; i < map.size(); ++i)
            items[size_t(i)] =
                py::make_tuple(toPythonString(map.at(i).first), toPythonString(map.at(i).second));
        return std::move(items);
    }
    if (type == qMetaTypeId<ChoiceValue>()) {
        const ChoiceValue choice = value.value<ChoiceValue>();
        return py::make_tuple(toPython(QVariant(choice.first)), toPythonString(choice.second));
    }
    if (type == qMetaTypeId<type::Table>()) {
        const type::Table table = value.value<type::Table>();
        py::list rows(table.size());
        for (int i = 0; i < table.size(); ++i)
            rows[size_t(i)] = toPython(QVariant(QStringList(table.at(i).toList())));
        return std::move(rows);
    }
    if (type == qMetaTypeId<type::Path>())
        return toPythonString(value.value<type::Path>().toString(0));
    if (type == qMetaTypeId<QVariantMapMap>())
        return toPythonDict(
            static_cast<const QMap<QString, QVariantMap>&>(value.value<QVariantMapMap>()));
    if (type == qMetaTypeId<QStringMap>()) {
        py::dict dict;
        const QStringMap map = value.value<QStringMap>();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            dict[toPythonString(it.key())] = toPythonString(it.value());
        return std::move(dict);
    }
    converted = false;
    return py::none();
}

QVariant integerFromPython(PyObject* object)
{
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (overflow != 0)
        return QVariant::fromValue(Object::borrow(object));
    if (number == -1 && PyErr_Occurred())
        throw py::error_already_set();
    if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        return QVariant(static_cast<int>(number));
    return QVariant(static_cast<qlonglong>(number));
}

QVariant convertFromPython(py::handle handle, int depth, Budget& budget);

QVariant convertContainer(py::handle handle, int depth, Budget& budget)
{
    budget.spend(kHeaderBytes);
    if (PyDict_Check(handle.ptr())) {
        QVariantMap map;
        for (auto [key, item] : py::reinterpret_borrow<py::dict>(handle)) {
            const QString name = fromPythonString(py::str(key));
            budget.spend(kHeaderBytes + 2 * qint64(name.size()));
            map.insert(name, convertFromPython(item, depth + 1, budget));
        }
        return map;
    }
    QVariantList list;
    const py::sequence sequence = py::reinterpret_borrow<py::sequence>(handle);
    list.reserve(static_cast<int>(std::min<qint64>(sequence.size(), budget.bytes / kValueBytes)));
    for (py::handle item : sequence)
        list.append(convertFromPython(item, depth + 1, budget));
    return list;
}

QVariant convertFromPython(py::handle handle, int depth, Budget& budget)
{
    PyObject* object = handle.ptr();
    if (!object)
        return {};
    budget.spend(kValueBytes);
    if (object == Py_None)
        return {};
    if (depth > kMaxConversionDepth)
        return QVariant::fromValue(Object::borrow(object));
    if (PyBool_Check(object))
        return QVariant(object == Py_True);
    if (PyLong_Check(object))
        return integerFromPython(object);
    if (PyFloat_Check(object))
        return QVariant(PyFloat_AsDouble(object));
    if (PyUnicode_Check(object)) {
        // UTF-16: characters past the first plane take two units.
        const qint64 units = PyUnicode_GetLength(object) *
                             (PyUnicode_KIND(object) == PyUnicode_4BYTE_KIND ? 2 : 1);
        budget.spend(kHeaderBytes + 2 * units);
        return QVariant(fromPythonString(handle));
    }
    if (PyBytes_Check(object)) {
        budget.spend(kHeaderBytes + PyBytes_Size(object));
        return QVariant(
            QByteArray(PyBytes_AsString(object), static_cast<int>(PyBytes_Size(object))));
    }
    if (PyByteArray_Check(object)) {
        budget.spend(kHeaderBytes + PyByteArray_Size(object));
        return QVariant(
            QByteArray(PyByteArray_AsString(object), static_cast<int>(PyByteArray_Size(object))));
    }
    if (PyList_Check(object) || PyTuple_Check(object) || PyDict_Check(object)) {
        const QPair<PyObject*, int> key(object, depth);
        const auto known = budget.converted.constFind(key);
        if (known != budget.converted.constEnd()) {
            budget.spend(known->second);
            return known->first;
        }
        const qint64 before = budget.bytes;
        QVariant container = convertContainer(handle, depth, budget);
        const qint64 cost = before - budget.bytes;
        if (cost >= kKeptContainerBytes)
            budget.converted.insert(key, {container, cost});
        return container;
    }
    QVariant value;
    if (QtBridge::fromPython(object, value))
        return value;
    if (ScriptingRegistry::instance().fromPython(handle, value))
        return value;
    return QVariant::fromValue(Object::borrow(object));
}

} // namespace

py::str toPythonString(const QString& text)
{
    // UTF-16 with surrogatepass keeps every code unit, lone surrogates included.
    int byteOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? -1 : 1;
    PyObject* string = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text.utf16()),
                                             static_cast<Py_ssize_t>(text.size()) * 2,
                                             "surrogatepass", &byteOrder);
    if (!string)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(string);
}

QString fromPythonString(py::handle text)
{
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size))
        return QString::fromUtf8(utf8, static_cast<int>(size));
    // Lone surrogates have no UTF-8 form.
    PyErr_Clear();
    const char* encoding = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "utf-16-le" : "utf-16-be";
    py::object bytes =
        objectOrNone(PyUnicode_AsEncodedString(text.ptr(), encoding, "surrogatepass"));
    return QString(reinterpret_cast<const QChar*>(PyBytes_AsString(bytes.ptr())),
                   static_cast<int>(PyBytes_Size(bytes.ptr()) / 2));
}

py::object toPython(const QVariant& value)
{
    const int type = value.userType();
    switch (type) {
    case QMetaType::UnknownType:
        return py::none();
    case QMetaType::Bool:
        return py::bool_(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return objectOrNone(PyLong_FromLongLong(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return objectOrNone(PyLong_FromUnsignedLongLong(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return py::float_(value.toDouble());
    case QMetaType::QString:
        return toPythonString(value.toString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return py::bytes(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    case QMetaType::QStringList: {
        const QStringList strings = value.toStringList();
        py::list list(strings.size());
        for (int i = 0; i < strings.size(); ++i)
            list[static_cast<size_t>(i)] = toPythonString(strings.at(i));
        return std::move(list);
    }
    case QMetaType::QVariantList:
        return toPythonList(value.toList());
    case QMetaType::QVariantMap:
        return toPythonDict(value.toMap());
    case QMetaType::QVariantHash:
        return toPythonDict(value.toHash());
    default:
        break;
    }
    bool foundationType = false;
    py::object foundation = foundationToPython(value, foundationType);
    if (foundationType)
        return foundation;
    if (type == qMetaTypeId<Object>()) {
        const Object object = value.value<Object>();
        return object.isNull() ? py::none() : py::reinterpret_borrow<py::object>(object.ptr());
    }
    if (PyObject* qtValue = QtBridge::valueToPython(value))
        return py::reinterpret_steal<py::object>(qtValue);
    py::object converted;
    if (ScriptingRegistry::instance().toPython(value, converted))
        return converted;
    if (ScriptingRegistry::isQObjectPointer(type))
        return objectOrNone(
            QtBridge::objectToPython(*static_cast<QObject* const*>(value.constData())));
    warnNoConversion(value);
    return py::none();
}

QVariant fromPython(py::handle object)
{
    Budget budget;
    return convertFromPython(object, 0, budget);
}

QVariant fromPython(py::handle object, int type)
{
    const QVariant plain = fromPython(object);
    if (type == qMetaTypeId<StringMap>()) {
        StringMap map;
        if (plain.userType() == QMetaType::QVariantMap) {
            const QVariantMap entries = plain.toMap();
            for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
                map.append({it.key(), it.value().toString()});
        } else {
            for (const QVariant& item : plain.toList()) {
                const QStringList pair = item.toStringList();
                if (pair.size() == 2)
                    map.append({pair.at(0), pair.at(1)});
            }
        }
        return QVariant::fromValue(map);
    }
    if (type == qMetaTypeId<ChoiceValue>()) {
        const QVariantList parts = plain.toList();
        if (parts.size() != 2)
            return QVariant::fromValue(ChoiceValue());
        return QVariant::fromValue(ChoiceValue(parts.at(0).toStringList(), parts.at(1).toString()));
    }
    if (type == qMetaTypeId<type::Table>()) {
        type::Table table;
        for (const QVariant& row : plain.toList())
            table.append(row.toStringList().toVector());
        return QVariant::fromValue(table);
    }
    if (type == qMetaTypeId<type::Path>())
        return QVariant::fromValue(type::Path(plain.toString(), false));
    if (type == qMetaTypeId<QVariantMapMap>()) {
        QVariantMapMap map;
        const QVariantMap outer = plain.toMap();
        for (auto it = outer.constBegin(); it != outer.constEnd(); ++it)
            map.insert(it.key(), it.value().toMap());
        return QVariant::fromValue(map);
    }
    if (type == qMetaTypeId<QStringMap>()) {
        QStringMap map;
        const QVariantMap entries = plain.toMap();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            map.insert(it.key(), it.value().toString());
        return QVariant::fromValue(map);
    }
    QVariant converted = plain;
    if (type != QMetaType::UnknownType && plain.userType() != type && plain.canConvert(type))
        converted.convert(type);
    return converted;
}

} // namespace python
