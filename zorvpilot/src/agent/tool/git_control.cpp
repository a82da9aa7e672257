#include "git_control.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/tool/tool_path.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <unordered_set>

namespace zorv::pilot {
namespace {

// Included configuration files are followed this deep.
constexpr int kGitIncludeDepth = 5;
// A configuration file longer than this is not read (its settings are taken as unknown).
constexpr qint64 kGitConfigBytes = 1 << 20;

QStringList gitParts(const QString &path) { return path.split(u'/', Qt::SkipEmptyParts); }

bool gitNamedPart(const QStringList &parts) {
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QString &part = parts[k];
        if (part.endsWith(QStringLiteral(".git")) || part == u".gitconfig" ||
            (part == u"git" && k > 0 && parts[k - 1] == u".config"))
            return true;
    }
    return false;
}

std::atomic<std::uint64_t> gGitLookups{0};

// One folder of a path, from the root down, as far as the folders exist: where it ends in
// the path ("/" for 0) and what it holds.
struct GitLevel {
    qsizetype end = 0;
    bool dotGit = false;
    bool bare = false;
};

bool gitStatAt(int folder, const char *name, mode_t kind) {
    ++gGitLookups;
    struct stat info {};
    return ::fstatat(folder, name, &info, 0) == 0 && (kind == 0 || (info.st_mode & S_IFMT) == kind);
}

// The folders of an absolute path (links resolved) that exist, the root first. Each is
// opened from the one before it, so that a level costs the same whatever its depth and a
// path of many levels costs what its existing folders do.
std::vector<GitLevel> gitLevels(const QString &path) {
    std::vector<GitLevel> levels;
    int folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    qsizetype end = 0;
    while (folder >= 0) {
        levels.push_back({end, gitStatAt(folder, ".git", 0),
                          gitStatAt(folder, "HEAD", S_IFREG) && gitStatAt(folder, "objects", S_IFDIR)});
        qsizetype start = end;
        while (start < path.size() && path[start] == u'/')
            ++start;
        if (start >= path.size())
            break;
        qsizetype next = path.indexOf(u'/', start);
        if (next < 0)
            next = path.size();
        const QByteArray name = QFile::encodeName(path.mid(start, next - start));
        ++gGitLookups;
        const int inner = ::openat(folder, name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = inner;
        end = next;
    }
    if (folder >= 0)
        ::close(folder);
    return levels;
}

QString gitFolderAt(const QString &path, const GitLevel &level) {
    return level.end == 0 ? QStringLiteral("/") : path.left(level.end);
}

QString gitExpand(QString value, const QString &relativeTo) {
    if (value == u"~" || value.startsWith(QStringLiteral("~/")))
        value = QDir::homePath() + value.mid(1);
    if (!QDir::isAbsolutePath(value))
        value = relativeTo + u'/' + value;
    return resolveToolPath(QDir::cleanPath(value));
}

// The values of core.hooksPath and init.templateDir a configuration file and the files
// it includes set, each as written with the folder of the file that set it; false when
// a file could not be read through.
struct GitFolderSetting {
    QString value;
    QString fileFolder;
};

// Settings a repository's configuration holds that run nothing and name no program.
bool gitPlainSetting(const QString &section, bool subsection, const QString &key) {
    static const std::unordered_set<std::u16string_view> core = {
        u"repositoryformatversion", u"filemode", u"bare", u"logallrefupdates", u"ignorecase", u"precomposeunicode",
        u"symlinks", u"autocrlf", u"eol", u"safecrlf", u"quotepath", u"sharedrepository", u"compression",
        u"bigfilethreshold", u"longpaths", u"checkstat", u"trustctime", u"untrackedcache", u"splitindex",
        u"commitgraph", u"multipackindex", u"abbrev", u"whitespace", u"excludesfile"};
    const auto in = [&](std::initializer_list<std::u16string_view> keys) {
        return std::find(keys.begin(), keys.end(), std::u16string_view(reinterpret_cast<const char16_t *>(key.utf16()),
                                                                        std::size_t(key.size()))) != keys.end();
    };
    if (section == u"core" && !subsection)
        return core.count(std::u16string_view(reinterpret_cast<const char16_t *>(key.utf16()), std::size_t(key.size()))) > 0;
    if (section == u"remote" && subsection)
        return in({u"url", u"pushurl", u"fetch", u"push", u"tagopt", u"prune", u"mirror"});
    if (section == u"branch" && subsection)
        return in({u"remote", u"merge", u"rebase", u"pushremote", u"description"});
    if (section == u"submodule" && subsection)
        return in({u"url", u"active", u"branch"});
    if (subsection)
        return false;
    if (section == u"user")
        return in({u"name", u"email"});
    if (section == u"init")
        return in({u"defaultbranch"});
    if (section == u"extensions")
        return in({u"objectformat", u"worktreeconfig", u"refstorage"});
    if (section == u"lfs")
        return in({u"repositoryformatversion"});
    if (section == u"pull")
        return in({u"rebase", u"ff"});
    if (section == u"push")
        return in({u"default", u"autosetupremote"});
    if (section == u"fetch")
        return in({u"prune"});
    if (section == u"gc")
        return in({u"auto"});
    if (section == u"index")
        return in({u"version"});
    return section == u"color" || section == u"advice";
}

// Settings that name a program git runs.
bool gitProgramSetting(const QString &section, const QString &key) {
    static const std::unordered_set<std::u16string_view> keys = {
        u"fsmonitor", u"pager", u"editor", u"sshcommand", u"askpass", u"gitproxy", u"alternaterefscommand",
        u"textconv", u"command", u"external", u"driver", u"helper", u"program", u"clean", u"smudge", u"process",
        u"difffilter", u"packobjectshook", u"uploadpack", u"receivepack", u"browser", u"cmd", u"update", u"tocmd",
        u"cccmd", u"smtpserver", u"hook"};
    if (section == u"alias" || section == u"pager")
        return true;
    if (key == u"path")
        return section == u"browser" || section == u"man" || section == u"mergetool" || section == u"difftool";
    return keys.count(std::u16string_view(reinterpret_cast<const char16_t *>(key.utf16()), std::size_t(key.size()))) > 0;
}

// What one configuration file holds, as far as the gate reads it.
struct GitConfigFile {
    QString path;
    // Holds only plain settings (no include, no hooks folder, nothing that runs).
    bool plain = true;
};

bool gitReadFolders(const QString &file, int depth, QList<GitFolderSetting> &found,
                    QList<GitFolderSetting> *programs = nullptr, QList<GitConfigFile> *chain = nullptr) {
    QFile in(file);
    if (!in.exists())
        return true;
    if (depth > kGitIncludeDepth || in.size() > kGitConfigBytes || !in.open(QIODevice::ReadOnly)) {
        if (chain)
            chain->append({file, false});
        return false;
    }
    const qsizetype self = chain ? chain->size() : 0;
    if (chain)
        chain->append({file, true});
    const QString text = QString::fromUtf8(in.readAll());
    const QString folder = QFileInfo(file).absolutePath();
    QString section;
    bool subsection = false;
    bool complete = true;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            QString header = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // [section "sub"] and the old [section.sub]
            qsizetype split = 0;
            while (split < header.size() && header[split] != u'.' && !header[split].isSpace())
                ++split;
            section = header.left(split).toLower();
            subsection = split < header.size();
            line = close < 0 ? QString() : line.mid(close + 1).trimmed();
            if (line.isEmpty())
                continue;
        }
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        const QString key = (equals < 0 ? line : line.left(equals)).trimmed().toLower();
        QString value = equals < 0 ? QString() : line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        const bool plain = gitPlainSetting(section, subsection, key);
        if (chain && !plain)
            (*chain)[self].plain = false;
        if ((section == u"core" && key == u"hookspath") || (section == u"init" && key == u"templatedir")) {
            found.append({value, folder});
        } else if ((section == u"include" || section == u"includeif") && key == u"path") {
            complete = gitReadFolders(gitExpand(value, folder), depth + 1, found, programs, chain) && complete;
        } else if (gitProgramSetting(section, key)) {
            // A program named by its path ("tools/monitor", "!scripts/x --y"): rewriting
            // that file changes what git runs.
            QString program = value.startsWith(u'!') ? value.mid(1).trimmed() : value;
            const qsizetype blank = program.indexOf(QRegularExpression(QStringLiteral("\\s")));
            if (blank >= 0)
                program.truncate(blank);
            if (program.contains(u'/') && programs)
                programs->append({program, folder});
        }
    }
    return complete;
}

