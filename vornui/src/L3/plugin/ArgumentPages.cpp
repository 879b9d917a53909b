/*
 * Builds the pages of a submission form from a plugin's Python objects and answers lookups over
 * them. readPagedArguments fills a map with new Argument objects and their widgets, and
 * linkWatchLists then connects the watch lists of the arguments found there. A QMap sorts by key,
 * so display order lives in separate name lists; the walks follow those lists and skip names that
 * have no entry. Copying or merging maps shares the Argument objects, so a value changed through
 * one map shows in the others.
 */
#include "plugin/ArgumentPages.h"

#include "plugin/Argument.h"

#include "python/Module.h"
#include "util/Assert.h"

#include <QSet>

namespace plugin {

namespace {

// A name of a plugin object as it arrived: a dictionary by key, any other object by attribute.
QVariant readName(const QVariant& holder, const QString& name)
{
    // Anything that is neither a Python object nor a map turns into an empty map below, so the
    // result is an invalid QVariant.
    if (holder.userType() == qMetaTypeId<python::Object>()) {
        const python::Object found = python::lookup(holder.value<python::Object>(), name);
        return found.isNull() ? QVariant() : found.toVariant();
    }
    return holder.toMap().value(name);
}

// A null holder answers null, which lets lookups be chained without checks: a paged object without
// "pages" gives null page objects, null fields and in the end no arguments.
python::Object objectName(const python::Object& holder, const QString& name)
{
    return holder.isNull() ? python::Object() : python::lookup(holder, name);
}

// The names a "page_names" or "field_names" callable answers; an error reads as none.
QStringList calledNames(const python::Object& holder, const QString& name)
{
    const python::Object callable = objectName(holder, name);
    if (callable.isNull())
        return {};
    return python::call(callable).value.toStringList();
}

} // namespace

void ArgumentPage::insertArgument(const QString& name, const std::shared_ptr<Argument>& argument)
{
    arguments.insert(name, argument);
}

void ArgumentPage::removeArgument(const QString& name)
{
    arguments.remove(name);
    order.removeAll(name);
}

ArgumentPage PagedArgumentMap::page(const QString& name) const
{
    return pages.value(name);
}

ArgumentPage& PagedArgumentMap::pageRef(const QString& name)
{
    // operator[] detaches shared map data first, so edits through the reference stay out of
    // earlier copies of this map, while the Argument objects inside remain shared.
    return pages[name];
}

void PagedArgumentMap::insertPage(const QString& name, const ArgumentPage& page)
{
    pages.insert(name, page);
}

std::shared_ptr<Argument> PagedArgumentMap::argument(const QString& pageName,
                                                     const QString& name) const
{
    const auto found = pages.constFind(pageName);
    return found == pages.cend() ? nullptr : found->arguments.value(name);
}

QString PagedArgumentMap::valueText(const QString& pageName, const QString& argumentName) const
{
    // Checked separately because argument() answers null for a missing page and a missing argument
    // alike.
    exception::assertCondition(pages.contains(pageName), QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("PagedArgumentMap has no page %1").arg(pageName));
    const std::shared_ptr<Argument> found = argument(pageName, argumentName);
    exception::assertCondition(
        found != nullptr, QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("PagedArgumentMap page %1 has no argument %2").arg(pageName, argumentName));
    return found->valueText();
}

void PagedArgumentMap::loadSavedDefaults() const
{
    for (const std::shared_ptr<Argument>& argument : arguments())
        argument->loadDefault();
}

QList<std::shared_ptr<Argument>> PagedArgumentMap::arguments() const
{
    QList<std::shared_ptr<Argument>> all;
    for (const QString& pageName : order) {
        const auto found = pages.constFind(pageName);
        if (found == pages.cend())
            continue;
        // A page's order can hold a name twice, so [a, b, a] yields a and b. The set starts afresh
        // for each page, so the same name on two pages yields both arguments.
        QSet<QString> seen;
        for (const QString& name : found->order) {
            if (seen.contains(name))
                continue;
            seen.insert(name);
            if (const std::shared_ptr<Argument> argument = found->arguments.value(name))
                all.append(argument);
        }
    }
    return all;
}

PagedArgumentMap PagedArgumentMap::merge(const QList<PagedArgumentMap>& maps)
{
    PagedArgumentMap merged;
    for (const PagedArgumentMap& map : maps) {
        // Goes by the order list: a page missing from it is left out, and a listed name without a
        // page is stored as an empty page.
        for (const QString& name : map.order) {
            merged.order.append(name);
            merged.pages.insert(name, map.page(name));
        }
    }
    return merged;
}

QMap<QString, std::shared_ptr<Argument>> flattenArguments(const PagedArgumentMap& pages)
{
    // The result is sorted by name; page order only decides which argument wins.
    QMap<QString, std::shared_ptr<Argument>> flat;
    for (const QString& pageName : pages.order) {
        const auto found = pages.pages.constFind(pageName);
        if (found == pages.pages.cend())
            continue;
        for (const QString& name : found->order) {
            if (const std::shared_ptr<Argument> argument = found->arguments.value(name))
                flat.insert(name, argument);
        }
    }
    return flat;
}

void readPagedArguments(const python::Object& paged, PagedArgumentMap& target,
                        const QString& pluginFile)
{
    const python::Object pageObjects = objectName(paged, QStringLiteral("pages"));
    for (const QString& pageName : calledNames(paged, QStringLiteral("page_names"))) {
        const python::Object pageObject = objectName(pageObjects, pageName);
        const python::Object fields = objectName(pageObject, QStringLiteral("fields"));
        ArgumentPage page;
        // Each field name leads to a list of objects, and each object becomes an argument under
        // its own name. Two fields with lists of two and one objects give three arguments.
        for (const QString& fieldName : calledNames(pageObject, QStringLiteral("field_names"))) {
            const python::Object list = objectName(fields, fieldName);
            const QVariantList arguments =
                list.isNull() ? QVariantList() : list.toVariant().toList();
            for (const QVariant& object : arguments) {
                const QVariantMap definition = readName(object, QStringLiteral("args")).toMap();
                const QString name = readName(object, QStringLiteral("name")).toString();
                const QString key = readName(object, QStringLiteral("key")).toString();
                // shared_from_this works only once a shared_ptr holds the object, so the widget is
                // built after this line.
                auto argument = std::make_shared<Argument>(name, key, definition);
                argument->buildWidget(pluginFile);
                // When two objects have the same name, the order lists it twice while the map
                // keeps the later object.
                page.order.append(name);
                page.insertArgument(name, argument);
            }
        }
        // The target is added to, not cleared, and a page without fields is recorded too.
        target.order.append(pageName);
        target.insertPage(pageName, page);
    }
}

void linkWatchLists(const PagedArgumentMap& basePages, const PagedArgumentMap& typePages)
{
    // Visits only arguments already in the type pages, so call this after reading them; the base
    // pages' own watch lists are not connected here.
    for (const std::shared_ptr<Argument>& argument : typePages.arguments())
        argument->connectWatchList(basePages, typePages);
}

} // namespace plugin
