/*
 * Translates between job records and Python dicts keyed by the supervisor's column names. Both
 * directions walk the job's own field list with small visitors: one collects names, one writes
 * values into a dict, and one sets a single member by its number. Callbacks, agenda, environment,
 * status and package are filled by code of their own, since a plain number or text does not
 * describe them. The package travels inside the data column as nested, escaped text.
 */
#include "JobFields.h"

#include "JobColumns.h"
#include "RecordConversion.h"
#include "VnCallback.h"
#include "VnPackage.h"

#include <QString>

namespace vnpy {

namespace {

// A job field's column: its text key, or the key without underscores ("time_submit" is
// "timesubmit"), as long as the supervisor's table gives that name the same field.
std::string columnName(int number, const char* key)
{
    QString name = QString::fromLatin1(key);
    if (vornfarm::JobColumns::number(name) == number)
        return name.toStdString();
    name.remove(QLatin1Char('_'));
    if (vornfarm::JobColumns::number(name) == number)
        return name.toStdString();
    // The empty name tells isColumn that the field is no column.
    return {};
}

bool isColumn(int number, const char* key, std::string& name)
{
    if (vornfarm::JobColumns::isList(number))
        return false;
    name = columnName(number, key);
    return !name.empty();
}

struct ColumnWriter
{
    py::dict& out;

    // Secret fields land in this overload and are dropped, so their content stays out of the dict.
    void operator()(int, const char*, VnSecretField) {}
    template<class T> void operator()(int number, const char* key, T& member)
    {
        std::string name;
        if (!isColumn(number, key, name))
            return;
        // Numbers and flags are assigned directly, because the general value template would turn
        // them into None.
        if constexpr (std::is_arithmetic<T>::value)
            out[name.c_str()] = member;
        else
            out[name.c_str()] = value(member);
    }
};

struct ColumnNames
{
    std::vector<std::string>& names;

    template<class T> void operator()(int number, const char* key, T&&)
    {
        std::string name;
        if (isColumn(number, key, name))
            names.push_back(name);
    }
};

// Tables become dicts, lists become lists without the child names, and the rest becomes text, so a
// number in a package comes back as a str. If a table repeats a name, the last child wins.
py::object packageValue(const VnPackage& node)
{
    switch (node.objectType()) {
    case VnPackage::Table: {
        py::dict out;
        for (int i = 0; i < node.childCount(); ++i)
            out[text(node.child(i)->name())] = packageValue(*node.child(i));
        return std::move(out);
    }
    case VnPackage::List: {
        py::list out;
        for (int i = 0; i < node.childCount(); ++i)
            out.append(packageValue(*node.child(i)));
        return std::move(out);
    }
    default:
        return text(node.value());
    }
}

// Without the backslashes these characters would read as structure: "a(b=c)" becomes "a\(b\=c\)".
void appendEscaped(VnString& out, const VnString& value)
{
    for (int i = 0; i < value.length(); ++i) {
        const char c = value.at(i);
        if (c == '(' || c == ')' || c == '=' || c == '\\')
            out += '\\';
        out += c;
    }
}

// List items are nodes with an empty name. Under the name "package", {"a": 1, "b": [2, 3]} gives
// "(package=(a=1)(b=(=2)(=3)))". None becomes an empty value.
void appendNode(VnString& out, const VnString& name, py::handle value)
{
    out += '(';
    appendEscaped(out, name);
    out += '=';
    if (py::isinstance<py::dict>(value)) {
        for (auto item : py::reinterpret_borrow<py::dict>(value))
            appendNode(out, vnText(item.first), item.second);
    } else if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        for (auto item : value)
            appendNode(out, VnString(), item);
    } else {
        appendEscaped(out, vnText(value));
    }
    out += ')';
}

// Lists of texts travel as one comma-separated text.
VnString columnText(py::handle value)
{
    // A str can be iterated too, so lists and tuples are tested for explicitly; otherwise "ab"
    // would turn into "a,b".
    if (!py::isinstance<py::list>(value) && !py::isinstance<py::tuple>(value))
        return vnText(value);
    VnString joined;
    bool first = true;
    for (auto item : value) {
        if (!first)
            joined += ',';
        joined += vnText(item);
        first = false;
    }
    return joined;
}

// Assigns the plain member (a text or a whole number) that holds a column.
struct ColumnSetter
{
    // The first member with the number takes the value, and done blocks later ones. The source is
    // a borrowed handle, so its owner has to live as long as the setter is used.
    int number;
    py::handle source;
    bool done = false;

