#pragma once
// A clock for the note list's preview scheduler that moves only when a test advances it, and a
// gate a test opens to finish a load.
#include "features/note/mobile/mobile_structured_preview_scheduler.h"

#include "features/note/mobile/widgets/mobile_note_card.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace zorv::mobilenotetest {

class ManualPreviewClock : public MobilePreviewClock {
public:
    std::uint64_t start(int ms, std::function<void()> fire) override {
        const std::uint64_t id = ++_next;
        _timers[id] = Timer{_now + ms, std::move(fire)};
        return id;
    }
    void cancel(std::uint64_t id) override { _timers.erase(id); }
    // Moves the time on, firing the timers that fall due in their order.
    void advance(int ms) {
        const std::int64_t target = _now + ms;
        for (;;) {
            auto due = _timers.end();
            for (auto it = _timers.begin(); it != _timers.end(); ++it)
                if (it->second.at <= target && (due == _timers.end() || it->second.at < due->second.at))
                    due = it;
            if (due == _timers.end())
                break;
            _now = due->second.at;
            std::function<void()> fire = std::move(due->second.fire);
            _timers.erase(due);
            fire();
        }
        _now = target;
    }
    std::size_t pending() const { return _timers.size(); }
    std::int64_t now() const { return _now; }

private:
    struct Timer {
        std::int64_t at;
        std::function<void()> fire;
    };
    std::int64_t _now = 0;
    std::uint64_t _next = 0;
    std::map<std::uint64_t, Timer> _timers;
};

// A gate a test opens to finish a load.
class LoadGate {
public:
    QCoro::Task<> wait() { return _load.wait(); }
    void release() { _load.finish(true); }

private:
    MobileNotePreviewLoad _load;
};

} // namespace zorv::mobilenotetest
