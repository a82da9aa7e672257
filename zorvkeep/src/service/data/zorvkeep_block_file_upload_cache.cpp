/*
 * Assigns each local hour one text file for lines awaiting upload and keeps that assignment in a
 * JSON list beside the files. The constructor starts loading the list; after that,
 * getCurrentCacheFile() adds entries, getUploadFiles() selects files to send and removeFile()
 * drops them. One lock guards changes to the map, and since writeCache() takes it too, the other
 * methods release it before saving. If the list cannot be read, it is rebuilt from the names of
 * the hour files.
 */
#include "zorvkeep/zorvkeep_block_file_upload_cache.h"

#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_logger.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace zorvkeep {

namespace {
// Stricter than toInt(), which would also take a sign or surrounding spaces, as in "+5".
bool isDecimalText(QStringView text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The local start of the hour named by a key of four decimal parts, if it names one.
std::optional<zorv::Moment> hourStartOfKey(const QString &key) {
    // The key "2024-03-09-14" gives the parts 2024, 3, 9 and 14, and so the start of hour 14 on
    // that day.
    const QStringList parts = key.split(u'-');
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        if (!isDecimalText(parts[i]))
            return std::nullopt;
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        // Text of digits alone can still be too large for an int, which toInt() reports through
        // ok.
        if (!ok)
            return std::nullopt;
    }
    try {
        return zorv::Moment::local(v[0], v[1], v[2], v[3]);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}
} // namespace

ZorvkeepBlockFileUploadCacheImpl::ZorvkeepBlockFileUploadCacheImpl(ZorvkeepConfig config, Clock clock)
    : _config(std::move(config)), _clock(std::move(clock)) {
    // A constructor cannot await, so loading runs on its own. It uses members of this object,
    // which therefore has to live until readCache() has finished.
    zorv::fireAndForget(readCache());
}

zorv::Moment ZorvkeepBlockFileUploadCacheImpl::now() const { return _clock ? _clock() : zorv::Moment::now(); }

QString ZorvkeepBlockFileUploadCacheImpl::_cacheFilePath() const {
    // The list shares the folder with the hour files; its ".json" ending keeps
    // rebuildFromHourFiles() from taking it for one.
    return _config.getLocalPublicBlockDir() + QStringLiteral("/block_file_cache.json");
}

QString ZorvkeepBlockFileUploadCacheImpl::hourKey(const zorv::Moment &time) {
    return FileUtils::getTimeFilePath(time.toLocal());
}

std::optional<QString> ZorvkeepBlockFileUploadCacheImpl::hourKeyOfFileName(const QString &name) {
    if (!name.endsWith(QStringLiteral(".txt")))
        return std::nullopt;
    const QString stem = name.chopped(4);
    qsizetype dash = -1;
    // Finds the fourth dash, which ends the hour. In "2024-03-09-14-<uuid>.txt" the dashes are at
    // 4, 7, 10 and 13, so the key is the first 13 characters; the dashes inside the uuid are not
    // looked at.
    for (int i = 0; i < 4; ++i) {
        dash = stem.indexOf(u'-', dash + 1);
        if (dash < 0)
            return std::nullopt;
    }
    if (dash + 1 >= stem.size())
        return std::nullopt;
    const QString key = stem.left(dash);
    if (!hourStartOfKey(key))
        return std::nullopt;
    return key;
}

// Returns the file for the hour of the given time, or of now. A new path is only entered in the
// list here; the file itself appears with the first append.
QCoro::Task<QString> ZorvkeepBlockFileUploadCacheImpl::getCurrentCacheFile(std::optional<zorv::Moment> time) {
    const QString key = hourKey(time.value_or(now()));
    if (auto known = _cacheMap.value(key))
        co_return *known;
    QString path;
    bool created = false;
    {
        auto guard = co_await _lock.lock();
        // Asked again under the lock, because another call may have added this hour while this one
        // was waiting.
        if (auto known = _cacheMap.value(key)) {
            path = *known;
        } else {
            const QString folder = _config.getLocalPublicBlockDir();
            if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
                throw FileSystemError(QStringLiteral("无法创建文件夹"), folder);
            // The uuid gives an hour that is used again after removeFile() a new name, distinct
            // from the file already uploaded.
            path = folder + u'/' + key + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                   QStringLiteral(".txt");
            _cacheMap.insert(key, path);
            created = true;
        }
    }
    // writeCache() takes _lock itself, so it has to wait until the guard above has gone out of
    // scope.
    if (created)
        co_await writeCache();
    co_return path;
}

QCoro::Task<QStringList> ZorvkeepBlockFileUploadCacheImpl::getUploadFiles(bool onlyPastHours) {
    auto guard = co_await _lock.lock();
    QStringList files;
    // Without the restriction all listed paths are returned, including the current hour and files
    // not yet created.
    if (!onlyPastHours) {
        for (const QString &key : _cacheMap.keys())
            files << *_cacheMap.value(key);
        co_return files;
    }
    const zorv::Moment threshold = now().addSeconds(-3600);
    const QStringList keys = _cacheMap.keys();
    for (const QString &key : keys) {
        const auto start = hourStartOfKey(key);
        // An hour qualifies once its start is more than 3600 seconds ago. At 14:59 hour 13 is
        // chosen and hour 14 is not; at exactly 15:00:00 hour 14 still waits, and one second later
        // it is ready.
        if (!start || !(*start < threshold))
            continue;
        const QString path = *_cacheMap.value(key);
        if (FileUtils::exist(path))
            files << path;
    }
    co_return files;
}

QCoro::Task<> ZorvkeepBlockFileUploadCacheImpl::removeFile(QString path) {
    {
        auto guard = co_await _lock.lock();
        const QStringList keys = _cacheMap.keys();
        for (const QString &key : keys) {
            // The entry goes before the file: if deletion throws, later lines of this hour get a
            // new file instead of joining the one being removed.
            if (_cacheMap.value(key) == path)
                _cacheMap.remove(key);
        }
        if (QFileInfo::exists(path))
            FileUtils::deleteFile(path);
    }
    co_await writeCache();
}

QCoro::Task<> ZorvkeepBlockFileUploadCacheImpl::readCache() {
    bool changed = false;
    {
        auto guard = co_await _lock.lock();
        const QString path = _cacheFilePath();
        if (!QFileInfo::exists(path))
            co_return;
        try {
            const zorv::Json j = zorv::parseOutsideJson(FileUtils::readAll(path));
            if (!j.is_object())
                throw ArgumentError(QStringLiteral("不是 JSON 对象"));
            // Filled apart from _cacheMap, so a bad value halfway through does not leave a partly
            // loaded list.
            OrderedStringMap loaded;
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (!it.value().is_string())
                    throw ArgumentError(QStringLiteral("值不是文本: ") + QString::fromStdString(it.key()));
                loaded.insert(QString::fromStdString(it.key()), it.value().get<QString>());
            }
            _cacheMap = std::move(loaded);
        } catch (const std::exception &e) {
            _config.logger().error(QStringLiteral("读取block文件缓存失败: ") + errorText(e), zorv::describeException(e));
            rebuildFromHourFiles();
            changed = true;
        }
        // Entries whose file no longer exists are dropped. The keys are copied first because the
        // loop removes from the map.
        const QStringList keys = _cacheMap.keys();
        for (const QString &key : keys) {
            if (!FileUtils::exist(*_cacheMap.value(key))) {
                _cacheMap.remove(key);
                changed = true;
            }
        }
    }
    if (changed)
        co_await writeCache();
}