    void operator()(int field, const char*, int32_t& member)
    {
        if (field == number && !done) {
            member = toInt(source);
            done = true;
        }
    }
    void operator()(int field, const char*, VnString& member)
    {
        if (field == number && !done) {
            member = columnText(source);
            done = true;
        }
    }
    // Members of other types are passed over and done stays false, which lets the caller leave the
    // column out of its answer.
    template<class T> void operator()(int, const char*, T&&) {}
};

// The code is found by trial: codes 1 to 15 are set on a probe until its language name equals the
// lower-cased text. The names thus stay in VnCallback alone, and an unknown one raises ValueError.
int32_t languageCode(py::handle name)
{
    const VnString wanted = vnText(name).toLower();
    for (int32_t code = 1; code < 16; ++code) {
        VnCallback probe;
        setField(probe, "language", py::int_(code));
        if (probe.languageName() == wanted)
            return code;
    }
    throw py::value_error("unknown callback language: " + std::string(wanted.constData()));
}

void fillCallbacks(VnJob& job, py::handle callbacks)
{
    for (auto entry : callbacks) {
        auto* callback = new VnCallback;
        // The callback joins the job's list before it is filled, so an exception from a bad field
        // does not lose the pointer.
        job.callbacks().append(callback);
        const py::dict fields = py::reinterpret_borrow<py::dict>(entry);
        for (const char* key : {"triggers", "code"}) {
            if (fields.contains(key))
                setField(*callback, key, fields[key]);
        }
        // Python gives the language by name but the record stores a number, hence the separate
        // step.
        if (fields.contains("language"))
            setField(*callback, "language", py::int_(languageCode(fields["language"])));
    }
}

void fillAgenda(VnJob& job, py::handle agenda, const std::function<void()>& pulse)
{
    constexpr unsigned kPulseItems = 4096;
    unsigned count = 0;
    for (auto entry : agenda) {
        // The pulse comes before every 4096th item is added: 10000 items give two, at 4096 and
        // 8192.
        if (pulse && ++count % kPulseItems == 0)
            pulse();
        auto* work = new VnWork;
        job.agenda().append(work);
        // An entry is either the name itself or a dict with a "name" key, whose other keys are not
        // read. The handle borrows the name from that dict, which keeps it alive until setField
        // has copied it.
        py::handle name = py::isinstance<py::dict>(entry)
                              ? py::handle(py::reinterpret_borrow<py::dict>(entry)["name"])
                              : entry;
        setField(*work, "name", name);
    }
}

} // namespace

const std::vector<std::string>& jobColumnNames()
{
    // The list is built on the first call from a default job and then shared, so it follows the
    // order of the job's fields.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        ColumnNames collect{out};
        VnJob prototype;
        prototype.fields(collect);
        return out;
    }();
    return names;
}

py::dict jobDict(VnJob& job)
{
    py::dict out;
    ColumnWriter writer{out};
    job.fields(writer);
    VnPackage package = job.package();
    py::object contents = packageValue(package);
    // A data text that does not read as a table gives an empty dict, so "package" is present and a
    // dict in every result.
    out["package"] = py::isinstance<py::dict>(contents) ? contents : py::dict();
    return out;
}

VnString packageText(py::handle package)
{
    VnString out;
    appendNode(out, "package", package);
    return out;
}

// Keys absent from the dict leave their members as they were. An exception on the way leaves the
// job partly filled.
std::vector<std::string> fillJob(VnJob& job, const py::dict& source,
                                 const std::function<void()>& pulse)
{
    std::vector<std::string> set;
    for (auto item : source) {
        const std::string key = py::str(item.first).cast<std::string>();
        // Owned: a pulse runs Python code, which may replace the dict's entries meanwhile.
        const py::object value = py::reinterpret_borrow<py::object>(item.second);
        // Blocking is the one status taken from the dict. Other values, such as those of a loaded
        // job, are passed over and not reported as set.
        if (key == "status") {
            if (vnText(value) == "blocked") {
                job.status().setValue(VnStatus::Blocked);
                set.push_back(key);
            }
        } else if (key == "callbacks") {
            // Callbacks and agenda items are added to those the job already holds.
            fillCallbacks(job, value);
            set.push_back(key);
        } else if (key == "agenda") {
            fillAgenda(job, value, pulse);
            // The agenda is reported under the column name "work", not under its dict key.
            set.push_back("work");
        } else if (key == "env") {
            for (auto variable : py::reinterpret_borrow<py::dict>(value))
                job.env().set(vnText(variable.first), vnText(variable.second));
            set.push_back(key);
        } else if (key != "package") {
            const int number = vornfarm::JobColumns::number(QString::fromStdString(key));
            // A negative number means that the table has no such column.
            if (number < 0 || vornfarm::JobColumns::isList(number))
                continue;
            ColumnSetter setter{number, value};
            job.fields(setter);
            if (setter.done)
                set.push_back(key);
        }
    }
    // The package wins over a data text given beside it.
    if (source.contains("package")) {
        // The setter only borrows the text: it must outlive the setter.
        const py::str data = text(packageText(source["package"]));
        // The setter reads from Python handles, which is why the finished text is wrapped in a str
        // first.
        ColumnSetter setter{vornfarm::JobColumns::number(QStringLiteral("data")), data};
        job.fields(setter);
        set.push_back("data");
    }
    return set;
}

} // namespace vnpy
