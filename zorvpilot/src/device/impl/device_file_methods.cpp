/*
 * Answers the file requests of other devices: checks, listings, reads, writes, transfer tokens,
 * skill archives and a chunked file stream. A request enters through registerOn() and call(), and
 * its handler resolves the path against the shared folders before it touches the disk. Reading
 * handlers also accept files released one by one through _exactReads, while changing handlers use
 * the shared folders alone. Slow disk work goes to a worker with its inputs copied, and most
 * failures come back as an answer with an error text. A packed skill archive is released for exact
 * reading, then deleted once it was streamed or its time is up.
 */
#include "zorvpilot/device/device_file_methods.h"
#include "zorvpilot/device/device_rpc_handler.h"
#include "zorvpilot/device/device_file_transfer.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/on_worker.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/skill_store.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/zip_archive.h"
#include "zorvpilot/device/device_config_manager.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/file_transfer_token_manager.h"
#include "zorvpilot/entity/binary_chunk_event.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/persistence/entities/device_config_entity.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/utils/logger.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QTimer>
#include <QUuid>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebSocket>

#include <simdjson.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zorv::pilot {

namespace {

const Logger &fileMethodsLog() {
    static const Logger log(QStringLiteral("DeviceRpcHandler"));
    return log;
}

// Throws when the member is missing or not a text, which ends the request with an exception and
// not with an answer. An empty text passes, so callers that care must test for it.
QString fmRequiredText(const Json &params, const char *key) {
    const auto it = params.find(key);
    if (it == params.end() || !it->is_string())
        throw std::invalid_argument(std::string("missing or not a text: ") + key);
    return QString::fromStdString(it->get<std::string>());
}

std::optional<std::int64_t> fmOptionalInteger(const Json &params, const char *key) {
    const auto it = params.find(key);
    if (it == params.end() || it->is_null())
        return std::nullopt;
    // A missing member and a null both mean "not given", but a wrong type is refused: 5 is
    // accepted, 5.0 and "5" are not.
    if (!it->is_number_integer())
        throw std::invalid_argument(std::string("not an integer: ") + key);
    return it->get<std::int64_t>();
}

bool fmOptionalBool(const Json &params, const char *key, bool fallback) {
    const auto it = params.find(key);
    if (it == params.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        throw std::invalid_argument(std::string("not a boolean: ") + key);
    return it->get<bool>();
}

// Unlike fmRequiredText() this does not throw; a missing member and one of another type both give
// an empty text.
QString fmOptionalText(const Json &params, const char *key) {
    const auto it = params.find(key);
    return it != params.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString fmLastSegment(const QString &path) { return path.section(u'/', -1); }

QString fmOutsideText(const QString &path) { return QStringLiteral("路径不在共享文件夹内: ") + path; }

// "yyyy-MM-ddTHH:mm:ss.zzz" in local time, as Qt writes a local time, without Qt's slower
// formatting (a listing writes one per entry). The last second converted is kept: the
// entries of a folder often share their times.
class FmLocalTimes {
public:
    std::string iso(qint64 msecs) {
        // Rounds down for times before 1970 too, so that the milliseconds stay between 0 and 999.
        // For -1 this gives second -1 and 999 milliseconds; plain division would give second 0 and
        // -1.
        const std::time_t seconds = std::time_t(msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000);
        const int millis = int(msecs - qint64(seconds) * 1000);
        // After a failed conversion _known is false, so the next call converts again and does not
        // reuse a broken _local.
        if (!_known || seconds != _seconds) {
            _known = localtime_r(&seconds, &_local) != nullptr;
            _seconds = seconds;
            if (!_known)
                return QDateTime::fromMSecsSinceEpoch(msecs).toString(Qt::ISODateWithMs).toStdString();
        }
        char text[48];
        const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", _local.tm_year + 1900,
                                    _local.tm_mon + 1, _local.tm_mday, _local.tm_hour, _local.tm_min, _local.tm_sec, millis);
        // snprintf may return a negative number or the length it would have needed; the clamp
        // keeps the copy inside the buffer.
        return std::string(text, std::size_t(std::clamp(n, 0, int(sizeof text) - 1)));
    }

private:
    bool _known = false;
    std::time_t _seconds = 0;
    std::tm _local{};
};

// The entry map, keys in their wire order, built without a key lookup per member.
Json fmEntryMap(std::string name, std::string path, bool isDirectory, std::int64_t size, std::string modified) {
    Json e(Json::value_t::object);
    // Members go straight into the object's underlying container, which does not look for
    // duplicates; the keys added here must therefore differ.
    Json::object_t::Container &members = e.get_ref<Json::object_t &>();
    members.reserve(5);
    members.emplace_back("name", std::move(name));
    members.emplace_back("path", std::move(path));
    members.emplace_back("isDirectory", isDirectory);
    members.emplace_back("size", size);
    members.emplace_back("modified", std::move(modified));
    return e;
}

// The name is cut from the given path, so "/a/b.txt" yields "b.txt".
Json fmEntry(const QString &path, bool isDirectory, std::int64_t size, qint64 modifiedMs) {
    return fmEntryMap(fmLastSegment(path).toStdString(), path.toStdString(), isDirectory, size,
                      FmLocalTimes().iso(modifiedMs));
}

// The path is kept as the caller wrote it and not in its canonical form. A link to a folder is
// reported as not being a folder, the same as in listings.
Json fmEntryOf(const QFileInfo &info, const QString &path) {
    return fmEntry(path, info.isDir() && !info.isSymLink(), std::int64_t(info.size()), info.lastModified().toMSecsSinceEpoch());
}

// Nanoseconds are cut, not rounded: 1 s and 234567000 ns give 1234.
qint64 fmModifiedMs(const struct stat &st) { return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000; }

// A listed entry's name as text and as the UTF-8 the answer carries: the file system's bytes
// when they are UTF-8, else the text's own UTF-8 (what decoding made of them).
struct FmName {
    QString text;
    std::string utf8;
};

FmName fmNameOf(const char *bytes, std::size_t length) {
    FmName name;
    // fromRawData does not copy, so the bytes must stay valid during this call; the decoded text
    // then owns its own data.
    name.text = QFile::decodeName(QByteArray::fromRawData(bytes, qsizetype(length)));
    if (simdjson::validate_utf8(bytes, length))
        name.utf8.assign(bytes, length);
    else
        name.utf8 = name.text.toStdString();
    return name;
}

// One listed entry read with a single lstat (a link's size and time are its target's, as a
// file-info reads them; a dangling link keeps its own).
struct FmListed {
    FmName name;
    bool folder = false;
    std::int64_t size = 0;
    qint64 modifiedMs = 0;
};

// Reads the status of names[i] into out[i] for every i in [from, to) and marks read[i] where
// that succeeded.
void fmStatRange(int fd, const std::vector<std::string> &names, std::vector<FmListed> &out, std::vector<char> &read,
                 std::size_t from, std::size_t to) {
    // Several threads may run this at once without a lock: each index is written by one thread
    // only, the vectors keep their size, and the names are only read.
    for (std::size_t i = from; i < to; ++i) {
        const char *name = names[i].c_str();
        struct stat st {};
        // The entry itself is examined here, without following a link, so a link to a folder is
        // not marked as a folder.
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        FmListed &listed = out[i];
        listed.folder = S_ISDIR(st.st_mode);
        listed.size = std::int64_t(st.st_size);
        listed.modifiedMs = fmModifiedMs(st);
        if (S_ISLNK(st.st_mode)) {
            struct stat target {};
            // The second call follows the link. If the target is gone, the size becomes 0 and the
            // time stays that of the link.
            if (::fstatat(fd, name, &target, 0) == 0) {
                listed.size = std::int64_t(target.st_size);
                listed.modifiedMs = fmModifiedMs(target);
            } else {
                listed.size = 0;
            }
        }
        read[i] = 1;
    }
}

// Folders of more entries than this have their entries' status read by a few threads at once:
// a status call costs microseconds, most of them in the kernel.
constexpr std::size_t kFmEntriesPerThread = 2048;
constexpr std::size_t kFmMostThreads = 4;

// The entries of a folder without "." and "..", each read with one call; an entry that cannot
// be read is left out.
std::vector<FmListed> fmReadFolder(const QString &dir) {
    const QByteArray encoded = QFile::encodeName(dir);
    // The handle closes the folder on each way out, including exceptions.
    const std::unique_ptr<DIR, int (*)(DIR *)> folder(::opendir(encoded.constData()), &::closedir);
    if (!folder)
        throw std::runtime_error("目录不可读");
    DIR *const handle = folder.get();
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(handle)) {
        const char *name = entry->d_name;
        if ((name[0] == '.' && name[1] == 0) || (name[0] == '.' && name[1] == '.' && name[2] == 0))
            continue;
        // The name is copied at once because the next readdir() may overwrite the entry.
        names.emplace_back(name);
    }
    // The descriptor belongs to the folder handle and must not be closed on its own. It stays
    // usable while that handle is open, which covers the helper threads, since they are joined
    // below.
    const int fd = ::dirfd(handle);
    std::vector<FmListed> listed(names.size());
    // Plain chars and not vector<bool>: that one packs several flags into a byte, and threads
    // writing neighbouring flags would disturb each other.
    std::vector<char> read(names.size(), 0);
    // One thread per full 2048 entries, at least one, at most four and no more than the machine
    // reports; a reported 0 counts as 1. So 4095 entries are read by one thread and 4096 by two if
    // the machine has them.
    const std::size_t threads =
        std::min({kFmMostThreads, std::max<std::size_t>(1, names.size() / kFmEntriesPerThread),
                  std::size_t(std::max(1u, std::thread::hardware_concurrency()))});
    if (threads <= 1) {
        fmStatRange(fd, names, listed, read, 0, names.size());
    } else {
        std::vector<std::thread> helpers;
        helpers.reserve(threads); // no allocation once threads run
        // Rounded up so that the slices cover everything: 5001 entries on two threads give a slice
        // of 2501, read here as 0 to 2501 and by the helper as 2501 to 5001.
        const std::size_t slice = (names.size() + threads - 1) / threads;
        for (std::size_t t = 1; t < threads; ++t) {
            const std::size_t from = t * slice, to = std::min(names.size(), (t + 1) * slice);
            try {
                helpers.emplace_back(fmStatRange, fd, std::cref(names), std::ref(listed), std::ref(read), from, to);
            } catch (const std::exception &) {
                fmStatRange(fd, names, listed, read, from, to); // no thread to be had: read here
            }
        }
        fmStatRange(fd, names, listed, read, 0, std::min(names.size(), slice));
        // The helpers use local vectors and the folder's descriptor, so all must be done before
        // the results are read or this function returns. Destroying a thread that is not joined
        // would end the process.
        for (std::thread &helper : helpers)
            helper.join();
    }
    std::vector<FmListed> out;
    out.reserve(names.size());
    // The names are decoded after the joins, on one thread. Entries whose status could not be
    // read, for example because they were deleted meanwhile, are logged and skipped.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!read[i]) {
            fileMethodsLog().debug(QStringLiteral("listDirectory: stat failed for entry: ") + dir + u'/' +
                                   QFile::decodeName(names[i].c_str()));
            continue;
        }
        listed[i].name = fmNameOf(names[i].data(), names[i].size());
        out.push_back(std::move(listed[i]));
    }
    return out;
}

