/*
 * Turns a zip package into a skill folder and reads and writes the config text that ties a global
 * skill record to such a folder. extractPicked derives the name from the zip file, and extract
 * runs extractInto on a worker. extractInto fills a hidden staging folder inside the root, then
 * swaps it in with two renames under one process-wide mutex. Staging has to sit in the same root
 * as the target so that rename stays on one file system. The config readers share
 * parseSkillConfig, so undecodable text reads as no config.
 */
#include "features/ai/service/skill_package/skill_package.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

namespace zorv {

namespace {

// Amounts to 0644 on Unix, without execute bits.
constexpr QFileDevice::Permissions kSkillFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
    QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Empty segments are kept, and callers rely on it: "docs/" gives "docs" and "", "/a" gives "" and
// "a". The list holds at least one segment even for empty text, so last() and first() are valid on
// it.
QStringList skillPackageSegments(const QString &path) {
    QString unified = path;
    unified.replace(u'\\', u'/');
    return unified.split(u'/');
}

bool skillPackagePlainSegment(const QString &segment) {
    if (segment.isEmpty() || segment == QStringLiteral(".") || segment == QStringLiteral(".."))
        return false;
    for (const QChar c : segment) {
        if (c.unicode() == 0 || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Matches "C:" and also "C:notes", since only the first two characters count; "ab:" does not
// match.
bool skillPackageDriveLetter(const QString &segment) {
    return segment.size() >= 2 && segment[1] == u':' && segment[0].unicode() < 128 && segment[0].isLetter();
}

// Swaps of one target never interleave, so two extractions of one name end with one
// whole package.
std::mutex &skillPackageSwapMutex() {
    // One mutex serves every target, so swaps of different names also wait for each other.
    static std::mutex mutex;
    return mutex;
}

// Call it straight after the failing system call, because later calls may overwrite errno.
QString skillPackageErrno(const char *what) {
    return QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// A folder of our own beside the target, 0700 and named so nobody else can have chosen it.
QString skillPackageStagingFolder(const QString &root, const QString &name) {
    // mkdtemp writes the chosen letters over XXXXXX in this buffer, so the buffer must be writable
    // and is decoded again afterwards for the real path.
    QByteArray pattern = QFile::encodeName(root + QStringLiteral("/.") + name + QStringLiteral(".part-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        throw SkillPackageError(skillPackageErrno("无法创建解压目录"));
    return QFile::decodeName(pattern);
}

void skillPackageRemoveEntry(const QString &path) {
    const QFileInfo info(path);
    // isDir follows links, so the link test has to be part of this condition; otherwise a link to
    // a folder would be taken for the folder itself.
    if (info.isSymLink() || !info.isDir())
        QFile::remove(path); // a link goes as a link
    else
        QDir(path).removeRecursively(); // recurses into folders, never through links
}

// On a throw the staging folder stays half filled; extractInto removes it.
void skillPackageFill(const QString &zipPath, const QString &staging, const SkillPackageLimits &limits) {
    ZipReader reader(zipPath, limits.maxInflatedBytes);
    // Counted before anything is written, and entries skipped below count too.
    if (reader.names().size() > limits.maxEntries)
        throw SkillPackageError(QStringLiteral("压缩包条目超过 %1 个").arg(limits.maxEntries));
    const QDir folder(staging);
    for (int i = 0; i < reader.names().size(); ++i) {
        const QString &stored = reader.names()[i];
        bool directory = false;
        // A refused name drops just that entry: with "../a.txt" and "docs/b.txt" in the package,
        // the second is still extracted.
        if (!SkillPackage::isSafeEntryName(stored, &directory))
            continue; // never written outside the target
        QStringList segments = skillPackageSegments(stored);
        if (directory)
            segments.removeLast();
        const QString relative = segments.join(u'/');
        const QString destination = folder.filePath(relative);
        if (directory) {
            if (!folder.mkpath(relative))
                throw SkillPackageError(QStringLiteral("无法创建目录 ") + relative);
            continue;
        }
        // A package need not list its folders, so parents are made from the file's own path:
        // "a/b/c.txt" needs "a/b", while a top-level file needs none.
        segments.removeLast();
        if (!segments.isEmpty() && !folder.mkpath(segments.join(u'/')))
            throw SkillPackageError(QStringLiteral("无法创建目录 ") + segments.join(u'/'));
        if (QFileInfo(destination).isDir())
            throw SkillPackageError(QStringLiteral("条目与目录同名: ") + relative);
        // Stored modes and link flags are not applied: a plain file of the inflated bytes.
        reader.extractTo(i, destination);
        if (!QFile::setPermissions(destination, kSkillFilePermissions))
            throw SkillPackageError(QStringLiteral("无法设置文件权限: ") + relative);
    }
}

// mkdtemp made the folder 0700. It is widened only after filling, so other users cannot look into
// a partial package.
void skillPackageOpenFolders(const QString &staging) {
    ::chmod(QFile::encodeName(staging).constData(), 0755);
}

} // namespace

// One suffix is cut at most: "a.zip.zip" gives "a.zip". A file called just ".zip" leaves an empty
// name and is refused.
std::optional<QString> SkillPackage::folderNameFromZipPath(const QString &zipPath) {
    QString name = skillPackageSegments(zipPath).last();
    if (name.endsWith(QStringLiteral(".zip")) || name.endsWith(QStringLiteral(".ZIP")))
        name.chop(4);
    if (!isAcceptedFolderName(name))
        return std::nullopt;
    return name;
}

QString SkillPackage::folderNameFromFolderPath(const QString &path) {
    const QStringList segments = skillPackageSegments(path);
    // Walking from the end skips trailing separators, so "/skills/notes/" gives "notes".
    for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
        if (!it->isEmpty())
            return *it;
    }
    return {};
}

// Separators are tested here because skillPackagePlainSegment expects text that has already been
// split.
bool SkillPackage::isAcceptedFolderName(const QString &name) {
    return !name.contains(u'/') && !name.contains(u'\\') && skillPackagePlainSegment(name) &&
           !skillPackageDriveLetter(name);
}

bool SkillPackage::isSafeEntryName(const QString &name, bool *isDirectory) {
    QStringList segments = skillPackageSegments(name);
    // An empty name splits into one segment, so it is no directory and fails the loop below. "/"
    // loses its last empty segment, and the one left is refused as well. An absolute "/etc/x"
    // fails on its empty first segment.
    const bool directory = segments.size() > 1 && segments.last().isEmpty();
    if (directory)
        segments.removeLast();
    if (isDirectory)
        *isDirectory = directory;
    if (segments.isEmpty() || skillPackageDriveLetter(segments.first()))
        return false;
    for (const QString &segment : segments) {
        if (!skillPackagePlainSegment(segment))
            return false;
    }
    return true;
}

QString SkillPackage::skillsRoot(const QString &skillsDir) {
    if (skillsDir.trimmed().isEmpty())
        throw SkillPackageError(kSkillsDirNotReady);
    return QDir(skillsDir).absolutePath();
}

QString SkillPackage::extractInto(const QString &zipPath, const QString &root, const QString &name,
                                  const SkillPackageLimits &limits) {
    // A single plain segment keeps the target a direct child of root.
    if (!isAcceptedFolderName(name))
        throw SkillPackageError(QStringLiteral("技能名称无效: ") + name);
    const QFileInfo package(zipPath);
    if (!package.isFile())
        throw SkillPackageError(QStringLiteral("压缩包不存在: ") + zipPath);
    // The shift by 20 turns bytes into the MB shown: the default of 100 << 20 reads as 100.
    if (package.size() > limits.maxPackageBytes)
        throw SkillPackageError(QStringLiteral("压缩包超过 %1 MB").arg(limits.maxPackageBytes >> 20));
    if (!QDir().mkpath(root))
        throw SkillPackageError(QStringLiteral("无法创建技能目录: ") + root);
    const QString target = QDir(root).absolutePath() + u'/' + name;
    const QString staging = skillPackageStagingFolder(QDir(root).absolutePath(), name);
    // Both handlers remove the staging folder. ZipError is reworded as SkillPackageError, while
    // other exceptions pass on unchanged.
    try {
        skillPackageFill(zipPath, staging, limits);
    } catch (const ZipError &e) {
        QDir(staging).removeRecursively();
        throw SkillPackageError(QStringLiteral("无法读取压缩包: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }
    skillPackageOpenFolders(staging);

    // Taken after the slow extraction, so packages unpack in parallel and wait only for the swap.
    const std::lock_guard<std::mutex> lock(skillPackageSwapMutex());
    const QByteArray targetBytes = QFile::encodeName(target);
    QString old;
    const QFileInfo existing(target);
    // exists() follows links and is false for a dangling one, so isSymLink is needed to move that
    // aside too.
    if (existing.exists() || existing.isSymLink()) {
        // rename cannot replace a folder that has content, so the old entry first moves to a
        // hidden, unique name beside it.
        old = QDir(root).absolutePath() + QStringLiteral("/.") + name + QStringLiteral(".old-") +
              QUuid::createUuid().toString(QUuid::Id128);
        if (::rename(targetBytes.constData(), QFile::encodeName(old).constData()) != 0) {
            const QString reason = skillPackageErrno("无法替换旧的技能目录");
            QDir(staging).removeRecursively();
            throw SkillPackageError(reason);
        }
    }
    if (::rename(QFile::encodeName(staging).constData(), targetBytes.constData()) != 0) {
        const QString reason = skillPackageErrno("无法放入技能目录");
        // The old entry goes back to its place when the new folder could not take it.
        if (!old.isEmpty())
            ::rename(QFile::encodeName(old).constData(), targetBytes.constData());
        QDir(staging).removeRecursively();
        throw SkillPackageError(reason);
    }
    // The old content is deleted only once the new folder carries the target name.
    if (!old.isEmpty())
        skillPackageRemoveEntry(old);
    return target;
}

QCoro::Task<QString> SkillPackage::extract(QString zipPath, QString root, QString name, SkillPackageLimits limits) {
    // The lambda holds its own copies, so the worker does not reach into this coroutine's
    // parameters.
    std::function<QString()> work = [zipPath, root, name, limits] { return extractInto(zipPath, root, name, limits); };
    QString path = co_await onWorker<QString>(std::move(work));
    co_return path;
}

QCoro::Task<std::optional<ExtractedSkill>> SkillPackage::extractPicked(QString zipPath, QString skillsDir,
                                                                       std::function<void(QString)> onError) {
    if (!QFileInfo(zipPath).isFile())
        co_return std::nullopt;
    const std::optional<QString> name = folderNameFromZipPath(zipPath);
    if (!name)
        co_return std::nullopt;
    QString failure;
    try {
        // Resolved inside the try, so a skills directory that is not ready reaches onError like an
        // extraction failure.
        const QString root = skillsRoot(skillsDir);
        QString path = co_await extract(zipPath, root, *name);
        co_return ExtractedSkill{*name, path};
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Called outside the try, so an exception from onError itself goes to the caller and is not
    // reported as a failed extraction.
    if (onError)
        onError(failure);
    co_return std::nullopt;
}

bool SkillPackage::namesHoldEntryFile(const QStringList &names) {
    const QString wanted = kEntryFileName.toLower();
    for (const QString &name : names) {
        // Only the last segment is compared, so full paths work as well as bare names.
        if (folderNameFromFolderPath(name).toLower() == wanted)
            return true;
    }
    return false;
}

bool SkillPackage::isValidSkillFolder(const QString &folder) {
    // QDir takes an empty path as the current directory, which must not be tested in its place.
    if (folder.isEmpty())
        return false;
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    return namesHoldEntryFile(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

std::optional<Json> SkillPackage::parseSkillConfig(const std::optional<QString> &config) {
    if (!config || config->isEmpty())
        return std::nullopt;
    try {
        Json json = parseOutsideJson(*config);
        if (!json.is_object())
            return std::nullopt;
        return json;
    } catch (...) {
        return std::nullopt;
    }
}

QString SkillPackage::folderPathOf(const std::optional<QString> &config) {
    const std::optional<Json> map = parseSkillConfig(config);
    if (!map)
        return {};
    const auto it = map->find(kFolderPathKey.toStdString());
    if (it == map->end() || !it->is_string())
        return {};
    return it->get<QString>();
}

QString SkillPackage::folderSkillConfig(const QString &folderPath, std::optional<std::int64_t> shopId) {
    Json config = Json::object();
    config[kFolderPathKey.toStdString()] = folderPath;
    if (shopId) {
        config["source"] = kShopSource;
        config["shopId"] = *shopId;
    }
    return QString::fromStdString(config.dump());
}

std::optional<std::int64_t> SkillPackage::shopIdOf(const std::optional<QString> &config) {
    const std::optional<Json> map = parseSkillConfig(config);
    if (!map)
        return std::nullopt;
    const auto source = map->find("source");
    const auto id = map->find("shopId");
    // Both fields have to fit: a "shopId" without the shop's "source", or one stored as text such
    // as "7", gives none.
    if (source == map->end() || !source->is_string() || source->get<QString>() != kShopSource || id == map->end() ||
        !id->is_number_integer())
        return std::nullopt;
    return id->get<std::int64_t>();
}

pilot::GlobalSkillEntity SkillPackage::folderSkillRecord(const QString &name, const std::optional<QString> &description,
                                                         const QString &folderPath, std::optional<std::int64_t> shopId) {
    pilot::GlobalSkillEntity skill;
    // Random ids: two skills made in one millisecond, here or on two devices, stay two.
    skill.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    skill.name = name;
    skill.description = description;
    skill.skillType = QStringLiteral("folder");
    skill.config = folderSkillConfig(folderPath, shopId);
    skill.enabled = 1;
    skill.sortOrder = 0;
    skill.deleted = 0;
    skill.createTime = Moment::now();
    // Copied rather than read from the clock again, so a new record has equal times.
    skill.updateTime = skill.createTime;
    return skill;
}

} // namespace zorv
