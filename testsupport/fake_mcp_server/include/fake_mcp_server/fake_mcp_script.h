#pragma once
// What a scripted MCP server answers. One script, a JSON object, drives both the
// stdio child and the HTTP server:
//
//   {"tools": [{"name": "echo", "description": "...", "inputSchema": {...},
//               "echo": true}],            // answers the arguments' JSON text
//    "generatedTools": 1000,               // adds tool_0 ... tool_999
//    "nextCursor": "page-2",               // tools/list says there is more
//    "envNames": ["TOKEN"],                // the stdio child logs these variables
//    "failInitialize": {"code": -32603, "message": "no"},
//    "capabilities": {},                   // what initialize announces (default: tools)
//    "stallInitialize": true,              // initialize is never answered
//    "stallList": true,                    // tools/list is never answered
//    "ignoreTerm": true,                   // the stdio child (and what it spawns) stays on SIGTERM
//    "sse": true}                          // HTTP answers as an event stream
//
// A tool answers its "reply" (a tools/call result object), or the JSON-RPC "error"
// {"code", "message"}, or echoes; "delayMs" waits before answering, "stall" never
// answers, "close" ends the transport instead of answering (the child exits, the
// HTTP server drops the connection; `endSessions` forgets sessions), "closeTimes" does that
// only for the tool's first n calls, "spawn" (stdio) starts a grandchild that sleeps
// and logs its pid.
#include "zorvline_shared/json.h"

#include <QString>

#include <map>
#include <optional>

namespace zorv::test {

class FakeMcpLogic {
public:
    struct Outcome {
        std::optional<Json> reply; // none for a notification or when nothing is answered
        int delayMs = 0;
        bool stall = false;
        bool close = false;
        bool spawn = false;
    };

    explicit FakeMcpLogic(Json script);

    const Json &script() const { return _script; }
    // Calls of each tool made so far (by earlier processes too, for the stdio child).
    std::map<std::string, int> &callCounts() { return _calls; }

    Outcome handle(const Json &message);

    static Json textResult(const QString &text, bool isError = false);

private:
    Json toolsList() const;
    const Json *findTool(const std::string &name) const;

    Json _script;
    std::map<std::string, int> _calls;
};

} // namespace zorv::test
