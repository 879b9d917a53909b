/*
 * Holds one callback entry of a job as plain values.
 */
#pragma once

#include <QString>

namespace type {

struct VornCallback
{
    QString ready;
    QString triggers;
    QString code;
    QString languageString;
    int id = 0;
    int count = 0;
};

} // namespace type