bool fmIsAbsolute(const QString &path) { return path.startsWith(u'/'); }


} // namespace

// ---- shared folders ----

SharedFolders::SharedFolders(const QStringList &folders, bool hideHiddenTopLevel) : _hideHiddenTopLevel(hideHiddenTopLevel) {
    for (const QString &folder : folders) {
        // Folders are kept in canonical form because resolve() compares canonical paths as text.
        // Those that do not exist or are not folders drop out here, and two spellings of one
        // folder count once.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical).isDir() && !_folders.contains(canonical))
            _folders << canonical;
    }
}

// Returns the texts as they are stored, without checking that the folders exist; the constructor
// of SharedFolders does that.
QStringList SharedFolders::pathsIn(const DeviceConfigEntity &config) {
    const Json &metadata = config.deviceInfo.metadata;
    const auto it = metadata.is_object() ? metadata.find(DeviceFileMethods::kSharedFoldersKey) : metadata.end();
    QStringList folders;
    if (it != metadata.end() && it->is_array())
        for (const Json &value : *it)
            if (value.is_string())
                folders << QString::fromStdString(value.get<std::string>());
    return folders;
}

SharedFolders SharedFolders::fromConfig(const DeviceConfigEntity &config) {
    const QStringList folders = pathsIn(config);
    // The home folder shared whole still keeps its hidden top-level entries (keys, settings) out.
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    // Both sides are compared in canonical form, so a link that leads to the home folder also
    // counts as sharing it. An unknown home folder matches nothing.
    const bool homeShared = std::any_of(folders.begin(), folders.end(), [&](const QString &folder) {
        return !home.isEmpty() && QFileInfo(folder).canonicalFilePath() == home;
    });
    return SharedFolders(folders, homeShared);
}

