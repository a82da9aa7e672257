/*
 * Builds the desktop note page: a side list and a main column of tabs and editor stage, wrapped in
 * a frame with title bar and breadcrumbs. The body is made once, on the first build; later builds
 * first settle what the stage shows and then the frame, and each of the two steps compares its
 * result with stored state so that unchanged parts keep their widgets. The stage and the frame
 * both need the body, so it has to come first. User actions go the other way, through callbacks
 * that check that the page and its controller are still there before calling the controller.
 */
#include "features/note/desktop/detail/note_detail_page.h"
#include "moc_note_detail_page.cpp"

#include "core/hooks/app_startup_hooks.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "core/version/app_version_service.h"
#include "features/note/desktop/detail/note_detail_controller.h"
#include "features/note/ui/detail/note_editor_host.h"
#include "features/note/desktop/detail/note_page_editors.h"
#include "features/note/desktop/mixin/note_action_slots.h"
#include "features/note/desktop/tab/note_tab_controller.h"
#include "features/note/desktop/tab/note_tab_view.h"
#include "kit/app/sized_box.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "kit/slots/desktop_shell_slots.h"
#include "shell/status_bar/global_status_bar.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// A plain surface in a theme colour. An opaque colour hides what lies below: the views
// underneath are not painted there.
class NoteStageSurface : public QWidget {
public:
    using Colour = QColor (*)(const DesktopTheme &);
    // The colour is kept as a function and asked again at each paint, so a theme change needs only
    // a fresh opacity test and a repaint.
    NoteStageSurface(Colour colour, QWidget *parent = nullptr) : QWidget(parent), _colour(colour) {
        updateOpaque();
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
            updateOpaque();
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _colour(currentDesktopTheme()));
    }

private:
    // The attribute promises Qt that paintEvent covers every pixel, which holds only at alpha 255.
    // With a translucent colour it would leave old pixels showing through, and since another theme
    // may give another alpha, this runs again on each theme change.
    void updateOpaque() { setAttribute(Qt::WA_OpaquePaintEvent, _colour(currentDesktopTheme()).alpha() == 255); }
    Colour _colour;
};

// The circular progress indicator of a note being loaded.
class NoteStageSpinner : public QWidget {
public:
    // One turn takes 12 steps of 30 degrees at 80 ms, about 0.96 s. The timer is a child of the
    // widget and so ends with it.
    explicit NoteStageSpinner(QWidget *parent = nullptr) : QWidget(parent) {
        setFixedSize(36, 36);
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 30) % 360;
            update();
        });
        timer->start(80);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesktopLayoutTokens::primaryColor(currentDesktopTheme()), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise when positive. The
        // minus sign therefore turns the arc clockwise: at _angle 30 it starts at -480, and its
        // length of 270 * 16 = 4320 is three quarters of a circle. The 4 pixel inset leaves room
        // for the 3 pixel pen.
        p.drawArc(QRectF(4, 4, 28, 28), -_angle * 16, 270 * 16);
    }

private:
    int _angle = 0;
};

