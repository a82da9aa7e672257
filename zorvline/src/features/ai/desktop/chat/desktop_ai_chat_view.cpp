/*
 * Shows the chat screen: a bar with the conversation selector above the current conversation, or a
 * placeholder while loading or when there is none. build() picks the state from the controller and
 * keeps the session view while the session's id stays the same. The selector opens a menu in the
 * popup overlay, built afresh each time from the controller's sessions, and a click on an entry
 * comes back through the view's event filter. The session, the menu and the session view have
 * lifetimes of their own, so the destructor lets go of each explicitly.
 */
#include "features/ai/desktop/chat/desktop_ai_chat_view.h"
#include "moc_desktop_ai_chat_view.cpp"
#include "kit/theme/text_scale.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/chat/chat_session_controller.h"
#include "features/ai/desktop/chat/chat_session_view.h"
#include "features/ai/ui/chat/desktop_ai_chat_controller.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/shared/composer_elided_label.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_icon_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/popup_stack.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

constexpr double kChatMenuWidth = 300;

// Places the conversation menu below the selector and paints its shadow.
class ChatMenuHost : public QWidget {
public:
    // The card starts at its size hint; resizeEvent() fits it to the host later. The shadow is
    // painted around the card's geometry, so each new layout of the stack has to repaint this
    // host.
    ChatMenuHost(QWidget *card, QPointF topLeft) : _card(card), _stack(new ui::PopupStack(this)), _topLeft(topLeft) {
        setAttribute(Qt::WA_TranslucentBackground);
        ui::PopupPosition p;
        p.size = QSizeF(card->sizeHint());
        p.topLeft = topLeft;
        _stack->addPopup(card, p);
        connect(_stack, &ui::PopupStack::laidOut, this, qOverload<>(&QWidget::update));
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        _stack->setGeometry(rect());
        const QSizeF hint(_card->sizeHint());
        QSizeF size(std::min(hint.width(), width() - 16.0), std::min(hint.height(), height() - _topLeft.y() - 8.0));
        // The floor of 120 by 60 comes after the limits set by the host's size and wins over them,
        // so in a very small window the card is given this size even if it reaches past the edge.
        size = size.expandedTo(QSizeF(120, 60));
        ui::PopupPosition p;
        p.size = size;
        // Keeps 8 pixels free on both sides: in a host 400 wide, a card 300 wide asked for at x
        // 150 is put at 92. The inner max keeps the upper bound from falling below 8, since
        // std::clamp needs its bounds in order.
        p.topLeft = QPointF(std::clamp(_topLeft.x(), 8.0, std::max(8.0, width() - size.width() - 8.0)), _topLeft.y());
        _stack->setPopupPosition(_card, p);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const DesktopTheme &c = currentDesktopTheme();
        paintBoxShadow(p, QRectF(_card->geometry()), DesktopLayoutTokens::popupRadius,
                       elevationShadow(8, DesktopLayoutTokens::popupShadowColor(c)));
    }

private:
    QWidget *_card;
    ui::PopupStack *_stack;
    QPointF _topLeft;
};

QLabel *chatViewLabel(const QString &text, QWidget *parent, const QString &css) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(scaledTextCss(css));
    return label;
}

} // namespace

