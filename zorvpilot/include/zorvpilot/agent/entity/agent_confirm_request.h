#pragma once
// A multiple-choice question of the "confirm" tool, waiting for the user's choice.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorv::pilot {

struct ConfirmOption {
    QString key;
    QString label;
    std::optional<QString> description;

    // "key", "label", then "description" only when set.
    Json toMap() const;
    // "key" and "label" must be texts, "description" a text or absent: else a JSON type error.
    static ConfirmOption fromMap(const Json &map);

    friend bool operator==(const ConfirmOption &, const ConfirmOption &) = default;
};

struct AgentConfirmRequest {
    QString requestId;
    QString title;
    QString message;
    QList<ConfirmOption> options;
    std::optional<QString> defaultOption;
    std::optional<Json> data;
    Moment createTime = Moment::now();

    // {"requestId", "title", "message", "options", "defaultOption"?, "data"?, "createTime"}.
    Json toMap() const;
    // An absent "createTime" is now; wrongly typed values fail with a JSON type error.
    static AgentConfirmRequest fromMap(const Json &map);
};

} // namespace zorv::pilot