// Turns a requested path into a canonical one and says how it relates to the shared folders:
// inside, on the way to one, or neither. It also works for paths that do not exist yet, which
// writing and creating need. Early returns leave the path empty.
SharedFolders::Resolved SharedFolders::resolve(const QString &path, bool followLast) const {
    Resolved out;
    if (!fmIsAbsolute(path))
        return out;
    QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    QStringList rest;
    // The last segment is set aside before links are resolved, so that deleting or renaming a link
    // concerns the link and not what it points to.
    if (!followLast && !segments.isEmpty())
        rest.prepend(segments.takeLast());
    // The nearest existing folder or file; what lies below it does not exist yet.
    QString base;
    // Walks up until something exists. For "/share/new/a.txt" where only "/share" exists, base
    // ends as "/share" and rest as "new", "a.txt".
    while (true) {
        base = u'/' + segments.join(u'/');
        const QFileInfo info(base);
        if (info.exists())
            break;
        if (info.isSymLink() || segments.isEmpty())
            return out; // a dangling link could point anywhere
        rest.prepend(segments.takeLast());
    }
    // These segments are appended as plain text after the canonical part, where a ".." would step
    // out of a folder that the comparison below had matched.
    for (const QString &segment : std::as_const(rest))
        if (segment == u'.' || segment == QLatin1String(".."))
            return out;
    QString canonical = QFileInfo(base).canonicalFilePath();
    if (canonical.isEmpty())
        return out;
    // The root is replaced by an empty text so that the result does not begin with two slashes.
    if (!rest.isEmpty())
        canonical = (canonical == u'/' ? QString() : canonical) + u'/' + rest.join(u'/');
    // Set before the comparison, so a path outside the shared folders is still returned in
    // canonical form; resolveFor() needs it to look into _exactReads.
    out.path = canonical;
    for (const QString &folder : _folders) {
        if (canonical == folder) {
            out.reach = Reach::inside;
            out.isSharedFolder = true;
            return out;
        }
        // The added slash keeps a shared "/data/pub" from also covering "/data/public".
        if (canonical.startsWith(folder + u'/') || folder == u'/') {
            const QString first = canonical.mid(folder == u'/' ? 1 : folder.size() + 1).section(u'/', 0, 0);
            // With "/home/u" shared, "/home/u/.conf/x" has ".conf" as its first segment and is
            // passed over. The loop goes on instead of returning, because another shared folder,
            // such as "/home/u/.conf" itself, may still cover the path.
            if (_hideHiddenTopLevel && first.startsWith(u'.'))
                continue;
            out.reach = Reach::inside;
            return out;
        }
    }
    // Reached only when no shared folder covers the path. With "/srv/data/x" shared, "/srv" is on
    // the way, so a peer can browse down to the shared folder without seeing its neighbours.
    for (const QString &folder : _folders)
        if (canonical == u'/' || folder.startsWith(canonical + u'/'))
            out.reach = Reach::onTheWay;
    return out;
}

bool SharedFolders::hidesEntry(const QString &dir, const QString &name) const {
    // The folder must be given in canonical form, as it is looked up among the canonical shared
    // folders. This has to agree with the rule in resolve(), or a listing would show entries that
    // cannot be opened.
    return _hideHiddenTopLevel && name.startsWith(u'.') && _folders.contains(dir);
}

QStringList SharedFolders::nextSegmentsBelow(const QString &ancestor) const {
    QStringList out;
    const QString prefix = ancestor == u'/' ? QStringLiteral("/") : ancestor + u'/';
    for (const QString &folder : _folders) {
        if (!folder.startsWith(prefix) || folder.size() <= prefix.size())
            continue;
        // With "/srv/data/x" and "/srv/data/y" shared, the ancestor "/srv" yields "/srv/data"
        // once.
        const QString next = prefix + folder.mid(prefix.size()).section(u'/', 0, 0);
        if (!out.contains(next))
            out << next;
    }
    return out;
}

// ---- methods ----

DeviceFileMethods &DeviceFileMethods::forDevice(const QString &deviceId) {
    static InstanceMap<DeviceFileMethods> instances;
    return instances.get(deviceId, [&] { return std::make_unique<DeviceFileMethods>(deviceId); });
}

DeviceFileMethods::DeviceFileMethods(QString deviceId) : _deviceId(std::move(deviceId)) {}

QStringList DeviceFileMethods::methodNames() {
    // Each name needs its branch in call(); a name without one would be registered and then fail
    // there with an exception. The stream method is not in this list because it is registered
    // separately.
    return {QStringLiteral("agentCheckPathExists"), QStringLiteral("agentGetFileInfo"), QStringLiteral("agentListDirectory"),
            QStringLiteral("agentCreateDirectory"), QStringLiteral("agentDeleteFile"),  QStringLiteral("agentRenameFile"),
            QStringLiteral("agentReadFile"),        QStringLiteral("agentWriteFile"),   QStringLiteral("agentDownloadFile"),
            QStringLiteral("agentUploadFile"),      QStringLiteral("agentPackSkillFolder")};
}

void DeviceFileMethods::registerOn(RemoteCallServer &server) {
    // The handlers keep a pointer to this object, so it has to live as long as the server may call
    // them.
    for (const QString &method : methodNames())
        server.registerMethod(method, [this, method](Json params) -> QCoro::Task<std::optional<Json>> {
            Json given = RpcCallerScope::withCaller(std::move(params));
            Json answer = co_await call(method, std::move(given));
            co_return answer;
        });
    server.registerStream(QStringLiteral("agentReadFileStream"), [this](Json params) { return readFileStream(std::move(params)); });
}

void DeviceFileMethods::allowExactRead(const QString &path) {
    // The file must exist at this point: a missing one has no canonical path and is not released.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
        _exactReads.insert(canonical);
}

QCoro::Task<SharedFolders> DeviceFileMethods::sharedFolders() {
    // Folders set on this object win over the configuration. Without them the configuration is
    // read for each request, so a changed share takes effect with the next one.
    if (_folders) {
        SharedFolders copy = *_folders; // co_return of a member would move it out
        co_return copy;
    }
    try {
        const DeviceConfigEntity config = co_await DeviceConfigManager::getInstance(_deviceId).getDeviceConfig();
        co_return SharedFolders::fromConfig(config);
    } catch (...) {
        fileMethodsLog().warn(QStringLiteral("shared folders: device configuration not readable, nothing is shared"));
    }
    // An unreadable configuration shares nothing; only files released through _exactReads can then
    // still be read.
    co_return SharedFolders(QStringList{});
}

QCoro::Task<QStringList> DeviceFileMethods::storedSharedFolders() {
    // Reads the configuration directly, past _folders, and lets a read error reach the caller,
    // unlike sharedFolders().
    const DeviceConfigEntity config = co_await DeviceConfigManager::getInstance(_deviceId).getDeviceConfig();
    co_return SharedFolders::pathsIn(config);
}