// The configuration files every repository reads besides its own.
QStringList gitUserConfigs() {
    QStringList files = {QStringLiteral("/etc/gitconfig"), QDir::homePath() + QStringLiteral("/.gitconfig")};
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    files.append((xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : xdg) + QStringLiteral("/git/config"));
    return files;
}

// A repository's own folder, from its work tree's ".git" (a folder, or a file that names one).
QString gitOwnFolder(const QString &workTree) {
    const QString dotGit = workTree + QStringLiteral("/.git");
    const QFileInfo info(dotGit);
    if (info.isDir())
        return dotGit;
    QFile file(dotGit);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.read(4096)).trimmed();
    if (!text.startsWith(QStringLiteral("gitdir:")))
        return {};
    return gitExpand(text.mid(7).trimmed(), workTree);
}

bool gitInside(const QString &path, const QString &folder) {
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + u'/'));
}

} // namespace

std::uint64_t gateFolderLookups() { return gGitLookups.load(); }

bool gitControlPath(const QString &path) {
    const QStringList parts = gitParts(path);
    if (gitNamedPart(parts) || path == u"/etc/gitconfig")
        return true;
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && gitInside(path, resolveToolPath(xdg + QStringLiteral("/git"))))
        return true;
    // Hooks and template folders, and programs named by their paths.
    QList<GitFolderSetting> user;
    bool complete = true;
    for (const QString &file : gitUserConfigs())
        complete = gitReadFolders(file, 0, user, &user) && complete;
    // Folders from the path up: a bare repository, or a work tree whose configuration
    // names hooks, templates or a program where the path lies.
    const std::vector<GitLevel> levels = gitLevels(path);
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        if (level->bare)
            return true;
        if (!level->dotGit)
            continue;
        const QString folder = gitFolderAt(path, *level);
        QList<GitFolderSetting> settings = user;
        const QString own = gitOwnFolder(folder);
        if (!own.isEmpty()) {
            complete = gitReadFolders(own + QStringLiteral("/config"), 0, settings, &settings) && complete;
            // A linked work tree shares the main repository's configuration.
            QFile common(own + QStringLiteral("/commondir"));
            if (common.open(QIODevice::ReadOnly))
                complete = gitReadFolders(gitExpand(QString::fromUtf8(common.read(4096)).trimmed(), own) +
                                              QStringLiteral("/config"),
                                          0, settings, &settings) &&
                           complete;
        }
        if (!complete)
            return true;
        for (const GitFolderSetting &setting : settings) {
            // A relative folder or program is taken from the work tree, as git runs hooks there.
            const QString named = gitExpand(setting.value, setting.value.startsWith(u'~') ? QString() : folder);
            if (!setting.value.isEmpty() && gitInside(path, named))
                return true;
        }
    }
    if (!complete)
        return true;
    // Absolute folders of the user's configuration apply outside repositories too.
    for (const GitFolderSetting &setting : user)
        if (QDir::isAbsolutePath(setting.value) || setting.value.startsWith(u'~'))
            if (gitInside(path, gitExpand(setting.value, setting.fileFolder)))
                return true;
    return false;
}

