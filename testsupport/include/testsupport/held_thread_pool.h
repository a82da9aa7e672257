#pragma once
// Every thread of the global thread pool held busy until the end of a scope (or for at most
// `most`): what this thread does meanwhile must not wait for the pool. `waited()` tells whether a
// holder ran out its time, i.e. whether something here waited for the pool until then.
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <thread>

namespace zorv::test {

class HeldThreadPool {
public:
    explicit HeldThreadPool(std::chrono::milliseconds most = std::chrono::seconds(10)) {
        QThreadPool *pool = QThreadPool::globalInstance();
        pool->waitForDone();
        _threads = pool->maxThreadCount();
        for (int i = 0; i < _threads; ++i)
            pool->start([this, most] {
                _started.release();
                if (!_release.tryAcquire(1, int(most.count())))
                    _timedOut = true;
            });
        _started.acquire(_threads); // every thread of the pool runs a holder
    }
    ~HeldThreadPool() {
        _release.release(_threads);
        QThreadPool::globalInstance()->waitForDone();
    }
    HeldThreadPool(const HeldThreadPool &) = delete;
    HeldThreadPool &operator=(const HeldThreadPool &) = delete;
    bool waited() const { return _timedOut; }

private:
    int _threads = 0;
    QSemaphore _started, _release;
    std::atomic<bool> _timedOut{false};
};

} // namespace zorv::test
