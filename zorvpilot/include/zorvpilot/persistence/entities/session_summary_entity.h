#pragma once
// The summary of one conversation (employee, owner device) for the session list: unread
// count, newest message, pending requests. Its map keys are its column names, and the
// map is what peers exchange.
#include "zorvline_shared/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct SessionSummaryEntity {
    QString employee_id;
    QString device_id;
    std::int64_t unread_count = 0;
    std::optional<QString> last_msg_id;
    std::optional<QString> last_msg_role;
    std::optional<QString> last_msg_content;
    std::optional<std::int64_t> last_msg_time;
    std::optional<std::int64_t> last_msg_seq;
    std::optional<QString> pending_permission;
    std::optional<QString> pending_confirm;
    std::optional<std::int64_t> pending_permission_time;
    std::optional<std::int64_t> pending_confirm_time;
    std::int64_t update_time = 0;

    bool hasLatestMessage() const { return last_msg_id && !last_msg_id->isEmpty(); }
    bool hasPendingPermission() const { return pending_permission && !pending_permission->isEmpty(); }
    bool hasPendingConfirm() const { return pending_confirm && !pending_confirm->isEmpty(); }

    // All thirteen keys in column order.
    Json toMap() const;
    // Never fails: a missing or mistyped member reads as its default or none.
    static SessionSummaryEntity fromMap(const Json &map);

    friend bool operator==(const SessionSummaryEntity &, const SessionSummaryEntity &) = default;
};

} // namespace zorv::pilot
