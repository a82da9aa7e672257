#pragma once
// Everything a permission request carries, for the user to inspect: the
// description, the function, the permission type and, by type, the command with
// its risk, the file path, the Git operation and the full arguments. It only
// displays.
#include "features/ai/service/entity/chat_message.h"

#include <QCoro/QCoroTask>
#include <QWidget>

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

private:
    QString functionName() const;
    QString permissionTypeStr() const;
    Json args() const;
    QWidget *buildHeader();
    QWidget *buildDescriptionSection();
    QWidget *buildFunctionInfoSection();
    QWidget *buildCommandSection();
    QWidget *buildFilePathSection();
    QWidget *buildGitOperationSection();
    QWidget *buildArgumentsSection();

    ChatMessage _message;
};

} // namespace zorv
