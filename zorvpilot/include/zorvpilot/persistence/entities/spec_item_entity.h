#pragma once
// A spec item of an AI employee: one row of spec_items. Its map form is a wire format.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct SpecItemEntity {
    QString id;
    QString employeeId;
    QString title;
    QString content;
    QString status = QStringLiteral("pending");  // "draft", "pending", "in_progress", "completed"
    QString priority = QStringLiteral("medium"); // "low", "medium", "high"
    QString tags;                                // one free text
    std::int64_t sortOrder = 0;
    std::int64_t deleted = 0;
    Moment createTime = Moment::fromMillisecondsSinceEpoch(0);
    Moment updateTime = Moment::fromMillisecondsSinceEpoch(0);

    Json toMap() const;
    // id, employeeId and title must be texts.
    static SpecItemEntity fromMap(const Json &map);
    SpecItemEntity copyWith(std::optional<std::int64_t> deleted) const;
    QString toString() const;

    friend bool operator==(const SpecItemEntity &, const SpecItemEntity &) = default;
};

} // namespace zorv::pilot
