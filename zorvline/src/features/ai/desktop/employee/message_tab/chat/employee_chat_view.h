#pragma once
// The conversation of one AI employee on the AI team page: the header over the
// thread of display groups (bubbles with avatars, tool-call panels, summary and
// file cards, the status of the user's messages, the live status row at the tail),
// or the loading and empty states. The thread keeps its last rows clear of the
// composer floating over it.
#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "features/ai/ui/chat_summary_card/summary_items.h"
#include "zorv_ui/mvc_view.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

class QStackedLayout;
class QVBoxLayout;

namespace zorv {

class ChatViewControllerBase;
class EmployeeBubbleController;
class EmployeeChatHeader;
class EmployeeChatThread;

namespace desktop {
class ChatViewController;
}

struct EmployeeChatViewInputs {
    std::function<void()> onClearSession;
    std::function<void(const SpecSummaryItem &)> onSpecTap;
    std::function<void(const TodoSummaryItem &)> onTodoTap;
    bool isDetailPanelOpen = false;
    std::function<void()> onToggleDetailPanel;
    int bottomPadding = 188;
};

class EmployeeChatView : public ui::MvcView {
    Q_OBJECT
public:
    EmployeeChatView(desktop::ChatViewController *controller, EmployeeChatViewInputs inputs, QWidget *parent = nullptr);
    ~EmployeeChatView() override;

    desktop::ChatViewController *chatController() const;
    void setInputs(EmployeeChatViewInputs inputs);
    const EmployeeChatViewInputs &inputs() const { return _inputs; }

    EmployeeChatHeader *header() const;
    EmployeeChatThread *thread() const { return _thread; }
    QWidget *loadingState() const { return _loading; }
    QWidget *emptyState() const { return _empty; }
    // What the thread area shows: "loading", "empty" or "thread".
    QString shownState() const;
    // The text of the tail status row, empty when there is none.
    QString tailText() const;

    // The thread's rows for the controller's state now.
    QList<EmployeeChatThreadRow> buildRows();

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void syncHeader();
    void retry(const QString &content);

    EmployeeChatViewInputs _inputs;
    std::unique_ptr<EmployeeBubbleController> _bubbles;
    QVBoxLayout *_column;
    QPointer<EmployeeChatHeader> _header;
    QString _headerEmployee;
    QStackedLayout *_area;
    QWidget *_loading;
    QWidget *_empty;
    EmployeeChatThread *_thread;
    // Gives the thread the rows of the controller's state now.
    void showRows();
    // Whose rows the thread holds.
    const void *_rowsOwner = nullptr;
};

} // namespace zorv
