/*
 * Stores the list of spaces as one JSON text in the configuration store and moves passwords and
 * keys out of it into the secret store. Reads go from the stored text to entries and then have the
 * secrets put back into copies; changes take the lock, re-read the entries, alter them and write
 * the whole list again. The transient configurations and the marks for unreadable secrets live
 * only in memory, in the single service instance. Entries that cannot be parsed travel through as
 * raw JSON, so a save writes them back unchanged.
 */
#include "core/space/space_config_service.h"

#include "core/config/config_service.h"
#include "core/utils/argument_error.h"
#include "core/space/space_util.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/secret_store.h"

#include <QDir>
#include <QSet>
#include <QUuid>

namespace zorv {
namespace {

// Members that never go into the configuration store: (which text, member).
struct SecretMember {
    const char *field; // "serverConfig" or "keyConfig"
    const char *member;
    const char *after; // the member it follows in its form, so that a read gives the written order
};
// Drives reading, saving and deleting alike, so a new row is covered by all three. Both
// serverConfig rows are tried whatever the form; the second works on the text the first left.
constexpr SecretMember kSecretMembers[] = {
    {"serverConfig", "password", nullptr},     // private server and WebDAV forms (last)
    {"serverConfig", "secretKey", "accessKey"}, // object-store form
    {"keyConfig", "secret", nullptr},           // encryption pass phrase (last)
};

// The object with the member put back at its place in the form (at the end without one).
Json withMemberAfter(const Json &object, const char *member, const char *after, const QString &value) {
    // With `accessKey` and `bucket` in the object and `secretKey` to follow `accessKey`, the keys
    // are inserted as accessKey, secretKey, bucket. If the `after` key is missing, the member goes
    // last.
    Json out = Json::object();
    bool placed = false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        out[it.key()] = it.value();
        if (after && !placed && it.key() == after) {
            out[member] = value;
            placed = true;
        }
    }
    if (!placed)
        out[member] = value;
    return out;
}

std::optional<QString> &fieldOf(SpaceConfig &c, const char *field) {
    return std::string_view(field) == "serverConfig" ? c.serverConfig : c.keyConfig;
}

std::optional<Json> parseObject(const std::optional<QString> &text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    Json j = Json::parse(text->toStdString(), nullptr, false); // own data: our space settings
    // Parsing is asked not to throw, so malformed text and non-objects come out as none and
    // callers leave the field untouched.
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

QString configListText() {
    const std::optional<Json> raw = configService().readRaw(SpaceConfigService::kConfigListKey);
    if (!raw || !raw->is_string())
        return {};
    return raw->get<QString>();
}

} // namespace

// Expects the field-qualified member, such as "serverConfig.password", because that is how
// withSecrets builds the marks.
bool SpaceConfigServiceImpl::secretUnread(const QString &spaceUuid, const QString &member) const {
    return _unread.contains(spaceUuid + u'.' + member);
}

SpaceConfigServiceImpl &SpaceConfigService::instance() {
    static SpaceConfigServiceImpl service;
    return service;
}

QString SpaceConfigServiceImpl::secretKeyName(const QString &spaceUuid, const QString &member) {
    return QStringLiteral("zorvline.space.") + spaceUuid + u'.' + member;
}

// Reads without taking the lock, so that methods already holding it can call this. An absent,
// empty or malformed list gives no entries.
QCoro::Task<QList<SpaceConfigServiceImpl::Entry>> SpaceConfigServiceImpl::readEntries() {
    QList<Entry> out;
    const QString text = configListText();
    if (text.isEmpty())
        co_return out;
    const Json list = Json::parse(text.toStdString(), nullptr, false); // own data: our space list
    if (list.is_discarded() || !list.is_array())
        co_return out;
    QSet<QString> seenPaths;
    int index = 0;
    for (const Json &element : list) {
        Entry entry{std::nullopt, element};
        try {
            entry.config = SpaceConfig::fromJson(element);
        } catch (const std::exception &e) {
            // One unreadable entry must not hide the other spaces; it is kept in
            // the stored list as it is and left out of every answer.
            LogUtil::warn(QStringLiteral("空间配置第 ") + QString::number(index) + QStringLiteral(" 项无法读取: ") +
                          QString::fromUtf8(e.what()));
        }
        ++index;
        if (entry.config) {
            const QString path = entry.config->storagePathText();
            if (!path.isEmpty()) {
                // The first entry with a given path wins. Since saves write what this method
                // returned, a later duplicate also leaves the stored list at the next change.
                if (seenPaths.contains(path))
                    continue;
                seenPaths.insert(path);
            }
        }
        out.append(std::move(entry));
    }
    co_return out;
}

QCoro::Task<SpaceConfig> SpaceConfigServiceImpl::withSecrets(SpaceConfig config) {
    const QString uuid = config.uuidText();
    if (uuid.isEmpty())
        co_return config;
    for (const auto &slot : kSecretMembers) {
        // A reference into the local copy, so filling it in changes the returned configuration and
        // what the next slot parses.
        std::optional<QString> &field = fieldOf(config, slot.field);
        std::optional<Json> object = parseObject(field);
        if (!object || object->contains(slot.member))
            continue; // inline members are used as they are
        std::optional<QString> secret;
        const QString member = QString::fromLatin1(slot.field) + u'.' + QString::fromLatin1(slot.member);
        try {
            secret = co_await SecretStore::instance().read(secretKeyName(uuid, member));
            // A completed read clears the mark even if nothing was stored; the mark means the
            // store failed, not that the secret is absent.
            _unread.remove(uuid + u'.' + member);
        } catch (const std::exception &e) {
            LogUtil::warn(QStringLiteral("读取空间密钥失败: ") + QString::fromUtf8(e.what()));
            _unread.insert(uuid + u'.' + member);
        }
        if (!secret)
            continue;
        field = QString::fromStdString(withMemberAfter(*object, slot.member, slot.after, *secret).dump());
    }
    co_return config;
}

QCoro::Task<QList<SpaceConfig>> SpaceConfigServiceImpl::queryAllConfigs() {
    QList<SpaceConfig> out;
    try {
        const QList<Entry> entries = co_await readEntries();
        for (const Entry &e : entries) {
            if (!e.config)
                continue;
            SpaceConfig c = co_await withSecrets(*e.config);
            out.append(c);
        }
    } catch (...) {
        out.clear();
    }
    co_return out;
}

void SpaceConfigServiceImpl::addTransientConfig(SpaceConfig config) { _transient.append(std::move(config)); }

QCoro::Task<std::optional<SpaceConfig>> SpaceConfigServiceImpl::queryConfig(QString uuid) {
    if (uuid.isEmpty())
        co_return std::nullopt;
    // Transient configurations win over stored ones with the same uuid and are returned as given,
    // with no secret lookup.
    for (const SpaceConfig &transient : _transient)
        if (transient.uuid == uuid)
            co_return std::optional<SpaceConfig>(transient);
    const QList<Entry> entries = co_await readEntries();
    std::optional<SpaceConfig> found;
    for (const Entry &e : entries) {
        if (e.config && e.config->uuid == uuid) {
            found = e.config;
            break;
        }
    }
    if (!found)
        co_return std::nullopt;
    SpaceConfig withSecret = co_await withSecrets(*found);
    co_return withSecret;
}

// An unset key and a failing store both give an empty id, which getCurrentSpace takes as no space
// chosen.
QString SpaceConfigServiceImpl::getCurrentSpaceId() const {
    try {
        return configService().readConfig<QString>(SpaceConfigService::kCurrentSpaceKey, QString()).value_or(QString());
    } catch (...) {
        return {};
    }
}

QCoro::Task<std::optional<SpaceConfig>> SpaceConfigServiceImpl::getCurrentSpace() {
    std::optional<SpaceConfig> result;
    try {
        const QString id = getCurrentSpaceId();
        if (!id.isEmpty())
            result = co_await queryConfig(id);
    } catch (...) {
        result.reset();
    }
    co_return result;
}

// Needs the caller to hold the lock from before readEntries, or a change made in between would be
// overwritten. The list is written last, so a secret that cannot be stored leaves the old list in
// place.
QCoro::Task<> SpaceConfigServiceImpl::saveAllEntries(QList<Entry> entries) {
    Json list = Json::array();
    for (Entry &e : entries) {
        if (!e.config) {
            list.push_back(e.raw);
            continue;
        }
        SpaceConfig c = *e.config;
        const QString uuid = c.uuidText();
        for (const auto &slot : kSecretMembers) {
            std::optional<QString> &field = fieldOf(c, slot.field);
            std::optional<Json> object = parseObject(field);
            if (!object || uuid.isEmpty())
                continue;
            const QString key =
                secretKeyName(uuid, QString::fromLatin1(slot.field) + u'.' + QString::fromLatin1(slot.member));
            auto it = object->find(slot.member);
            // An absent member is no instruction: entries re-read from the list never
            // hold their secrets. Only removing the space removes its items.
            if (it == object->end())
                continue;
            const QString value = it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump());
            co_await SecretStore::instance().write(key, value); // a failure stops the save: nothing in the clear
            _unread.remove(uuid + u'.' + QString::fromLatin1(slot.field) + u'.' + QString::fromLatin1(slot.member));
            // Erased only after the write above succeeded; the entry then reaches the list without
            // the member, and withSecrets puts it back on reading.
            object->erase(slot.member);
            field = QString::fromStdString(object->dump());
        }
        list.push_back(c.toJson());
    }
    configService().writeConfig(SpaceConfigService::kConfigListKey, QString::fromStdString(list.dump()));
}

