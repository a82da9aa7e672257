#pragma once
// Shared helpers of the chat message view tests: a settable animation clock and
// small widget lookups.
#include "features/ai/ui/shared/status_animations.h"

#include <QString>
#include <QWidget>

#include <cstdint>

namespace zorv::test {

inline QString mvText(const char *s) { return QString::fromUtf8(s); }

// Sets the animations' clock for the life of the guard; `now` is moved by the test.
struct AnimationClockGuard {
    std::int64_t now = 1'000'000;
    AnimationClockGuard() {
        StatusAnimationClock::setClockForTests([this] { return now; });
    }
    ~AnimationClockGuard() { StatusAnimationClock::setClockForTests({}); }
    AnimationClockGuard(const AnimationClockGuard &) = delete;
    AnimationClockGuard &operator=(const AnimationClockGuard &) = delete;
};

template <typename T>
QList<T *> mvChildrenNamed(const QWidget *root, const char *name) {
    return root->findChildren<T *>(QString::fromLatin1(name));
}

} // namespace zorv::test