// Builds the fixed parts once and leaves the bar and the key notice hidden; build() then shows
// what the controller's state calls for. The session view and the empty screen are not made here.
DesktopAIChatView::DesktopAIChatView(DesktopAIChatController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("DesktopAIChatView"));
    _box = new QVBoxLayout(this);
    _box->setContentsMargins(0, 0, 0, 0);
    _box->setSpacing(0);

    _topBar = new QWidget(this);
    _topBar->setObjectName(QStringLiteral("ChatTopBar"));
    auto *bar = new QHBoxLayout(_topBar);
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(8);
    auto *selectorContent = new QWidget;
    auto *row = new QHBoxLayout(selectorContent);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(8);
    auto *icon = new LucideIcon(QStringLiteral("message-circle"), 16);
    icon->setColorBuilder([] { return DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()); });
    row->addWidget(icon);
    // The title asks for its whole width and is cut to what the selector's cap leaves it.
    _selectorTitle = new ComposerElidedLabel(QStringLiteral("新对话"));
    _selectorTitle->setObjectName(QStringLiteral("ChatSelectorTitle"));
    _selectorTitle->setTextFormat(Qt::PlainText);
    _selectorTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(_selectorTitle, 1);
    auto *chevron = new LucideIcon(QStringLiteral("chevron-down"), 14);
    chevron->setColorBuilder([] { return DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()); });
    row->addWidget(chevron);
    DesktopButton::Settings s;
    s.content = selectorContent;
    s.style = [](const DesktopTheme &c) { return DesktopLayoutTokens::secondaryButtonStyle(c); };
    s.onPressed = [this] { openMenu(); };
    _selector = new DesktopButton(s);
    _selector->setObjectName(QStringLiteral("ChatSessionSelector"));
    _selector->setMaximumWidth(320);
    _selector->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    bar->addWidget(_selector);
    QPointer<DesktopAIChatController> c(controller);
    auto *plus = desktopIconButton(QStringLiteral("plus"), QStringLiteral("新建对话"), [c] {
        if (c)
            fireAndForget(c->createNewSession());
    }, 18, true);
    plus->setObjectName(QStringLiteral("ChatNewSessionButton"));
    bar->addWidget(plus);
    bar->addStretch(1);
    auto *settings = desktopIconButton(QStringLiteral("settings"), QStringLiteral("AI设置"), [c] {
        if (c)
            c->openSettings();
    }, 18);
    settings->setObjectName(QStringLiteral("ChatSettingsButton"));
    bar->addWidget(settings);
    _box->addWidget(_topBar);
    _keyNotice = new QLabel(this);
    _keyNotice->setObjectName(QStringLiteral("ChatKeyStoreNotice"));
    _keyNotice->setTextFormat(Qt::PlainText);
    _keyNotice->setWordWrap(true);
    _keyNotice->hide();
    _box->addWidget(_keyNotice);
    _loading = new QLabel(QStringLiteral("正在加载…"), this);
    _loading->setObjectName(QStringLiteral("ChatLoading"));
    _loading->setTextFormat(Qt::PlainText);
    _loading->setAlignment(Qt::AlignCenter);
    _box->addWidget(_loading, 1);
    // The notice's background is the error colour with an alpha of 24 out of 255, about 9 percent.
    // Theme colours end up as text in the style sheets, so they are written again when the theme
    // changes.
    const auto restyle = [this] {
        const DesktopTheme &t = currentDesktopTheme();
        _keyNotice->setStyleSheet(scaledTextCss(QStringLiteral("QLabel#ChatKeyStoreNotice { color: %1; background: %2; "
                                                               "font-size: 13px; padding: 8px 12px; }")
                                                    .arg(CardColors::css(t.error), CardColors::css(QColor(t.error.red(), t.error.green(),
                                                                                         t.error.blue(), 24)))));
        _loading->setStyleSheet(scaledTextCss(QStringLiteral("color: %1; font-size: 13px;")
                                                  .arg(CardColors::css(DesktopLayoutTokens::neutralMutedColor(t)))));
        _selectorTitle->setStyleSheet(scaledTextCss(QStringLiteral("color: %1; font-size: 14px; font-weight: 600;")
                                          .arg(CardColors::css(DesktopLayoutTokens::neutralTextColor(t)))));
        _topBar->setStyleSheet(QStringLiteral("QWidget#ChatTopBar { border-bottom: 1px solid %1; }")
                                   .arg(CardColors::css(DesktopLayoutTokens::neutralLineColor(t, 0.08))));
    };
    restyle();
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, restyle);
    _topBar->hide();
}

DesktopAIChatView::~DesktopAIChatView() {
    // The session view goes before the controllers it is bound to (children of the controller).
    delete _sessionView.data();
    // After this the title listener can no longer be called for this view. The menu is shown
    // through the overlay and not inside this view, so it is closed explicitly as well.
    if (ChatSessionPtr s = _titled.lock())
        s->removeListener(_titleListener);
    closeMenu();
}

