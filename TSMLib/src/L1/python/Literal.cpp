/*
 * Turns stored literal texts into Qt maps, pairs and rows. The eval functions hand a lambda to
 * readLiteral, which holds the interpreter while it runs; inside, parseLiteral gives a Python
 * object that fromPython or literalText copies into Qt values. A parsed object of another type
 * than expected, None included, gives an empty result.
 */
#include "Literal.h"

#include "Conversion.h"
#include "GilLock.h"
#include "PythonEnvironment.h"

namespace python {

namespace {

// The walk itself lives in the PythonQt package (`_literal`); None means "not a literal".
py::object parseLiteral(const QString& text, bool bareBooleans)
{
    py::object parse = py::module_::import("PythonQt").attr("_literal");
    return parse(toPythonString(text), bareBooleans);
}

// The detour through QVariant sets the spelling: True becomes "true", None an empty text.
QString literalText(py::handle value)
{
    return fromPython(value).toString();
}

LiteralPairs stringMapFrom(py::handle parsed)
{
    LiteralPairs pairs;
    if (!PyDict_Check(parsed.ptr()))
        return pairs;
    // Distinct Python keys can share a text: 1 and '1' give two pairs, both keyed "1".
    for (auto [key, value] : py::reinterpret_borrow<py::dict>(parsed))
        pairs.append({literalText(key), literalText(value)});
    return pairs;
}

template<typename Result, typename Read> Result readLiteral(Read read)
{
    // Declared outside the try, so the lock is still held while the lambda's Python objects and a
    // caught exception are destroyed.
    InterpreterUse use;
    if (!use)
        return {};
    try {
        return read();
    } catch (py::error_already_set&) {
        // The walk catches everything it can; what is left (out of memory) reads as empty too.
        PyErr_Clear();
    }
    return {};
}

} // namespace

QVariantMap evalLiteralMap(const QString& text)
{
    return readLiteral<QVariantMap>([&] {
        const py::object parsed = parseLiteral(text, true);
        return PyDict_Check(parsed.ptr()) ? fromPython(parsed).toMap() : QVariantMap();
    });
}

LiteralPairs evalLiteralStringMap(const QString& text)
{
    return readLiteral<LiteralPairs>([&] { return stringMapFrom(parseLiteral(text, false)); });
}

LiteralRows evalLiteralTable(const QString& text)
{
    return readLiteral<LiteralRows>([&] {
        LiteralRows rows;
        const py::object parsed = parseLiteral(text, false);
        // The text's first character decides, not the parsed type: a dict after a leading space
        // fails the list check below and gives no rows.
        if (text.startsWith(QLatin1Char('{'))) {
            for (const auto& [key, value] : stringMapFrom(parsed))
                rows.append({key, value});
            return rows;
        }
        if (!PyList_Check(parsed.ptr()))
            return rows;
        for (py::handle element : py::reinterpret_borrow<py::list>(parsed)) {
            QVector<QString> row;
            if (PyList_Check(element.ptr())) {
                for (py::handle item : py::reinterpret_borrow<py::list>(element))
                    row.append(literalText(item));
            } else {
                row.append(literalText(element));
            }
            rows.append(row);
        }
        return rows;
    });
}

} // namespace python