QCoro::Task<> DeviceFileMethods::storeSharedFolders(QStringList folders) {
    // The given list replaces the stored one; an empty list is stored as an empty array and so
    // ends all sharing.
    Json list = Json::array();
    for (const QString &folder : folders)
        list.push_back(folder);
    co_await DeviceConfigManager::getInstance(_deviceId).setMetadataValue(QString::fromLatin1(kSharedFoldersKey), std::move(list));
}

SharedFolders::Resolved DeviceFileMethods::resolveFor(const SharedFolders &folders, const QString &path, bool followLast) const {
    SharedFolders::Resolved resolved = folders.resolve(path, followLast);
    // A released file counts as inside, but only with links followed, since the set holds
    // canonical paths. Handlers that change files must call SharedFolders::resolve() directly, or
    // a released file could be overwritten or deleted.
    if (resolved.reach == SharedFolders::Reach::outside && followLast && _exactReads.contains(resolved.path))
        resolved.reach = SharedFolders::Reach::inside; // read-only callers check the kind of access themselves
    return resolved;
}

QCoro::Task<Json> DeviceFileMethods::call(QString method, Json params) {
    const QString caller = fmOptionalText(params, "_fromDeviceId");
    // Only for the log line: a rename carries "oldPath" where the other requests carry "path".
    const QString path = fmOptionalText(params, "path").isEmpty() ? fmOptionalText(params, "oldPath") : fmOptionalText(params, "path");
    fileMethodsLog().info(method + QStringLiteral(": caller=") + (caller.isEmpty() ? QStringLiteral("?") : caller) +
                   QStringLiteral(", path=") + path);
    if (method == u"agentCheckPathExists")
        co_return co_await checkPathExists(std::move(params));
    if (method == u"agentGetFileInfo")
        co_return co_await getFileInfo(std::move(params));
    if (method == u"agentListDirectory")
        co_return co_await listDirectory(std::move(params));
    if (method == u"agentCreateDirectory")
        co_return co_await createDirectory(std::move(params));
    if (method == u"agentDeleteFile")
        co_return co_await deleteFile(std::move(params));
    if (method == u"agentRenameFile")
        co_return co_await renameFile(std::move(params));
    if (method == u"agentReadFile")
        co_return co_await readFile(std::move(params));
    if (method == u"agentWriteFile")
        co_return co_await writeFile(std::move(params));
    if (method == u"agentDownloadFile")
        co_return co_await downloadFile(std::move(params));
    if (method == u"agentUploadFile")
        co_return co_await uploadFile(std::move(params));
    if (method == u"agentPackSkillFolder")
        co_return co_await packSkillFolder(std::move(params));
    throw std::invalid_argument("unknown file method: " + method.toStdString());
}

QCoro::Task<Json> DeviceFileMethods::checkPathExists(Json params) {
    const QString path = fmRequiredText(params, "path");
    const SharedFolders folders = co_await sharedFolders();
    const SharedFolders::Resolved r = resolveFor(folders, path);
    if (r.reach == SharedFolders::Reach::outside)
        co_return Json{{"exists", false}, {"error", fmOutsideText(path)}};
    const QFileInfo info(r.path);
    // A folder on the way to a shared one is reported as existing, so that a peer can walk down
    // through it; a file needs to be inside.
    if (info.isDir())
        co_return Json{{"exists", true}, {"isDirectory", true}};
    co_return Json{{"exists", r.reach == SharedFolders::Reach::inside && info.isFile()}, {"isDirectory", false}};
}

QCoro::Task<Json> DeviceFileMethods::getFileInfo(Json params) {
    const QString path = fmRequiredText(params, "path");
    const SharedFolders folders = co_await sharedFolders();
    const SharedFolders::Resolved r = resolveFor(folders, path);
    if (r.reach == SharedFolders::Reach::outside)
        co_return Json{{"exists", false}, {"error", fmOutsideText(path)}};
    const QFileInfo info(r.path);
    if (!info.exists() || (r.reach == SharedFolders::Reach::onTheWay && !info.isDir()))
        co_return Json{{"exists", false}};
    Json answer = Json{{"exists", true}};
    // The members are copied behind "exists", and the path in the answer is the one the peer asked
    // for.
    const Json entry = fmEntryOf(info, path);
    for (auto it = entry.begin(); it != entry.end(); ++it)
        answer[it.key()] = it.value();
    co_return answer;
}

QCoro::Task<Json> DeviceFileMethods::listDirectory(Json params) {
    const QString path = fmRequiredText(params, "path");
    const SharedFolders folders = co_await sharedFolders();
    const SharedFolders::Resolved r = resolveFor(folders, path);
    if (r.reach == SharedFolders::Reach::outside)
        co_return Json{{"items", Json::array()}, {"error", fmOutsideText(path)}};
    if (!QFileInfo(r.path).isDir())
        co_return Json{{"items", Json::array()}, {"error", "目录不存在"}};
    const QString dir = r.path;
    const bool onTheWay = r.reach == SharedFolders::Reach::onTheWay;
    // Runs on a worker, so everything it needs is captured by value; a reference to this
    // coroutine's locals would be shared between threads.
    std::function<Json()> list = [dir, onTheWay, folders]() -> Json {
        std::vector<FmListed> listed;
        if (onTheWay) {
            // Above the shared folders only the next step towards each of them is listed, not the
            // real content of the folder.
            for (const QString &next : folders.nextSegmentsBelow(dir)) {
                const QFileInfo info(next);
                listed.push_back({FmName{info.fileName(), info.fileName().toStdString()}, info.isDir() && !info.isSymLink(),
                                  std::int64_t(info.size()), info.lastModified().toMSecsSinceEpoch()});
            }
        } else {
            listed = fmReadFolder(dir);
        }
        // Holds pointers into listed, which must not grow or shrink from here on. The lower-case
        // name is made once per entry and not again in each comparison of the sort.
        struct Kept {
            FmListed *entry;
            QString key; // lower-case name
        };
        std::vector<Kept> kept;
        kept.reserve(listed.size());
        for (FmListed &entry : listed) {
            if (entry.name.text.isEmpty())
                continue;
            // A hidden entry below the home folder is not reachable: not listed either.
            if (!onTheWay && folders.hidesEntry(dir, entry.name.text))
                continue;
            kept.push_back({&entry, entry.name.text.toLower()});
        }
        // Folders come first, then names without regard to case. Names that differ only in case,
        // such as "A" and "a", have no fixed order between them.
        std::sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) {
            if (a.entry->folder != b.entry->folder)
                return a.entry->folder;
            return a.key < b.key;
        });
        // Gives "/" for the root and "/data/" for "/data", so that each path below is a plain
        // join.
        const std::string prefix = (dir == u'/' ? QString() : dir).toStdString() + '/';
        FmLocalTimes times;
        Json items(Json::value_t::array);
        Json::array_t &entries = items.get_ref<Json::array_t &>();
        entries.reserve(kept.size());
        for (const Kept &k : kept) {
            FmListed &entry = *k.entry;
            // Built before the next statement moves the name away.
            std::string path = prefix + entry.name.utf8;
            entries.push_back(fmEntryMap(std::move(entry.name.utf8), std::move(path), entry.folder, entry.size,
                                         times.iso(entry.modifiedMs)));
        }
        return items;
    };
    try {
        // A folder that cannot be opened makes the worker's function throw; the catch below turns
        // this into an empty list with an error, so "items" is present either way.
        Json items = co_await onWorker(std::move(list));
        co_return Json{{"items", std::move(items)}};
    } catch (const std::exception &e) {
        co_return Json{{"items", Json::array()}, {"error", QString::fromUtf8(e.what())}};
    }
}

