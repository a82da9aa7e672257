#pragma once
// A task item of a to-do topic: one row of todo_task_items. Its map form is a wire format.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct TodoTaskItemEntity {
    QString id;
    QString employeeId;
    QString topicId;
    QString title;
    QString content; // Markdown
    QString status = QStringLiteral("pending");
    std::int64_t sortOrder = 0;
    std::int64_t deleted = 0;
    Moment createTime = Moment::fromMillisecondsSinceEpoch(0);
    Moment updateTime = Moment::fromMillisecondsSinceEpoch(0);
    std::optional<Moment> completedAt;

    Json toMap() const;
    // id, employeeId, topicId and title must be texts.
    static TodoTaskItemEntity fromMap(const Json &map);
    TodoTaskItemEntity copyWith(std::optional<std::int64_t> deleted) const;
    QString toString() const;

    friend bool operator==(const TodoTaskItemEntity &, const TodoTaskItemEntity &) = default;
};

// completedAt of the map forms: an integer above 0 is an instant; anything else is none.
std::optional<Moment> todoCompletedAt(const Json &map);

} // namespace zorv::pilot
