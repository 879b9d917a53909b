#pragma once

#include "Object.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace python {

// A Python module the program runs code in. Copies share the module; a module made by create()
// leaves sys.modules when its last copy goes. A null module (interpreter not running) runs
// nothing and reads every variable as empty.
class Module
{
public:
    Module() = default;

    static Module main();   // __main__
    static Module create(); // a new, empty module with a unique name

    bool isNull() const { return !m_data; }
    QString name() const;
    Object object() const;

    // Runs `text` as file input; `filename` names it in tracebacks. A Python error is printed to
    // sys.stderr and gives false; SystemExit does not end the program.
    bool exec(const QString& text, const QString& filename = QStringLiteral("<string>")) const;
    // Same, with `values` visible to the text by name, as data: how values reach generated
    // statements without becoming code. Names the text assigns stay out of the module.
    bool exec(const QString& text, const QString& filename, const QVariantMap& values) const;

    void setVariable(const QString& name, const QVariant& value) const;
    void setObject(const QString& name, const Object& object) const;

    // A missing name reads as the empty value of its kind, never as an error.
    QVariant variable(const QString& name) const;
    QString text(const QString& name) const { return variable(name).toString(); }
    bool boolean(const QString& name) const { return variable(name).toBool(); }
    int integer(const QString& name) const { return variable(name).toInt(); }
    QStringList stringList(const QString& name) const { return variable(name).toStringList(); }
    QVariantMap map(const QString& name) const { return variable(name).toMap(); }
    Object object(const QString& name) const;

    friend bool operator==(const Module& a, const Module& b) { return a.m_data == b.m_data; }

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};

struct CallResult
{
    bool ok = false;
    QVariant value;
};

// Calls with positional arguments; an exception gives ok == false and a printed traceback.
CallResult call(const Object& callable, const QVariantList& arguments = {});

// A name of a dict (by key) or of any other object (by attribute); null when missing.
Object lookup(const Object& object, const QString& name);

// Python's repr() of the text: a string literal that reads back as exactly this text.
QString literal(const QString& text);

} // namespace python
