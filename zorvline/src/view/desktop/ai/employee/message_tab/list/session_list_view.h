#pragma once
// A section of the AI team sidebar's conversations: "置顶" (pinned) or
// "会话" (the rest), a folding header (with "新建会话" in the second) and one
// tile per conversation of the shared session-list controller. Rebuilt by its
// owner whenever the controller or the page changes.
#include "entity/ai/chat_session.h"
#include "view/desktop/ai/desktop_ai_team_style.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace zorv {

class BaseSessionListController;
class DesktopSidebarCollapsibleSectionHeader;
class DesktopText;
class SessionPreviewTile;

enum class SessionListScope { pinned, regular };

// Metadata "isPinned" is exactly true.
bool sessionIsPinned(const ChatSession &session);
// Metadata "unreadCount" as an integer, 0 when absent.
int sessionUnreadCount(const ChatSession &session);
// Metadata "employeeId" when it is text.
std::optional<QString> sessionEmployeeId(const ChatSession &session);
// Nothing below 1, the number up to 99, "99+" from 100.
QString sessionUnreadBadgeText(int count);
// The conversations of the scope, in the list's order.
QList<std::shared_ptr<ChatSession>> sessionsInScope(const BaseSessionListController &controller, SessionListScope scope);

class SessionListView : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        BaseSessionListController *controller = nullptr;
        QString title;
        SessionListScope scope = SessionListScope::regular;
        bool showCreateButton = false;
        bool hideWhenEmpty = false;
        bool collapsed = false;
        std::function<void()> onToggleCollapsed;
        std::function<void(const QString &sessionId)> onSelect;
    };
    explicit SessionListView(Settings settings, QWidget *parent = nullptr);

    // Rebuilds the rows from the controller with the page's collapsed flag.
    void sync(bool collapsed);
    QList<SessionPreviewTile *> tiles() const { return _tiles; }
    DesktopSidebarCollapsibleSectionHeader *header() const { return _header; }
    QWidget *createButton() const { return _create; }
    // Opens the new-session dialog (the create button's action).
    void openNewSessionDialog();

private:
    Settings _settings;
    DesktopSidebarCollapsibleSectionHeader *_header = nullptr;
    QWidget *_create = nullptr;
    QWidget *_rows = nullptr;
    QList<SessionPreviewTile *> _tiles;
    QString _signature;
};

class SessionPreviewTile : public DesktopAiTeamRow {
    Q_OBJECT
public:
    SessionPreviewTile(std::shared_ptr<ChatSession> session, BaseSessionListController *controller, bool selected,
                       std::function<void()> onTap, QWidget *parent = nullptr);

    const QString &sessionId() const { return _session->id; }
    QString displayName() const;
    QString unreadText() const;
    QString previewText() const;
    QString timeText() const;
    bool showsOnlineDot() const { return _online; }
    QWidget *avatar() const { return _avatar; }
    DesktopText *nameText() const { return _name; }

protected:
    void onTap() override;
    void onSecondaryTap(const QPointF &globalPos) override;

private:
    std::shared_ptr<ChatSession> _session;
    QPointer<BaseSessionListController> _controller;
    bool _online = false;
    std::function<void()> _onTap;
    QWidget *_avatar = nullptr;
    DesktopText *_name = nullptr;
    DesktopText *_preview = nullptr;
    DesktopText *_time = nullptr;
    QWidget *_badge = nullptr;
};

} // namespace zorv