DesktopAIChatController *DesktopAIChatView::chatController() const {
    return static_cast<DesktopAIChatController *>(controller());
}

// The label may show a cut title, so the full one is read from its tooltip. That is empty until
// build() has first run with a controller.
QString DesktopAIChatView::selectorTitle() const { return _selectorTitle->toolTip(); }

QWidget *DesktopAIChatView::menu() const { return _menuCard; }

// Shows the title of `session`, or the default one for null, and moves the listener when the
// session differs from the one followed. The title is shown on every call, so a new title appears
// even if the session is the same.
void DesktopAIChatView::_followTitle(const ChatSessionPtr &session) {
    const auto show = [this](const QString &title) {
        // The session tells of every streamed piece: an unchanged title is not cut again.
        if (_selectorTitle->fullText() == title && _selectorTitle->toolTip() == title)
            return;
        _selectorTitle->setToolTip(title);
        _selectorTitle->setFullText(title);
    };
    if (_titled.lock() != session) {
        if (ChatSessionPtr previous = _titled.lock())
            previous->removeListener(_titleListener);
        _titled = session;
        _titleListener = 0;
        if (session) {
            // The session stores this function, so a strong pointer to the session in it would
            // keep the session alive through itself. The label stands for the view here: once it
            // is gone, `show`, which uses the view, is not called.
            QPointer<ComposerElidedLabel> label(_selectorTitle);
            const std::weak_ptr<ChatSession> weak = session;
            _titleListener = session->addListener([label, weak, show] {
                if (ChatSessionPtr s = weak.lock(); s && label)
                    show(s->title);
            });
        }
    }
    show(session ? session->title : QStringLiteral("新对话"));
}

// Tells three states apart: not loaded, loaded without a session, and a session to show. The
// session controller is asked for only when loading is done, so the first two share the branch
// that hides the bar.
void DesktopAIChatView::build() {
    DesktopAIChatController *c = chatController();
    if (!c)
        return;
    ChatSessionController *sessionController = c->isLoaded() ? c->getCurrentSessionController() : nullptr;
    _loading->setVisible(!c->isLoaded());
    const std::optional<QString> notice = c->keyNotice();
    if (notice && _keyNotice->text() != *notice)
        _keyNotice->setText(*notice);
    _keyNotice->setVisible(notice.has_value());
    if (!sessionController) {
        _topBar->hide();
        if (_sessionView) {
            // deleteLater() leaves the old view in existence until control is back in the event
            // loop, so a call that came from it can still return. The pointer and the id are
            // cleared at once: with the id left, returning to the same session would not make a
            // new view.
            _sessionView->dispose();
            _sessionView->deleteLater();
            _sessionView = nullptr;
            _sessionViewId.clear();
        }
        if (!_emptyScreen && c->isLoaded()) {
            DesktopEmptyState::Settings s;
            s.icon = QStringLiteral("message-circle");
            s.title = QStringLiteral("点击新建对话开始");
            s.description = QStringLiteral("创建一个会话后即可选择模型并发送消息");
            QPointer<DesktopAIChatController> pc(c);
            DesktopButton::Settings b;
            b.icon = QStringLiteral("plus");
            b.label = QStringLiteral("新建对话");
            b.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
            b.onPressed = [pc] {
                if (pc)
                    fireAndForget(pc->createNewSession());
            };
            s.action = new DesktopButton(b);
            s.action->setObjectName(QStringLiteral("ChatEmptyNewButton"));
            _emptyScreen = new DesktopEmptyState(s, this);
            _emptyScreen->setObjectName(QStringLiteral("ChatEmptyScreen"));
            _box->addWidget(_emptyScreen, 1);
        }
        _followTitle(nullptr);
        return;
    }
    if (_emptyScreen) {
        _emptyScreen->deleteLater();
        _emptyScreen = nullptr;
    }
    _topBar->show();
    // Compared by id, so an update for the same session keeps its view and what that view holds,
    // such as the scroll position. Another id replaces the view.
    if (_sessionViewId != sessionController->sessionId()) {
        if (_sessionView) {
            _sessionView->dispose();
            _sessionView->deleteLater();
        }
        _sessionView = new ChatSessionView(sessionController, this);
        _sessionViewId = sessionController->sessionId();
        _box->addWidget(_sessionView, 1);
    } else if (_sessionView) {
        sessionController->updateView();
    }
    _followTitle(c->currentSession());
    // openMenu() closes the shown menu and builds it again from the current sessions. A menu
    // closed with closeMenu() does not come back, since that clears _menuCard.
    if (_menuCard)
        openMenu(); // the list changed: show it again
}

