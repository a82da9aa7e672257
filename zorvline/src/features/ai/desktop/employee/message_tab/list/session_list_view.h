#pragma once
// A section of the AI team sidebar's conversations: "置顶" (pinned) or
// "会话" (the rest), a folding header (with "新建会话" in the second) and one
// tile per conversation of the shared session-list controller. Synced by its
// owner whenever the controller or the page changes.
#include "features/ai/service/entity/chat_session.h"
#include "features/ai/ui/desktop_ai_team_style.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace zorv {

class BaseSessionListController;
class DesktopSidebarCollapsibleSectionHeader;
class LazyRowColumn;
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

// Tiles are made and placed only for the rows in and around the visible part of the sidebar,
// so a keystroke over many conversations touches a screenful of tiles. A tile is kept while
// its conversation is listed and made anew only when what it shows changed.
class SessionListView : public QWidget {
    Q_OBJECT
public:
    // Between two tiles; their inset from the sides; below the last.
    static constexpr int kGap = 2;
    static constexpr int kSide = 6;
    static constexpr int kBottom = 4;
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

    // Brings the rows up to the controller with the page's collapsed flag.
    void sync(bool collapsed);
    // The tiles made for the listed conversations, in list order: those in and near the
    // visible part of the sidebar (all of them for a short list).
    QList<SessionPreviewTile *> tiles() const;
    // The listed conversations' ids, in list order (empty while folded).
    QStringList shownIds() const;
    LazyRowColumn *column() const { return _rows; }
    DesktopSidebarCollapsibleSectionHeader *header() const { return _header; }
    QWidget *createButton() const { return _create; }
    // Opens the new-session dialog (the create button's action).
    void openNewSessionDialog();

private:
    Settings _settings;
    DesktopSidebarCollapsibleSectionHeader *_header = nullptr;
    QWidget *_create = nullptr;
    LazyRowColumn *_rows = nullptr;
    QList<std::shared_ptr<ChatSession>> _sessions;
};

class SessionPreviewTile : public DesktopAiTeamRow {
    Q_OBJECT
public:
    SessionPreviewTile(std::shared_ptr<ChatSession> session, BaseSessionListController *controller, bool selected,
                       std::function<void()> onTap, QWidget *parent = nullptr);

    const QString &sessionId() const { return _session->id; }
    // The conversation's newer entry: its time, preview and unread count shown in place (the
    // rest of the tile is as the entry it was made from).
    void rebind(std::shared_ptr<ChatSession> session);
    QString displayName() const;
    QString unreadText() const;
    QString previewText() const;
    QString timeText() const;
    bool showsOnlineDot() const { return _online; }
    QWidget *avatar() const { return _avatar; }
    DesktopText *nameText() const { return _name; }

protected:
    void onSelectedChanged() override;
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
