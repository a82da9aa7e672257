// The stdio form of the scripted MCP server: `fake_mcp_server_stdio <script.json> <log>`.
// Reads one JSON-RPC message per line on standard input and answers on standard
// output. Every start and every message received is appended to the log as a JSON
// line, so a test sees what reached the server across restarts.
#include "fake_mcp_server/fake_mcp_script.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

using zorv::Json;

namespace {

void appendLog(const std::string &path, const Json &entry) {
    std::ofstream out(path, std::ios::app);
    out << entry.dump() << '\n';
    out.flush();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::cerr << "usage: fake_mcp_server_stdio <script.json> <log>\n";
        return 2;
    }
    const std::string logPath = argv[2];
    Json script = Json::object();
    {
        std::ifstream in(argv[1]);
        std::stringstream text;
        text << in.rdbuf();
        script = Json::parse(text.str(), nullptr, false);
        if (script.is_discarded())
            script = Json::object();
    }
    // A server that stays on SIGTERM (so do the children it starts: they inherit it).
    if (script.value("ignoreTerm", false))
        std::signal(SIGTERM, SIG_IGN);
    zorv::test::FakeMcpLogic logic(script);
    // Calls made by earlier processes of the same log count too.
    {
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);) {
            const Json entry = Json::parse(line, nullptr, false);
            if (entry.is_object() && entry.contains("request")) {
                const Json &r = entry["request"];
                if (r.value("method", std::string()) == "tools/call")
                    ++logic.callCounts()[r["params"].value("name", std::string())];
            }
        }
    }
    Json env = Json::object();
    if (script.contains("envNames"))
        for (const Json &name : script["envNames"]) {
            const char *value = std::getenv(name.get<std::string>().c_str());
            env[name.get<std::string>()] = value ? Json(value) : Json(nullptr);
        }
    appendLog(logPath, Json{{"start", int(::getpid())}, {"pgid", int(::getpgrp())}, {"argv", Json(std::vector<std::string>(argv + 3, argv + argc))}, {"env", env}});

    for (std::string line; std::getline(std::cin, line);) {
        if (line.empty())
            continue;
        const Json message = Json::parse(line, nullptr, false);
        if (message.is_discarded()) {
            appendLog(logPath, Json{{"unparsed", line}});
            continue;
        }
        appendLog(logPath, Json{{"request", message}});
        // Counted by the logic itself from here on; the log seeded only earlier processes.
        zorv::test::FakeMcpLogic::Outcome out = logic.handle(message);
        if (out.spawn) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::execlp("sleep", "sleep", "600", static_cast<char *>(nullptr));
                ::_exit(127);
            }
            appendLog(logPath, Json{{"spawned", int(child)}});
        }
        if (out.close) {
            appendLog(logPath, Json{{"exit", int(::getpid())}});
            std::fflush(stdout);
            ::_exit(0);
        }
        if (out.stall)
            continue;
        if (out.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(out.delayMs));
        if (out.reply) {
            std::cout << out.reply->dump() << '\n';
            std::cout.flush();
        }
    }
    appendLog(logPath, Json{{"eof", int(::getpid())}});
    return 0;
}