QCoro::Task<Json> DeviceFileMethods::createDirectory(Json params) {
    const QString path = fmRequiredText(params, "path");
    const SharedFolders folders = co_await sharedFolders();
    const SharedFolders::Resolved r = folders.resolve(path);
    if (r.reach != SharedFolders::Reach::inside)
        co_return Json{{"success", false}, {"error", fmOutsideText(path)}};
    // mkpath creates missing parents as well and also succeeds when the folder is already there,
    // so repeating a request does no harm.
    if (!QDir().mkpath(r.path))
        co_return Json{{"success", false}, {"error", QStringLiteral("无法创建目录: ") + path}};
    co_return Json{{"success", true}};
}

QCoro::Task<Json> DeviceFileMethods::deleteFile(Json params) {
    const QString path = fmRequiredText(params, "path");
    const SharedFolders folders = co_await sharedFolders();
    const SharedFolders::Resolved r = folders.resolve(path, false);
    // Paths merely on the way are refused, and so is a shared folder itself: a peer may empty it
    // but not remove it.
    if (r.reach != SharedFolders::Reach::inside || r.isSharedFolder)
        co_return Json{{"success", false}, {"error", fmOutsideText(path)}};
    const QString target = r.path;
    const QFileInfo info(target);
    // exists() follows links and is false for a dangling one, so the link test is needed to let
    // such a link be deleted.
    if (!info.exists() && !info.isSymLink())
        co_return Json{{"success", false}, {"error", "路径不存在"}};
    std::function<bool()> remove = [target, info]() {
        // A link is removed as a link, never its target.
        if (info.isSymLink() || !info.isDir())
            return QFile::remove(target);
        return QDir(target).removeRecursively();
    };
    if (!co_await onWorker(std::move(remove)))
        co_return Json{{"success", false}, {"error", QStringLiteral("删除失败: ") + path}};
    co_return Json{{"success", true}};
}

QCoro::Task<Json> DeviceFileMethods::renameFile(Json params) {
    const QString oldPath = fmRequiredText(params, "oldPath");
    const QString newPath = fmRequiredText(params, "newPath");
    const SharedFolders folders = co_await sharedFolders();
    const SharedFolders::Resolved from = folders.resolve(oldPath, false);
    if (from.reach != SharedFolders::Reach::inside || from.isSharedFolder)
        co_return Json{{"success", false}, {"error", fmOutsideText(oldPath)}};
    // The new path is held to the same rule as the old one; otherwise a rename could carry a file
    // out of the shared folders.
    const SharedFolders::Resolved to = folders.resolve(newPath, false);
    if (to.reach != SharedFolders::Reach::inside || to.isSharedFolder)
        co_return Json{{"success", false}, {"error", fmOutsideText(newPath)}};
    const QFileInfo info(from.path);
    if (!info.exists() && !info.isSymLink())
        co_return Json{{"success", false}, {"error", "路径不存在"}};
    // Real folders go through QDir; files and links, including links to folders, go through QFile,
    // which refuses to replace an existing target.
    const bool done = info.isDir() && !info.isSymLink() ? QDir().rename(from.path, to.path) : QFile::rename(from.path, to.path);
    if (!done)
        co_return Json{{"success", false}, {"error", QStringLiteral("重命名失败: ") + oldPath}};
    co_return Json{{"success", true}};
}

QCoro::Task<Json> DeviceFileMethods::readFile(Json params) {
    const QString path = fmRequiredText(params, "path");
    const std::optional<std::int64_t> offset = fmOptionalInteger(params, "offset");
    const std::optional<std::int64_t> limit = fmOptionalInteger(params, "limit");
    const std::optional<std::int64_t> maxBytes = fmOptionalInteger(params, "maxBytes");
    const SharedFolders folders = co_await sharedFolders();
    const SharedFolders::Resolved r = resolveFor(folders, path);
    if (r.reach != SharedFolders::Reach::inside)
        co_return Json{{"success", false}, {"error", fmOutsideText(path)}};
    const QFileInfo info(r.path);
    if (!info.isFile())
        co_return Json{{"success", false}, {"error", QStringLiteral("文件不存在: ") + path}};
    const std::int64_t size = info.size();
    std::int64_t start = 0, count = 0;
    // Giving an offset or a limit asks for a part, which is cut to fit. Without either the whole
    // file is meant, and one that is too large is refused with its size, so that the peer can go
    // on in parts. maxBytes matters only for the whole file.
    bool range = offset || limit;
    if (!range) {
        const std::int64_t cap = std::clamp<std::int64_t>(maxBytes.value_or(kDefaultWholeLimit), 0, kWholeLimit);
        if (size > cap)
            co_return Json{{"success", false},
                           {"error", QStringLiteral("文件过大: ") + formatFileSize(size) + QStringLiteral("，超过限制: ") + formatFileSize(cap)},
                           {"fileSize", size}};
        count = size;
    } else {
        // For a file of 1000 bytes, offset 900 and limit 500 give start 900 and count 100. An
        // offset of 2000 becomes 1000 with count 0, and negative values become 0. kRangeLimit caps
        // the count even if no limit was given.
        start = std::clamp<std::int64_t>(offset.value_or(0), 0, size);
        const std::int64_t asked = limit ? std::max<std::int64_t>(*limit, 0) : size - start;
        count = std::clamp<std::int64_t>(std::min(asked, kRangeLimit), 0, size - start);
    }
    const QString canonical = r.path;
    std::function<QByteArray()> read = [canonical, start, count]() {
        QFile file(canonical);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        if (!file.seek(start))
            throw std::runtime_error(file.errorString().toStdString());
        // May return fewer bytes than asked if the file shrank meanwhile; the answer therefore
        // reports the length actually read.
        QByteArray bytes = file.read(count);
        if (file.error() != QFileDevice::NoError)
            throw std::runtime_error(file.errorString().toStdString());
        return bytes;
    };
    try {
        const QByteArray bytes = co_await onWorker(std::move(read));
        const std::int64_t length = bytes.size();
        // "truncated" tells a peer reading in parts that more follows: offset 0 and length 100 of
        // 1000 give true, offset 900 and length 100 give false.
        co_return Json{{"success", true},
                       {"contentBase64", QString::fromLatin1(bytes.toBase64())},
                       {"fileSize", size},
                       {"offset", start},
                       {"length", length},
                       {"truncated", range && start + length < size}};
    } catch (const std::exception &e) {
        co_return Json{{"success", false}, {"error", QStringLiteral("读取文件失败: ") + QString::fromUtf8(e.what())}};
    }
}

