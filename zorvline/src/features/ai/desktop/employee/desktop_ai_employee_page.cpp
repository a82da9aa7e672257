/*
 * Builds the AI team page in layers that are renewed at different rates. The body, a split of
 * sidebar and main area, is made by the first build() and then kept. The frame around it is remade
 * when the titles, the collapse state or the update flag change, and the main content is replaced
 * when contentKey() gives a new key. Clicks in the sidebar go to the page controller, and build()
 * and syncSidebar() carry its state back into the widgets. buildRoute() is the way in: it joins
 * controller and page and leaves work on the route's arguments to the event loop.
 */
#include "features/ai/desktop/employee/desktop_ai_employee_page.h"
#include "moc_desktop_ai_employee_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "core/version/app_version_service.h"
#include "features/ai/ui/session_list/session_list_controller.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/desktop/employee/message_tab/chat/desktop_employee_chat_stack.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_view.h"
#include "features/ai/desktop/employee/message_tab/list/session_list_view.h"
#include "features/ai/desktop/employee/message_tab/message_tab_controller.h"
#include "features/ai/ui/employee/widget/employee_empty_state.h"
#include "features/doc/desktop/doc_title_bar_actions.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// A pane painted in one colour from the theme, with an optional hairline on its right edge.
class AiTeamPane : public QWidget {
public:
    // The colour is looked up at paint time, so a theme change needs no more than a repaint.
    // qOverload<> picks the update() without arguments among its overloads.
    AiTeamPane(bool rightLine, QWidget *parent = nullptr) : QWidget(parent), _rightLine(rightLine) {
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const DesktopTheme &c = currentDesktopTheme();
        p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceMixColor(c, 0.82));
        // The line lies inside the pane, on its last pixel column: at a width of 320 it is painted
        // at x = 319. A child that covers this column hides it.
        if (_rightLine)
            p.fillRect(QRect(width() - 1, 0, 1, height()), DesktopAiTeamStyle::line(c));
    }

private:
    bool _rightLine;
};

// Adding the child to the layout makes it a child of the pane, so the caller has just the returned
// pane to place and own.
QWidget *aiTeamFill(QWidget *child) {
    auto *pane = new AiTeamPane(false);
    auto *box = new QVBoxLayout(pane);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
    return pane;
}

// The view-switch buttons of the sidebar: icon and bold label, highlighted on a tinted ground.
DesktopButtonStyle aiTeamSwitchStyle(const DesktopTheme &c, bool highlighted) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::text;
    s.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    s.minimumSize = QSizeF(0, 36);
    s.padding = QMarginsF(12, 0, 12, 0);
    s.radius = 8;
    // The colours are worked out here and captured by value below, so the background function does
    // not depend on the theme reference after the return.
    const QColor fg = highlighted ? DesktopLayoutTokens::primaryStrongColor(c) : DesktopLayoutTokens::neutralMutedColor(c);
    s.foregroundColor = stateColorAll(fg);
    s.iconColor = stateColorAll(fg);
    const QColor ground = highlighted ? DesktopLayoutTokens::primarySoft(c, 0.12) : QColor(Qt::transparent);
    const QColor hover = DesktopLayoutTokens::neutralSurfaceHoverColor(c);
    // Hover changes the ground of a button that is not highlighted. A highlighted one keeps its
    // 0.12 tint under the pointer, so the shown tab stays recognisable.
    s.backgroundColor = [ground, hover, highlighted](ControlStates st) -> std::optional<QColor> {
        if (!highlighted && st.testFlag(ControlState::hovered))
            return hover;
        return ground;
    };
    // With a transparent overlay the background function above is the one source of hover feedback
    // in this style.
    s.overlayColor = stateColorAll(Qt::transparent);
    s.textStyle = DesktopTextStyle{std::nullopt, 13.0, 700, std::nullopt, 0.0};
    s.iconSize = 18;
    return s;
}

} // namespace

