#pragma once
// One item of an adapter's output stream. An error item is also a done item; every
// started turn ends with one done item.
#include "zorvline_shared/json.h"

#include <QString>

#include <optional>

namespace zorv::pilot {

struct StreamResponse {
    std::optional<QString> content;
    bool isDone = false;
    std::optional<QString> error;
    std::optional<QString> type;
    std::optional<Json> data;

    static StreamResponse chunk(QString text) { return {std::move(text), false, std::nullopt, std::nullopt, std::nullopt}; }
    static StreamResponse failure(QString text) { return {std::nullopt, true, std::move(text), std::nullopt, std::nullopt}; }
    static StreamResponse done() { return {std::nullopt, true, std::nullopt, std::nullopt, std::nullopt}; }
    // type "toolCallResult", data {"toolCallId", "toolName", "result", "isError"}.
    static StreamResponse toolResult(const QString &toolCallId, const QString &toolName, const QString &result,
                                     bool isError);
};

} // namespace zorv::pilot
