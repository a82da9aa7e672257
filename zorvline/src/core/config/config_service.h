#pragma once
// The configuration store: one key-value box "config", read and written
// synchronously from memory, written to disk in the background. A changed
// value is broadcast as a ConfigChangeEvent.
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zorv {

struct ConfigChangeEvent {
    ConfigChangeEvent(QString key, Json value)
        : key(std::move(key)), _value(std::make_shared<const Json>(std::move(value))) {}
    // The value as the store holds it: every listener shares it (a long text is not copied).
    ConfigChangeEvent(QString key, std::shared_ptr<const Json> value)
        : key(std::move(key)), _value(value ? std::move(value) : std::make_shared<const Json>()) {}

    QString key;
    const Json &value() const { return *_value; } // null when the key was written with null

private:
    std::shared_ptr<const Json> _value;
};

// A stored value read with another type than it was written with.
class ConfigTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename T>
struct ConfigValue; // how a value type maps to the box's JSON values

template <>
struct ConfigValue<QString> {
    static bool matches(const Json &j) { return j.is_string(); }
    static QString from(const Json &j) { return j.get<QString>(); }
    static Json to(const QString &v) { return v; }
};
template <>
struct ConfigValue<bool> {
    static bool matches(const Json &j) { return j.is_boolean(); }
    static bool from(const Json &j) { return j.get<bool>(); }
    static Json to(bool v) { return v; }
};
template <>
struct ConfigValue<qint64> {
    static bool matches(const Json &j) { return j.is_number_integer(); }
    static qint64 from(const Json &j) { return j.get<qint64>(); }
    static Json to(qint64 v) { return v; }
};
template <>
struct ConfigValue<int> {
    static bool matches(const Json &j) { return j.is_number_integer(); }
    static int from(const Json &j) { return j.get<int>(); }
    static Json to(int v) { return v; }
};
template <>
struct ConfigValue<double> {
    static bool matches(const Json &j) { return j.is_number_float(); }
    static double from(const Json &j) { return j.get<double>(); }
    static Json to(double v) { return v; }
};
template <>
struct ConfigValue<QStringList> {
    static bool matches(const Json &j) {
        if (!j.is_array())
            return false;
        for (const auto &e : j)
            if (!e.is_string())
                return false;
        return true;
    }
    static QStringList from(const Json &j) {
        QStringList out;
        for (const auto &e : j)
            out.append(e.get<QString>());
        return out;
    }
    static Json to(const QStringList &v) {
        Json out = Json::array();
        for (const auto &s : v)
            out.push_back(s);
        return out;
    }
};
// Any value: lists and maps.
template <>
struct ConfigValue<Json> {
    static bool matches(const Json &) { return true; }
    static Json from(const Json &j) { return j; }
    static Json to(const Json &v) { return v; }
};

class ConfigService {
public:
    virtual ~ConfigService() = default;
    virtual QCoro::Task<> init(QString dir) = 0;
    virtual std::optional<Json> readRaw(const QString &key) const = 0;
    virtual void writeRaw(const QString &key, const Json &value) = 0;
    // Every change event (no key) or those of one key.
    virtual Subscription watchConfig(std::optional<QString> key, std::function<void(const ConfigChangeEvent &)> f) = 0;

    // Null before the box is open, whatever the default; a stored value of another type throws ConfigTypeError.
    template <typename T>
    std::optional<T> readConfig(const QString &key, std::optional<T> defaultValue = std::nullopt) const;
    template <typename T>
    void writeConfig(const QString &key, const std::optional<T> &value) {
        writeRaw(key, value ? ConfigValue<T>::to(*value) : Json());
    }
    template <typename T>
    void writeConfig(const QString &key, const T &value) {
        writeRaw(key, ConfigValue<T>::to(value));
    }
    // A stream that gives the current value to its first listener, then every new one
    // (null replaced by the default). Its subscription ends with its last listener.
    template <typename T>
    std::shared_ptr<Broadcast<std::optional<T>>> watchConfigValue(const QString &key,
                                                                  std::optional<T> defaultValue = std::nullopt);
    virtual bool isOpen() const = 0;

protected:
    // A subscription to the changes of one key, or of all when there is none.
    static Subscription subscribeToChanges(Broadcast<ConfigChangeEvent> &changes, std::optional<QString> key,
                                           std::function<void(const ConfigChangeEvent &)> f);
};

class ConfigServiceImpl : public ConfigService {
public:
    QCoro::Task<> init(QString dir) override;
    std::optional<Json> readRaw(const QString &key) const override;
    void writeRaw(const QString &key, const Json &value) override;
    // The same for a value the store may take: it is neither copied nor freed on this thread.
    void writeRaw(const QString &key, Json &&value);
    Subscription watchConfig(std::optional<QString> key, std::function<void(const ConfigChangeEvent &)> f) override;
    bool isOpen() const override { return _box != nullptr; }
    bool isInitialised() const { return _initialised; }
    // The stored keys that begin with the prefix.
    QStringList keysWithPrefix(const QString &prefix) const;
    // Waits until what was written so far is on disk; a failed write throws BoxWriteError
    // (the values stay in memory for the next write). Nothing to wait for before the box is open.
    QCoro::Task<> flush();
    // The run of failed writes the store is in (a number of its own), 0 once a write reached
    // the disk or while no box is open.
    std::uint64_t failingWritesRun() const;

    // Closes the box (for tests that start over).
    void resetForTests();

private:
    bool _initialised = false;
    std::shared_ptr<Box> _box;
    Broadcast<ConfigChangeEvent> _changes;
};

// The shared configuration store of the process.
ConfigServiceImpl &configService();

template <typename T>
std::optional<T> ConfigService::readConfig(const QString &key, std::optional<T> defaultValue) const {
    if (!isOpen())
        return std::nullopt;
    const std::optional<Json> stored = readRaw(key);
    if (!stored)
        return defaultValue;
    if (stored->is_null())
        return std::nullopt;
    if (!ConfigValue<T>::matches(*stored))
        throw ConfigTypeError("configuration value \"" + key.toStdString() + "\" has another type");
    return ConfigValue<T>::from(*stored);
}

template <typename T>
std::shared_ptr<Broadcast<std::optional<T>>> ConfigService::watchConfigValue(const QString &key,
                                                                             std::optional<T> defaultValue) {
    auto channel = std::make_shared<Broadcast<std::optional<T>>>();
    channel->setFirstValue(readConfig<T>(key, defaultValue));
    std::weak_ptr<Broadcast<std::optional<T>>> weak = channel;
    auto inner = std::make_shared<Subscription>(watchConfig(key, [weak, defaultValue](const ConfigChangeEvent &e) {
        auto ch = weak.lock();
        if (!ch)
            return;
        if (e.value().is_null())
            ch->send(defaultValue);
        else if (ConfigValue<T>::matches(e.value()))
            ch->send(ConfigValue<T>::from(e.value()));
        else
            throw ConfigTypeError("configuration value \"" + e.key.toStdString() + "\" has another type");
    }));
    channel->setOnLastCancel([inner] { inner->cancel(); });
    return channel;
}

// Builders of the per-space LAN client keys.
struct ConfigKeys {
    static QString lanClientTopic(const QString &spaceId) { return lan(spaceId, u"clientTopic"); }
    static QString lanClientSpaceId(const QString &spaceId) { return lan(spaceId, u"clientSpaceId"); }
    static QString lanClientPort(const QString &spaceId) { return lan(spaceId, u"clientPort"); }
    static QString lanClientHostIp(const QString &spaceId) { return lan(spaceId, u"clientHostIp"); }
    static QString lanClientEnabled(const QString &spaceId) { return lan(spaceId, u"clientEnabled"); }

private:
    static QString lan(const QString &spaceId, QStringView leaf) {
        return QStringLiteral("zorvline.lan.") + spaceId + u'.' + leaf.toString();
    }
};

} // namespace zorv
