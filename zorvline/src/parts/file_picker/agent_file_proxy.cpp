#include "parts/file_picker/agent_file_proxy.h"

#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvline_shared/json.h"

#include <QDir>
#include <cmath>
#include <cstdint>
#include <limits>
#include <QFileInfo>

namespace zorv::file_picker {

namespace {
std::optional<QString> agentProxyText(const Json &json, const char *key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}
// A size from the device: a whole number of bytes from 0 up; a fraction is cut, and anything
// else (negative, beyond 64 bits, not finite, not a number) is no size. Reading a huge double
// as an integer directly is undefined.
std::optional<qint64> agentProxySize(const Json &value) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        return v <= std::uint64_t(std::numeric_limits<qint64>::max()) ? std::optional<qint64>(qint64(v)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        return v >= 0 ? std::optional<qint64>(v) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // 2^63 is the first double beyond qint64.
        if (std::isfinite(v) && v >= 0 && v < 9223372036854775808.0)
            return qint64(v);
    }
    return std::nullopt;
}
} // namespace

DirectoryItem DirectoryItem::fromJson(const Json &json) {
    DirectoryItem item;
    if (!json.is_object())
        return item;
    item.name = agentProxyText(json, "name").value_or(QString());
    item.path = agentProxyText(json, "path").value_or(QString());
    if (const auto it = json.find("isDirectory"); it != json.end() && it->is_boolean())
        item.isDirectory = it->get<bool>();
    if (const auto it = json.find("size"); it != json.end())
        item.size = agentProxySize(*it);
    item.modified = agentProxyText(json, "modified");
    return item;
}

Json DirectoryItem::toJson() const {
    Json j = Json::object();
    j["name"] = name;
    j["path"] = path;
    j["isDirectory"] = isDirectory;
    if (size)
        j["size"] = *size;
    if (modified)
        j["modified"] = *modified;
    return j;
}

DirectoryListingResult DirectoryListingResult::fromJson(const Json &json) {
    DirectoryListingResult r;
    if (!json.is_object())
        return r;
    if (const auto it = json.find("items"); it != json.end() && it->is_array())
        for (const Json &item : *it)
            r.items.append(DirectoryItem::fromJson(item));
    r.error = agentProxyText(json, "error");
    return r;
}

Json DirectoryListingResult::toJson() const {
    Json list = Json::array();
    for (const DirectoryItem &i : items)
        list.push_back(i.toJson());
    Json j = Json::object();
    j["items"] = list;
    if (error)
        j["error"] = *error;
    return j;
}

FileOpResult FileOpResult::fromJson(const Json &json) {
    FileOpResult r;
    if (!json.is_object())
        return r;
    if (const auto it = json.find("success"); it != json.end() && it->is_boolean())
        r.success = it->get<bool>();
    r.error = agentProxyText(json, "error");
    return r;
}

Json FileOpResult::toJson() const {
    Json j = Json::object();
    j["success"] = success;
    if (error)
        j["error"] = *error;
    return j;
}

PathExistsResult PathExistsResult::fromJson(const Json &json) {
    PathExistsResult r;
    if (!json.is_object())
        return r;
    if (const auto it = json.find("exists"); it != json.end() && it->is_boolean())
        r.exists = it->get<bool>();
    if (const auto it = json.find("isDirectory"); it != json.end() && it->is_boolean())
        r.isDirectory = it->get<bool>();
    r.error = agentProxyText(json, "error");
    return r;
}

Json PathExistsResult::toJson() const {
    Json j = Json::object();
    j["exists"] = exists;
    j["isDirectory"] = isDirectory;
    if (error)
        j["error"] = *error;
    return j;
}

// One home for the local listing: the agent proxy's, which the owner device also answers with.
DirectoryListingResult LocalAgentFileProxy::listNow(const QString &path) {
    return DirectoryListingResult::fromJson(pilot::AgentProxy::listLocalDirectory(path).toMap());
}

FileOpResult LocalAgentFileProxy::createNow(const QString &path) {
    FileOpResult r;
    r.success = !path.isEmpty() && QDir().mkpath(path) && QFileInfo(path).isDir();
    if (!r.success)
        r.error = QStringLiteral("无法创建目录: ") + path;
    return r;
}

PathExistsResult LocalAgentFileProxy::existsNow(const QString &path) {
    PathExistsResult r;
    const QFileInfo info(path);
    r.isDirectory = info.isDir();
    r.exists = r.isDirectory || info.exists();
    return r;
}

QCoro::Task<DirectoryListingResult> LocalAgentFileProxy::listDirectory(QString path) { co_return listNow(path); }
QCoro::Task<FileOpResult> LocalAgentFileProxy::createDirectory(QString path) { co_return createNow(path); }
QCoro::Task<PathExistsResult> LocalAgentFileProxy::checkPathExists(QString path) { co_return existsNow(path); }

CachedAgentFileProxy::CachedAgentFileProxy(std::shared_ptr<pilot::CachedAgentProxy> proxy) : _proxy(std::move(proxy)) {}

QString CachedAgentFileProxy::employeeId() const { return _proxy->employeeId(); }
bool CachedAgentFileProxy::isLocal() const { return _proxy->isLocal(); }

QCoro::Task<DirectoryListingResult> CachedAgentFileProxy::listDirectory(QString path) {
    const std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy;
    const pilot::DirectoryListingResult listing = co_await proxy->listDirectory(path);
    co_return DirectoryListingResult::fromJson(listing.toMap());
}

QCoro::Task<FileOpResult> CachedAgentFileProxy::createDirectory(QString path) {
    const std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy;
    const pilot::FileOpResult result = co_await proxy->createDirectory(path);
    co_return FileOpResult::fromJson(result.toMap());
}

QCoro::Task<PathExistsResult> CachedAgentFileProxy::checkPathExists(QString path) {
    const std::shared_ptr<pilot::CachedAgentProxy> proxy = _proxy;
    const pilot::PathExistsResult result = co_await proxy->checkPathExists(path);
    co_return PathExistsResult::fromJson(result.toMap());
}

} // namespace zorv::file_picker