// Returns a widget without a parent; buildStage puts it into the stage. The error flag colours
// both the icon and the heading. It is captured by value because the colour callbacks outlive this
// call.
QWidget *notePlaceholder(const QString &icon, const QString &heading, const QString &text, bool error) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(10);
    auto *glyph = new LucideIcon(icon, 40);
    glyph->setColorBuilder([error] {
        const DesktopTheme &c = currentDesktopTheme();
        return error ? c.error : DesktopLayoutTokens::neutralFaintColor(c);
    });
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    auto *title = new DesktopText(heading, [error](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 16;
        s.weight = 600;
        s.color = error ? c.error : DesktopLayoutTokens::neutralTextColor(c);
        return s;
    });
    title->setObjectName(QStringLiteral("NoteStageHeading"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *sub = new DesktopText(text, [](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 13;
        s.color = DesktopLayoutTokens::neutralMutedColor(c);
        return s;
    });
    sub->setObjectName(QStringLiteral("NoteStageText"));
    sub->setAlignment(Qt::AlignHCenter);
    column->addWidget(sub, 0, Qt::AlignHCenter);
    return box;
}

// The dot on the settings button while a newer version is available.
class NoteSettingsBadge : public QWidget {
public:
    // The dot lies on top of the settings button, so it lets mouse events through; otherwise
    // clicks on it would not reach the button.
    explicit NoteSettingsBadge(QWidget *parent) : QWidget(parent) {
        setFixedSize(8, 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(currentDesktopTheme().error);
        p.drawEllipse(QRectF(1, 1, 6, 6));
    }
};

} // namespace

// Only the empty outer layout is made here; the body and the frame wait for the first build().
NoteDetailPage::NoteDetailPage(NoteDetailController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("NoteDetailPage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // The callback holds a bare this, so the listener must be removed in the destructor, by the id
    // kept here.
    _versionListener = AppVersionService::instance().addListener([this] { onControllerChangedLater(); });
}

NoteDetailPage::~NoteDetailPage() {
    AppVersionService::instance().removeListener(_versionListener);
    // The body moves between frames: the current frame owns it now.
}

// A change in the version service goes through the controller's updateView. frameSignature()
// includes hasUpdate(), so the next build sees a different signature and makes a frame with or
// without the dot.
void NoteDetailPage::onControllerChangedLater() {
    if (auto *c = detailController())
        c->updateView();
}

DesktopPageWrapper *NoteDetailPage::wrapper() const { return _wrapper; }

// The cast relies on the constructor, which accepts only a NoteDetailController. A null controller
// stays null, which is why callbacks and build() test the result.
NoteDetailController *NoteDetailPage::detailController() const { return static_cast<NoteDetailController *>(controller()); }

// Called by build() while _body is still null, and only after the controller was checked, since it
// is used here without a test. The body has no parent until buildFrame hands it to a frame.
void NoteDetailPage::buildBody() {
    NoteDetailController *c = detailController();
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("NoteDetailBody"));
    // The body's keys reach it from whatever inside has the focus; it takes none itself, so a
    // press on a part that takes no focus (an editor's toolbar) leaves the keyboard where it was.
    _body->setFocusPolicy(Qt::NoFocus);
    _body->installEventFilter(this);
    auto *bodyBox = new QVBoxLayout(_body);
    bodyBox->setContentsMargins(0, 0, 0, 0);
    bodyBox->setSpacing(0);

    _sidebarHost = new NoteStageSurface(&DesktopLayoutTokens::neutralBackgroundColor);
    _sidebarHost->setObjectName(QStringLiteral("NoteListPanel"));
    auto *sideBox = new QVBoxLayout(_sidebarHost);
    sideBox->setContentsMargins(0, 0, 0, 0);
    placeSidebarView();

    auto *main = new NoteStageSurface(&DesktopLayoutTokens::neutralBackgroundColor);
    main->setObjectName(QStringLiteral("NoteMainContent"));
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _tabView = new NoteTabView(c->tabController(), main);
    column->addWidget(_tabView);
    _stage = new NoteStageSurface(&DesktopLayoutTokens::neutralSurfaceColor, main);
    _stage->setObjectName(QStringLiteral("NoteEditorStage"));
    auto *stageBox = new QVBoxLayout(_stage);
    stageBox->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the stage all the height the tab strip leaves.
    column->addWidget(_stage, 1);

    ui::SplitLayout::Settings s;
    s.primary = _sidebarHost;
    s.secondary = main;
    // The starting width comes from the controller's split position. The two minimum sizes ask for
    // 320 + 400 = 720 pixels when both panes are open.
    s.primarySize = c->splitPosition();
    s.primaryMinSize = 320;
    s.secondaryMinSize = 400;
    s.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
    s.keepRatio = false;
    QPointer<NoteDetailPage> self(this);
    s.onChanged = [self] {
        if (self && self->detailController())
            self->detailController()->updateSplitPosition();
    };
    _split = new ui::SplitLayout(c->noteListSplitController(), s, _body);
    bodyBox->addWidget(_split);
}

// May be called repeatedly: a list already in place is only shown again. Returns without effect
// before the body exists, which can happen when a show event comes before the first build, and
// when the space has no note list.
void NoteDetailPage::placeSidebarView() {
    NoteDetailController *c = detailController();
    if (!c || !_sidebarHost)
        return;
    QWidget *list = c->leftPanelState().sidebarView(_sidebarHost);
    if (!list)
        return;
    // Qt drops a widget from its layout when it moves to another parent. After another page has
    // borrowed the list, indexOf gives -1 here and the list is added again; without the test it
    // would be added twice.
    if (_sidebarHost->layout()->indexOf(list) < 0)
        _sidebarHost->layout()->addWidget(list);
    // Changing a widget's parent hides it, so it has to be shown explicitly.
    list->show();
    _sidebarView = list;
}

void NoteDetailPage::showEvent(QShowEvent *event) {
    ui::MvcView::showEvent(event);
    // Back on screen after a page above went: the list comes back here.
    placeSidebarView();
}

// Holds the values the frame copies when it is made. With the list expanded and no update this is
// "1|0"; folding the list gives "0|0" and so a new frame. Anything else the frame comes to copy
// must be added here, or buildFrame will keep the old frame.
QString NoteDetailPage::frameSignature() const {
    NoteDetailController *c = detailController();
    return QStringLiteral("%1|%2").arg(c->isNoteListSidebarExpanded()).arg(AppVersionService::instance().hasUpdate());
}

// An editable note titled "A" gives "1|1|A". The \x01 stands for a missing title, so that it
// differs from an empty one. The title is filled in last because chained arg() calls would
// otherwise substitute into a title that itself contains "%1".
QString NoteDetailPage::breadcrumbSignature() const {
    NoteDetailController *c = detailController();
    return QStringLiteral("%1|%2|%3")
        .arg(c->hasCurrentNoteBreadcrumb())
        .arg(c->canEditCurrentNoteTitle())
        .arg(c->currentNoteBreadcrumbTitle().value_or(QStringLiteral("\x01")));
}

// Gives two crumbs, the section and the note. The second falls back to a general word when no note
// title is known, and carries the edit dialog's settings only when the title may be edited.
QVariant NoteDetailPage::breadcrumbItems() {
    NoteDetailController *c = detailController();
    QPointer<NoteDetailPage> self(this);
    QList<StatusBarBreadcrumbItem> crumbs;
    StatusBarBreadcrumbItem notes;
    notes.title = QStringLiteral("笔记");
    crumbs.append(notes);
    StatusBarBreadcrumbItem detail;
    if (c->hasCurrentNoteBreadcrumb()) {
        detail.title = c->currentNoteBreadcrumbTitle().value_or(QStringLiteral("详情"));
        if (c->canEditCurrentNoteTitle()) {
            detail.editTooltip = QStringLiteral("编辑笔记标题");
            detail.editDialogTitle = QStringLiteral("编辑笔记标题");
            detail.editFieldLabel = QStringLiteral("笔记标题");
            detail.emptyTitle = QStringLiteral("未命名");
            // The title the dialog opens with: left so while another writer renamed the note,
            // the save keeps that writer's title instead of putting this one back.
            const QString opened = detail.title->trimmed();
            detail.onTitleChanged = [self, opened](QString title) -> QCoro::Task<> {
                if (!self || !self->detailController())
                    co_return;
                NoteDetailController *controller = self->detailController();
                // Example: the dialog opened with "A" and the note has since become "B". Saving
                // "A" unchanged stops here and "B" stays, while saving "C" goes on and replaces
                // "B". If nobody else renamed the note, saving "A" also goes on. Both sides are
                // trimmed, so outer spaces do not count as a change.
                if (title.trimmed() == opened && controller->currentNoteBreadcrumbTitle().value_or(QString()).trimmed() != opened)
                    co_return;
                co_await controller->updateCurrentNoteTitle(title);
            };
        }
    } else {
        detail.title = QStringLiteral("详情");
    }
    crumbs.append(detail);
    return QVariant::fromValue(crumbs);
}

// Has three outcomes: nothing changed and it returns, only the crumbs changed and they are set on
// the present frame, or a new frame is made around the same _body. The last also happens when
// there is no wrapper yet.
void NoteDetailPage::buildFrame() {
    NoteDetailController *c = detailController();
    const QString signature = frameSignature();
    const QString crumbs = breadcrumbSignature();
    if (_wrapper && signature == _frameSignature) {
        // A renamed note changes only the crumbs: a new frame would take the body out of the
        // window for a moment (and the focus from the editor being typed into) and make the
        // chat pane anew.
        if (crumbs != _breadcrumbSignature) {
            _breadcrumbSignature = crumbs;
            _wrapper->setBreadcrumbs({QStringLiteral("笔记"), QStringLiteral("详情")}, breadcrumbItems());
        }
        return;
    }
    _frameSignature = signature;
    _breadcrumbSignature = crumbs;
    QPointer<NoteDetailPage> self(this);

    ZorvAppBar::Settings bar;
    bar.showSidebarButton = true;
    bar.showNavButtons = true;
    // The bar takes this as a plain value, and the tooltip is derived from it, so toggling the
    // list needs a new frame to show.
    bar.sidebarExpanded = c->isNoteListSidebarExpanded();
    bar.sidebarTooltip = bar.sidebarExpanded ? QStringLiteral("折叠笔记列表") : QStringLiteral("展开笔记列表");
    bar.onSidebarToggle = [self] {
        if (self && self->detailController())
            self->detailController()->toggleNoteListSidebar();
    };
    DesktopButton::Settings search;
    search.icon = QStringLiteral("search");
    search.iconSize = 20;
    search.tooltip = QStringLiteral("全局搜索");
    search.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::titlebarIconButtonStyle(t); };
    search.onPressed = [self] {
        if (!self)
            return;
        // The search hook is looked up at each press, so it may be installed after the page was
        // made. While it is empty, a press only writes a log line.
        if (auto &open = AppStartupHooks::instance().openGlobalSearch)
            open(self);
        else
            LogUtil::print(QStringLiteral("全局搜索: not available"));
    };
    _searchButton = new DesktopButton(search);
    _searchButton->setObjectName(QStringLiteral("NoteGlobalSearchButton"));
    const bool badge = AppVersionService::instance().hasUpdate();
    DesktopButton::Settings settings;
    settings.tooltip = badge ? QStringLiteral("有新版本可用") : QStringLiteral("设置");
    settings.style = search.style;
    settings.icon = QStringLiteral("settings");
    settings.iconSize = 20;
    settings.onPressed = [self] {
        if (!self)
            return;
        auto &slots = DesktopShellSlots::instance();
        if (DesktopShellSlots::check(bool(slots.showSettings), "showSettings"))
            slots.showSettings(self, QString());
    };
    _settingsButton = new DesktopButton(settings);
    _settingsButton->setObjectName(QStringLiteral("NoteSettingsButton"));
    if (badge) {
        auto *dot = new NoteSettingsBadge(_settingsButton);
        dot->setObjectName(QStringLiteral("NoteSettingsUpdateBadge"));
        // The dot is in no layout and is placed by hand. The size hint is used because the button
        // has not been laid out yet. For a hint 36 wide, x is 26, and the 8 pixel dot ends 2
        // pixels before the right edge.
        dot->move(_settingsButton->sizeHint().width() - 10, 2);
    }
    bar.actions = {_searchButton, SizedBox::gap(8), _settingsButton};

    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    frame.body = _body;
    frame.breadcrumbTitles = {QStringLiteral("笔记"), QStringLiteral("详情")};
    frame.breadcrumbItems = breadcrumbItems();
    _wrapper = DesktopPageWrapper::replaceFrame(this, _wrapper.data(), std::move(frame));
}

