#include "zorvpilot/agent/tool/command_sandbox.h"

#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/utils/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zorv::pilot {
namespace {

// The kernel's Landlock interface, written out so that older system headers do.
constexpr std::uint64_t kLandlockWriteFile = 1ULL << 1;
constexpr std::uint64_t kLandlockRemoveDir = 1ULL << 4;
constexpr std::uint64_t kLandlockRemoveFile = 1ULL << 5;
constexpr std::uint64_t kLandlockMakeChar = 1ULL << 6;
constexpr std::uint64_t kLandlockMakeDir = 1ULL << 7;
constexpr std::uint64_t kLandlockMakeReg = 1ULL << 8;
constexpr std::uint64_t kLandlockMakeSock = 1ULL << 9;
constexpr std::uint64_t kLandlockMakeFifo = 1ULL << 10;
constexpr std::uint64_t kLandlockMakeBlock = 1ULL << 11;
constexpr std::uint64_t kLandlockMakeSym = 1ULL << 12;
// ABI 2: moving or linking a file to another folder.
constexpr std::uint64_t kLandlockRefer = 1ULL << 13;
// ABI 3: truncating a file.
constexpr std::uint64_t kLandlockTruncate = 1ULL << 14;
constexpr unsigned kLandlockCreateRulesetVersion = 1U << 0;
constexpr int kLandlockRulePathBeneath = 1;

struct LandlockRulesetAttr {
    std::uint64_t handledAccessFs;
};

struct __attribute__((packed)) LandlockPathBeneathAttr {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
};

const Logger &sandboxLogger() {
    static const Logger logger(QStringLiteral("CommandSandbox"));
    return logger;
}

// The rights that change the file system. Reading, running and listing are not handled,
// so they stay everywhere; the network is not handled either (ABI 4), nor ioctl on
// devices (ABI 5), which writes nothing a command could not write through a path.
std::uint64_t sandboxHandledRights(int abi) {
    std::uint64_t rights = kLandlockWriteFile | kLandlockRemoveDir | kLandlockRemoveFile | kLandlockMakeChar |
                           kLandlockMakeDir | kLandlockMakeReg | kLandlockMakeSock | kLandlockMakeFifo |
                           kLandlockMakeBlock | kLandlockMakeSym;
    if (abi >= 2)
        rights |= kLandlockRefer;
    if (abi >= 3)
        rights |= kLandlockTruncate;
    return rights;
}

constexpr std::uint64_t kSandboxFileRights = kLandlockWriteFile | kLandlockTruncate;

// Devices a command writes to as a matter of course: the null devices, its terminal and
// new pseudo-terminals (script, a pager), the random devices (writing adds entropy).
const QStringList &sandboxDevices() {
    static const QStringList devices = {
        QStringLiteral("/dev/null"), QStringLiteral("/dev/zero"),   QStringLiteral("/dev/full"),
        QStringLiteral("/dev/tty"),  QStringLiteral("/dev/ptmx"),   QStringLiteral("/dev/pts"),
        QStringLiteral("/dev/random"), QStringLiteral("/dev/urandom")};
    return devices;
}

struct LandlockRuleset {
    int fd = -1;
    LandlockRuleset() = default;
    LandlockRuleset(const LandlockRuleset &) = delete;
    LandlockRuleset &operator=(const LandlockRuleset &) = delete;
    ~LandlockRuleset() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Lets the ruleset's domain write beneath `path` (a folder) or to it (a file).
void sandboxAllowOpened(int ruleset, int target, const QString &path, std::uint64_t rights) {
    struct stat status {};
    if (::fstat(target, &status) == 0 && !S_ISDIR(status.st_mode))
        rights &= kSandboxFileRights;
    LandlockPathBeneathAttr rule{rights, target};
    if (::syscall(SYS_landlock_add_rule, ruleset, kLandlockRulePathBeneath, &rule, 0) != 0)
        sandboxLogger().warn(QStringLiteral("Landlock rule refused for ") + path + QStringLiteral(": ") +
                             QString::fromLocal8Bit(::strerror(errno)));
}

void sandboxAllow(int ruleset, const QString &path, std::uint64_t rights) {
    const int target = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (target < 0)
        return;
    sandboxAllowOpened(ruleset, target, path, rights);
    ::close(target);
}

// The folder a command runs in, opened once: what is checked and what the rule is made for
// are the same folder, whatever a link on its path points to a moment later.
struct SandboxFolder {
    int fd = -1;
    QString path;
    SandboxFolder(const SandboxFolder &) = delete;
    SandboxFolder &operator=(const SandboxFolder &) = delete;
    explicit SandboxFolder(const QString &folder) {
        fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            path = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
    }
    ~SandboxFolder() {
        if (fd >= 0)
            ::close(fd);
    }
};

QString sandboxBubblewrapProgram() { return QStandardPaths::findExecutable(QStringLiteral("bwrap")); }

// Whether bubblewrap can make its namespaces here (a container may forbid them).
bool sandboxBubblewrapWorks() {
    static const bool works = [] {
        const QString program = sandboxBubblewrapProgram();
        if (program.isEmpty())
            return false;
        QProcess probe;
        probe.setProgram(program);
        probe.setArguments({QStringLiteral("--ro-bind"), QStringLiteral("/"), QStringLiteral("/"),
                            QStringLiteral("--dev-bind"), QStringLiteral("/dev"), QStringLiteral("/dev"),
                            QStringLiteral("--"), QStringLiteral("true")});
        probe.setStandardInputFile(QProcess::nullDevice());
        probe.start();
        const bool ran = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
                         probe.exitCode() == 0;
        if (!ran)
            sandboxLogger().warn(QStringLiteral("bubblewrap cannot confine commands here: ") +
                                 QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
        return ran;
    }();
    return works;
}

// The canonical form of each place that exists, without repeats.
QStringList sandboxPlaces(const QStringList &places) {
    QStringList out;
    for (const QString &place : places) {
        if (place.isEmpty())
            continue;
        const QString canonical = QFileInfo(place).canonicalFilePath();
        if (!canonical.isEmpty() && !out.contains(canonical))
            out << canonical;
    }
    return out;
}

bool sandboxBeneath(const QString &path, const QString &place) {
    if (place == u"/")
        return path.startsWith(u'/');
    return path == place || path.startsWith(place + u'/');
}

// The path as the kernel reaches it: the nearest part that exists made canonical, the
// rest appended. Empty when nothing of it exists.
QString sandboxReached(const QString &absolute, QString *existing) {
    QString head = absolute;
    QString tail;
    for (;;) {
        const QFileInfo info(head);
        if (info.exists()) {
            *existing = info.canonicalFilePath();
            return tail.isEmpty() ? *existing : QDir::cleanPath(*existing + u'/' + tail);
        }
        const qsizetype slash = head.lastIndexOf(u'/');
        if (slash < 0 || head == u"/")
            return {};
        const QString name = head.mid(slash + 1);
        tail = tail.isEmpty() ? name : name + u'/' + tail;
        head = slash == 0 ? QStringLiteral("/") : head.left(slash);
    }
}

// The words of a refusal line that may name its file: quoted parts, then what comes
// before the line's last ": ", then words with a slash from the nearest to the refusal
// on (a program's name that leads the line is none).
QStringList sandboxCandidates(const QString &line, qsizetype marker) {
    QStringList out;
    static const QRegularExpression quoted(QStringLiteral("'([^']+)'|\"([^\"]+)\"|‘([^’]+)’|“([^”]+)”|`([^'`]+)'"));
    auto found = quoted.globalMatch(line);
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        for (int group = 1; group <= 5; ++group)
            if (match.capturedLength(group) > 0)
                out << match.captured(group);
    }
    const QString before = line.left(marker);
    const qsizetype colon = before.lastIndexOf(QStringLiteral(": "));
    if (colon > 0) {
        const qsizetype start = before.lastIndexOf(QStringLiteral(": "), colon - 1);
        out << before.mid(start < 0 ? 0 : start + 2, colon - (start < 0 ? 0 : start + 2)).trimmed();
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = before.split(blanks, Qt::SkipEmptyParts);
    for (qsizetype at = words.size() - 1; at >= 0; --at) {
        QString word = words[at];
        if (at == 0 && word.endsWith(u':') && line.startsWith(word))
            continue;
        while (!word.isEmpty() && QStringLiteral(":,;()[]'\"").contains(word.back()))
            word.chop(1);
        while (!word.isEmpty() && QStringLiteral("()[]'\"").contains(word.front()))
            word.remove(0, 1);
        if (word.contains(u'/'))
            out << word;
    }
    return out;
}

} // namespace

int CommandSandbox::landlockAbi() {
    static const int abi = [] {
        const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kLandlockCreateRulesetVersion);
        const int found = version > 0 ? int(version) : 0;
        sandboxLogger().debug(found > 0 ? QStringLiteral("Landlock ABI %1").arg(found)
                                       : QStringLiteral("Landlock is not available"));
        return found;
    }();
    return abi;
}

CommandConfinement CommandSandbox::available() {
    const QByteArray chosen = qgetenv("ZORV_COMMAND_SANDBOX");
    if (chosen == "none")
        return CommandConfinement::none;
    if (chosen != "bubblewrap" && landlockAbi() >= 1)
        return CommandConfinement::landlock;
    return sandboxBubblewrapWorks() ? CommandConfinement::bubblewrap : CommandConfinement::none;
}

QString CommandSandbox::temporaryFolder() {
    static const QString folder = [] {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/zorvline-commands-XXXXXX"));
        if (!::mkdtemp(pattern.data()))
            return QString();
        return QFileInfo(QFile::decodeName(pattern)).canonicalFilePath();
    }();
    return folder;
}

bool CommandSandbox::confine(QProcess &process, const QStringList &writable, QString *failure) {
    const CommandConfinement how = available();
    const QString workingDirectory =
        process.workingDirectory().isEmpty() ? QDir::currentPath() : process.workingDirectory();
    const QString temporary = temporaryFolder();
    const auto fail = [failure](const QString &why) {
        if (failure)
            *failure = why;
        return false;
    };
    if (how == CommandConfinement::none)
        return fail(QStringLiteral("本机无法限制命令的写入"));
    // The folder was judged when the call was asked about; a link on its path may lead
    // elsewhere by now, and a command confined to the home folder or above is hardly confined.
    // A folder that is not there gets no rule: the start fails, or whatever is there by then
    // stays read-only.
    // Held until the child has started: bubblewrap binds the folder through it.
    const auto opened = std::make_shared<const SandboxFolder>(workingDirectory);
    const SandboxFolder &folder = *opened;
    if (!folder.path.isEmpty() && holdsLittle(folder.path))
        return fail(QStringLiteral("工作目录是根目录、主目录或其上层: ") + folder.path);
    const QStringList places = sandboxPlaces(QStringList{temporary} + writable);
    QProcessEnvironment environment = process.processEnvironment();
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    if (!temporary.isEmpty())
        environment.insert(QStringLiteral("TMPDIR"), temporary);
    process.setProcessEnvironment(environment);

    if (how == CommandConfinement::bubblewrap) {
        QStringList arguments = {QStringLiteral("--ro-bind"),  QStringLiteral("/"),    QStringLiteral("/"),
                                 QStringLiteral("--dev-bind"), QStringLiteral("/dev"), QStringLiteral("/dev"),
                                 QStringLiteral("--tmpfs"),    QStringLiteral("/dev/shm")};
        // The folder opened and checked is bound, through its descriptor, where its path
        // leads in the sandbox: a link swapped on the way since then leads into it too.
        if (folder.fd >= 0 && !folder.path.isEmpty())
            arguments << QStringLiteral("--bind") << QStringLiteral("/proc/self/fd/%1").arg(folder.fd) << folder.path;
        for (const QString &place : places)
            arguments << QStringLiteral("--bind") << place << place;
        arguments << QStringLiteral("--chdir") << (folder.path.isEmpty() ? workingDirectory : folder.path)
                  << QStringLiteral("--") << process.program()
                  << process.arguments();
        process.setProgram(sandboxBubblewrapProgram());
        process.setArguments(arguments);
        process.setChildProcessModifier([opened] {
            ::setpgid(0, 0);
            // bubblewrap inherits the folder's descriptor.
            if (opened->fd >= 0)
                ::fcntl(opened->fd, F_SETFD, 0);
        });
        return true;
    }

    const int abi = landlockAbi();
    const std::uint64_t handled = sandboxHandledRights(abi);
    auto ruleset = std::make_shared<LandlockRuleset>();
    const LandlockRulesetAttr attributes{handled};
    ruleset->fd = int(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset->fd < 0)
        return fail(QStringLiteral("无法建立命令沙箱: ") + QString::fromLocal8Bit(::strerror(errno)));
    if (folder.fd >= 0)
        sandboxAllowOpened(ruleset->fd, folder.fd, folder.path, handled);
    for (const QString &place : places)
        sandboxAllow(ruleset->fd, place, handled);
    for (const QString &device : sandboxDevices())
        sandboxAllow(ruleset->fd, device, kSandboxFileRights & handled);
    // Only the child is confined, and everything it starts inherits its domain. A child
    // that cannot be confined ends before it runs anything.
    process.setChildProcessModifier([ruleset] {
        ::setpgid(0, 0);
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::syscall(SYS_landlock_restrict_self, ruleset->fd, 0) != 0) {
            static const char text[] = "无法在沙箱中运行命令\n";
            [[maybe_unused]] const ssize_t written = ::write(2, text, sizeof text - 1);
            ::_exit(126);
        }
    });
    return true;
}

