#pragma once
// The chat's card for a permission request: what is asked (description,
// function, and the command, file or Git details that matter), one deny button
// and a split button: "允许一次" allows this one call, its chevron opens the menu
// of allow decisions. It keeps no state: every choice goes to the
// controller, and the card changes only when its message does. A command is read
// (its risk, sub-commands and the patterns of each mode) on a worker: until then it
// shows as plain text and the menu waits for it.
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/ui/chat_message_bubble/chat_decision_controller.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QVBoxLayout;

namespace zorv {

struct PermissionCommandReading;

struct PermissionMenuEntry {
    enum class Kind { item, header, divider };
    Kind kind = Kind::item;
    QString label;
    QString icon;
    std::optional<QColor> iconColor;
    QString example;          // the second line, muted
    bool monospaceExample = false;
    bool recommended = false; // the "推荐" badge
    bool enabled = true;
    // Headers: "命令 N", the risk chip and the command.
    QString headerRisk;
    std::optional<QColor> headerRiskColor;
    QString headerCommand;
    std::function<void()> action;
};

// The menu's rows; choosing an enabled one runs its action and signals `chosen`.
class PermissionMenuPanel : public QFrame {
    Q_OBJECT
public:
    explicit PermissionMenuPanel(QList<PermissionMenuEntry> entries, QWidget *parent = nullptr);
    QList<QAbstractButton *> items() const { return _items; }
    const QList<PermissionMenuEntry> &entries() const { return _entries; }

Q_SIGNALS:
    void chosen();

private:
    QList<PermissionMenuEntry> _entries;
    QList<QAbstractButton *> _items;
};

class PermissionRequestCard : public QWidget {
    Q_OBJECT
public:
    enum class Group { command, git, resource, file, other };
    enum class State { pending, allowed, denied };

    PermissionRequestCard(ChatMessage message, ChatDecisionController *controller, QWidget *parent = nullptr);
    ~PermissionRequestCard() override;

    void setMessage(const ChatMessage &message);
    const ChatMessage &message() const { return _message; }
    Group group() const;
    State state() const;
    static Group groupOf(const QString &permissionType);

    // The decision menu's entries for the message, built anew on every call.
    QList<PermissionMenuEntry> buildPermissionMenuItems();
    // The space between the card's edge and its content.
    static constexpr int kInset = 12;
    QAbstractButton *denyButton() const { return _denyButton; }
    // "允许一次" with its chevron: opens the menu of decisions (click, Enter or Space).
    QAbstractButton *decisionButton() const { return _decisionButton; }
    QAbstractButton *detailsLink() const { return _detailsLink; }
    void toggleDecisionMenu();
    bool isDecisionMenuOpen() const;
    // Whether the message's command, if it has one, has been read.
    bool commandRead() const;
    PermissionMenuPanel *decisionMenu() const { return _menu; }

    // Where failures and copies show their text; tests record it.
    static std::function<void(QWidget *context, const QString &text)> toast;
    static void showToast(QWidget *context, const QString &text);
    // Opens the detail sheet of a message.
    static std::function<void(QWidget *context, const ChatMessage &message)> openDetails;

Q_SIGNALS:
    // The command has been read and the card shows what was found.
    void commandReadFinished();

private:
    void readCommand();
    static QCoro::Task<> readCommandOnWorker(QPointer<PermissionRequestCard> card, QString command);
    void rebuild();
    QWidget *buildTitle();
    QWidget *buildDescription();
    QWidget *buildCommandInfo();
    QWidget *buildFilePathInfo();
    QWidget *buildGitOperationInfo();
    QWidget *buildHintText();
    QWidget *buildRememberedRulesHint(int count);
    QWidget *buildDecisionResult();
    QWidget *buildActionButtons();
    QList<PermissionMenuEntry> buildCommandMenuItems(const QString &requestId, bool enabled);
    QString permissionType() const;
    std::optional<QString> requestId() const;
    std::optional<QString> argText(const char *key) const;

    static QCoro::Task<> sendDecision(QPointer<PermissionRequestCard> card, ChatDecisionController *controller,
                                      QString requestId, PermissionDecision decision);
    static QCoro::Task<> sendBashDecision(QPointer<PermissionRequestCard> card, ChatDecisionController *controller,
                                          QString requestId, CommandApprovalMode mode, std::optional<QString> pattern,
                                          QString failure);
    static QCoro::Task<> sendCustomRule(QPointer<PermissionRequestCard> card, ChatDecisionController *controller,
                                        QString requestId, QString suggestedPattern,
                                        std::optional<QString> currentValue, QString permissionType);

    ChatMessage _message;
    ChatDecisionController *_controller;
    QVBoxLayout *_layout = nullptr;
    QWidget *_body = nullptr;
    QAbstractButton *_denyButton = nullptr;
    QAbstractButton *_decisionButton = nullptr;
    QAbstractButton *_detailsLink = nullptr;
    QPointer<PermissionMenuPanel> _menu;
    // The command read last, or being read (not done yet).
    std::shared_ptr<const PermissionCommandReading> _reading;
    // The menu was asked for while the command was being read.
    bool _menuWanted = false;
};

} // namespace zorv
