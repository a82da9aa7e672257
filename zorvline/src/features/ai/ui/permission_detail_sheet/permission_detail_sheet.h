#pragma once
// Everything a permission request carries, for the user to inspect: the
// description, the function, the permission type and, by type, the command with
// its risk, the file path, the Git operation and the full arguments. It only
// displays. A command's risk is read on a worker and shown when it is there.
#include "features/ai/service/command_permission.h"
#include "features/ai/service/entity/chat_message.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace zorv {

class PermissionDetailSheet : public QWidget {
    Q_OBJECT
public:
    // A modal bottom sheet at 65 % of the window, dragged between 40 % and 95 %.
    static QCoro::Task<> show(QWidget *context, ChatMessage message);

    explicit PermissionDetailSheet(ChatMessage message, QWidget *parent = nullptr);

    struct TypeChip {
        QString label;
        QString icon;
    };
    static TypeChip permissionTypeChip(const QString &permissionType);
    static bool isFileToolType(const QString &permissionType);
    // Whether the command, if the request has one, has been read for its risk.
    bool commandRead() const { return _commandRead; }

private:
    struct CommandRisk {
        CommandRiskLevel level = CommandRiskLevel::medium;
        CommandCategory category = CommandCategory::unknown;
    };
    static QCoro::Task<> readCommand(QPointer<PermissionDetailSheet> sheet, QString command);
    QString functionName() const;
    QString permissionTypeStr() const;
    Json args() const;
    QWidget *buildHeader();
    QWidget *buildDescriptionSection();
    QWidget *buildFunctionInfoSection();
    QString command() const;
    // The command section; `risk` is none while the command is read or when it cannot be.
    QWidget *buildCommandSection(std::optional<CommandRisk> risk);
    QWidget *buildFilePathSection();
    QWidget *buildGitOperationSection();
    QWidget *buildArgumentsSection();

    ChatMessage _message;
    QPointer<QWidget> _commandSection;
    bool _commandRead = true;
};

} // namespace zorv
