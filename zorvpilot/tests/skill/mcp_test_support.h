/*
 * Builds client configurations that point at the scripted servers and gives tests a way to look at
 * running coroutines and at error texts. The configuration helpers take and return plain values,
 * so they can be nested, as in withRetries(stdioServer(server), 3, 0). startTask() hands back a
 * shared state that the test polls while it moves a clock or waits for the server.
 */
#pragma once
// Helpers for the tests of the MCP client and skill: configurations for the scripted
// server of testsupport/fake_mcp_server, and tasks started now and awaited later.
#include "fake_mcp_server/fake_mcp_server.h"
#include "testsupport/test_support.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"
#include "zorvpilot/skill/mcp/mcp_command_approval.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace zorv::pilot::testing {

inline McpServerConfig stdioServer(const test::FakeMcpStdio &server, const QString &name = QStringLiteral("fake")) {
    McpServerConfig config = McpServerConfig::stdio(name, test::FakeMcpStdio::program(), server.arguments());
    return config;
}

inline McpServerConfig httpServer(const test::FakeMcpHttpServer &server, const QString &type = QStringLiteral("http"),
                                  const QString &name = QStringLiteral("fake")) {
    McpServerConfig config = type == QLatin1String("sse") ? McpServerConfig::sse(name, server.url())
                                                          : McpServerConfig::http(name, server.url());
    return config;
}

inline McpServerConfig withRetries(McpServerConfig config, std::int64_t maxRetries, std::int64_t delay,
                                   bool exponential = true) {
    McpRetryConfig retry;
    retry.maxRetries = maxRetries;
    retry.retryDelay = delay;
    retry.exponentialBackoff = exponential;
    config.retryConfig = retry;
    return config;
}

// A task that runs from now on; the test looks at it when it wants.
template <typename T>
struct Started {
    // An optional cannot hold void, so a task without a result stores true instead.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;

    QString errorText() const {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return QString::fromStdString(e.what());
        }
        return {};
    }
};

template <typename T>
std::shared_ptr<Started<T>> startTask(QCoro::Task<T> &&task) {
    auto state = std::make_shared<Started<T>>();
    // Task and state are parameters, not captures: a coroutine keeps its parameters in its own
    // frame, whereas captures would die with this lambda when startTask() returns.
    auto body = [](QCoro::Task<T> t, std::shared_ptr<Started<T>> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                s->value = true;
            } else {
                s->value = co_await std::move(t);
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        // Set last, so that whoever sees `done` finds the value or the error already in place.
        s->done = true;
    };
    // The returned task is dropped on purpose; QCoro starts it at once and lets it run on without
    // its handle.
    body(std::move(task), state);
    return state;
}

// An empty text means that nothing was thrown, or an exception without a message.
inline QString exceptionText(const std::function<void()> &f) {
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

} // namespace zorv::pilot::testing