DesktopAiEmployeePage::DesktopAiEmployeePage(DesktopAiEmployeeController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("DesktopAiEmployeePage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    QPointer<DesktopAiEmployeePage> self(this);
    // A version change touches the frame alone, so buildFrame() is called directly and not
    // build(). Before the first build() there is no body yet and the call returns at once.
    _versionListener = AppVersionService::instance().addListener([self] {
        if (self)
            self->buildFrame();
    });
}

// The version service is a shared instance that outlives the page, so the callback has to be taken
// back here.
DesktopAiEmployeePage::~DesktopAiEmployeePage() { AppVersionService::instance().removeListener(_versionListener); }

DesktopPageWrapper *DesktopAiEmployeePage::wrapper() const { return _wrapper; }

// The cast holds because the constructor accepts no other controller type. A null controller stays
// null through it, which is why callers test the result.
DesktopAiEmployeeController *DesktopAiEmployeePage::pageController() const {
    return static_cast<DesktopAiEmployeeController *>(controller());
}

DesktopEmployeeChatStack *DesktopAiEmployeePage::chatStack() const { return _chatStack; }

QStringList DesktopAiEmployeePage::breadcrumbTitles() const {
    return {QStringLiteral("AI 团队"), DesktopAiEmployeeController::tabName(pageController()->currentTab)};
}

// Runs again for later updates, so each part decides for itself whether it must be made, replaced
// or just brought up to date. The order matters: the frame needs _body, and the content needs
// _mainArea.
void DesktopAiEmployeePage::build() {
    DesktopAiEmployeeController *c = pageController();
    if (!c)
        return;
    // Made once and kept, so the split, the search text and the scroll position survive tab
    // switches and new frames.
    if (!_body) {
        _body = new QWidget;
        auto *box = new QVBoxLayout(_body);
        box->setContentsMargins(0, 0, 0, 0);
        _sidebar = makeSidebar();
        _mainArea = new QWidget;
        auto *main = new QVBoxLayout(_mainArea);
        main->setContentsMargins(0, 0, 0, 0);
        main->setSpacing(0);
        ui::SplitLayout::Settings split;
        split.primary = _sidebar;
        split.secondary = _mainArea;
        // The start width equals the minimum, so the sidebar begins at its narrowest allowed size.
        split.primarySize = 320;
        split.primaryMinSize = 320;
        split.secondaryMinSize = 400;
        split.primaryPosition = ui::PrimaryPosition::left;
        split.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
        _mainSplit = new ui::SplitLayout(c->mainSplitController(), split);
        _mainSplit->setObjectName(QStringLiteral("aiEmployeeMainSplit"));
        box->addWidget(_mainSplit);
    }
    buildFrame();
    syncSidebar();
    const QString key = contentKey();
    // _content is a guarded pointer, so content that was destroyed elsewhere is made again even
    // when the key is unchanged.
    if (!_content || key != _contentKey) {
        _contentKey = key;
        // Deleting the old content also clears _chatStack if the stack was inside it, since that
        // pointer is guarded too. chatStack() therefore gives null after a change to a tab without
        // a conversation.
        delete _content.data();
        _content = makeMainContent();
        _mainArea->layout()->addWidget(_content);
    } else if (_chatStack) {
        // Reached when the key is the same, for example "0:chat" before and after a move from one
        // conversation to another: the stack is kept and asked to catch up.
        _chatStack->requestSync();
    }
}

// Puts a new wrapper and app bar around the same body. The settings are handed over at
// construction, so a changed title or sidebar state is shown by building a new frame, not by
// altering the old one.
void DesktopAiEmployeePage::buildFrame() {
    DesktopAiEmployeeController *c = pageController();
    if (!c || !_body)
        return;
    const QStringList titles = breadcrumbTitles();
    // Sums up what the frame shows. With the sidebar open and an update waiting, the string is the
    // two titles parted by the unit separator, then "01". Anything new in the bar that depends on
    // state must be added here, or the early return below keeps the old frame.
    const QString signature = titles.join(QChar(0x1f)) + QString::number(c->isLeftPanelCollapsed) +
                              QString::number(AppVersionService::instance().hasUpdate());
    if (_wrapper && signature == _frameSignature)
        return;
    _frameSignature = signature;
    QPointer<DesktopAiEmployeePage> self(this);
    ZorvAppBar::Settings bar;
    bar.title = QStringLiteral("AI 团队");
    bar.showSidebarButton = true;
    bar.showNavButtons = true;
    bar.sidebarExpanded = !c->isLeftPanelCollapsed;
    // The text names what a click will do, not the present state: a collapsed panel offers to
    // expand.
    bar.sidebarTooltip = c->isLeftPanelCollapsed ? QStringLiteral("展开 AI 团队侧栏") : QStringLiteral("折叠 AI 团队侧栏");
    bar.onSidebarToggle = [self] {
        if (self && self->pageController())
            self->pageController()->toggleLeftPanel();
    };
    bar.actions = makeDocTitleBarActions(this, 20, 8).widgets;
    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    frame.body = _body;
    frame.breadcrumbTitles = titles;
    // Kept aside because _wrapper is overwritten below while the old frame still has to be
    // deleted.
    QPointer<DesktopPageWrapper> old = _wrapper;
    if (old) {
        // Must come before the old frame is deleted, as a QWidget deletes its children and the
        // body would go with it.
        _body->setParent(nullptr); // the new frame takes it
        layout()->removeWidget(old);
    }
    _wrapper = new DesktopPageWrapper(frame, this);
    _wrapper->setObjectName(QStringLiteral("AiEmployeePageFrame"));
    layout()->addWidget(_wrapper);
    // QWidget::setParent() hides the widget it moves, so the body has to be shown again in its new
    // frame.
    _body->show();
    if (old)
        delete old.data();
}

// Called once, from the first build(). The widgets made here read the controller's state as it is
// now; what changes later reaches them through syncSidebar() or through callbacks that ask the
// controller again.
QWidget *DesktopAiEmployeePage::makeSidebar() {
    DesktopAiEmployeeController *c = pageController();
    QPointer<DesktopAiEmployeePage> self(this);
    auto *pane = new AiTeamPane(true);
    pane->setObjectName(QStringLiteral("aiEmployeeSidebar"));
    auto *outer = new QVBoxLayout(pane);
    // The right margin of 1 keeps the scroll area off the pixel column where AiTeamPane paints its
    // line.
    outer->setContentsMargins(0, 0, 1, 0);
    auto *scroll = new QScrollArea(pane);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 12, 10, 12);
    column->setSpacing(6);
    scroll->setWidget(content);

    // Field and page share this text object: the field edits it, and the clear handler below
    // empties it.
    _searchText = new DesktopTextController(this);
    _search = new DesktopSidebarSearchField({.controller = _searchText,
                                             .hint = QStringLiteral("搜索项目、技能、会话、员工..."),
                                             .onChanged = [self](const QString &text) {
                                                 if (self && self->pageController())
                                                     self->pageController()->searchSidebar(text);
                                             },
                                             .onClear = [self] {
                                                 if (!self || !self->pageController())
                                                     return;
                                                 // Clearing has two halves, the text in the field and
                                                 // the search held by the page controller.
                                                 self->_searchText->clear();
                                                 self->pageController()->clearSidebarSearch();
                                             },
                                             .neutral = true},
                                            content);
    column->addWidget(_search);
    column->addSpacing(4);
    // The style function compares the tab when it is asked instead of storing a flag, so the
    // highlight follows currentTab without a new button. The guarded pointer makes it fall back to
    // the plain style once the page is gone.
    auto switchButton = [self](const QString &icon, const QString &label, int tab) {
        return new DesktopButton({.icon = icon,
                                  .label = label,
                                  .style = [self, tab](const DesktopTheme &t) {
                                      return aiTeamSwitchStyle(t, self && self->pageController() &&
                                                                      self->pageController()->currentTab == tab);
                                  },
                                  .onPressed = [self, tab] {
                                      if (self && self->pageController())
                                          self->pageController()->switchTab(tab);
                                  }});
    };
    _projects = switchButton(QStringLiteral("folder-plus"), QStringLiteral("项目"), 3);
    _projects->setObjectName(QStringLiteral("aiTeamProjectsButton"));
    column->addWidget(_projects);
    _skills = switchButton(QStringLiteral("sparkles"), QStringLiteral("技能"), 2);
    _skills->setObjectName(QStringLiteral("aiTeamSkillsButton"));
    column->addWidget(_skills);
    column->addSpacing(6);

    // Both lists below share this one controller and differ in their scope, so a change in the
    // sessions reaches them together.
    SessionListController *sessions = c->messageTabController()->sessionListController();
    auto onSelect = [self](const QString &id) {
        if (self && self->pageController())
            self->pageController()->selectSession(id);
    };
    // The pinned list is hidden when empty, while the regular one stays, because it carries the
    // button for a new conversation.
    _pinned = new SessionListView({.controller = sessions,
                                   .title = QStringLiteral("置顶"),
                                   .scope = SessionListScope::pinned,
                                   .showCreateButton = false,
                                   .hideWhenEmpty = true,
                                   .collapsed = c->isPinnedSectionCollapsed,
                                   .onToggleCollapsed = [self] {
                                       if (self && self->pageController())
                                           self->pageController()->togglePinnedSessionSection();
                                   },
                                   .onSelect = onSelect},
                                  content);
    _pinned->setObjectName(QStringLiteral("pinnedSessions"));
    _regular = new SessionListView({.controller = sessions,
                                    .title = QStringLiteral("会话"),
                                    .scope = SessionListScope::regular,
                                    .showCreateButton = true,
                                    .hideWhenEmpty = false,
                                    .collapsed = c->isSessionSectionCollapsed,
                                    .onToggleCollapsed = [self] {
                                        if (self && self->pageController())
                                            self->pageController()->toggleSessionSection();
                                    },
                                    .onSelect = onSelect},
                                   content);
    _regular->setObjectName(QStringLiteral("regularSessions"));
    // One view owns the session-list controller's life: it starts with the sidebar and ends with it.
    auto *host = new ui::MvcView(sessions, content);
    // The host is there for its lifetime, not for its looks, so it gets no height of its own.
    host->setFixedHeight(0);
    column->addWidget(host);
    column->addWidget(_pinned);
    column->addWidget(_regular);
    auto &slots = DesktopAiEmployeeSlots::instance();
    // Asked once, while the sidebar is made, so the slot has to be set before the page's first
    // build(). Without it the section is left out and the empty slot is reported.
    if (slots.employeeSection) {
        _employeeSection = slots.employeeSection(*c);
        column->addWidget(_employeeSection);
    } else {
        DesktopAiEmployeeSlots::reportEmpty("employeeSection");
    }
    // Takes up the spare height, so the sections stay at the top of a tall window.
    column->addStretch(1);
    // Session changes come from the list's own controller and need not pass through build(), so
    // the sidebar is synced from here as well.
    sessions->addListener([self] {
        if (self)
            self->syncSidebar();
    });
    return pane;
}