// Returns a card without a parent, for the caller to hand on. Its rows show the sessions as they
// are at this moment and do not follow them, which is why build() opens the menu again.
QWidget *DesktopAIChatView::_buildMenu(double width) {
    DesktopAIChatController *c = chatController();
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("ChatSessionMenu"));
    const DesktopTheme &theme = currentDesktopTheme();
    card->setStyleSheet(QStringLiteral("QFrame#ChatSessionMenu { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceRaisedColor(theme)),
                                 CardColors::css(DesktopLayoutTokens::floatingPanelLineColor(theme))));
    card->setFixedWidth(int(width));
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(2);
    QPointer<DesktopAIChatController> pc(c);
    QPointer<DesktopAIChatView> self(this);
    auto *create = desktopMenuItem(QStringLiteral("circle-plus"), QStringLiteral("新建会话"), [pc, self] {
        if (self)
            self->closeMenu();
        if (pc)
            fireAndForget(pc->createNewSession());
    }, false, width - 12);
    outer->addWidget(create);
    auto *line = new QFrame(card);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(CardColors::css(DesktopLayoutTokens::neutralLineColor(theme, 0.08))));
    outer->addWidget(line);
    auto *scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("ChatSessionMenuList"));
    list->setStyleSheet(QStringLiteral("QWidget#ChatSessionMenuList { background: transparent; }"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    const ChatSessionPtr current = c->currentSession();
    const QColor text = DesktopLayoutTokens::neutralTextColor(theme);
    const QColor faint = DesktopLayoutTokens::neutralFaintColor(theme);
    if (c->sessions().isEmpty()) {
        rows->addWidget(chatViewLabel(QStringLiteral("暂无会话"), list,
                                      QStringLiteral("color: %1; font-size: 13px; padding: 8px 10px;").arg(CardColors::css(faint))));
    }
    // One moment for all rows, so that their times are told against the same clock reading.
    const Moment now = Moment::now();
    for (const ChatSessionPtr &session : c->sessions()) {
        const bool isCurrent = current && current->id == session->id;
        auto *entry = new QWidget(list);
        entry->setObjectName(QStringLiteral("ChatSessionMenuEntry"));
        entry->setProperty("sessionId", session->id);
        auto *h = new QHBoxLayout(entry);
        h->setContentsMargins(10, 6, 6, 6);
        h->setSpacing(8);
        auto *leading = new LucideIcon(isCurrent ? QStringLiteral("circle-check") : QStringLiteral("message-circle"), 16,
                                       isCurrent ? theme.primary : DesktopLayoutTokens::neutralMutedColor(theme));
        h->addWidget(leading);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        const QString title = c->formatSessionTitle(*session);
        QLabel *titleLabel = chatViewLabel(QString(), entry,
                                           QStringLiteral("color: %1; font-size: 13px; font-weight: %2;")
                                               .arg(CardColors::css(isCurrent ? theme.primary : text),
                                                    isCurrent ? QStringLiteral("700") : QStringLiteral("400")));
        titleLabel->setObjectName(QStringLiteral("ChatSessionMenuTitle"));
        // Cuts the title to what the row leaves it: of a width of 300, 110 go to the margins, the
        // icon, the gaps and the delete button, and 190 stay for the text. The tooltip keeps the
        // whole title.
        titleLabel->setText(QFontMetrics(titleLabel->font()).elidedText(title, Qt::ElideRight, int(width) - 110));
        titleLabel->setToolTip(title);
        texts->addWidget(titleLabel);
        QLabel *timeLabel = chatViewLabel(c->getSessionTime(*session, now), entry,
                                          QStringLiteral("color: %1; font-size: 11px;").arg(CardColors::css(faint)));
        timeLabel->setObjectName(QStringLiteral("ChatSessionMenuTime"));
        texts->addWidget(timeLabel);
        h->addLayout(texts, 1);
        // The current session gets no delete button. The handler keeps the id instead of the
        // session, so an open menu does not hold a session alive.
        if (!isCurrent) {
            const QString id = session->id;
            auto *trash = desktopIconButton(QStringLiteral("trash-2"), QStringLiteral("删除会话"), [pc, id] {
                if (pc)
                    fireAndForget(pc->deleteSession(id));
            }, 14);
            trash->setObjectName(QStringLiteral("ChatSessionDeleteButton"));
            h->addWidget(trash);
        }
        entry->setStyleSheet(isCurrent ? QStringLiteral("QWidget#ChatSessionMenuEntry { background: %1; border-radius: 8px; }")
                                             .arg(CardColors::css(CardColors::at(theme.primary, 0.10)))
                                       : QString());
        entry->setCursor(Qt::PointingHandCursor);
        const QString id = session->id;
        // The entry is a plain widget without a click signal, so the view watches its events, and
        // the two properties tell eventFilter() that it is an entry and for which session. A
        // release over a label reaches the entry because Qt passes a mouse event that a child
        // ignores to its parent.
        entry->installEventFilter(this);
        entry->setProperty("chatSwitch", true);
        rows->addWidget(entry);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);
    // Each session counts for 50 pixels, plus 40, up to 420: 3 sessions give a list of 190 and a
    // card of 250. From the eighth session on the card stays at 480 and the rest is reached by
    // scrolling.
    const int listHeight = std::min(420, int(c->sessions().size()) * 50 + 40);
    card->setFixedHeight(listHeight + 60);
    return card;
}

// Also serves to refresh an open menu, so a popup from an earlier call is closed first. Without an
// overlay nothing is opened.
void DesktopAIChatView::openMenu() {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(this);
    if (!overlay)
        return;
    if (auto *popup = qobject_cast<ui::PopupWindowWidget *>(_menuPopup.data()))
        popup->close();
    const QPointF below = QPointF(overlay->mapFromGlobal(_selector->mapToGlobal(QPoint(0, _selector->height() + 4))));
    // At most 300 wide, at least 160, and otherwise 16 less than the overlay: 1000 gives 300, 280
    // gives 264 and 150 gives 160.
    QWidget *card = _buildMenu(std::min(kChatMenuWidth, std::max(160.0, overlay->width() - 16.0)));
    _menuCard = card;
    auto *host = new ChatMenuHost(card, below);
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true, false);
    _menuPopup = popup;
}

