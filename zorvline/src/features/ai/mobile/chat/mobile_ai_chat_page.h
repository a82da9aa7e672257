#pragma once
// The phone page of one conversation with an AI employee ("/mobile/ai/chat/:sessionId"): the
// message list under a floating header (back, avatar with its connection dot, name with the
// device and token subtitle, more actions) and a floating composer (pending files bar, send
// file, tools, input, voice, send or stop). A view over the phone conversation controller,
// which keeps every piece of its state.
#include "features/ai/service/entity/chat_message.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace zorv {

class BackgroundContainer;
class DesktopButton;
class MobileChatMessageList;
struct SpecSummaryItem;
struct TodoSummaryItem;

namespace pilot {
struct TokenUsageRecord;
}

namespace mobile {
class ChatViewController;
}

class MobileAiChatPage;

// What the sheets and dialogs of the page and the message actions bring; an empty slot logs a line.
struct MobileAiChatSlots {
    using Open = std::function<QCoro::Task<>(MobileAiChatPage *page)>;
    Open showChatToolsSheet, showModelBottomSheet, showPendingFilesSheet, showMoreActionSheet, showDeviceSwitchDialog,
        showClearSessionDialog;
    struct MessageActions {
        std::function<void()> onCopy, onForward;
        std::function<QCoro::Task<>()> onDelete, onResend; // none when not offered
    };
    std::function<QCoro::Task<>(MobileAiChatPage *page, ChatMessage message, bool own, MessageActions actions)> showMessageActions;
    static MobileAiChatSlots &instance();
};

class MobileAiChatPage : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 56;
    static constexpr int kComposerInset = 68;
    static constexpr int kComposerInsetWithFiles = 112;

    MobileAiChatPage(mobile::ChatViewController *controller, QString sessionId, QWidget *parent = nullptr);
    ~MobileAiChatPage() override;

    mobile::ChatViewController *chatController() const;
    const QString &sessionId() const { return _sessionId; }

    // Header texts.
    QString titleText() const;
    QString deviceLabel() const;
    QStringList appBarSubtitleParts(const QString &deviceLabel) const;
    std::optional<QString> tokenTooltip() const;
    static QString formatCompactTokenCount(std::int64_t count);
    static std::optional<QString> tokenTooltipFor(const pilot::TokenUsageRecord &usage);

    // The send button's form: "stop", "send" or "disabled".
    QString sendButtonState() const;
    // The input's hint in full; the input shows it elided to one line.
    QString inputHint() const;
    // The pending files bar's lines, top to bottom; empty while it is hidden.
    QStringList pendingBarLines() const;
    // The number on the send-file button's badge, 0 without one.
    int sendFileBadge() const;
    bool isHandingOver() const { return _handingOver; }

    MobileChatMessageList *messageList() const { return _list; }
    QPlainTextEdit *input() const { return _input; }
    QWidget *sendButton() const { return _send; }
    QWidget *sendFileButton() const { return _sendFile; }
    QWidget *pendingBar() const { return _pendingBar; }
    QWidget *header() const { return _header; }
    QWidget *composer() const { return _composer; }
    QWidget *avatarView() const { return _avatarBox; }
    QWidget *titleBlock() const { return _titleBlock; }
    // Why the model configuration's key cannot be read, under the header; hidden when it can.
    QLabel *keyNotice() const { return _keyNotice; }

    // The page's operations.
    void handleBack();
    QCoro::Task<> sendInputText(QString text);
    QCoro::Task<> handlePickFile();
    QCoro::Task<> showChatToolsSheet();
    QCoro::Task<> showModelBottomSheet();
    QCoro::Task<> showProjectBottomSheet();
    QCoro::Task<> showPendingFilesSheet();
    QCoro::Task<> showMoreActionSheet();
    QCoro::Task<> showDeviceSwitchDialog();
    QCoro::Task<> handleClearSession();
    QCoro::Task<> openModelConfig();
    // After the employee moved to another device.
    QCoro::Task<> afterDeviceSwitch();
    QCoro::Task<> handleMessageLongPress(ChatMessage message, bool own);
    void openTodoDetail(const TodoSummaryItem &item);
    void openSpecEdit(const SpecSummaryItem &item);
    void toast(const QString &text);

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeComposer();
    void syncHeader();
    void syncComposer();
    void syncPendingBar();
    void syncInputHeight();
    void fitInputHint();
    void onInputEdited();
    void place();
    void pushSummaryRoute(const QString &route, const char *idKey, const QString &id);

    QString _sessionId;
    QWidget *_stage = nullptr;
    BackgroundContainer *_background = nullptr;
    QColor _backgroundColour;
    MobileChatMessageList *_list = nullptr;
    QWidget *_header = nullptr;
    QLabel *_keyNotice = nullptr;
    QWidget *_avatarBox = nullptr;
    QWidget *_dot = nullptr;
    QPointer<QWidget> _avatar;
    QString _avatarKey;
    QWidget *_titleBlock = nullptr;
    QLabel *_title = nullptr;
    QLabel *_subtitle = nullptr;
    QWidget *_composer = nullptr;
    QWidget *_pendingBar = nullptr;
    QWidget *_inputBox = nullptr;
    QPlainTextEdit *_input = nullptr;
    QWidget *_send = nullptr;
    QWidget *_sendFile = nullptr;
    bool _syncingInput = false;
    bool _handingOver = false;
};

// The builder of "/mobile/ai/chat/:sessionId".
void installMobileAiChatRoutes();

} // namespace zorv
