#pragma once

#include "python/Object.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace plugin {

class Argument;

// The fields of one page of a submission form, by name and in display order. A value: copies
// share the arguments.
struct ArgumentPage
{
    QMap<QString, std::shared_ptr<Argument>> arguments;
    QStringList order;

    // Replaces a field of the same name; the order is the caller's.
    void insertArgument(const QString& name, const std::shared_ptr<Argument>& argument);
    // Takes the field and every mention of its name in the order.
    void removeArgument(const QString& name);
    bool isEmpty() const { return arguments.isEmpty(); }
};

// The pages of a submission type, by name and in display order. A name in the order without a
// page reads as an empty page.
struct PagedArgumentMap
{
    QMap<QString, ArgumentPage> pages;
    QStringList order;

    // A copy of the page; empty when missing.
    ArgumentPage page(const QString& name) const;
    // The page, inserted empty when missing; the order is not changed.
    ArgumentPage& pageRef(const QString& name);
    void insertPage(const QString& name, const ArgumentPage& page);
    bool hasPage(const QString& name) const { return pages.contains(name); }
    // The argument, or null.
    std::shared_ptr<Argument> argument(const QString& pageName, const QString& name) const;
    // Asserts that the page and the argument exist.
    QString valueText(const QString& pageName, const QString& argumentName) const;
    void loadSavedDefaults() const;
    // Every argument once per page, page by page and in each page's order.
    QList<std::shared_ptr<Argument>> arguments() const;

    // The pages of the maps in turn; a later page replaces an earlier one of the same name,
    // whose name then stands twice in the order.
    static PagedArgumentMap merge(const QList<PagedArgumentMap>& maps);
};

// Arguments by name over all pages in page order; a later page's argument of a name wins.
QMap<QString, std::shared_ptr<Argument>> flattenArguments(const PagedArgumentMap& pages);

// Reads the pages of a plugin file's paged object ("pages", "page_names") into the target; each
// argument gets its widget. `pluginFile` names the file in the log of a broken field.
void readPagedArguments(const python::Object& paged, PagedArgumentMap& target,
                        const QString& pluginFile = QString());
// Links the watch lists of the type pages' arguments against both sets.
void linkWatchLists(const PagedArgumentMap& basePages, const PagedArgumentMap& typePages);

} // namespace plugin