// The hour files are the truth when the list is lost: each one found in the
// data folder is listed under its hour key. Two files of one hour (the older
// one's upload could not delete it) become one, the later lines appended.
void ZorvkeepBlockFileUploadCacheImpl::rebuildFromHourFiles() {
    _cacheMap.clear();
    const QDir folder(_config.getLocalPublicBlockDir());
    // Sorting by name makes the outcome repeatable: the first file of an hour is kept and the
    // others are merged into it.
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const auto key = hourKeyOfFileName(name);
        if (!key)
            continue;
        const QString path = folder.filePath(name);
        const auto kept = _cacheMap.value(*key);
        if (!kept) {
            _cacheMap.insert(*key, path);
            continue;
        }
        try {
            if (QFileInfo(path).size() > 0) {
                // The separator keeps the last line of the kept file from running into the first
                // line of the other. An empty file adds nothing and is just deleted.
                if (QFileInfo(*kept).size() > 0)
                    FileUtils::appendString(*kept, QStringLiteral("\n"));
                FileUtils::appendFile(*kept, path);
            }
            // Deleted only after its content has been appended; if the append throws, the file
            // stays in the folder with its lines.
            FileUtils::deleteFile(path);
        } catch (const std::exception &e) {
            _config.logger().error(QStringLiteral("读取block文件缓存失败: ") + errorText(e), zorv::describeException(e));
        }
    }
}

// Writes the whole list each time. A standard exception is logged and not passed on, so callers
// carry on with the list in memory.
QCoro::Task<> ZorvkeepBlockFileUploadCacheImpl::writeCache() {
    auto guard = co_await _lock.lock();
    try {
        zorv::Json j = zorv::Json::object();
        for (const auto &[key, path] : _cacheMap.entries())
            j[key.toStdString()] = path;
        FileUtils::writeAll(_cacheFilePath(), QByteArray::fromStdString(j.dump()));
    } catch (const std::exception &e) {
        _config.logger().error(QStringLiteral("写入block文件缓存失败: ") + errorText(e), zorv::describeException(e));
    }
}

} // namespace zorvkeep