bool CommandSandbox::holdsLittle(const QString &workingDirectory) {
    const QString folder =
        QFileInfo(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    return folder == u"/" || (!home.isEmpty() && sandboxBeneath(home, folder));
}

QStringList CommandSandbox::writableFolders(const PermissionConfig &config) {
    QStringList out;
    const auto add = [&out](const QString &place) {
        if (!out.contains(place))
            out << place;
    };
    for (const PermissionRule &rule : config.whitelist) {
        if (rule.tool != u"file_write")
            continue;
        if (rule.mode == PermissionMatchMode::all || !rule.arg)
            return {QStringLiteral("/")};
        if (*rule.arg != u"path")
            continue;
        if (rule.mode == PermissionMatchMode::exact) {
            const QFileInfo file(rule.pattern);
            if (file.isAbsolute() && file.isFile())
                add(file.absoluteFilePath());
            continue;
        }
        // A literal folder followed by "anything": "^/a/b/.*", "/a/b(/.*)?$".
        QString folder;
        qsizetype at = rule.pattern.startsWith(u'^') ? 1 : 0;
        static const QString special = QStringLiteral(".^$|?*+()[]{}\\");
        for (; at < rule.pattern.size(); ++at) {
            const QChar c = rule.pattern[at];
            if (c == u'\\' && at + 1 < rule.pattern.size() && !rule.pattern[at + 1].isLetterOrNumber()) {
                folder += rule.pattern[++at];
                continue;
            }
            if (special.contains(c))
                break;
            folder += c;
        }
        const QString rest = rule.pattern.mid(at);
        static const QStringList beneath = {QStringLiteral(".*"), QStringLiteral(".*$"), QStringLiteral(".+"),
                                            QStringLiteral(".+$")};
        static const QStringList within = {QStringLiteral("(/.*)?"), QStringLiteral("(/.*)?$")};
        if (!folder.startsWith(u'/'))
            continue;
        if (folder.endsWith(u'/') && beneath.contains(rest))
            add(folder.size() > 1 ? folder.chopped(1) : folder);
        else if (!folder.endsWith(u'/') && within.contains(rest))
            add(folder);
    }
    return out;
}

QStringList CommandSandbox::refusedWrites(const QString &output, const QString &workingDirectory,
                                          const QStringList &writable) {
    static const QStringList markers = {QStringLiteral("Permission denied"), QStringLiteral("Read-only file system"),
                                        QStringLiteral("权限不够"), QStringLiteral("只读文件系统")};
    const QString base = workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory;
    const QStringList places = sandboxPlaces(QStringList{base, temporaryFolder()} + writable + sandboxDevices());
    QStringList refused;
    for (const QString &line : output.split(u'\n')) {
        qsizetype marker = -1;
        for (const QString &text : markers)
            if ((marker = line.indexOf(text)) >= 0)
                break;
        if (marker < 0)
            continue;
        for (const QString &candidate : sandboxCandidates(line, marker)) {
            if (candidate.isEmpty() || candidate.contains(u'\n'))
                continue;
            const QString absolute = QDir::cleanPath(QDir(base).absoluteFilePath(candidate));
            QString existing;
            const QString reached = sandboxReached(absolute, &existing);
            if (reached.isEmpty() || refused.contains(reached))
                continue;
            if (std::any_of(places.begin(), places.end(),
                            [&reached](const QString &place) { return sandboxBeneath(reached, place); }))
                continue;
            // Refused by the sandbox only where the user could have written it: in a folder
            // that exists, or a file, that the user may write.
            if (reached != existing && !QFileInfo(existing).isDir())
                continue;
            if (::access(QFile::encodeName(existing).constData(), W_OK) != 0)
                continue;
            refused << reached;
            break;
        }
    }
    return refused;
}

QString CommandSandbox::refusedWriteMessage(const QString &path) {
    return QStringLiteral("在工作区外写入被阻止: ") + path;
}

} // namespace zorv::pilot
