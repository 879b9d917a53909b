#pragma once

#include <QList>
#include <QPair>
#include <QString>

// One comparison of the advanced filter, as its field widgets hand it to the search builder.
struct SearchCondition
{
    SearchCondition(const QString& fieldName, const QString& comparison, const QString& value)
        : terms{qMakePair(fieldName, value)}
        , comparison(comparison)
    {
    }

    QList<QPair<QString, QString>> terms;
    QString comparison;
};