// Hands the collapse flags to the lists and asks the two buttons to repaint, since their highlight
// depends on currentTab, which they do not store. Returns early while the sidebar has not been
// made.
void DesktopAiEmployeePage::syncSidebar() {
    DesktopAiEmployeeController *c = pageController();
    if (!c || !_pinned)
        return;
    _pinned->sync(c->isPinnedSectionCollapsed);
    _regular->sync(c->isSessionSectionCollapsed);
    _projects->update();
    _skills->update();
}

// Names the kind of view to show, so that build() can tell a new view from new data in the same
// view. Tab 2 gives "2", and tab 0 without a conversation gives "0:none".
QString DesktopAiEmployeePage::contentKey() const {
    DesktopAiEmployeeController *c = pageController();
    // A tab outside 0 to 3 counts as the projects tab, so 7 becomes 3. makeMainContent() uses the
    // same rule, and the two must agree or the key would not match the view.
    const int tab = c->currentTab < 0 || c->currentTab > 3 ? 3 : c->currentTab;
    QString key = QString::number(tab);
    // The chat stack stays while a conversation is shown, whichever it is.
    if (tab == 0)
        key += c->messageTabController()->chatViewController() ? QStringLiteral(":chat") : QStringLiteral(":none");
    return key;
}

// Returns a widget without a parent; build() places it in the main area and deletes it when the
// key changes.
QWidget *DesktopAiEmployeePage::makeMainContent() {
    DesktopAiEmployeeController *c = pageController();
    auto &slots = DesktopAiEmployeeSlots::instance();
    const int tab = c->currentTab < 0 || c->currentTab > 3 ? 3 : c->currentTab;
    if (tab == 0) {
        MessageTabController *m = c->messageTabController();
        QWidget *conversation = nullptr;
        // The same test decides between ":chat" and ":none" in contentKey(), so opening the first
        // conversation replaces the empty state by a chat stack.
        if (!m->chatViewController()) {
            conversation = aiTeamFill(new EmployeeEmptyState({QStringLiteral("message-circle"), QStringLiteral("选择一个会话开始对话")}));
        } else {
            _chatStack = new DesktopEmployeeChatStack(m);
            conversation = aiTeamFill(_chatStack);
        }
        conversation->setObjectName(QStringLiteral("aiEmployeeConversation"));
        ui::SplitLayout::Settings split;
        split.primary = new DetailPanelView(m->detailPanelController());
        split.secondary = conversation;
        split.primarySize = 0;
        split.primaryMinSize = 350;
        split.secondaryMinSize = 400;
        split.primaryPosition = ui::PrimaryPosition::right;
        split.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
        auto *view = new ui::SplitLayout(m->splitController(), split);
        view->setObjectName(QStringLiteral("ai_employee_chat_split"));
        return view;
    }
    // Tabs 1 to 3 are filled by functions registered in the slots. The name is kept beside the
    // function so that an unset slot can be reported by it.
    std::function<QWidget *(DesktopAiEmployeeController &)> slot;
    const char *name = "";
    QString emptyIcon, emptyTitle;
    if (tab == 1) {
        slot = slots.employeesTab;
        name = "employeesTab";
        emptyIcon = QStringLiteral("bot");
        emptyTitle = QStringLiteral("选择一个员工查看信息");
    } else if (tab == 2) {
        slot = slots.skillsTab;
        name = "skillsTab";
    } else {
        slot = slots.projectsTab;
        name = "projectsTab";
    }
    // An unset slot and a slot that returns null both fall through to the substitutes below.
    if (QWidget *w = slot ? slot(*c) : nullptr)
        return w;
    // Just the unset slot is reported; a null from a slot that is set is taken as nothing to show,
    // such as no chosen employee.
    if (!slot)
        DesktopAiEmployeeSlots::reportEmpty(name);
    if (tab == 1)
        return aiTeamFill(new EmployeeEmptyState({emptyIcon, emptyTitle}));
    // An empty widget instead of null, because build() adds the result to the layout.
    return new QWidget;
}