bool gitFindsStrayRepository(const QString &folder) {
    const std::vector<GitLevel> levels = gitLevels(folder);
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        if (level->dotGit)
            return false;
        if (level->bare)
            return level->end == 0 || !QStringView(folder).left(level->end).endsWith(QStringLiteral(".git"));
    }
    return false;
}

namespace {

// Unseen writes older than a step's judging by this much still count: file times come
// from a coarser clock.
constexpr std::int64_t kGitClockSlackMs = 2000;
// Places noted at most; beyond, the earliest time stands for everywhere.
constexpr qsizetype kGitUnseenPlaces = 4096;
// A notes file longer than this is not read (the notes are lost, as a restart loses them).
constexpr qint64 kGitNotesBytes = 16 << 20;

struct GitNotes {
    QMutex mutex;
    // Place written unseen -> the earliest time it was.
    QHash<QString, std::int64_t> unseen;
    // A repository's own folder -> when git last ran there.
    QHash<QString, std::int64_t> looks;
    // Where they are kept across runs; empty: in memory only.
    QString file;
};

GitNotes &gitNotes() {
    static GitNotes notes;
    return notes;
}

// Writes the notes to their file, whole or not at all (the mutex held).
void gitSaveNotes(const GitNotes &notes) {
    if (notes.file.isEmpty())
        return;
    Json unseen = Json::object();
    for (auto it = notes.unseen.constBegin(); it != notes.unseen.constEnd(); ++it)
        unseen[it.key().toStdString()] = *it;
    Json looks = Json::object();
    for (auto it = notes.looks.constBegin(); it != notes.looks.constEnd(); ++it)
        looks[it.key().toStdString()] = *it;
    Json all = Json::object();
    all["unseen"] = std::move(unseen);
    all["looks"] = std::move(looks);
    QSaveFile out(notes.file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(QByteArray::fromStdString(all.dump()));
    out.commit();
}

// The repository git finds from `folder`: its work tree (empty for a bare one) and its
// own folder (empty when there is none).
std::pair<QString, QString> gitRepositoryOf(const QString &folder) {
    const std::vector<GitLevel> levels = gitLevels(folder);
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        const QString here = gitFolderAt(folder, *level);
        if (level->dotGit)
            return {here, gitOwnFolder(here)};
        if (level->bare)
            return {QString(), here};
    }
    return {};
}

} // namespace