QCoro::Task<> SpaceConfigServiceImpl::addConfig(SpaceConfig config) {
    if (config.uuidText().isEmpty())
        throw ArgumentError(QStringLiteral("UUID不能为空"));
    // Held across check and save, so two concurrent adds cannot both find the uuid or path free.
    auto guard = co_await _lock.lock();
    QList<Entry> entries = co_await readEntries();
    const QString path = config.storagePathText();
    for (const Entry &e : entries) {
        if (!e.config)
            continue;
        if (e.config->uuid == config.uuid)
            throw ArgumentError(QStringLiteral("配置已存在，UUID: ") + config.uuidText());
        if (!path.isEmpty() && e.config->storagePathText() == path)
            throw ArgumentError(QStringLiteral("相同存储路径的配置已存在: ") + path);
    }
    if (!config.createTime)
        config.createTime = Moment::now();
    entries.append(Entry{config, Json()});
    co_await saveAllEntries(std::move(entries));
}

QCoro::Task<> SpaceConfigServiceImpl::updateConfig(SpaceConfig config) {
    if (config.uuidText().isEmpty())
        throw ArgumentError(QStringLiteral("UUID不能为空"));
    auto guard = co_await _lock.lock();
    QList<Entry> entries = co_await readEntries();
    bool found = false;
    for (Entry &e : entries) {
        if (!e.config || e.config->uuid != config.uuid)
            continue;
        // The stored creation time wins over the caller's; the current time is used only if the
        // entry has none, for example after an unparseable time was read.
        config.createTime = e.config->createTime ? e.config->createTime : std::optional<Moment>(Moment::now());
        // A config whose form lacks its password keeps the stored secret, since the save skips
        // absent members.
        e.config = config;
        found = true;
        break;
    }
    if (!found)
        throw ArgumentError(QStringLiteral("配置不存在，UUID: ") + config.uuidText());
    co_await saveAllEntries(std::move(entries));
}

