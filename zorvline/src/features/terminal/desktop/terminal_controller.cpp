/*
 * Runs a shell for a terminal id and carries bytes between it and the emulator. of() hands out a
 * shared controller per id; connect() makes the emulator and schedules _startDeferred(), which
 * awaits startPty(). From then on shell output goes to the emulator, and the emulator's output and
 * size changes go to the shell. Starting and closing raise _run, and steps that resume after a
 * wait compare it to find out whether they are late. The registry holds weak references, so
 * _keepWhileStarted is what keeps a started controller alive without a view.
 */
#include "features/terminal/desktop/terminal_controller.h"
#include "moc_terminal_controller.cpp"

#include "core/config/config_service.h"
#include "core/utils/small_utils.h"
#include "features/terminal/desktop/pseudo_terminal.h"
#include "features/terminal/desktop/terminal_emulator.h"
#include "features/terminal/desktop/terminal_link_state_manager.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/lazy_library.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <map>
#include <vector>

namespace zorv {
namespace {

// Ids in the order their controllers were made; a controller that went leaves its id.
struct TerminalRegistry {
    std::vector<QString> order;
    std::map<QString, std::weak_ptr<TerminalController>> controllers;

    // Drops dead ids from both containers. Erasing from the map inside the predicate is allowed
    // because erase_if walks only the vector. getAllInstances() depends on this having run: it
    // looks up each id with at(), which throws on a missing key.
    void forgetGone() {
        std::erase_if(order, [this](const QString &id) {
            const auto it = controllers.find(id);
            if (it != controllers.end() && !it->second.expired())
                return false;
            if (it != controllers.end())
                controllers.erase(it);
            return true;
        });
    }
};

TerminalRegistry &registry() {
    static TerminalRegistry r;
    return r;
}

int &claudeDelayMs() {
    static int ms = 500;
    return ms;
}

// Keeps an unset variable (nullopt) apart from one set to an empty string.
std::optional<QString> environmentValue(const char *name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

bool isExistingDirectory(const std::optional<QString> &path) {
    return path && !path->isEmpty() && QFileInfo(*path).isDir();
}

std::optional<QString> readText(const QString &key) {
    try {
        return configService().readConfig<QString>(key);
    } catch (...) {
        return std::nullopt; // another type under the key: as if nothing were stored
    }
}

// The claude line names the terminal: typed only for ids that cannot carry shell syntax.
bool isSafeTerminalIdForShell(const QString &id) {
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return id == u"default" || uuid.match(id).hasMatch();
}

} // namespace

// For claude this is a command name, not the program started: getCurrentShell() runs bash and
// startPty() types the command. _loadTerminalType() compares stored values with these strings, so
// changing one stops older settings from matching here.
QString terminalTypeShell(TerminalType type) {
    switch (type) {
    case TerminalType::powershell: return QStringLiteral("powershell.exe");
    case TerminalType::cmd: return QStringLiteral("cmd.exe");
    case TerminalType::zsh: return QStringLiteral("/bin/zsh");
    case TerminalType::bash: return QStringLiteral("/bin/bash");
    case TerminalType::sh: return QStringLiteral("/bin/sh");
    case TerminalType::claude: return QStringLiteral("claude");
    }
    return {};
}

QString terminalTypeLabel(TerminalType type) {
    switch (type) {
    case TerminalType::powershell: return QStringLiteral("PowerShell");
    case TerminalType::cmd: return QStringLiteral("CMD");
    case TerminalType::zsh: return QStringLiteral("Zsh");
    case TerminalType::bash: return QStringLiteral("Bash");
    case TerminalType::sh: return QStringLiteral("Sh");
    case TerminalType::claude: return QStringLiteral("Claude");
    }
    return {};
}

QString terminalTypeText(TerminalType type) { return QStringLiteral("TerminalType.") + terminalStoredText(type); }

// A stored directory that has since been removed counts as none, which lets onInit() fall back to
// the global one.
std::optional<QString> getWorkPathFromContext(const QString &terminalId) {
    const std::optional<QString> path = readText(TerminalController::kWorkPathKeyPrefix + terminalId);
    return isExistingDirectory(path) ? path : std::nullopt;
}

std::shared_ptr<TerminalController> TerminalController::of(const QString &terminalId) {
    TerminalRegistry &r = registry();
    if (const auto it = r.controllers.find(terminalId); it != r.controllers.end())
        if (std::shared_ptr<TerminalController> live = it->second.lock())
            return live;
    // An expired entry for this very id goes too, so appending the id below lists it once, at its
    // new place.
    r.forgetGone();
    // Deleted at a later turn: the last holder may be a view whose children still use the
    // emulator while they are destroyed.
    std::shared_ptr<TerminalController> made(new TerminalController(terminalId), [](TerminalController *c) {
        // Without an application object no event loop would carry out deleteLater().
        if (QCoreApplication::instance())
            c->deleteLater();
        else
            delete c;
    });
    r.controllers[terminalId] = made;
    r.order.push_back(terminalId);
    return made;
}

// The shared pointer from lock() is gone on return, so the result is valid only while somebody
// else holds the controller.
TerminalController *TerminalController::find(const QString &terminalId) {
    const auto &controllers = registry().controllers;
    const auto it = controllers.find(terminalId);
    return it == controllers.end() ? nullptr : it->second.lock().get();
}

QList<QPair<QString, TerminalController *>> TerminalController::getAllInstances() {
    TerminalRegistry &r = registry();
    r.forgetGone();
    QList<QPair<QString, TerminalController *>> out;
    for (const QString &id : r.order)
        out.append({id, r.controllers.at(id).lock().get()});
    return out;
}

// Unlike close(), this leaves the emulators, isStarted and the link states as they are.
void TerminalController::closeAllForQuit() {
    // Strong references for the whole call: clearing _keepWhileStarted below may drop a
    // controller's last other holder.
    std::vector<std::shared_ptr<TerminalController>> live;
    for (const auto &[id, weak] : registry().controllers)
        if (std::shared_ptr<TerminalController> controller = weak.lock())
            live.push_back(std::move(controller));
    for (const auto &controller : live) {
        // A start still waiting finds its run outdated, and with the signals cut the exits caused
        // below write nothing into the emulators.
        ++controller->_run;
        if (controller->_pty)
            controller->_pty->disconnect(controller.get());
    }
    PseudoTerminal::endAllSessions();
    for (const auto &controller : live) {
        controller->_pty.reset();
        controller->_keepWhileStarted.reset();
    }
}

void TerminalController::setClaudeDelayForTests(int ms) { claudeDelayMs() = ms; }

TerminalController::TerminalController(QString id)
    : terminalId(std::move(id)), focusNode(new TerminalFocusNode(this)) {}

// Defined here because destroying the unique_ptr needs the complete PseudoTerminal type, which the
// header only declares.
TerminalController::~TerminalController() = default;

// Only picks a directory; no shell starts before connect(). The terminal's own directory wins over
// the global one, and when neither exists workPath keeps its value.
void TerminalController::onInit(QWidget *, ui::MvcView *) {
    if (const auto own = getWorkPathFromContext(terminalId)) {
        workPath = own;
        updateView();
        return;
    }
    if (const auto global = readText(kGlobalWorkPathKey); isExistingDirectory(global))
        workPath = global;
    updateView();
}

void TerminalController::onReplace(QWidget *, ui::MvcController *previous) {
    if (!dynamic_cast<TerminalController *>(previous))
        throw std::logic_error("TerminalController replaced by a controller of another kind");
}

void TerminalController::_saveWorkPathToContext() {
    if (workPath)
        configService().writeConfig<QString>(kWorkPathKeyPrefix + terminalId, *workPath);
}

void TerminalController::connect(std::optional<QString> directory) {
    // viewController doubles as the mark of a started terminal. It is set only once the emulator
    // exists, so a start that failed for lack of the library can be tried again.
    if (viewController)
        return;
    // A missing argument does not fall back to the workPath found by onInit(): that is overwritten
    // with USERPROFILE, or with nothing where the variable is unset.
    if (!directory)
        directory = environmentValue("USERPROFILE");
    workPath = directory;
    isStarted = true;
    configService().writeConfig<QString>(kGlobalWorkPathKey, workPath);
    _saveWorkPathToContext();

    try {
        // 24 rows, 80 columns and 10000 lines of scroll-back. startPty() reads the size when it
        // runs, so a resize by a view before then already counts for the shell.
        terminal = new TerminalEmulator(24, 80, 10000, this);
    } catch (const LazyLibraryError &e) {
        // No emulator without libvterm: the start screen stays, with the reason.
        isStarted = false;
        const QString reason = kFailedText + QString::fromUtf8(e.what());
        LogUtil::error(QStringLiteral("[Terminal] ") + reason);
        showShellToast(nullptr, reason);
        updateView();
        return;
    }
    viewController = new TerminalSelection(this);
    // The controller now holds itself, a cycle that close() or closeAllForQuit() has to break.
    _keepWhileStarted = weak_from_this().lock();
    QPointer<TerminalController> self(this);
    // Until the deferred start has made _pty, bytes from the emulator are dropped.
    terminal->onOutput = [self](const QByteArray &bytes) {
        if (self && self->_pty)
            self->_pty->write(bytes);
    };
    // The argument order flips: 80 columns by 24 rows arrives as (80, 24) and is passed on as
    // resize(24, 80).
    terminal->onResize = [self](int columns, int rows, int, int) {
        if (self && self->_pty)
            self->_pty->resize(rows, columns);
    };
    // On a first start run is 1; a close() before the timer fires makes _run 2, and the start is
    // skipped.
    const quint64 run = ++_run;
    // The start waits for the end of this turn, so the views have the emulator before output arrives.
    QTimer::singleShot(0, this, [self, run] {
        if (self && self->_run == run)
            fireAndForget(self->_startDeferred(run));
    });
}

QCoro::Task<> TerminalController::_startDeferred(quint64 run) {
    QPointer<TerminalController> self(this);
    const bool started = co_await startPty();
    // self is tested first, since _run belongs to an object that may have been destroyed during
    // the wait.
    if (!self || _run != run)
        co_return;
    // A shell that did not start is not offered as a connected terminal.
    if (started)
        TerminalLinkStateManager::instance().updateState(terminalId, TerminalLinkStatus::connected);
    // Reached after a failed start too, so the views show the emulator with the failure text.
    updateView();
    focusNode->requestFocus();
}

// Works within the run that connect() opened and does not raise _run itself. A std::exception
// while starting ends as text in the emulator and a false result.
QCoro::Task<bool> TerminalController::startPty() {
    if (!terminal)
        co_return false;
    QPointer<TerminalController> self(this);
    const quint64 run = _run;
    const QString shell = getCurrentShell();
    std::optional<QString> directory = workPath;
    if (!directory)
        directory = environmentValue("USERPROFILE");
    // Read before the wait below, during which setTerminalType() may change the selection.
    const bool isClaude = selectedTerminalType() == TerminalType::claude;
    try {
        PseudoTerminal::Options options;
        options.program = shell;
        // The inherited TERM is skipped so that the list holds the key once, with the value
        // appended below.
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &key : env.keys())
            if (key != u"TERM")
                options.environment.append({key, env.value(key)});
        // What the emulator understands, whatever terminal the program was started from.
        options.environment.append({QStringLiteral("TERM"), QStringLiteral("xterm-256color")});
        // Matched on the program, not the type: a login shell such as /usr/bin/pwsh, taken from
        // SHELL, gets these arguments as well.
        if (shell.contains(u"powershell") || shell.contains(u"pwsh"))
            options.arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive")};
        options.workingDirectory = directory;
        options.rows = terminal->rows();
        options.columns = terminal->columns();
        _pty = PseudoTerminal::start(options);
        PseudoTerminal *pty = _pty.get();
        // The bytes as they come: the emulator joins a character split across two reads.
        QObject::connect(pty, &PseudoTerminal::output, this, [this](const QByteArray &bytes) {
            if (terminal)
                terminal->writeUtf8(bytes.constData(), bytes.size());
        });
        // An exit only adds a line of text; _pty, isStarted and the link state stay until close().
        QObject::connect(pty, &PseudoTerminal::exited, this, [this](int code) {
            if (terminal)
                terminal->write(kExitedText + QString::number(code));
        });
    } catch (const std::exception &e) {
        _pty.reset();
        if (terminal) {
            // The emulator gets this directly, with no terminal driver to turn LF into CR LF, so
            // the CR is needed to return to the first column.
            terminal->write(kFailedText + QString::fromUtf8(e.what()) + QStringLiteral("\r\n"));
            terminal->write(QStringLiteral("Please try selecting a different terminal type.\r\n"));
        }
        co_return false;
    }
    if (isClaude) {
        // Bash is already running and its output is displayed during this pause.
        co_await QCoro::sleepFor(std::chrono::milliseconds(claudeDelayMs()));
        // After a close() there is no shell to type into, and after a restart() the line would
        // land in the new run's shell.
        if (!self || _run != run)
            co_return false;
        if (isSafeTerminalIdForShell(terminalId))
            _typeInTerminal(QStringLiteral("claude \"本窗口任务项id：") + terminalId +
                            QStringLiteral("，后续任务项、笔记读写操作使用这个id作为当前任务项id。\""));
        else
            LogUtil::warn(QStringLiteral("[Terminal] claude not started: the terminal id is not a task item id: ") +
                          terminalId);
    }
    // Also true when the claude line was withheld, as the shell itself is running.
    co_return true;
}

// A stored "/bin/zsh" matches the executable of zsh in the loop; text that matches no executable
// is left to PlatformUtils.
std::optional<TerminalType> TerminalController::_loadTerminalType() {
    const std::optional<QString> stored = readText(kDefaultShellKey);
    if (!stored)
        return std::nullopt;
    // Older versions stored the executable.
    for (TerminalType t : allTerminalTypes())
        if (terminalTypeShell(t) == *stored)
            return t;
    return PlatformUtils::getTerminalType(stored);
}

// Resolved once and then cached, so a type stored later by another controller is not picked up
// here.
TerminalType TerminalController::selectedTerminalType() {
    if (!_terminalType) {
        _terminalType = _loadTerminalType();
        // Has to be recorded before the platform default fills the gap; afterwards the two cases
        // look the same.
        _typeChosen = _terminalType.has_value();
        if (!_terminalType)
            _terminalType = PlatformUtils::getDefaultTerminalForPlatform();
    }
    return *_terminalType;
}

QString TerminalController::getCurrentShell() {
    // This call also settles _typeChosen, so it must come before the test below.
    const TerminalType type = selectedTerminalType();
    if (type == TerminalType::claude)
        return QStringLiteral("/bin/bash");
    // The login shell stands in only while the user has not picked one.
    if (!_typeChosen && (type == TerminalType::bash || type == TerminalType::zsh || type == TerminalType::sh)) {
        // For an unchosen type the order is SHELL, the platform's default if executable, then the
        // first executable of zsh, bash and sh. With none found, the default's path is returned
        // all the same.
        const QString login = qEnvironmentVariable("SHELL");
        if (!login.isEmpty())
            return login;
        // The default left unchosen on a machine without it: a shell that is there starts instead.
        if (!QFileInfo(terminalTypeShell(type)).isExecutable())
            for (TerminalType other : {TerminalType::zsh, TerminalType::bash, TerminalType::sh})
                if (QFileInfo(terminalTypeShell(other)).isExecutable())
                    return terminalTypeShell(other);
    }
    return terminalTypeShell(type);
}

QString TerminalController::startingShellLabel() {
    const TerminalType type = selectedTerminalType();
    // Claude has to be answered here: getCurrentShell() gives /bin/bash for it, which would be
    // labelled Bash.
    if (type == TerminalType::claude || type == TerminalType::powershell || type == TerminalType::cmd)
        return terminalTypeLabel(type);
    // Only file names are compared, so /usr/local/bin/zsh still reads Zsh. With /usr/bin/fish
    // nothing matches, and the name is capitalised to Fish.
    const QString name = QFileInfo(getCurrentShell()).fileName();
    for (TerminalType t : {TerminalType::zsh, TerminalType::bash, TerminalType::sh})
        if (name == QFileInfo(terminalTypeShell(t)).fileName())
            return terminalTypeLabel(t);
    // Another login shell (fish, dash): its own name.
    return name.isEmpty() ? terminalTypeLabel(type) : name.left(1).toUpper() + name.mid(1);
}

// Takes effect at the next start; a running shell is left alone. The key is shared by all terminal
// ids, so this is also the default for controllers that have not resolved a type yet.
void TerminalController::setTerminalType(TerminalType type) {
    _terminalType = type;
    _typeChosen = true;
    configService().writeConfig<QString>(kDefaultShellKey, terminalStoredText(type));
    updateView();
}

// Stores the global directory only; the one for this id is written by connect(). A running shell
// does not change directory.
void TerminalController::setWorkingDirectory(const QString &path) {
    workPath = path;
    configService().writeConfig<QString>(kGlobalWorkPathKey, path);
    updateView();
}

void TerminalController::_typeInTerminal(const QString &text) {
    if (!terminal || !_pty)
        return;
    // CR is what the Enter key sends, so the shell runs the line at once.
    _pty->write((text + u'\r').toUtf8());
}

QCoro::Task<> TerminalController::paste() {
    if (!terminal)
        co_return;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QString text = data && data->hasText() ? data->text() : QString();
    // Pasting through the emulator turns line breaks into CR and lets libvterm add bracketed-paste
    // marks.
    if (!text.isEmpty() && terminal)
        terminal->paste(text);
}

QCoro::Task<> TerminalController::copySelection() {
    if (!terminal || !viewController)
        co_return;
    const auto range = viewController->range();
    // An empty selection leaves the clipboard as it was.
    if (!range || range->isEmpty())
        co_return;
    QGuiApplication::clipboard()->setText(terminal->bufferText(*range));
    if (viewController)
        viewController->clear();
}

void TerminalController::close() {
    // The registry's hold goes last, when this call is done with the controller.
    const std::shared_ptr<TerminalController> keep = std::move(_keepWhileStarted);
    ++_run;
    if (_pty) {
        // Cut before the kill, so the exit does not write its message into an emulator about to
        // go.
        _pty->disconnect(this);
        _pty->kill();
    }
    _pty.reset();
    if (terminal)
        terminal->deleteLater();
    if (viewController)
        viewController->deleteLater();
    // Cleared now rather than when the deferred deletion runs: updateView() below must find no
    // emulator, and connect() returns early while viewController is set, which would stop a
    // restart().
    terminal = nullptr;
    viewController = nullptr;
    isStarted = false;
    TerminalLinkStateManager::instance().updateState(terminalId, TerminalLinkStatus::disconnected);
    updateView();
}

void TerminalController::restart() {
    // close() gives up the controller's hold on itself, possibly the last one; this keeps it alive
    // until connect() takes a new hold.
    const std::shared_ptr<TerminalController> keep = weak_from_this().lock();
    close();
    // close() leaves workPath in place, so the new shell starts in the same directory.
    connect(workPath);
}

} // namespace zorv
