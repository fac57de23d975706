#pragma once

#include "data/SqlDataSet.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>

// How the data-aware editors follow the dataset they are bound to.
namespace zqcx {

inline void disconnectAll(QList<QMetaObject::Connection> &connections)
{
    for (const auto &c : std::as_const(connections))
        QObject::disconnect(c);
    connections.clear();
}

// Replaces the connections to a bound dataset with ones to dataSet (none when it is null): a move
// to another row and a change of state call rowOrStateChanged, a changed column fieldChanged.
inline void watchDataSet(QList<QMetaObject::Connection> &connections, SqlDataSet *dataSet, QObject *context,
                         const std::function<void()> &rowOrStateChanged,
                         const std::function<void(const QString &)> &fieldChanged)
{
    disconnectAll(connections);
    if (!dataSet)
        return;
    connections << QObject::connect(dataSet, &SqlDataSet::currentRowChanged, context, rowOrStateChanged);
    connections << QObject::connect(dataSet, &SqlDataSet::stateChanged, context, rowOrStateChanged);
    connections << QObject::connect(dataSet, &SqlDataSet::fieldChanged, context, fieldChanged);
}

} // namespace zqcx