GitCheckout gitCheckoutOf(const QString &folder) {
    GitCheckout checkout;
    const auto [workTree, own] = gitRepositoryOf(folder);
    if (workTree.isEmpty() || own.isEmpty())
        return checkout;
    checkout.workTree = workTree;
    // Tracked: inside the work tree, outside the repository's own folder.
    const auto tracked = [&](const QString &path) {
        return gitInside(path, workTree) && !gitInside(path, own) && !gitInside(path, workTree + QStringLiteral("/.git"));
    };
    QList<GitFolderSetting> hooks;
    QList<GitFolderSetting> programs;
    QList<GitConfigFile> chain;
    bool complete = true;
    for (const QString &file : gitUserConfigs())
        complete = gitReadFolders(file, 0, hooks, &programs, &chain) && complete;
    complete = gitReadFolders(own + QStringLiteral("/config"), 0, hooks, &programs, &chain) && complete;
    QFile commonFile(own + QStringLiteral("/commondir"));
    if (commonFile.open(QIODevice::ReadOnly))
        complete = gitReadFolders(gitExpand(QString::fromUtf8(commonFile.read(4096)).trimmed(), own) +
                                      QStringLiteral("/config"),
                                  0, hooks, &programs, &chain) &&
                   complete;
    if (!complete) {
        checkout.changesControl = true;
        return checkout;
    }
    for (const GitConfigFile &file : std::as_const(chain))
        if (tracked(resolveToolPath(file.path)))
            checkout.changesControl = true;
    for (const GitFolderSetting &setting : std::as_const(hooks))
        if (!setting.value.isEmpty() &&
            tracked(gitExpand(setting.value, setting.value.startsWith(u'~') ? QString() : workTree)))
            checkout.changesControl = true;
    for (const GitFolderSetting &program : std::as_const(programs))
        if (tracked(gitExpand(program.value, program.value.startsWith(u'~') ? QString() : workTree)))
            checkout.changesControl = true;
    return checkout;
}

void gitKeepNotesIn(const QString &file) {
    if (file.isEmpty()) {
        GitNotes &notes = gitNotes();
        const QMutexLocker lock(&notes.mutex);
        notes.file.clear();
        return;
    }
    QHash<QString, std::int64_t> unseen;
    QHash<QString, std::int64_t> looks;
    QFile in(file);
    if (in.size() <= kGitNotesBytes && in.open(QIODevice::ReadOnly)) {
        try {
            const Json all = parseOutsideJson(in.readAll().toStdString());
            for (const auto &[name, into] : {std::pair{"unseen", &unseen}, std::pair{"looks", &looks}})
                if (all.is_object() && all.contains(name) && all.at(name).is_object())
                    for (auto it = all.at(name).begin(); it != all.at(name).end(); ++it)
                        if (it.value().is_number_integer() && into->size() < kGitUnseenPlaces)
                            into->insert(QString::fromStdString(it.key()), it.value().get<std::int64_t>());
        } catch (const std::exception &) {
            // Unreadable notes: a write anywhere, at any time, may have gone unseen.
            unseen.insert(QStringLiteral("/"), std::numeric_limits<std::int64_t>::min() / 2);
        }
    }
    GitNotes &notes = gitNotes();
    const QMutexLocker lock(&notes.mutex);
    notes.file = file;
    for (auto it = unseen.constBegin(); it != unseen.constEnd(); ++it) {
        auto found = notes.unseen.find(it.key());
        if (found == notes.unseen.end())
            notes.unseen.insert(it.key(), *it);
        else
            *found = std::min(*found, *it);
    }
    for (auto it = looks.constBegin(); it != looks.constEnd(); ++it)
        if (!notes.looks.contains(it.key()))
            notes.looks.insert(it.key(), *it);
    gitSaveNotes(notes);
}

