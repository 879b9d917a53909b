#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace plugin {

class Argument;

// The fields of one page of a submission form, by name and in display order.
struct ArgumentPage
{
    QMap<QString, std::shared_ptr<Argument>> arguments;
    QStringList order;
};

// The pages of a submission type, by name and in display order.
struct PagedArgumentMap
{
    QMap<QString, ArgumentPage> pages;
    QStringList order;
};

} // namespace plugin
