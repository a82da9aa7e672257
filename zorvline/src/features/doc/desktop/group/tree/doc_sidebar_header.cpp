/*
 * Shows the open repository's title with group and page counts, and a menu to switch, create, edit
 * and delete repositories. The header holds the repository list and a loading flag;
 * _loadRepositories changes them and emits menuStateChanged, on which an open DocRepoMenuPanel
 * builds its rows again. Titles, counts and the current repository are read from the tree
 * controller and its view host on demand, and syncFromControllers copies them into the labels. The
 * dialog methods are coroutines that may outlive the header, so they look at guarded pointers
 * after waiting.
 */
#include "features/doc/desktop/group/tree/doc_sidebar_header.h"
#include "moc_doc_sidebar_header.cpp"

#include "core/route/routes.h"
#include "core/navigation/navigation_helper.h"
#include "features/doc/service/doc_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/doc/ui/dialog/doc_dialog_card.h"
#include "features/doc/ui/dialog/doc_repository_dialog.h"
#include "features/doc/desktop/group/tree/doc_tree_menu.h"
#include "features/doc/desktop/group/tree/doc_tree_view_host.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_view.h"
#include "features/doc/desktop/repo/dialog/manage_group_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/custom_menu_anchor.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace zorv {

namespace {

// A missing title and an empty one are treated alike, so a menu row or a delete question never
// shows a blank name.
QString docHeaderRepositoryTitle(const ZorvDocRepository &r) {
    return r.title && !r.title->isEmpty() ? *r.title : QStringLiteral("未命名仓库");
}

// A centred spinner in a menu row while the list loads.
class DocHeaderSpinnerRow : public QWidget {
public:
    DocHeaderSpinnerRow() {
        setObjectName(QStringLiteral("DocRepoMenuLoading"));
        setProperty("menuLabel", QStringLiteral("loading"));
        setFixedSize(198, 36);
        // One turn takes 900 ms and the loop count of -1 repeats it until the row is destroyed.
        // Each new value triggers a repaint, which reads the angle back from the animation.
        _spin = new QVariantAnimation(this);
        _spin->setStartValue(0.0);
        _spin->setEndValue(360.0);
        _spin->setDuration(900);
        _spin->setLoopCount(-1);
        connect(_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        _spin->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesktopLayoutTokens::primaryColor(currentDesktopTheme()), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
        // turns the spinner clockwise. After 225 ms the value is 90 and the start angle -1440; the
        // 270 degree span leaves a quarter open.
        p.drawArc(QRectF(width() / 2.0 - 7, height() / 2.0 - 7, 14, 14), int(-_spin->currentValue().toDouble() * 16), 270 * 16);
    }

private:
    QVariantAnimation *_spin;
};

// Builds one repository row that carries its own submenu. The row's controller drives the submenu,
// while root belongs to the outer menu and is closed when a submenu entry is chosen.
QWidget *docHeaderRepositoryRow(DocSidebarHeader *header, const ZorvDocRepository &repository, bool current,
                                QPointer<ui::CustomMenuController> root) {
    // Created without a parent, because the anchor that will own it needs it in its settings
    // first; ownership is handed over at the end of the function.
    auto *controller = new ui::CustomMenuController;
    ui::CustomMenuAnchor::Settings s;
    s.controller = controller;
    s.menuOffset = QPointF(7, 0);
    s.styleBuilder = [](QWidget *, bool) {
        return desktopMenuPanelStyle(currentDesktopTheme(), DocSidebarHeader::submenuWidth);
    };
    QPointer<DocSidebarHeader> h(header);
    // The entries are made once with the row, and each item factory captures its own copy of an
    // entry, so the factories do not depend on this local list.
    const QList<DocMenuEntry> entries = header->repositoryMenuEntries(repository);
    for (const DocMenuEntry &e : entries)
        s.items.append([e, root](QWidget *) -> QWidget * {
            if (e.divider)
                return new DesktopMenuDivider;
            // The action is copied into the click handler, which therefore does not rely on the
            // entry. The outer menu is told to close before the action runs, so a dialog is not
            // started from a menu still marked open.
            auto action = e.action;
            DesktopButton *row = desktopMenuItem(e.icon, e.label,
                                                 [root, action] {
                                                     if (root)
                                                         root->close();
                                                     if (action)
                                                         action();
                                                 },
                                                 e.danger, DocSidebarHeader::submenuWidth);
            row->setProperty("menuLabel", e.label);
            return row;
        });
    const QString title = docHeaderRepositoryTitle(repository);
    s.builder = [title, current](QWidget *, ui::CustomMenuController *c) -> QWidget * {
        QPointer<ui::CustomMenuController> pc(c);
        const DesktopTheme &t = currentDesktopTheme();
        auto *content = new QWidget;
        // The content lies on top of the button. Letting mouse events pass through makes a click
        // on the icon or title reach the button itself.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(desktopMenuIcon(QStringLiteral("folder")));
        row->addWidget(new DesktopMenuText(title), 1);
        // The current repository shows a check mark in place of the arrow, though its row opens a
        // submenu like the others.
        row->addWidget(current ? new LucideIcon(QStringLiteral("check"), 18, DesktopLayoutTokens::primaryColor(t))
                               : desktopMenuIcon(QStringLiteral("chevron-right"), DesktopLayoutTokens::neutralMutedColor(t)));
        DesktopButton::Settings b;
        b.content = content;
        b.style = [](const DesktopTheme &t) { return desktopMenuItemStyle(t, false, DocSidebarHeader::menuWidth); };
        b.onPressed = [pc] {
            if (pc)
                pc->isOpen() ? pc->close() : pc->open();
        };
        auto *button = new DesktopButton(std::move(b));
        button->setObjectName(QStringLiteral("DocRepoMenuEntry"));
        button->setProperty("menuLabel", title);
        openSubmenuOnHover(button, c);
        return button;
    };
    auto *anchor = new ui::CustomMenuAnchor(s);
    anchor->setProperty("menuLabel", title);
    // From here the anchor deletes the controller together with itself.
    controller->setParent(anchor);
    return anchor;
}

// The menu's one item: the rows for the header's state now, made again when it changes.
class DocRepoMenuPanel : public QWidget {
public:
    DocRepoMenuPanel(DocSidebarHeader *header, QPointer<ui::CustomMenuController> root) : _header(header), _root(root) {
        setObjectName(QStringLiteral("DocRepoMenuPanel"));
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(0);
        // With the panel as context object the connection ends when the panel is destroyed, so a
        // load that finishes after that does not call rebuild on it.
        connect(header, &DocSidebarHeader::menuStateChanged, this, [this] { rebuild(); });
        rebuild();
    }

private:
    // Makes a plain command row that closes the whole menu and then runs the command. The label is
    // also stored as a property, which menuRowLabels reads back.
    QWidget *action(const QString &icon, const QString &label, std::function<void()> run) {
        QPointer<ui::CustomMenuController> root(_root);
        DesktopButton *row = desktopMenuItem(icon, label,
                                             [root, run] {
                                                 if (root)
                                                     root->close();
                                                 if (run)
                                                     run();
                                             },
                                             false, DocSidebarHeader::menuWidth);
        row->setProperty("menuLabel", label);
        return row;
    }
    // Replaces every row with those for the header's present state: a spinner while loading, a
    // status line when there are no repositories, otherwise the repository rows followed by the
    // commands.
    void rebuild() {
        while (QLayoutItem *item = _column->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                // Deletion is deferred because a rebuild can be reached from the click handler of
                // one of these very rows. Hiding them at once keeps old and new rows from showing
                // together until then.
                w->hide();
                w->deleteLater();
            }
            // takeAt hands the layout item to the caller, and deleting it does not delete the
            // widget inside.
            delete item;
        }
        if (!_header)
            return;
        QPointer<DocSidebarHeader> h(_header);
        // Loading wins over a list from an earlier load, so old rows are not offered while a new
        // answer is awaited.
        if (_header->loading) {
            _column->addWidget(new DocHeaderSpinnerRow);
            adjustSize();
            return;
        }
        // Managing groups needs a repository id, so that row is left out while none is open.
        // _showManageGroupDialog makes the same test again.
        const bool known = _header->currentRepoId() && !_header->currentRepoId()->isEmpty();
        auto create = [this, h] {
            return action(QStringLiteral("plus"), QStringLiteral("创建文档仓库"), [h] {
                if (h)
                    fireAndForget(h->_showCreateRepoDialog());
            });
        };
        auto manage = [this, h] {
            return action(QStringLiteral("sliders-horizontal"), QStringLiteral("分组管理"), [h] {
                if (h)
                    fireAndForget(h->_showManageGroupDialog());
            });
        };
        // A repository can be open although the list is empty, for example after a failed first
        // load, so the manage row is still possible here.
        if (_header->repositories.isEmpty()) {
            _column->addWidget(create());
            if (known)
                _column->addWidget(manage());
            auto *status = new DesktopText(QStringLiteral("暂无文档仓库"), [](const DesktopTheme &t) {
                DesktopTextStyle s;
                s.size = 12;
                s.color = DesktopLayoutTokens::neutralMutedColor(t);
                return s;
            });
            status->setObjectName(QStringLiteral("DocRepoMenuStatus"));
            status->setProperty("menuLabel", QStringLiteral("暂无文档仓库"));
            status->setFixedSize(198, 36);
            status->setAlignment(Qt::AlignCenter);
            _column->addWidget(status);
        } else {
            const std::optional<QString> current = _header->currentRepoId();
            // The comparison needs a current id; without one no row gets the check mark.
            for (const ZorvDocRepository &r : _header->repositories)
                _column->addWidget(docHeaderRepositoryRow(_header, r, current && *current == r.uuid, _root));
            auto *divider = new DesktopMenuDivider;
            // The divider gets an empty label, so it appears as an empty string in menuRowLabels.
            divider->setProperty("menuLabel", QString());
            _column->addWidget(divider);
            _column->addWidget(create());
            if (known)
                _column->addWidget(manage());
        }
        adjustSize();
        updateGeometry();
    }

