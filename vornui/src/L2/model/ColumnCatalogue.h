#pragma once

#include "model/LevelFunction.h"

#include <QPair>
#include <QString>
#include <QVector>

using LevelTable = QVector<QPair<QString, LevelFunction>>;

// The built-in grouping levels of job lists and of worker lists, in the order the level
// choosers offer them. Built once; later calls return the same table.
const LevelTable& buildJobColumnTable();
const LevelTable& buildWorkerColumnTable();