QCoro::Task<> SpaceConfigServiceImpl::deleteConfig(QString uuid) {
    if (uuid.isEmpty())
        throw ArgumentError(QStringLiteral("UUID不能为空"));
    auto guard = co_await _lock.lock();
    QList<Entry> entries = co_await readEntries();
    bool removed = false;
    entries.removeIf([&](const Entry &e) {
        const bool match = e.config && e.config->uuid == uuid;
        removed = removed || match;
        return match;
    });
    // Runs even if nothing matched, so an unknown uuid is no error. Secrets go only after the list
    // is saved: if the save throws, the space is still listed and its secrets are still there.
    co_await saveAllEntries(std::move(entries));
    if (removed) {
        for (const auto &slot : kSecretMembers) {
            // Caught per item, so one failed removal neither stops the others nor undoes the
            // deletion.
            try {
                co_await SecretStore::instance().remove(
                    secretKeyName(uuid, QString::fromLatin1(slot.field) + u'.' + QString::fromLatin1(slot.member)));
            } catch (const std::exception &e) {
                LogUtil::warn(QStringLiteral("删除空间密钥失败: ") + QString::fromUtf8(e.what()));
            }
        }
    }
}

QCoro::Task<> SpaceConfigServiceImpl::updateCurrentSpace(QString uuid) {
    if (uuid.isEmpty())
        throw ArgumentError(QStringLiteral("UUID不能为空"));
    auto guard = co_await _lock.lock();
    // queryConfig takes no lock itself, so calling it here cannot block on our guard. It also
    // finds transient configurations, so one of those can become current.
    const std::optional<SpaceConfig> existing = co_await queryConfig(uuid);
    if (!existing)
        throw ArgumentError(QStringLiteral("空间配置不存在，UUID: ") + uuid);
    configService().writeConfig(SpaceConfigService::kCurrentSpaceKey, uuid);
}

QCoro::Task<QString> SpaceConfigServiceImpl::createDefaultSpace() {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString folder = SpaceUtil::documentsDir() + u'/' + uuid;
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the space folder " + folder.toStdString());
    SpaceConfig config;
    config.uuid = uuid;
    config.name = QStringLiteral("默认空间");
    config.storagePath = folder;
    config.createTime = Moment::now();
    // Must come first: updateCurrentSpace refuses a uuid it cannot find. Each of the two calls
    // takes the lock for itself, so this method takes none.
    co_await addConfig(config);
    co_await updateCurrentSpace(uuid);
    co_return uuid;
}

} // namespace zorv
