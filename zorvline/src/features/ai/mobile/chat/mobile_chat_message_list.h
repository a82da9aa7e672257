#pragma once
// The phone chat page's message list: the loading view until the conversation has its agent
// proxy, the empty view, or the conversation's groups anchored at the bottom (finished groups,
// the growing one, a pending confirm or permission request and, while the employee works, the
// tail status line), each item keyed "mobile-chat-list-item:" and the item's key. Bubbles are
// in phone style; a long press on a message opens its actions.
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/entity/message_group.h"
#include "features/ai/ui/chat_summary_card/summary_items.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace zorv {

class ChatControllerBase;
class EmployeeBubbleController;
class EmployeeChatThread;
struct EmployeeChatThreadRow;

namespace mobile {
class ChatViewController;
}

struct MobileChatMessageListInputs {
    // A long press on a message; `own` for the user's own messages.
    std::function<void(const ChatMessage &message, bool own)> onLongPress;
    std::function<void(const TodoSummaryItem &)> onTodoTap;
    std::function<void(const SpecSummaryItem &)> onSpecTap;
    std::function<void(const QString &)> onToast;
};

class MobileChatMessageList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 720;
    static constexpr int kTopInset = 4;
    static constexpr int kBottomInset = 12;
    static constexpr int kNarrowWidth = 370;

    MobileChatMessageList(mobile::ChatViewController *chat, MobileChatMessageListInputs inputs, QWidget *parent = nullptr);
    ~MobileChatMessageList() override;

    // Brings the list up to the controller's state.
    void sync();

    // "user:m1:a1,a2": the group type's name, the main message id, the attachments' ids.
    static QString messageGroupListKey(const MessageGroup &group);
    // 12 below a width of 370, else 14.
    static int sideInset(int width);
    // The tail line's text for the controller's state.
    static QString tailStatusText(const ChatControllerBase &chat);
    static bool shouldAnimateWindowStatus(const ChatControllerBase &chat);

    // What the area shows: "loading", "empty" or "list".
    QString shownState() const;
    // The keys of the items, top to bottom ("mobile-chat-list-item:..." each).
    QStringList itemKeys() const;
    EmployeeChatThread *thread() const { return _thread; }
    QWidget *itemWidget(const QString &itemKey) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<EmployeeChatThreadRow> buildRows();
    // The rows of the last build's finished groups, for the next build to take again.
    struct RowCache;
    std::unique_ptr<RowCache> _rowCache;

    QPointer<mobile::ChatViewController> _chat;
    MobileChatMessageListInputs _inputs;
    std::unique_ptr<EmployeeBubbleController> _bubbles;
    QStackedLayout *_area = nullptr;
    QWidget *_loading = nullptr;
    QWidget *_empty = nullptr;
    // The conversation's employee does not exist; the conversation could not be opened.
    QWidget *_missing = nullptr;
    QWidget *_failed = nullptr;
    QString _failedText;
    EmployeeChatThread *_thread = nullptr;
};

} // namespace zorv
