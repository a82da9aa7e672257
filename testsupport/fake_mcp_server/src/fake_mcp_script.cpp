/*
 * Turns one JSON-RPC message into an Outcome, as a JSON script prescribes, without knowing the
 * transport. The caller carries out the outcome: it sends the reply, waits, stalls, closes or
 * spawns. The script is only read here; what changes between messages is _calls, the count of
 * calls by tool name, which lets a tool behave differently on its first calls.
 */
#include "fake_mcp_server/fake_mcp_script.h"

namespace zorv::test {
namespace {

Json rpcReply(const Json &id, Json result) { return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}; }

Json rpcError(const Json &id, int code, const std::string &message) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", Json{{"code", code}, {"message", message}}}};
}

} // namespace

// Anything but an object becomes an empty one, so the lookups below need no type check and the
// server simply offers no tools.
FakeMcpLogic::FakeMcpLogic(Json script) : _script(script.is_object() ? std::move(script) : Json::object()) {}

// A failure told through isError is still a successful JSON-RPC result, unlike one made by
// rpcError.
Json FakeMcpLogic::textResult(const QString &text, bool isError) {
    Json content = Json::array();
    content.push_back(Json{{"type", "text"}, {"text", text.toStdString()}});
    return Json{{"content", std::move(content)}, {"isError", isError}};
}

// Points into _script, so it holds only while the script is unchanged. The first of several tools
// with one name wins; nullptr when there is none.
const Json *FakeMcpLogic::findTool(const std::string &name) const {
    if (const auto it = _script.find("tools"); it != _script.end() && it->is_array())
        for (const Json &tool : *it)
            if (tool.value("name", std::string()) == name)
                return &tool;
    return nullptr;
}

Json FakeMcpLogic::toolsList() const {
    Json tools = Json::array();
    if (const auto it = _script.find("tools"); it != _script.end() && it->is_array())
        for (const Json &tool : *it) {
            // Copies only what a client should see; keys that steer the server, such as delayMs or
            // closeTimes, stay out of the list.
            Json entry{{"name", tool.value("name", std::string())}};
            if (tool.contains("description"))
                entry["description"] = tool["description"];
            entry["inputSchema"] = tool.value("inputSchema", Json{{"type", "object"}, {"properties", Json::object()}});
            tools.push_back(std::move(entry));
        }
    // Generated tools follow the scripted ones: a value of 3 adds tool_0, tool_1 and tool_2.
    const int generated = _script.value("generatedTools", 0);
    for (int i = 0; i < generated; ++i) {
        const std::string n = std::to_string(i);
        tools.push_back(Json{{"name", "tool_" + n},
                             {"description", "Generated tool number " + n},
                             {"inputSchema", Json{{"type", "object"},
                                                  {"properties", Json{{"value", Json{{"type", "string"}}}}}}}});
    }
    Json result{{"tools", std::move(tools)}};
    // The request's cursor is never read, so a client that follows nextCursor gets the same full
    // list and the same cursor again.
    if (_script.contains("nextCursor"))
        result["nextCursor"] = _script["nextCursor"];
    return result;
}

FakeMcpLogic::Outcome FakeMcpLogic::handle(const Json &message) {
    Outcome out;
    if (!message.is_object() || !message.contains("id"))
        return out; // a notification, or an answer of ours nobody asked for
    const Json &id = message["id"];
    const std::string method = message.value("method", std::string());
    const Json params = message.value("params", Json::object());
    if (method == "initialize") {
        // Takes precedence over stallInitialize. An empty object is enough to fail, with code
        // -32603 and the default message.
        if (const auto it = _script.find("failInitialize"); it != _script.end()) {
            out.reply = rpcError(id, it->value("code", -32603), it->value("message", std::string("initialize failed")));
            return out;
        }
        if (_script.value("stallInitialize", false)) {
            out.stall = true;
            return out;
        }
        // Echoes the version the client asked for, so any version is accepted; the fixed one
        // serves only when the client names none.
        Json result{{"protocolVersion", params.value("protocolVersion", std::string("2025-03-26"))},
                    {"capabilities", _script.value("capabilities", Json{{"tools", Json::object()}})},
                    {"serverInfo", Json{{"name", "fake-mcp"}, {"version", "1.0.0"}}}};
        out.reply = rpcReply(id, std::move(result));
    } else if (method == "tools/list") {
        if (_script.value("stallList", false))
            out.stall = true;
        else
            out.reply = rpcReply(id, toolsList());
    } else if (method == "ping") {
        out.reply = rpcReply(id, Json::object());
    } else if (method == "tools/call") {
        const std::string name = params.value("name", std::string());
        const Json *tool = findTool(name);
        // Counts unknown names too, and yields the number of calls before this one: 0 for the
        // first.
        const int before = _calls[name]++;
        if (!tool) {
            // Generated tools have no script entry, so findTool misses them. Only the prefix is
            // checked: with generatedTools at 3, tool_99 is answered as well, each with its own
            // name as text.
            if (name.rfind("tool_", 0) == 0 && _script.value("generatedTools", 0) > 0)
                out.reply = rpcReply(id, textResult(QString::fromStdString(name)));
            else
                out.reply = rpcError(id, -32602, "Unknown tool: " + name);
            return out;
        }
        out.delayMs = tool->value("delayMs", 0);
        out.stall = tool->value("stall", false);
        out.spawn = tool->value("spawn", false);
        // With closeTimes 2, the calls that find 0 and 1 before them close, and the third is
        // answered.
        out.close = tool->value("close", false) || before < tool->value("closeTimes", 0);
        // Leaves without a reply, but spawn is already set, so the stdio server still starts its
        // child before it exits or stalls. The HTTP server does not look at spawn.
        if (out.stall || out.close)
            return out;
        // An error wins over echo, and echo over reply. The delay set above applies to all of
        // them, errors included.
        if (const auto e = tool->find("error"); e != tool->end())
            out.reply = rpcError(id, e->value("code", -32000), e->value("message", std::string("tool failed")));
        else if (tool->value("echo", false))
            out.reply = rpcReply(id, textResult(QString::fromStdString(params.value("arguments", Json::object()).dump())));
        else
            out.reply = rpcReply(id, tool->value("reply", textResult(QStringLiteral("ok"))));
    } else {
        out.reply = rpcError(id, -32601, "Method not found: " + method);
    }
    return out;
}

} // namespace zorv::test
