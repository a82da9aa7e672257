#include "core/config/config_service.h"

#include "zorvline_shared/on_worker.h"

namespace zorv {

namespace {
// A replaced text this long is freed on a worker.
constexpr std::size_t kFreedOnWorkerBytes = 1 << 20;
} // namespace

ConfigServiceImpl &configService() {
    static ConfigServiceImpl service;
    return service;
}

QCoro::Task<> ConfigServiceImpl::init(QString dir) {
    if (_initialised && _box)
        co_return;
    _initialised = true;
    try {
        BoxStore::instance().init(dir);
        if (!_box || !_box->isOpen())
            _box = co_await BoxStore::instance().openBox(QStringLiteral("config"));
    } catch (...) {
        // Opening failures are absorbed: the store then behaves as unopened.
        _initialised = false;
        _box.reset();
    }
}

std::optional<Json> ConfigServiceImpl::readRaw(const QString &key) const {
    if (!_box)
        return std::nullopt;
    return _box->get(key);
}

void ConfigServiceImpl::writeRaw(const QString &key, const Json &value) { writeRaw(key, Json(value)); }

void ConfigServiceImpl::writeRaw(const QString &key, Json &&value) {
    // The box and the change event share the value, and the replaced one is handed back: an
    // editor's cache of a long note is megabytes, and each copy or free of it on the window's
    // thread cost it a frame or more.
    std::shared_ptr<const Json> stored = std::make_shared<Json>(std::move(value));
    std::shared_ptr<const Json> old = _box ? _box->exchange(key, stored) : nullptr;
    // Texts, numbers and booleans compare by value; a list or map is always a
    // new object here, so writing one always counts as a change.
    const bool structured = old && (old->is_array() || old->is_object());
    const bool same = !structured && (old ? *old == *stored : stored->is_null());
    if (old && old->is_string() && old->get_ref<const std::string &>().size() >= kFreedOnWorkerBytes)
        releaseOnWorker(std::move(old));
    if (same)
        return;
    _changes.send(ConfigChangeEvent(key, std::move(stored)));
}

Subscription ConfigService::subscribeToChanges(Broadcast<ConfigChangeEvent> &changes, std::optional<QString> key,
                                               std::function<void(const ConfigChangeEvent &)> f) {
    if (!key)
        return changes.subscribe(std::move(f));
    return changes.subscribe([key = *key, f = std::move(f)](const ConfigChangeEvent &e) {
        if (e.key == key)
            f(e);
    });
}

Subscription ConfigServiceImpl::watchConfig(std::optional<QString> key,
                                            std::function<void(const ConfigChangeEvent &)> f) {
    return subscribeToChanges(_changes, std::move(key), std::move(f));
}

QStringList ConfigServiceImpl::keysWithPrefix(const QString &prefix) const {
    QStringList out;
    if (!_box)
        return out;
    for (const QString &key : _box->keys())
        if (key.startsWith(prefix))
            out.append(key);
    return out;
}

QCoro::Task<> ConfigServiceImpl::flush() {
    std::shared_ptr<Box> box = _box;
    if (box)
        co_await box->flush();
}

std::uint64_t ConfigServiceImpl::failingWritesRun() const { return _box ? _box->failingRun() : 0; }

void ConfigServiceImpl::resetForTests() {
    if (_box)
        BoxStore::instance().closeBox(_box->name());
    _box.reset();
    _initialised = false;
}

} // namespace zorv