QCoro::Task<Json> DeviceFileMethods::writeFile(Json params) {
    const QString path = fmRequiredText(params, "path");
    const QString base64 = fmRequiredText(params, "contentBase64");
    const bool append = fmOptionalBool(params, "append", false);
    const SharedFolders folders = co_await sharedFolders();
    const SharedFolders::Resolved r = folders.resolve(path);
    if (r.reach != SharedFolders::Reach::inside || r.isSharedFolder)
        co_return Json{{"success", false}, {"error", fmOutsideText(path)}};
    // Decoded strictly and before the disk is touched, so a damaged text leaves an existing file
    // as it was.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        co_return Json{{"success", false}, {"error", QStringLiteral("写入文件失败: Base64 无效")}};
    const QByteArray bytes = *decoded;
    const QString canonical = r.path;
    std::function<bool()> write = [canonical, bytes, append]() {
        if (QFileInfo(canonical).isDir())
            throw std::runtime_error("目标是文件夹");
        // Missing parent folders are created, so a peer can write into a new subfolder without
        // asking for it first.
        if (!QDir().mkpath(QFileInfo(canonical).absolutePath()))
            throw std::runtime_error("无法创建父文件夹");
        QFile file(canonical);
        // Both modes create a missing file; without append the old content is dropped on opening,
        // before the new bytes are written.
        if (!file.open(append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(file.errorString().toStdString());
        // QFile buffers its writes, so a full disk may show only on flushing. Without the flush
        // the answer could report success for bytes that were not stored.
        if (file.write(bytes) != bytes.size() || !file.flush())
            throw std::runtime_error(file.errorString().toStdString());
        return true;
    };
    try {
        co_await onWorker(std::move(write));
        co_return Json{{"success", true}, {"bytesWritten", std::int64_t(bytes.size())}};
    } catch (const std::exception &e) {
        co_return Json{{"success", false}, {"error", QStringLiteral("写入文件失败: ") + QString::fromUtf8(e.what())}};
    }
}

QCoro::Task<Json> DeviceFileMethods::downloadFile(Json params) {
    const QString path = fmRequiredText(params, "path");
    const SharedFolders folders = co_await sharedFolders();
    const SharedFolders::Resolved r = resolveFor(folders, path);
    if (r.reach != SharedFolders::Reach::inside)
        co_return Json{{"success", false}, {"error", fmOutsideText(path)}};
    const QFileInfo info(r.path);
    if (!info.isFile())
        co_return Json{{"success", false}, {"error", QStringLiteral("文件不存在: ") + path}};
    // The token is issued for the resolved path, not the requested text. The file's bytes are not
    // part of this answer; the peer gets the token together with the host and port to use it with.
    const FileTransferToken token = FileTransferTokenManager::instance().issue(r.path, QStringLiteral("download"));
    // If the hub is not running, the port in the answer falls back to 9090 and an unknown address
    // to an empty text.
    const LanHostServiceImpl &hub = LanHostServiceImpl::instance();
    co_return Json{{"success", true},
                   {"token", token.token},
                   {"expiresIn", FileTransferTokenManager::kLifetimeSeconds},
                   {"fileSize", std::int64_t(info.size())},
                   {"fileName", fmLastSegment(path)},
                   {"hostIp", hub.hostIp().value_or(QString())},
                   {"hostPort", hub.isRunning() ? hub.hostPort() : 9090}};
}

QCoro::Task<Json> DeviceFileMethods::uploadFile(Json params) {
    const QString path = fmRequiredText(params, "path");
    const bool overwrite = fmOptionalBool(params, "overwrite", true);
    const SharedFolders folders = co_await sharedFolders();
    const SharedFolders::Resolved r = folders.resolve(path);
    // An existing folder is refused here, before a token is issued, since a file could not take
    // its place.
    if (r.reach != SharedFolders::Reach::inside || r.isSharedFolder || QFileInfo(r.path).isDir())
        co_return Json{{"success", false}, {"error", fmOutsideText(path)}};
    const FileTransferToken token = FileTransferTokenManager::instance().issue(r.path, QStringLiteral("upload"), overwrite);
    const LanHostServiceImpl &hub = LanHostServiceImpl::instance();
    co_return Json{{"success", true},
                   {"token", token.token},
                   {"expiresIn", FileTransferTokenManager::kLifetimeSeconds},
                   {"hostIp", hub.hostIp().value_or(QString())},
                   {"hostPort", hub.isRunning() ? hub.hostPort() : 9090}};
}

// Looks for the skill's folder in several places, each tried only while the ones before have found
// nothing: the given path, a folder of that name in the skills folder, the skill's name found
// through skillId, and the folder_path in the skill's config. Whatever is found must then pass the
// reach check before it is packed.
QCoro::Task<Json> DeviceFileMethods::packSkillFolder(Json params) {
    const QString folderPath = fmRequiredText(params, "folderPath");
    const QString skillId = fmOptionalText(params, "skillId");
    const QString skillsDir = DeviceClient::getInstance(_deviceId).skillsDir();
    const SharedFolders folders = co_await sharedFolders();
    // Peers pack folders inside the shared folders or inside this device's skills folder.
    const SharedFolders skills(skillsDir.isEmpty() ? QStringList() : QStringList{skillsDir});
    const auto reachable = [&](const QString &path) {
        return folders.resolve(path).reach == SharedFolders::Reach::inside || skills.resolve(path).reach == SharedFolders::Reach::inside;
    };
    const auto isFolder = [](const QString &path) { return !path.isEmpty() && QFileInfo(path).isDir(); };
    const auto inSkills = [&](const QString &name) -> QString {
        // A skill's name is one path segment below the skills folder, or nothing.
        if (skillsDir.isEmpty() || !DeviceFileTransfer::isSinglePathSegment(name)) {
            fileMethodsLog().warn(QStringLiteral("Skill 名称不是单个路径段，已跳过: ") + name);
            return QString();
        }
        return QDir(skillsDir).filePath(name);
    };
    QString candidate = folderPath;
    if (!isFolder(candidate) && DeviceFileTransfer::isSinglePathSegment(folderPath)) {
        candidate = inSkills(folderPath);
        fileMethodsLog().info(QStringLiteral("Skill 文件夹绝对路径不存在, 尝试拼接 skillsDir: ") + candidate);
    }
    std::optional<QString> config;
    if (!isFolder(candidate) && !skillId.isEmpty()) {
        std::optional<QString> name;
        // The global skill is asked first and the device's own store second; skills marked as
        // deleted count as not found in both.
        if (const auto global = co_await GlobalSkillManager::getInstance(_deviceId).getSkill(skillId); global && !global->deleted) {
            name = global->name;
            config = global->config;
            fileMethodsLog().info(QStringLiteral("通过 skillId 从 GlobalSkill 找到: name=") + *name);
        } else {
            SkillStore store(DatabaseManager::getInstance(_deviceId));
            if (const auto own = co_await store.find(skillId); own && !own->deleted) {
                name = own->name;
                config = own->config;
                fileMethodsLog().info(QStringLiteral("通过 skillId 从员工 Skill 找到: name=") + *name);
            }
        }
        if (name) {
            const QString byName = inSkills(*name);
            // The folder need not exist yet at this point; if it does not, isFolder() fails below
            // and the config gets its turn.
            if (!byName.isEmpty()) {
                candidate = byName;
                fileMethodsLog().info(QStringLiteral("通过 skillId 解析路径: skillsDir/") + *name + QStringLiteral(" → ") + candidate);
            }
        }
    }
    if (!isFolder(candidate) && config && !config->isEmpty()) {
        const auto parsed = tryParseOutsideJson(config->toStdString());
        if (!parsed || !parsed->is_object()) {
            fileMethodsLog().warn(QStringLiteral("解析 skill config 失败: not a JSON object"));
        } else {
            const QString configured = QString::fromStdString(parsed->value("folder_path", std::string()));
            if (!configured.isEmpty() && isFolder(configured)) {
                candidate = configured;
                fileMethodsLog().info(QStringLiteral("通过 config.folder_path 找到源路径: ") + configured);
            } else if (!configured.isEmpty()) {
                fileMethodsLog().info(QStringLiteral("config.folder_path 路径不存在: ") + configured);
            }
        }
    }
    if (!isFolder(candidate)) {
        fileMethodsLog().warn(QStringLiteral("Skill 文件夹不存在: folderPath=") + folderPath + QStringLiteral(", skillId=") + skillId);
        co_return Json{{"success", false}, {"error", QStringLiteral("文件夹不存在: ") + folderPath}};
    }
    // Checked after the search and not during it, because each source, including the stored
    // config, can name a folder anywhere on the disk.
    if (!reachable(candidate))
        co_return Json{{"success", false}, {"error", fmOutsideText(folderPath)}};
    const QString source = QFileInfo(candidate).canonicalFilePath();
    const QString folderName = QFileInfo(source).fileName();
    // The id becomes the name of the zip, so it has to be a single segment for the file to land in
    // its temporary folder.
    if (!skillId.isEmpty() && !DeviceFileTransfer::isSinglePathSegment(skillId))
        co_return Json{{"success", false}, {"error", QStringLiteral("打包失败: skillId 不是单个路径段")}};
    std::function<std::pair<QString, QString>()> pack = [source, folderName, skillId]() {
        // A new folder for each archive lets two requests for the same skill run side by side, and
        // lets removePackedZip() remove the folder along with the zip.
        const QString temp = QDir::temp().filePath(QStringLiteral("skill_pack_") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (!QDir().mkpath(temp))
            throw std::runtime_error("无法创建临时文件夹");
        const QString zipPath = QDir(temp).filePath((skillId.isEmpty() ? folderName : skillId) + QStringLiteral(".zip"));
        packDirectoryToZip(source, zipPath);
        QFile zip(zipPath);
        if (!zip.open(QIODevice::ReadOnly))
            throw std::runtime_error(zip.errorString().toStdString());
        // Computed over the finished zip, so the peer can compare it with the bytes it receives.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&zip))
            throw std::runtime_error("读取 zip 失败");
        return std::pair{zipPath, QString::fromLatin1(hash.result().toHex())};
    };
    try {
        const auto [zipPath, sha256] = co_await onWorker(std::move(pack));
        const std::int64_t size = QFileInfo(zipPath).size();
        // The archive is released only after it was written and hashed; until then no peer can
        // read it through _exactReads.
        offerPackedZip(zipPath);
        fileMethodsLog().info(QStringLiteral("Skill 文件夹打包完成: ") + folderPath + QStringLiteral(" → ") + zipPath + QStringLiteral(" (") +
                              formatFileSize(size) + u')');
        co_return Json{{"success", true}, {"zipFilePath", zipPath}, {"zipSize", size}, {"sha256", sha256},
                       {"skillId", skillId}, {"folderName", folderName}};
    } catch (const std::exception &e) {
        fileMethodsLog().error(QStringLiteral("Skill 文件夹打包失败: ") + QString::fromUtf8(e.what()));
        co_return Json{{"success", false}, {"error", QStringLiteral("打包失败: ") + QString::fromUtf8(e.what())}};
    }
}

// Regular files below the folder, links skipped (a link never takes files from elsewhere, and a
// link cycle never ends a walk); each file is read when the archive is written.
void DeviceFileMethods::packDirectoryToZip(const QString &folderPath, const QString &zipPath) {
    ZipWriter writer(zipPath);
    const QDir base(folderPath);
    // Hidden files are packed too. Only files are visited, so an empty folder leaves no trace in
    // the archive.
    QDirIterator it(folderPath, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QFileInfo info(file);
        if (info.isSymLink() || !info.isFile())
            continue;
        // Names are stored relative to the packed folder and with forward slashes:
        // "/skills/a/sub/x.md" packed from "/skills/a" becomes "sub/x.md".
        writer.addFile(base.relativeFilePath(file).replace(u'\\', u'/'), file);
    }
    writer.commit();
}

void DeviceFileMethods::offerPackedZip(const QString &zipPath) {
    const QString canonical = QFileInfo(zipPath).canonicalFilePath();
    // The zip lies in the temporary folder, outside the shared ones, so it needs its own release
    // for reading. The second set marks it as a file made here, which may be deleted after use.
    _exactReads.insert(canonical);
    _packedZips.insert(canonical);
    // A peer that never fetches its zip leaves nothing behind for long.
    QTimer::singleShot(kPackedZipLifetime, [alive = std::weak_ptr<bool>(_alive), this, canonical] {
        // The timer may fire after this object is gone. _alive ends with the object, so the weak
        // pointer is then expired and the captured this is not touched.
        if (!alive.expired())
            removePackedZip(canonical);
    });
}

void DeviceFileMethods::removePackedZip(const QString &canonical) {
    // streamFile() calls this for each file it finishes, so the test is what keeps ordinary shared
    // files from being deleted. It also makes the later call by the timer do nothing once the zip
    // has been fetched.
    if (!_packedZips.remove(canonical))
        return;
    _exactReads.remove(canonical);
    QFile::remove(canonical);
    // rmdir removes only an empty folder, which the temporary one is after its zip is gone.
    QDir().rmdir(QFileInfo(canonical).absolutePath());
}

RpcEventStream DeviceFileMethods::readFileStream(Json params) {
    auto controller = std::make_shared<RpcStreamController>();
    QString path, requestId, target;
    std::int64_t chunkSize = kDefaultChunkSize;
    try {
        path = fmRequiredText(params, "path");
        chunkSize = fmOptionalInteger(params, "chunkSize").value_or(kDefaultChunkSize);
    } catch (...) {
        // A wrong parameter is reported through the stream and not thrown, so the caller handles
        // one kind of failure.
        controller->addError(std::current_exception());
        controller->close();
        return controller->stream();
    }
    // A size out of range is replaced by the default, not moved to the nearest limit: both 0 and a
    // value above kRangeLimit give kDefaultChunkSize.
    if (chunkSize < 1 || chunkSize > kRangeLimit)
        chunkSize = kDefaultChunkSize;
    requestId = fmOptionalText(params, "_requestId");
    target = fmOptionalText(params, "_fromDeviceId");
    // The coroutine goes on after this function has returned; it takes its arguments by value and
    // shares the controller, so nothing here has to outlive the call.
    fireAndForget(streamFile(path, chunkSize, requestId, target, controller));
    return controller->stream();
}

// Sends the file's bytes as binary frames over the LAN connection, while the stream itself carries
// an empty chunk event per frame and a closing event with size and name. The peer can match the
// frames to its request by the requestId in them.
QCoro::Task<> DeviceFileMethods::streamFile(QString path, std::int64_t chunkSize, QString requestId, QString target,
                                            std::shared_ptr<RpcStreamController> controller) {
    try {
        fileMethodsLog().info(QStringLiteral("[RPC-HANDLER] methodReadFileStream: path=") + path + QStringLiteral(", requestId=") +
                       requestId + QStringLiteral(", toDeviceId=") + target + QStringLiteral(", _deviceId=") + _deviceId);
        const SharedFolders folders = co_await sharedFolders();
        const SharedFolders::Resolved r = resolveFor(folders, path);
        if (r.reach != SharedFolders::Reach::inside)
            throw std::runtime_error(fmOutsideText(path).toStdString());
        if (!QFileInfo(r.path).isFile())
            throw std::runtime_error((QStringLiteral("文件不存在: ") + path).toStdString());
        QFile file(r.path);
        // The length is fixed at the start. Bytes appended later are not sent, and a file that
        // shrinks ends in an empty read, which is treated as an error.
        const std::int64_t length = QFileInfo(r.path).size();
        LanClientServiceImpl *client = DeviceConnectionManager::getInstance(_deviceId).lanClient();
        fileMethodsLog().info(QStringLiteral("[RPC-HANDLER] lanClient=") + (client ? QStringLiteral("exists") : QStringLiteral("null")) +
                       QStringLiteral(", isConnected=") + (client && client->isConnected() ? QStringLiteral("true") : QStringLiteral("false")));
        if (!client || !client->isConnected())
            throw std::runtime_error("LanClient 未连接，无法发送二进制数据");
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        std::int64_t position = 0;
        // With a length of 250 and chunks of 100 the loop sends 100, 100 and 50 bytes, the third
        // marked as last. An empty file sends no frame and only the closing event, so its receiver
        // cannot rely on a last frame. Cancelling takes effect between two chunks.
        while (position < length && !controller->isCancelled()) {
            const QByteArray bytes = file.read(std::min(length - position, chunkSize));
            if (bytes.isEmpty())
                throw std::runtime_error(file.errorString().isEmpty() ? "读取中断" : file.errorString().toStdString());
            position += bytes.size();
            const bool last = position >= length;
            const QByteArray frame = buildBinaryFrame(last, bytes, requestId, target);
            fileMethodsLog().debug(QStringLiteral("[RPC-HANDLER] sending binary frame: to=%1, req=%2, len=%3, last=%4")
                                .arg(target, requestId)
                                .arg(bytes.size())
                                .arg(last ? QStringLiteral("true") : QStringLiteral("false")));
            if (client->isConnected() && client->channel())
                client->channel()->sendBinaryMessage(frame);
            controller->add(RpcStreamEvent::makeChunk(QString()));
            // Lets the socket write before the next chunk is read.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            // Fetched again because the connection may have been replaced or dropped during the
            // wait; the old pointer must not be used after it.
            client = DeviceConnectionManager::getInstance(_deviceId).lanClient();
            if (!client)
                throw std::runtime_error("LanClient 未连接，无法发送二进制数据");
        }
        file.close();
        // Done after the file is closed. An exception skips this step, so a packed zip whose
        // transfer failed can be requested again until its timer removes it.
        removePackedZip(r.path);
        controller->add(RpcStreamEvent::done(Json{{"fileSize", length}, {"fileName", fmLastSegment(path)}}));
    } catch (...) {
        // Nobody waits for this coroutine, so an error is passed to the stream, which is closed
        // afterwards in both cases.
        controller->addError(std::current_exception());
    }
    controller->close();
}

QByteArray DeviceFileMethods::buildBinaryFrame(bool last, const QByteArray &bytes, const QString &requestId,
                                               const QString &targetDeviceId) {
    // The encoder takes the target and the request before the bytes and the last flag, a different
    // order from this function's own parameters.
    return encodeBinaryChunkFrame(targetDeviceId, requestId, bytes, last);
}

QString DeviceFileMethods::formatFileSize(std::int64_t bytes) {
    // Units are powers of 1024 with one decimal from KB on: 1023 gives "1023 B", 1536 gives "1.5
    // KB" and 1048576 gives "1.0 MB".
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1073741824)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
}

} // namespace zorv::pilot
