#pragma once

#include <QString>

namespace preference {

// A user's Python script that computes the key of one tree level.
struct TreeModelLevelFunction
{
    QString name;
    QString type;
    QString username;
    QString python;
};

} // namespace preference
