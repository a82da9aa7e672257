#pragma once
// A to-do topic of an AI employee: one row of todo_topics. Its map form is a wire format.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct TodoTopicEntity {
    QString id;
    QString employeeId;
    QString title;
    QString description;
    QString status = QStringLiteral("pending"); // "pending", "in_progress", "completed"
    std::int64_t sortOrder = 0;
    std::int64_t deleted = 0;
    Moment createTime = Moment::fromMillisecondsSinceEpoch(0);
    Moment updateTime = Moment::fromMillisecondsSinceEpoch(0);
    std::optional<Moment> completedAt;

    // Every key in field order; times as milliseconds, completedAt null when absent.
    Json toMap() const;
    // id, employeeId and title must be texts; a member of another type throws std::invalid_argument.
    static TodoTopicEntity fromMap(const Json &map);
    TodoTopicEntity copyWith(std::optional<std::int64_t> deleted) const;
    QString toString() const;

    friend bool operator==(const TodoTopicEntity &, const TodoTopicEntity &) = default;
};

} // namespace zorv::pilot
