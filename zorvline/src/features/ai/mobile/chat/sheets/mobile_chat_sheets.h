#pragma once
// The bottom sheets of the phone chat page, each a view over a controller made fresh at each
// opening (the model sheet works on the conversation's own model selector): context and
// tools, the model choice, the pending files, the more actions, and the actions of one message.
#include "features/ai/service/entity/chat_message.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace zorv {

class ChatControllerBase;
class ChatPopupRow;
class ModelSelectorController;
class ProjectSelectorController;
struct AIConfigInfo;

namespace mobile {
class ChatViewController;
}
namespace pilot {
class CachedAgentProxy;
}

// The largest share of the window's height each sheet takes.
namespace chat_sheet_share {
inline constexpr double tools = 0.78, model = 0.62, pendingFiles = 0.78, moreActions = 0.82, messageActions = 0.6;
}

// Shows a sheet view at the bottom of the window over `context`, at most `heightShare` of its
// height; answers the value it closed with (invalid when dismissed).
QCoro::Task<QVariant> showChatSheet(QWidget *context, QWidget *sheet, double heightShare);
// Closes the sheet or dialog holding `inside`.
void closeChatPopup(QWidget *inside, const QVariant &value = {});

// A sheet's view: the surface and the body made again at each build.
class ChatSheetView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ChatSheetView(ui::MvcController *controller, QWidget *parent = nullptr);
    // The rows of the last build, for tests.
    QList<ChatPopupRow *> rows() const;
    ChatPopupRow *row(const QString &title) const;
    QString titleText() const;

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;
    // Fills the body of one build.
    virtual void fill(QVBoxLayout *body) = 0;

private:
    QPointer<QWidget> _body;
};

// ---- context and tools ----

class ChatToolsSheetController : public ui::MvcContextController {
    Q_OBJECT
public:
    using Callback = std::function<void()>;
    ChatToolsSheetController(std::shared_ptr<pilot::CachedAgentProxy> agentProxy, ChatControllerBase *chat, Callback openModelSelector,
                             Callback openPendingFiles, Callback openProjectPicker, Callback pickFiles, QObject *parent = nullptr);
    void onInitState(QWidget *context, ui::MvcView *view) override;

    const std::shared_ptr<pilot::CachedAgentProxy> &agentProxy() const { return _agentProxy; }
    ChatControllerBase *chat() const;
    bool projectLoading = true;
    bool projectLoadStarted = false;

    QString projectName() const;
    QString modelName() const;
    int fileCount() const;
    QString fileLabel() const;
    bool projectRowBusy() const;

    void openProject(QWidget *context);
    void openModel(QWidget *context);
    void openFiles(QWidget *context);
    // Closes the sheet; the callback runs once it has gone.
    void closeAndRun(QWidget *context, Callback callback);

private:
    ProjectSelectorController *projectSelector() const;
    QCoro::Task<> loadProjects();
    std::shared_ptr<pilot::CachedAgentProxy> _agentProxy;
    QPointer<ChatControllerBase> _chat;
    Callback _openModel, _openPending, _openProject, _pickFiles;
};

class ChatToolsSheetView : public ChatSheetView {
    Q_OBJECT
public:
    explicit ChatToolsSheetView(ChatToolsSheetController *controller, QWidget *parent = nullptr);
    ChatToolsSheetController *toolsController() const;
    QWidget *trayRow() const { return _trays; }

protected:
    void fill(QVBoxLayout *body) override;

private:
    QPointer<QWidget> _trays;
};

// ---- model choice ----

// The conversation's model configurations; a choice closes the sheet and selects it.
class ModelSelectorSheetView : public QWidget {
    Q_OBJECT
public:
    using Manage = std::function<QCoro::Task<>(QWidget *context)>;
    ModelSelectorSheetView(ModelSelectorController *controller, Manage onManage, QWidget *parent = nullptr);
    ~ModelSelectorSheetView() override;
    QList<ChatPopupRow *> rows() const;
    ChatPopupRow *row(const QString &title) const;
    bool showsSpinner() const;
    // "OpenAI - gpt-4o", "Anthropic - 未指定".
    static QString subtitleFor(const AIConfigInfo &config);
    static QString iconFor(const AIConfigInfo &config);
    void rebuild();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<ModelSelectorController> _controller;
    Manage _onManage;
    std::uint64_t _listener = 0;
    QPointer<QWidget> _body;
};

// ---- pending files ----

class PendingFilesSheetController : public ui::MvcContextController {
    Q_OBJECT
public:
    PendingFilesSheetController(mobile::ChatViewController *chat, std::function<QCoro::Task<>()> pickFiles, QObject *parent = nullptr);
    mobile::ChatViewController *chat() const;
    int fileCount() const;
    // Removes the file; closes the sheet when none is left.
    void removeFile(const QString &fileId);
    void clearFiles();
    QCoro::Task<> pickFile();
    // 512 B, 2.0 KB, 1.5 MB.
    static QString sizeText(qint64 bytes);

private:
    QPointer<mobile::ChatViewController> _chat;
    std::function<QCoro::Task<>()> _pickFiles;
};

class PendingFilesSheetView : public ChatSheetView {
    Q_OBJECT
public:
    explicit PendingFilesSheetView(PendingFilesSheetController *controller, QWidget *parent = nullptr);
    PendingFilesSheetController *filesController() const;

protected:
    void fill(QVBoxLayout *body) override;
};

// ---- more actions ----

class MoreActionsSheetController : public ui::MvcContextController {
    Q_OBJECT
public:
    using Callback = std::function<void()>;
    MoreActionsSheetController(ChatControllerBase *chat, Callback openEmployeeDetail, Callback stopTask, Callback switchDevice,
                               Callback openModelConfig, Callback clearSession, QObject *parent = nullptr);
    bool canStopTask() const;
    // Closes the sheet, then runs the callback.
    void runAction(QWidget *context, Callback callback);
    Callback openEmployeeDetail, stopTask, switchDevice, openModelConfig, clearSession;

private:
    QPointer<ChatControllerBase> _chat;
};

class MoreActionsSheetView : public ChatSheetView {
    Q_OBJECT
public:
    explicit MoreActionsSheetView(MoreActionsSheetController *controller, QWidget *parent = nullptr);

protected:
    void fill(QVBoxLayout *body) override;
};

// ---- one message's actions ----

enum class MessageAction { copy, saveToNote, forward, delete_, resend };

class MessageActionSheet : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onCopy, onForward;
        std::function<void()> onDelete, onResend; // none when not offered
    };
    MessageActionSheet(ChatMessage message, bool own, Callbacks callbacks, QWidget *parent = nullptr);
    // The actions offered, in order.
    static QList<MessageAction> actionsFor(const ChatMessage &message, bool own, const Callbacks &callbacks);
    static QString labelOf(MessageAction action);
    static QString iconOf(MessageAction action);
    QStringList labels() const;
    QWidget *cell(const QString &label) const;
    // Shows the sheet; the chosen action (run after the sheet has closed), none when dismissed.
    static QCoro::Task<std::optional<MessageAction>> show(QWidget *context, bool own, ChatMessage message, Callbacks callbacks);
    // Runs an action as a tap on its cell does once the sheet has gone.
    static QCoro::Task<> run(QWidget *context, MessageAction action, ChatMessage message, Callbacks callbacks);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChatMessage _message;
    QList<MessageAction> _actions;
};

} // namespace zorv