void gitNoteUnseenWrites(const QList<QString> &places, std::int64_t at) {
    GitNotes &notes = gitNotes();
    const QMutexLocker lock(&notes.mutex);
    // Kept before the step runs: a restart after it still finds the note.
    const auto saved = qScopeGuard([&notes] { gitSaveNotes(notes); });
    for (const QString &place : places) {
        if (place.isEmpty())
            continue;
        auto found = notes.unseen.find(place);
        if (found != notes.unseen.end()) {
            *found = std::min(*found, at);
            continue;
        }
        if (notes.unseen.size() >= kGitUnseenPlaces) {
            std::int64_t earliest = at;
            for (const std::int64_t time : std::as_const(notes.unseen))
                earliest = std::min(earliest, time);
            notes.unseen.clear();
            notes.unseen.insert(QStringLiteral("/"), earliest);
            continue;
        }
        notes.unseen.insert(place, at);
    }
}

void gitNoteLooks(const QList<QString> &folders, std::int64_t at) {
    GitNotes &notes = gitNotes();
    for (const QString &folder : folders) {
        const QString own = gitRepositoryOf(folder).second;
        if (own.isEmpty())
            continue;
        const QMutexLocker lock(&notes.mutex);
        if (notes.looks.size() < kGitUnseenPlaces || notes.looks.contains(own)) {
            notes.looks.insert(own, at - kGitClockSlackMs);
            gitSaveNotes(notes);
        }
    }
}

bool gitControlChangedUnseen(const QString &folder) {
    GitNotes &notes = gitNotes();
    QHash<QString, std::int64_t> unseen;
    {
        const QMutexLocker lock(&notes.mutex);
        if (notes.unseen.isEmpty())
            return false;
        unseen = notes.unseen;
    }
    const auto [workTree, own] = gitRepositoryOf(folder);
    if (own.isEmpty())
        return false;
    std::int64_t looked = std::numeric_limits<std::int64_t>::min();
    {
        const QMutexLocker lock(&notes.mutex);
        looked = notes.looks.value(own, looked);
    }
    // Changed after an unseen write that reaches it (as named or where a link leads), and
    // after git last ran here.
    const auto changed = [&](const QString &path) {
        const QFileInfo info(path);
        if (!info.exists())
            return false;
        const std::int64_t time = info.metadataChangeTime().toMSecsSinceEpoch();
        if (time <= looked)
            return false;
        for (const QString &place : {path, resolveToolPath(path)})
            for (auto it = unseen.constBegin(); it != unseen.constEnd(); ++it)
                if ((it.key() == u"/" || gitInside(place, it.key())) && time >= *it - kGitClockSlackMs)
                    return true;
        return false;
    };
    const QString base = workTree.isEmpty() ? own : workTree;
    // The work tree's ".git" file names another folder.
    if (!workTree.isEmpty() && QFileInfo(workTree + QStringLiteral("/.git")).isFile() &&
        changed(workTree + QStringLiteral("/.git")))
        return true;
    QList<GitFolderSetting> hooks;
    QList<GitFolderSetting> programs;
    QList<GitConfigFile> chain;
    for (const QString &file : gitUserConfigs())
        gitReadFolders(file, 0, hooks, &programs, &chain);
    gitReadFolders(own + QStringLiteral("/config"), 0, hooks, &programs, &chain);
    QStringList hookFolders = {own + QStringLiteral("/hooks")};
    QFile commonFile(own + QStringLiteral("/commondir"));
    if (commonFile.open(QIODevice::ReadOnly)) {
        const QString common = gitExpand(QString::fromUtf8(commonFile.read(4096)).trimmed(), own);
        gitReadFolders(common + QStringLiteral("/config"), 0, hooks, &programs, &chain);
        hookFolders.append(common + QStringLiteral("/hooks"));
    }
    for (const GitConfigFile &file : std::as_const(chain))
        if (!file.plain && changed(file.path))
            return true;
    for (const GitFolderSetting &setting : std::as_const(hooks))
        if (!setting.value.isEmpty())
            hookFolders.append(gitExpand(setting.value, setting.value.startsWith(u'~') ? QString() : base));
    for (const QString &hooksFolder : std::as_const(hookFolders)) {
        const QFileInfoList entries =
            QDir(hooksFolder).entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries)
            if (!entry.fileName().endsWith(QStringLiteral(".sample")) && changed(entry.filePath()))
                return true;
    }
    for (const GitFolderSetting &program : std::as_const(programs))
        if (changed(gitExpand(program.value, program.value.startsWith(u'~') ? QString() : base)))
            return true;
    return false;
}

} // namespace zorv::pilot
