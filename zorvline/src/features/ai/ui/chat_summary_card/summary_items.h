#pragma once
// What the AI team page reads of created specs, to-dos and document groups, from the
// maps in a summary message's "items".
#include "features/ai/service/entity/ai_work_items.h" // TodoItemData
#include "zorvline_shared/json_fwd.h"

#include <QList>
#include <QString>

namespace zorv {

struct SpecSummaryItem {
    QString id;
    QString title;
    QString status = QStringLiteral("pending");
    QString priority = QStringLiteral("medium");
    static SpecSummaryItem fromMap(const Json &map);
};

struct TodoSummaryItem {
    QString id;
    QString title;
    QString status = QStringLiteral("pending");
    QString description;
    static TodoSummaryItem fromMap(const Json &map);
};

struct GroupCreatedItem {
    QString title = QStringLiteral("未命名分组");
    QString groupId;
    QString repositoryId;
    static GroupCreatedItem fromMap(const Json &map);
};

// The maps of a message's "items" (none when it holds no list).
QList<Json> summaryItemMaps(const std::optional<Json> &metadata);

} // namespace zorv
