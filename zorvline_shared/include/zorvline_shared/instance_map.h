#pragma once
// The instances of a per-space (or per-database) service: one per key, made on
// first use and kept for the life of the process.
#include <QString>

#include <map>
#include <memory>

namespace zorv {

template <class T>
class InstanceMap {
public:
    // The instance under `key`; `make()` returns a new T for a key seen the
    // first time. A `make` that throws (a service refusing an empty space id)
    // stores nothing, so a later call tries again.
    template <class Make>
    T &get(const QString &key, Make &&make) {
        if (const auto it = _instances.find(key); it != _instances.end())
            return *it->second;
        std::unique_ptr<T> created(make());
        return *_instances.emplace(key, std::move(created)).first->second;
    }

private:
    std::map<QString, std::unique_ptr<T>> _instances;
};

} // namespace zorv