// Makes the controller and its page and ties their lives together. The tab is set before the page
// exists, so its first build() already shows the right one.
QWidget *DesktopAiEmployeePage::buildRoute(QWidget *, const RouteState &state) {
    auto *controller = new DesktopAiEmployeeController;
    const QVariant tab = state.arguments.value(QStringLiteral("tab"));
    // Whole numbers are accepted and nothing else: the integer 2 opens the skills, while the text
    // "2" is ignored and leaves the controller's default.
    if (tab.typeId() == QMetaType::Int || tab.typeId() == QMetaType::LongLong)
        controller->currentTab = tab.toInt();
    auto *page = new DesktopAiEmployeePage(controller);
    // Makes the page the owner, so that both go together when the route is closed.
    controller->setParent(page);
    QPointer<DesktopAiEmployeeController> guarded(controller);
    const QVariant skill = state.arguments.value(QStringLiteral("selectSkillId"));
    if (skill.typeId() == QMetaType::QString) {
        const QString skillId = skill.toString();
        // Runs once control is back in the event loop, after this function has returned the page.
        // With the controller as context object, the call is dropped if the controller is
        // destroyed first.
        QTimer::singleShot(0, controller, [guarded, skillId] {
            if (!guarded)
                return;
            auto &slots = DesktopAiEmployeeSlots::instance();
            if (slots.selectSkill)
                slots.selectSkill(*guarded, skillId);
            else
                DesktopAiEmployeeSlots::reportEmpty("selectSkill");
        });
    }
    // A missing argument gives an invalid QVariant, which turns into an empty string, so nothing
    // is restored.
    const QString sessionId = state.arguments.value(QStringLiteral("restoreSessionId")).toString();
    if (!sessionId.isEmpty()) {
        QTimer::singleShot(0, controller, [guarded, sessionId] {
            if (guarded)
                fireAndForget(guarded->restoreRouteState(sessionId));
        });
    }
    return page;
}

// Has to run before the first navigation to this path, since the route table learns the builder
// here.
void DesktopAiEmployeePage::registerRoutes() {
    Routes::setBuilder(QStringLiteral("/ai/employee"), &DesktopAiEmployeePage::buildRoute);
}

} // namespace zorv
