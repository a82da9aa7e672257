#pragma once
// One tool call of an AI conversation in full: the function, its state, its
// arguments as a list and as JSON, and its result or error. A dialog on the
// desktop platforms, a bottom sheet elsewhere. It only displays.
#include "features/ai/service/entity/chat_message.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

namespace zorv {

// What the sheet reads of a tool call: the call message, its result message once
// it has arrived, and the chat's display name of the tool.
struct ToolCallDetail {
    ChatMessage call;
    std::optional<ChatMessage> result;
    bool processing = false; // the call message is still processing
    QString chineseName;     // empty: the function name
    bool isFinished() const { return result.has_value() && !processing; }
    bool isSuccess() const;
};

class ToolCallDetailSheet : public QWidget {
    Q_OBJECT
public:
    static QCoro::Task<> show(QWidget *context, ToolCallDetail entry);
    // Whether the platform shows the sheet as a dialog (Windows, macOS, Linux).
    static bool showsAsDialog();

    explicit ToolCallDetailSheet(ToolCallDetail entry, bool dialogForm, QWidget *parent = nullptr);

    static QString getFunctionIcon(const QString &functionName);
    struct StatusChip {
        QString icon;
        QString label;
    };
    StatusChip statusChip() const;

Q_SIGNALS:
    void closeRequested();

private:
    QWidget *buildHeader();
    QWidget *buildFunctionInfo();
    QWidget *buildJsonSection(const QString &icon, const QString &text, const QString &title, bool error);

    ToolCallDetail _entry;
};

} // namespace zorv
