#pragma once

#include "model/VornItem.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// How one grouping level files an item (a built-in getter or a user's Python script) and in
// which order its groups are shown.
struct LevelKeyFunction
{
    using Getter = std::function<QVariant(const std::shared_ptr<type::VornItem>&)>;

    LevelKeyFunction();
    explicit LevelKeyFunction(Getter getter);
    explicit LevelKeyFunction(const QString& script);

    // Every item in one group, keyed 0.
    static const Getter& defaultKeyFunction();

    Getter getter;
    QString script;
};

struct LevelFunction
{
    using GroupOrder = std::function<QList<QVariant>(const QList<QVariant>&)>;

    LevelFunction() = default;
    LevelFunction(LevelKeyFunction key, GroupOrder groupOrder);

    static const GroupOrder& defaultOrderFunction();
    static const GroupOrder& ascendingNumberOrderFunction();
    static const GroupOrder& descendingNumberOrderFunction();
    static const GroupOrder& idRangeOrderFunction();
    static const GroupOrder& elapsedTextOrderFunction();

    // "Not yet" first, then by the age a text such as "< 5 minutes ago" names.
    static bool elapsedTextLessThan(const QVariant& a, const QVariant& b);

    LevelKeyFunction key;
    GroupOrder groupOrder;
};

// The key of the item at this level. A Python level runs in the main module with `job` or
// `worker` bound and reads `level_name`; a script that fails or never sets it gives an invalid
// key (one unnamed group) and its error is reported, never the previous item's key.
QVariant evaluateLevelScript(const LevelFunction& level,
                             const std::shared_ptr<type::VornItem>& item);