// Can be called with no menu open: the cast then gives null and only the pointers are cleared.
// Clearing _menuCard matters, as build() opens the menu again while it is set.
void DesktopAIChatView::closeMenu() {
    if (auto *popup = qobject_cast<ui::PopupWindowWidget *>(_menuPopup.data()))
        popup->close();
    _menuPopup = nullptr;
    _menuCard = nullptr;
}

bool DesktopAIChatView::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->property("chatSwitch").toBool()) {
        // The id is copied before the menu closes, as closing may destroy the entry being watched.
        // For the same reason the event ends here with true: Qt must not go on to deliver it to a
        // widget that may be gone.
        const QString id = watched->property("sessionId").toString();
        closeMenu();
        if (DesktopAIChatController *c = chatController())
            fireAndForget(c->switchSession(id));
        return true;
    }
    return ui::MvcView::eventFilter(watched, event);
}

// The view needs its controller on construction, so the controller's parent is set afterwards.
// Child objects are deleted only after the view's own destructor body has run, so that body can
// still rely on the controller and its children.
QWidget *buildDesktopAIChatScreen(QWidget *parent) {
    auto *controller = new DesktopAIChatController;
    auto *view = new DesktopAIChatView(controller, parent);
    controller->setParent(view);
    return view;
}

} // namespace zorv
