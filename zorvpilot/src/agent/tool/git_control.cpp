#include "git_control.h"

#include "zorvpilot/agent/tool/tool_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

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

bool gitLooksBare(const QString &folder) {
    return QFileInfo(folder + QStringLiteral("/HEAD")).isFile() && QFileInfo(folder + QStringLiteral("/objects")).isDir();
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

bool gitReadFolders(const QString &file, int depth, QList<GitFolderSetting> &found) {
    QFile in(file);
    if (!in.exists())
        return true;
    if (depth > kGitIncludeDepth || in.size() > kGitConfigBytes || !in.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(in.readAll());
    const QString folder = QFileInfo(file).absolutePath();
    QString section;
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
        if ((section == u"core" && key == u"hookspath") || (section == u"init" && key == u"templatedir")) {
            found.append({value, folder});
        } else if ((section == u"include" || section == u"includeif") && key == u"path") {
            complete = gitReadFolders(gitExpand(value, folder), depth + 1, found) && complete;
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

bool gitControlPath(const QString &path) {
    const QStringList parts = gitParts(path);
    if (gitNamedPart(parts) || path == u"/etc/gitconfig")
        return true;
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && gitInside(path, resolveToolPath(xdg + QStringLiteral("/git"))))
        return true;
    QList<GitFolderSetting> user;
    bool complete = true;
    for (const QString &file : gitUserConfigs())
        complete = gitReadFolders(file, 0, user) && complete;
    // Folders from the path up: a bare repository, or a work tree whose configuration
    // names hooks or templates where the path lies.
    for (qsizetype n = parts.size(); n >= 0; --n) {
        const QString folder = u'/' + QStringList(parts.mid(0, n)).join(u'/');
        if (gitLooksBare(folder))
            return true;
        if (!QFileInfo::exists(folder + QStringLiteral("/.git")))
            continue;
        QList<GitFolderSetting> settings = user;
        const QString own = gitOwnFolder(folder);
        if (!own.isEmpty()) {
            complete = gitReadFolders(own + QStringLiteral("/config"), 0, settings) && complete;
            // A linked work tree shares the main repository's configuration.
            QFile common(own + QStringLiteral("/commondir"));
            if (common.open(QIODevice::ReadOnly))
                complete = gitReadFolders(gitExpand(QString::fromUtf8(common.read(4096)).trimmed(), own) +
                                              QStringLiteral("/config"),
                                          0, settings) &&
                           complete;
        }
        if (!complete)
            return true;
        for (const GitFolderSetting &setting : settings) {
            // A relative hooks folder is taken from the work tree, as git runs hooks there.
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
    QStringList parts = gitParts(folder);
    for (qsizetype n = parts.size(); n >= 0; --n) {
        const QString here = u'/' + QStringList(parts.mid(0, n)).join(u'/');
        if (QFileInfo::exists(here + QStringLiteral("/.git")))
            return false;
        if (gitLooksBare(here))
            return n == 0 || !parts[n - 1].endsWith(QStringLiteral(".git"));
    }
    return false;
}

} // namespace zorv::pilot
