#pragma once
// The loads of one tray: one at a time, and a request that comes while one runs is answered by
// one more load right after it (so a change the agent reports meanwhile is shown).
#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zorv {

class ComposerTrayLoads {
public:
    using Body = std::function<QCoro::Task<>()>;
    explicit ComposerTrayLoads(Body body) : _body(std::move(body)) {}
    ComposerTrayLoads(const ComposerTrayLoads &) = delete;
    ComposerTrayLoads &operator=(const ComposerTrayLoads &) = delete;

    // Completes when the follow-up it joined has run; the request that found no load running
    // runs the follow-ups asked for meanwhile and completes after them.
    QCoro::Task<> request();
    bool isLoading() const { return _state->loading; }
    int runs() const { return _state->runs; }

private:
    struct State {
        bool loading = false;
        bool again = false;
        int runs = 0;
        int finished = 0;
        // Joined requests: the run each waits for.
        std::vector<std::pair<int, std::coroutine_handle<>>> waiters;
    };
    class RunAwaiter {
    public:
        RunAwaiter(std::shared_ptr<State> state, int run) : _state(std::move(state)), _run(run) {}
        bool await_ready() const noexcept { return _state->finished >= _run; }
        void await_suspend(std::coroutine_handle<> h) { _state->waiters.emplace_back(_run, h); }
        void await_resume() const noexcept {}

    private:
        std::shared_ptr<State> _state;
        int _run;
    };
    static QCoro::Task<> run(Body body, std::shared_ptr<State> state);
    static void wakeFinished(const std::shared_ptr<State> &state);
    Body _body;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace zorv