    QPointer<DocSidebarHeader> _header;
    QPointer<ui::CustomMenuController> _root;
    QVBoxLayout *_column;
};

} // namespace

// Builds the row from left to right: badge, title button with counts below it, create button. The
// final syncFromControllers fills in the texts, so it must come after _counts has been created.
DocSidebarHeader::DocSidebarHeader(ZorvDocTreeController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller), _menu(new ui::CustomMenuController(this)) {
    setObjectName(QStringLiteral("DocSidebarHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // An empty widget that merely reserves 36 by 36 pixels in the layout; paintEvent draws the
    // badge into its rectangle.
    _badge = new QWidget;
    _badge->setObjectName(QStringLiteral("DocSidebarBadge"));
    _badge->setFixedSize(36, 36);
    row->addWidget(_badge, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    QPointer<DocSidebarHeader> self(this);
    ui::CustomMenuAnchor::Settings s;
    s.controller = _menu;
    s.menuOffset = QPointF(0, 4);
    s.styleBuilder = [](QWidget *, bool) { return desktopMenuPanelStyle(currentDesktopTheme(), menuWidth); };
    QPointer<ui::CustomMenuController> root(_menu);
    // The menu has a single item, the panel, which swaps its own rows. The list can thus change
    // while the menu is open. If the header is gone, an empty widget stands in, since the factory
    // has to return one.
    s.items.append([self, root](QWidget *) -> QWidget * {
        return self ? static_cast<QWidget *>(new DocRepoMenuPanel(self, root)) : new QWidget;
    });
    s.builder = [self](QWidget *, ui::CustomMenuController *) -> QWidget * {
        auto *content = new QWidget;
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(6, 0, 4, 0);
        line->setSpacing(4);
        // Starts empty; syncFromControllers sets the text through _title, which is assigned
        // further down in this builder.
        auto *title = new DesktopText(QString(), [](const DesktopTheme &t) {
            DesktopTextStyle st;
            st.size = 14;
            st.weight = 700;
            st.color = DesktopLayoutTokens::neutralTextColor(t);
            return st;
        });
        title->setObjectName(QStringLiteral("DocSidebarTitle"));
        line->addWidget(title, 1);
        auto *chevron = new LucideIcon(QStringLiteral("chevron-down"), 18);
        chevron->setColorBuilder([] { return DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()); });
        line->addWidget(chevron);
        DesktopButton::Settings b;
        b.content = content;
        b.style = [self](const DesktopTheme &t) {
            DesktopButtonStyle st;
            st.kind = DesktopButtonStyle::Kind::text;
            st.radius = 6;
            st.minimumSize = QSizeF(0, 24);
            st.alignment = Qt::AlignLeft | Qt::AlignVCenter;
            // The hover colour is faded through its alpha. With an alpha of 0.08 and a hover level
            // of 0.5 the fill gets 0.04; level 0 makes it invisible.
            const double level = self ? self->_hoverLevel : 0;
            QColor fill = DesktopLayoutTokens::neutralSurfaceHoverColor(t);
            fill.setAlphaF(fill.alphaF() * level);
            st.backgroundColor = stateColorAll(fill);
            // The button's own state overlay is switched off so that it does not add to the faded
            // fill.
            st.overlayColor = stateColorAll(Qt::transparent);
            return st;
        };
        b.onPressed = [self] {
            if (self)
                self->clickMenuButton();
        };
        auto *button = new DesktopButton(std::move(b));
        button->setObjectName(QStringLiteral("DocSidebarMenuButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setMaximumWidth(220);
        if (self) {
            self->_menuButton = button;
            self->_title = title;
            // The fade follows the button, not the whole header, so its enter and leave events are
            // watched through eventFilter.
            button->installEventFilter(self);
        }
        return button;
    };
    column->addWidget(new ui::CustomMenuAnchor(s, this), 0, Qt::AlignLeft);
    _counts = new DesktopText(QString(), [](const DesktopTheme &t) {
        DesktopTextStyle st;
        st.size = 12;
        st.color = DesktopLayoutTokens::neutralFaintColor(t);
        return st;
    });
    _counts->setObjectName(QStringLiteral("DocSidebarCounts"));
    _counts->setMaximumWidth(220);
    column->addWidget(_counts, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
    row->addSpacing(6);
    _create = new DesktopButton({.icon = QStringLiteral("plus"),
                                 .tooltip = QStringLiteral("新建文档仓库"),
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                 .onPressed =
                                     [self] {
                                         if (self)
                                             fireAndForget(self->_showCreateRepoDialog());
                                     },
                                 .iconSize = 20});
    _create->setObjectName(QStringLiteral("DocSidebarCreateRepo"));
    row->addWidget(_create, 0, Qt::AlignVCenter);
    _hoverFade = new QVariantAnimation(this);
    _hoverFade->setDuration(120);
    // Each animation step stores the level and repaints the button, whose style callback uses that
    // level for its fill.
    connect(_hoverFade, &QVariantAnimation::valueChanged, this, [self](const QVariant &v) {
        if (!self)
            return;
        self->_hoverLevel = v.toDouble();
        if (self->_menuButton)
            self->_menuButton->update();
    });
    // The badge is painted by this widget with theme colours, so a theme change has to trigger a
    // repaint.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    syncFromControllers();
}

// The group controller is used through its DocTreeViewHost side. The result is null when the tree
// controller is gone or its group controller is absent or does not implement that interface, so
// callers must test it.
DocTreeViewHost *DocSidebarHeader::viewHost() const {
    return _controller ? dynamic_cast<DocTreeViewHost *>(_controller->docGroupController()) : nullptr;
}

std::optional<QString> DocSidebarHeader::currentRepoId() const {
    return _controller ? _controller->docRepoId() : std::nullopt;
}

// Falls back to the general name when there is no host, no repository or no title.
QString DocSidebarHeader::headerTitle() const {
    DocTreeViewHost *h = viewHost();
    if (!h)
        return QStringLiteral("文档仓库");
    const std::optional<ZorvDocRepository> r = h->sidebarRepository();
    if (r && r->title && !r->title->isEmpty())
        return *r->title;
    return QStringLiteral("文档仓库");
}

// Counts zero while the host has no group tabs, even if a repository is open.
int DocSidebarHeader::groupCount() const {
    DocTreeViewHost *h = viewHost();
    return h && h->hasGroupTabs() ? int(h->sidebarGroups().size()) : 0;
}

int DocSidebarHeader::pageCount() const { return _controller ? _controller->repositoryDocCount() : 0; }

// With 3 groups and 12 pages this gives "3 个分组 / 12 篇文档".
QString DocSidebarHeader::countsText() const {
    return QString::number(groupCount()) + QStringLiteral(" 个分组 / ") + QString::number(pageCount()) + QStringLiteral(" 篇文档");
}

// Refreshes title and counts, and starts the first repository load once the header is visible and
// has a view host. It can be called repeatedly; _title is tested because it exists only after the
// anchor has run its builder.
void DocSidebarHeader::syncFromControllers() {
    if (_title)
        _title->setText(headerTitle());
    _counts->setText(countsText());
    update();
    // The first load waits for the page to be bound.
    if (!_loadedOnce && isVisible() && viewHost()) {
        // Set before the timer fires, so several calls in the same event loop turn queue a single
        // load.
        _loadedOnce = true;
        QPointer<DocSidebarHeader> self(this);
        // The zero timer runs the load from the event loop, after the present show or update has
        // finished.
        QTimer::singleShot(0, this, [self] {
            if (self)
                fireAndForget(self->_loadRepositories());
        });
    }
}

bool DocSidebarHeader::isMenuOpen() const { return _menu->isOpen(); }

void DocSidebarHeader::clickMenuButton() {
    // A second click closes the menu and starts no load.
    if (_menu->isOpen()) {
        _menu->close();
        return;
    }
    // The load starts before the menu opens. Its part up to the first wait runs at once and sets
    // the loading flag, so the panel normally opens with the spinner instead of an old list.
    fireAndForget(_loadRepositories());
    _menu->open();
    if (ui::CustomMenuAnchor *anchor = _menu->anchor())
        anchor->holdKeyboard();
}

// Lists the labels of the visible panel in layout order. With repositories A and B and one of them
// open it gives A, B, an empty string, "创建文档仓库" and "分组管理". Without a visible panel the list is
// empty.
QStringList DocSidebarHeader::menuRowLabels() const {
    QStringList out;
    // The panel is searched from the window down, because an open menu need not be a child of the
    // header.
    const QList<QWidget *> panels = window()->findChildren<QWidget *>(QStringLiteral("DocRepoMenuPanel"));
    QWidget *panel = nullptr;
    for (QWidget *p : panels)
        if (p->isVisible())
            panel = p;
    if (!panel)
        return out;
    auto *layout = panel->layout();
    for (int i = 0; layout && i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget())
            out.append(w->property("menuLabel").toString());
    return out;
}

QList<DocMenuEntry> DocSidebarHeader::repositoryMenuEntries(const ZorvDocRepository &repository) {
    QPointer<DocSidebarHeader> self(this);
    // The actions hold their own copy, since _loadRepositories may replace the list that the
    // argument refers to before an entry is chosen.
    const ZorvDocRepository r = repository;
    return {DocMenuEntry::item(QStringLiteral("folder-open"), QStringLiteral("打开"), QStringLiteral("open"),
                               [self, r] {
                                   if (self && self->viewHost())
                                       NavigationHelper::navigateToDocRepo(self, r.uuid);
                               }),
            DocMenuEntry::item(QStringLiteral("pencil"), QStringLiteral("编辑"), QStringLiteral("edit"),
                               [self, r] {
                                   if (self)
                                       fireAndForget(self->_showUpdateRepoDialog(r));
                               }),
            DocMenuEntry::separator(),
            DocMenuEntry::item(QStringLiteral("trash-2"), QStringLiteral("删除"), QStringLiteral("delete"),
                               [self, r] {
                                   if (self)
                                       fireAndForget(self->_deleteRepo(r));
                               },
                               true)};
}

// Fetches the list from the view host and announces the state twice: once when loading begins and
// once when it ends, whether the fetch succeeded or failed.
QCoro::Task<> DocSidebarHeader::_loadRepositories() {
    QPointer<DocSidebarHeader> self(this);
    DocTreeViewHost *h = viewHost();
    // The flag also keeps loads from overlapping: a call during a running load returns at once and
    // relies on that one's result.
    if (loading || !h)
        co_return;
    loading = true;
    ++loadCount;
    Q_EMIT menuStateChanged();
    QList<ZorvDocRepository> list;
    // The failure is just noted in the handler, so that the loading flag is reset on the same path
    // as after a success. Otherwise the spinner would stay and later loads would be refused.
    bool failed = false;
    try {
        list = co_await h->getAllRepositories();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // After a failure the earlier list stays in place and is shown again.
    if (!failed)
        self->repositories = list;
    self->loading = false;
    Q_EMIT self->menuStateChanged();
}

QCoro::Task<> DocSidebarHeader::_showCreateRepoDialog() {
    QPointer<DocSidebarHeader> self(this);
    const bool created = co_await CreateDocDialog::show(this);
    // A cancelled dialog leaves the list as it is. The header may have been destroyed while the
    // dialog was open, so it is tested before use.
    if (created && self)
        co_await self->_loadRepositories();
}

// The repository is taken by value, because the coroutine outlives the call and a reference could
// dangle after the first wait.
QCoro::Task<> DocSidebarHeader::_showUpdateRepoDialog(ZorvDocRepository repository) {
    QPointer<DocSidebarHeader> self(this);
    const bool stored = co_await UpdateDocDialog::show(this, repository);
    if (!stored || !self)
        co_return;
    // The page is refreshed first, so the open view can take up the edited data; then the menu's
    // list is loaded. The header is tested again in between, since refreshPage also waits.
    if (DocTreeViewHost *h = self->viewHost())
        co_await h->refreshPage();
    if (self)
        co_await self->_loadRepositories();
}

// Asks for confirmation, deletes on the server and then either refreshes the page or leaves it,
// depending on whether the deleted repository was the open one.
QCoro::Task<> DocSidebarHeader::_deleteRepo(ZorvDocRepository repository) {
    QPointer<DocSidebarHeader> self(this);
    QPointer<ZorvDocTreeController> c(_controller);
    if (!c)
        co_return;
    const QString title = docHeaderRepositoryTitle(repository);
    const std::optional<bool> ok = co_await showDocConfirmDialog(
        this, QStringLiteral("确认删除"),
        QStringLiteral("确定要删除文档仓库 \"") + title + QStringLiteral("\" 吗？此操作不可撤销。"));
    // The answer is optional, so a dialog closed without a choice counts as a refusal just like
    // false.
    if (ok != true || !self || !c)
        co_return;
    // The open id is read before the request, so the choice below rests on what was open when the
    // user confirmed, even if the controller changes meanwhile.
    const std::optional<QString> current = self->currentRepoId();
    DocServiceImpl &service = c->docService();
    const ZorvResponse response = co_await service.deleteDocRepository(repository);
    // With any code other than 200 nothing is cleared or refreshed, and the list keeps its entry.
    if (response.code != 200 || !self)
        co_return;
    // Done before refreshing or navigating, so that neither starts from cached tree data of the
    // deleted repository.
    ZorvDocTreeController::clearCache();
    // If "a" is open and "b" was deleted, the page stays and is refreshed. The same branch serves
    // the case where no repository is open.
    if (!current || *current != repository.uuid) {
        if (DocTreeViewHost *h = self->viewHost())
            co_await h->refreshPage();
        if (self)
            co_await self->_loadRepositories();
        co_return;
    }
    // The open repository is gone: back to the workspace entry.
    Routes::of(self).go(QStringLiteral("/doc"));
}

QCoro::Task<> DocSidebarHeader::_showManageGroupDialog() {
    QPointer<DocSidebarHeader> self(this);
    QPointer<ZorvDocTreeController> c(_controller);
    const std::optional<QString> repoId = currentRepoId();
    if (!repoId || repoId->isEmpty())
        co_return;
    // The dialog's result is not looked at: the tree refresh follows however the dialog ended.
    co_await ManageGroupDialog::show(this, *repoId);
    co_await refreshTreeAfterGroupChange(self.data(), c);
}

// Starts the fade towards 1 or 0. Repeated calls with the same state are dropped, so they do not
// restart the animation.
void DocSidebarHeader::setHovered(bool on) {
    if (on == hovered)
        return;
    hovered = on;
    _hoverFade->stop();
    // Begins at the present level rather than at an end value. If the pointer leaves at level 0.4,
    // the fade runs from 0.4 to 0 without a jump.
    _hoverFade->setStartValue(_hoverLevel);
    _hoverFade->setEndValue(on ? 1.0 : 0.0);
    _hoverFade->start();
}

bool DocSidebarHeader::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _menuButton) {
        if (event->type() == QEvent::Enter)
            setHovered(true);
        else if (event->type() == QEvent::Leave)
            setHovered(false);
    }
    // The events are observed, not consumed, so the button still handles its own enter and leave.
    return QWidget::eventFilter(watched, event);
}

// The constructor's own sync ran while the header was still hidden and could not start a load, so
// showing it gives the next chance.
void DocSidebarHeader::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // After the first frame.
    syncFromControllers();
}

void DocSidebarHeader::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The geometry is in the header's coordinates, so the badge follows the place the layout gave
    // to the empty widget.
    const QRectF badge = QRectF(_badge->geometry());
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::primaryColor(t));
    p.drawRoundedRect(badge, 8, 8);
    QFont f = font();
    f.setPixelSize(16);
    f.setWeight(QFont::ExtraBold);
    p.setFont(f);
    p.setPen(DesktopLayoutTokens::onPrimaryColor(t));
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("Z"));
}

} // namespace zorv
