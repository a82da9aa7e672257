#pragma once
// The chat context of an assistant session as the functions read it (the note, task or
// document the session is about). The assistant chat fills the lookup; until it does,
// every read logs one line and finds no context.
#include "zorvline_shared/json.h"

#include <QString>

#include <functional>
#include <optional>

namespace zorv {

enum class FunctionContextType { none, note, task, document, searchResult, custom };

struct FunctionChatContext {
    FunctionContextType type = FunctionContextType::none;
    std::optional<QString> entityId;
    Json data = Json::object();
};

class FunctionSessionContext {
public:
    // The session's own context, else the default one, else none.
    using Lookup = std::function<std::optional<FunctionChatContext>(const std::optional<QString> &sessionId)>;
    static void setLookup(Lookup lookup);
    static std::optional<FunctionChatContext> getContextForSession(const std::optional<QString> &sessionId);
};

} // namespace zorv
