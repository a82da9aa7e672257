#pragma once
#include <QList>
#include <QString>

namespace zorv {

// The terminals offered by the terminal settings, in declaration order.
enum class TerminalType { powershell, cmd, zsh, bash, sh, claude };

inline const QList<TerminalType> &allTerminalTypes() {
    static const QList<TerminalType> all{TerminalType::powershell, TerminalType::cmd, TerminalType::zsh,
                                         TerminalType::bash,       TerminalType::sh,  TerminalType::claude};
    return all;
}

// The text stored under "zorvline.terminal.defaultShell".
inline QString terminalStoredText(TerminalType t) {
    switch (t) {
    case TerminalType::powershell: return QStringLiteral("powershell");
    case TerminalType::cmd: return QStringLiteral("cmd");
    case TerminalType::zsh: return QStringLiteral("zsh");
    case TerminalType::bash: return QStringLiteral("bash");
    case TerminalType::sh: return QStringLiteral("sh");
    case TerminalType::claude: return QStringLiteral("claude");
    }
    return {};
}

} // namespace zorv
