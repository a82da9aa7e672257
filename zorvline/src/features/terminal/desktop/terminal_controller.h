#pragma once
// One terminal per terminal id ("default" for the desktop terminal page, a task item's
// uuid for that item's terminal): a shell in a pseudo-terminal and the emulator model
// its views draw and type into. The registry keeps a started controller until it is
// closed, so a shell keeps running while its views come and go; an idle one lives while
// a view or page holds it, and goes (at the next turn) once nothing does. What an idle
// controller knew (working directory, type) is in the configuration for the next one.
#include "core/utils/terminal_type.h"
#include "zorv_ui/mvc_controller.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class PseudoTerminal;
class TerminalEmulator;
class TerminalSelection;

// The executable of a type (also how older versions stored the choice) and its menu label.
QString terminalTypeShell(TerminalType type);
QString terminalTypeLabel(TerminalType type);
// "TerminalType." followed by the value name.
QString terminalTypeText(TerminalType type);

// Where a started shell wants the keyboard focus; the emulator view bound to it takes it.
class TerminalFocusNode : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void requestFocus() { Q_EMIT focusRequested(); }

Q_SIGNALS:
    void focusRequested();
};

class TerminalController : public ui::MvcController,
                           public ui::MvcMixin,
                           public std::enable_shared_from_this<TerminalController> {
    Q_OBJECT
public:
    static inline const QString kGlobalWorkPathKey = QStringLiteral("terminal.globalWorkPath");
    static inline const QString kWorkPathKeyPrefix = QStringLiteral("terminal.workPath.");
    static inline const QString kDefaultShellKey = QStringLiteral("zorvline.terminal.defaultShell");
    static inline const QString kExitedText = QStringLiteral("the process exited with exit code ");
    static inline const QString kFailedText = QStringLiteral("Failed to start shell: ");

    // The registry's controller for the id, made when the id has none. The caller holds it
    // as long as it shows or uses it.
    static std::shared_ptr<TerminalController> of(const QString &terminalId);
    // The registry's controller, or null; makes nothing.
    static TerminalController *find(const QString &terminalId);
    // Every controller there is, in the order they were made.
    static QList<QPair<QString, TerminalController *>> getAllInstances();
    // Ends every running shell with its session (the program is quitting); the registry
    // lets go of them.
    static void closeAllForQuit();

    const QString terminalId;
    bool isStarted = false;
    QPointer<TerminalEmulator> terminal;
    QPointer<TerminalSelection> viewController;
    PseudoTerminal *pty() const { return _pty.get(); }
    TerminalFocusNode *const focusNode;
    std::optional<QString> workPath;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    // Starts a shell unless one is started; the start itself runs at the next turn.
    void connect(std::optional<QString> directory);
    // Starts the shell; true when it runs.
    QCoro::Task<bool> startPty();
    QString getCurrentShell();
    // The name of the shell that getCurrentShell starts ("Bash" for a login shell /bin/bash while
    // Zsh is the type left unchosen), as the start card shows it.
    QString startingShellLabel();
    TerminalType selectedTerminalType();
    void setTerminalType(TerminalType type);
    void setWorkingDirectory(const QString &path);
    QCoro::Task<> paste();
    QCoro::Task<> copySelection();
    void close();
    void restart();

    // The pause before the claude line is typed (500 ms).
    static void setClaudeDelayForTests(int ms);

private:
    explicit TerminalController(QString terminalId);
    ~TerminalController() override;
    std::optional<TerminalType> _loadTerminalType();
    void _saveWorkPathToContext();
    void _typeInTerminal(const QString &text);
    QCoro::Task<> _startDeferred(quint64 run);

    std::optional<TerminalType> _terminalType;
    bool _typeChosen = false; // a stored or picked type, not the platform's default
    std::unique_ptr<PseudoTerminal> _pty;
    quint64 _run = 0; // grows with every start and close, so late steps of an old run stop
    // The registry's hold from connect until close.
    std::shared_ptr<TerminalController> _keepWhileStarted;
};

// The working directory stored for a terminal id, when it names an existing directory.
std::optional<QString> getWorkPathFromContext(const QString &terminalId);

} // namespace zorv