// Works out which of four states the stage is in, returns if that is already shown, and otherwise
// swaps the content. The current editor handle and the tab controller decide the state together.
void NoteDetailPage::buildStage() {
    NoteDetailController *c = detailController();
    const std::shared_ptr<NoteEditorHandle> &current = c->currentEditorController();
    // A note deleted while its editor was on screen keeps that editor (what it shows, typed
    // text included, can still be selected and copied) under the deleted note's words.
    const std::optional<QString> active = c->tabController()->activeNoteId();
    // The id comparison matters because the handle may still belong to another note than the
    // active tab; without it the banner could appear above the wrong editor.
    const bool deletedWhileOpen =
        c->isActiveNoteDeleted() && current && active && current->noteId() == *active && c->wasDeletedWhileOpen(*active);
    // Must come before the early return below: when an open note is deleted, state and handle both
    // stay the same, so the banner would otherwise never appear.
    showDeletedBanner(deletedWhileOpen);
    QString state;
    // The order decides. A deleted note without its kept editor wins over everything else; loading
    // needs an active id that still has a tab; and as long as a handle is held, the state is
    // "editor", so the spinner appears only when there is none.
    if (c->isActiveNoteDeleted() && !deletedWhileOpen)
        state = QStringLiteral("deleted");
    else if (!current && c->tabController()->activeNoteId() && c->tabController()->containsNote(*c->tabController()->activeNoteId()))
        state = QStringLiteral("loading");
    else if (!current)
        state = QStringLiteral("empty");
    else
        state = QStringLiteral("editor");
    // For an editor the handle must match too, since going from one note to another leaves the
    // state at "editor". _shownEditor is weak, so the page does not keep alive an editor the
    // controller has let go.
    if (state == _stageState && (state != u"editor" || _shownEditor.lock() == current) && _stageContent)
        return;
    _stageState = state;
    _shownEditor = current;
    if (_stageContent) {
        _stage->layout()->removeWidget(_stageContent);
        _stageContent->hide();
        // Deletion waits for the event loop, so code of the old content that is still on the call
        // stack can finish. Hiding it first keeps old and new from showing together.
        _stageContent->deleteLater();
    }
    QWidget *content = nullptr;
    _editorView = nullptr;
    if (state == u"deleted") {
        content = notePlaceholder(QStringLiteral("circle-x"), QStringLiteral("该笔记已被删除"), QStringLiteral("请关闭此页签或打开其它笔记"), true);
    } else if (state == u"loading") {
        content = new QWidget;
        auto *l = new QVBoxLayout(content);
        l->setAlignment(Qt::AlignCenter);
        l->addWidget(new NoteStageSpinner, 0, Qt::AlignCenter);
    } else if (state == u"empty") {
        content = notePlaceholder(QStringLiteral("square-pen"), QStringLiteral("选择一篇笔记"),
                                  QStringLiteral("从左侧列表打开笔记后会在这里编辑"), false);
    } else {
        content = current->makeView(_stage);
        if (!content) {
            // This value is never computed above, so it never matches: each later build with this
            // handle asks makeView again.
            _stageState = QStringLiteral("unsupported");
            content = notePlaceholder(QString(), QStringLiteral("暂不支持此笔记类型"), QString(), false);
        } else {
            _editorView = content;
        }
    }
    content->setParent(_stage);
    // Appending keeps the new content below the banner, which sits at index 0.
    _stage->layout()->addWidget(content);
    content->show();
    _stageContent = content;
}

