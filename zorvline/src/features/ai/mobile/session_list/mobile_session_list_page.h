#pragma once
// The phone's list of conversations with AI employees (the 消息 segment of the AI message
// tab): the LAN banner, the section label and one tile per session, pinned first, pulled down
// to refresh; a tile opens its conversation, a long press offers pin, read mark and deletion.
#include "features/ai/ui/session_list/session_list_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class MobileKitText;
class MobileTouchScroll;

namespace mobile {

// The phone's session list: the shared list with a replace hook that takes the old
// controller's list over (the ids being deleted stay with the old one).
class SessionListController : public BaseSessionListController, public ui::MvcMixin {
    Q_OBJECT
public:
    using BaseSessionListController::BaseSessionListController;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

protected:
    // After a deletion's hold the phone reloads the sessions only.
    bool loadsEmployeesOnLocalRefresh() const override { return false; }
};

} // namespace mobile

// One session: avatar, name with the pinned badge, preview, online state and time, unread badge.
class MobileSessionTile : public QWidget {
    Q_OBJECT
public:
    MobileSessionTile(ChatSessionPtr session, mobile::SessionListController *controller,
                      std::function<void(const QString &)> onTap, QWidget *parent = nullptr);
    const ChatSessionPtr &session() const { return _session; }
    const QString &displayName() const { return _displayName; }
    bool isPinned() const { return _pinned; }
    bool isOnline() const { return _online; }
    // The texts shown, for tests: preview, "在线"/"离线", the time, the badge ("" when none).
    QString previewText() const;
    QString stateText() const;
    QString timeText() const;
    QString unreadText() const { return _unread; }
    QWidget *avatarView() const { return _avatar; }
    QWidget *pinnedBadge() const { return _pinnedBadge; }
    // The border colour of the card.
    QColor borderColor() const;

    // "" below 1, the count up to 99, "99+" from 100.
    static QString unreadLabel(int count);

    QCoro::Task<> showContextMenu();
    QCoro::Task<> confirmDeleteSession();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChatSessionPtr _session;
    QPointer<mobile::SessionListController> _controller;
    std::function<void(const QString &)> _onTap;
    QString _displayName;
    bool _pinned = false;
    bool _online = false;
    QString _unread;
    QWidget *_avatar = nullptr;
    QWidget *_pinnedBadge = nullptr;
    MobileKitText *_preview = nullptr;
    MobileKitText *_state = nullptr;
    MobileKitText *_time = nullptr;
};

class MobileSessionListPage : public ui::MvcView {
    Q_OBJECT
public:
    // Tiles made at first and added each time the list nears its end.
    static constexpr int tileBatch = 30;

    MobileSessionListPage(mobile::SessionListController *controller, std::function<void(const QString &)> onOpenSession,
                          QWidget *parent = nullptr);
    mobile::SessionListController *listController() const;
    QScrollArea *scrollArea() const { return _scroll; }
    MobileTouchScroll *touchScroll() const { return _touch; }
    QList<MobileSessionTile *> tiles() const { return _tiles; }
    // The banner's kind: "join", "connecting", "disconnected", or "" when none shows.
    QString bannerKind() const { return _bannerKind; }
    QWidget *banner() const { return _banner; }
    QWidget *emptyState() const { return _empty; }

protected:
    void build() override;

private:
    QWidget *makeBanner();
    void addTiles(int upTo);
    void onScrolled(int value);

    std::function<void(const QString &)> _onOpen;
    QScrollArea *_scroll = nullptr;
    MobileTouchScroll *_touch = nullptr;
    QPointer<QWidget> _body;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _banner;
    QPointer<QWidget> _empty;
    QList<MobileSessionTile *> _tiles;
    QList<ChatSessionPtr> _shown;
    QString _bannerKind;
    int _wanted = tileBatch;
};

} // namespace zorv