// The banner is made at its first use and afterwards only hidden or shown.
void NoteDetailPage::showDeletedBanner(bool shown) {
    if (!shown) {
        if (_deletedBanner)
            _deletedBanner->hide();
        return;
    }
    if (!_deletedBanner) {
        auto *banner = new QWidget(_stage);
        banner->setObjectName(QStringLiteral("NoteDeletedBanner"));
        // The fixed height leaves the rest of the stage to the editor.
        banner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(banner);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(8);
        auto *glyph = new LucideIcon(QStringLiteral("circle-x"), 18);
        glyph->setColorBuilder([] { return currentDesktopTheme().error; });
        row->addWidget(glyph);
        auto *heading = new DesktopText(QStringLiteral("该笔记已被删除"), [](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = 14;
            s.weight = 600;
            s.color = c.error;
            return s;
        });
        heading->setObjectName(QStringLiteral("NoteStageHeading"));
        row->addWidget(heading);
        auto *text = new DesktopText(QStringLiteral("请关闭此页签或打开其它笔记"), [](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = 13;
            s.color = DesktopLayoutTokens::neutralMutedColor(c);
            return s;
        });
        text->setObjectName(QStringLiteral("NoteStageText"));
        row->addWidget(text, 1);
        // The cast is valid because buildBody gave the stage a QVBoxLayout. Index 0 puts the
        // banner above content that may already be there.
        auto *box = static_cast<QVBoxLayout *>(_stage->layout());
        box->insertWidget(0, banner);
        _deletedBanner = banner;
    }
    _deletedBanner->show();
}

// Can run any number of times; the body is made only once, while stage and frame decide for
// themselves whether to change.
void NoteDetailPage::build() {
    NoteDetailController *c = detailController();
    if (!c)
        return;
    if (!_body)
        buildBody();
    NoteTabController *tabs = c->tabController();
    // The controller may by now hand out a different tab controller from the one the strip was
    // made with.
    if (_tabView->controller() != tabs)
        _tabView->setController(tabs);
    // Every build hands the tab strip's closes to this page.
    QPointer<NoteDetailPage> self(this);
    // A close that names no context widget uses the page itself.
    tabs->onCloseTab = [self](QWidget *context, QString noteId) -> QCoro::Task<> {
        if (self && self->detailController())
            co_await self->detailController()->closeTab(context ? context : self.data(), noteId);
    };
    buildStage();
    buildFrame();
}

// Ctrl+F and Ctrl+Left fold or unfold the note list. Qt passes a key press up to the body only if
// the focused widget did not accept it, so an editor that uses Ctrl+Left itself keeps it. The
// modifier test is a mask, so Ctrl+Shift+F counts as well.
bool NoteDetailPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _body && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & Qt::ControlModifier) && (key->key() == Qt::Key_F || key->key() == Qt::Key_Left)) {
            if (auto *c = detailController())
                c->toggleNoteListSidebar();
            return true;
        }
    }
    return ui::MvcView::eventFilter(watched, event);
}

// The page needs the controller in its constructor, so the controller is made first without a
// parent and then given to the page, which deletes it at its own end. The route id is empty here.
QWidget *NoteDetailPage::buildNoteRoute(QWidget *, const RouteState &) {
    auto *controller = new NoteDetailController(QString());
    auto *page = new NoteDetailPage(controller);
    controller->setParent(page);
    return page;
}

QWidget *NoteDetailPage::buildNoteDetailRoute(QWidget *, const RouteState &state) {
    // For "/note/detail/42" the id is "42". A missing parameter gives an empty string, the same as
    // the plain note route.
    auto *controller = new NoteDetailController(state.pathParameters.value(QStringLiteral("noteId")));
    auto *page = new NoteDetailPage(controller);
    controller->setParent(page);
    return page;
}

// The editors and action slots are installed before the builders are set, so no page can be made
// through these routes ahead of them.
void NoteDetailPage::registerRoutes() {
    installNotePageEditors();
    installNoteActionSlots();
    Routes::setBuilder(QStringLiteral("/note"), &NoteDetailPage::buildNoteRoute);
    Routes::setBuilder(QStringLiteral("/note/detail/:noteId"), &NoteDetailPage::buildNoteDetailRoute);
}

} // namespace zorv
