/*
 * Shows either a progress ring or an empty-state card while coroutines search for a document to
 * open. The constructor draws the opening state and starts the search from the event loop; a
 * candidate that can be opened ends in a route replacement, and a search without one switches to
 * the card. Pressing the card's button goes back to the opening state and creates a repository, a
 * group and a node in that order, since each needs the id of the one before. The flag _opening
 * decides which body rebuild() makes and also blocks a second creation. The page can be destroyed
 * while a request is pending, so the coroutines hold a QPointer to it and test that before
 * touching members again.
 */
#include "shell/workspace/desktop_workspace_entry_page.h"
#include "moc_desktop_workspace_entry_page.cpp"

#include "core/config/config_service.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/doc/service/doc_service.h"
#include "core/recent/recent_items_service.h"
#include "core/space/space_util.h"
#include "core/version/app_version_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/doc/desktop/doc_title_bar_actions.h"
#include "features/doc/ui/group/tab/doc_group_tab_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_tile.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace zorv {

namespace {

// The page's ground in the neutral background colour.
class EntryGround : public QWidget {
public:
    // The colour is looked up at paint time, so a theme change needs no more than a repaint. With
    // this as the connection's context, the connection ends with the widget.
    EntryGround() {
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
    }
};

// The progress ring of the opening state: 36 by 36, stroke 3.
class EntryProgressRing : public QWidget {
public:
    // Each tick adds 30 degrees every 80 ms, so a turn takes 12 ticks, or 960 ms. The timer is a
    // child of the ring and stops when the ring is deleted with its body.
    EntryProgressRing() {
        setFixedSize(36, 36);
        setObjectName(QStringLiteral("DocEntryProgress"));
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 30) % 360;
            update();
        });
        timer->start(80);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &theme = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half the stroke: the 3 wide pen on a path from 1.5 to 34.5 covers exactly 0 to
        // 36, so the widget's edge doesn't clip it.
        const QRectF ring(1.5, 1.5, 33, 33);
        p.setPen(QPen(DesktopLayoutTokens::primarySoft(theme), 3));
        p.drawEllipse(ring);
        p.setPen(QPen(DesktopLayoutTokens::primaryColor(theme), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise when positive.
        // Negating the start therefore turns the ring clockwise: at _angle 30 the arc starts at
        // -480 and spans 1600, which is 100 degrees.
        p.drawArc(ring, -_angle * 16, 100 * 16);
    }

private:
    int _angle = 0;
};

// The empty-state card on the raised surface with a line border.
class EntryCard : public QWidget {
public:
    EntryCard() {
        setObjectName(QStringLiteral("DocEntryEmptyCard"));
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &theme = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(theme, 0.12), 1));
        p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(theme));
        // The half pixel inset centres the 1 wide border on the outermost pixels; on the bare
        // rectangle half of it would fall outside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// Turns the empty id into "none", so callers have a single absent case to test.
std::optional<QString> entryUuid(const QString &id) {
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// Accepts only an object with an array under "data". {"data":[a,b]} gives two entries;
// {"data":null}, a bare array or no data at all gives an empty list. Callers thus see a malformed
// answer as an empty one, not as an error.
QList<Json> entryDataList(const ZorvResponse &response) {
    QList<Json> out;
    if (response.data && response.data->is_object() && response.data->contains("data") &&
        (*response.data)["data"].is_array())
        for (const Json &e : (*response.data)["data"])
            out.append(e);
    return out;
}

} // namespace

DesktopWorkspaceEntryPage::DesktopWorkspaceEntryPage(DesktopWorkspaceEntryMode mode, QWidget *parent)
    : QWidget(parent), _mode(mode) {
    setObjectName(QStringLiteral("DesktopWorkspaceEntryPage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    QPointer<DesktopWorkspaceEntryPage> self(this);
    // The listener is held by the service, not by this widget, so it checks the pointer itself and
    // the destructor removes it by the id stored here.
    _versionListener = AppVersionService::instance().addListener([self] {
        if (self)
            self->rebuild();
    });
    rebuild();
    // After the first frame.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->_started) {
            self->_started = true;
            fireAndForget(self->_openWorkspace());
        }
    });
}

DesktopWorkspaceEntryPage::~DesktopWorkspaceEntryPage() {
    _gone = true;
    AppVersionService::instance().removeListener(_versionListener);
}

DesktopPageWrapper *DesktopWorkspaceEntryPage::wrapper() const { return _wrapper; }

void DesktopWorkspaceEntryPage::showEvent(QShowEvent *event) { QWidget::showEvent(event); }

// The service is looked up on first use and then kept, so a later change of the current space
// doesn't move this page to another service. One set through setDocService before that wins. The
// pointer isn't owned.
DocServiceImpl &DesktopWorkspaceEntryPage::docService() {
    if (!_docService)
        _docService = &DocServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_docService;
}

// An unchanged state returns early; a rebuild would replace the whole body and start the ring
// again from zero.
void DesktopWorkspaceEntryPage::setOpening(bool opening) {
    if (_opening == opening)
        return;
    _opening = opening;
    rebuild();
}

QWidget *DesktopWorkspaceEntryPage::buildBody() {
    auto *ground = new EntryGround;
    ground->setObjectName(QStringLiteral("DocEntryBody"));
    auto *outer = new QVBoxLayout(ground);
    // The old button goes away with the old body, so the raw pointer is cleared first. It stays
    // null throughout the opening state, and createButton() then returns null.
    _createButton = nullptr;
    if (_opening) {
        outer->setAlignment(Qt::AlignCenter);
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        column->setAlignment(Qt::AlignCenter);
        column->addWidget(new EntryProgressRing, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        auto *text = new DesktopText(QStringLiteral("正在打开文档编辑工作区..."), [](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = 13;
            s.color = DesktopLayoutTokens::neutralMutedColor(c);
            return s;
        });
        text->setObjectName(QStringLiteral("DocEntryOpeningText"));
        column->addWidget(text, 0, Qt::AlignHCenter);
        outer->addLayout(column);
        return ground;
    }
    auto *card = new EntryCard;
    // At most 420 wide, narrower in a small window; as high as its wrapped text needs.
    card->setMaximumWidth(420);
    DesktopShadowCaster::attach(card, 12, [] {
        const bool dark = currentDesktopTheme().isDark();
        BoxShadow s;
        // Alpha on the 0 to 255 scale: 0.28 gives 71 in the dark theme, 0.04 gives 10 in the light
        // one.
        s.color = QColor(0, 0, 0, int(std::lround((dark ? 0.28 : 0.04) * 255)));
        s.offset = QPointF(0, 8);
        s.blurRadius = 18;
        return QList<BoxShadow>{s};
    });
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto *tile = new DesktopIconTile(QStringLiteral("file-text"), 42, 24, 10, [](const DesktopTheme &c) {
        return DesktopIconTile::Colours{DesktopLayoutTokens::primarySoft(c), DesktopLayoutTokens::primaryStrongColor(c),
                                        std::nullopt};
    });
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *title = new DesktopText(kEmptyTitle, [](const DesktopTheme &c) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogTitleStyle(c);
        s.weight = 700;
        s.color = DesktopLayoutTokens::neutralTextColor(c);
        return s;
    });
    title->setObjectName(QStringLiteral("DocEntryEmptyTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);
    auto *description = new DesktopText(kEmptyDescription, [](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 13;
        s.height = 1.45;
        s.color = DesktopLayoutTokens::neutralMutedColor(c);
        return s;
    });
    description->setObjectName(QStringLiteral("DocEntryEmptyDescription"));
    description->setAlignment(Qt::AlignHCenter);
    description->setMaxLines(0);
    column->addWidget(description);
    column->addSpacing(20);
    QPointer<DesktopWorkspaceEntryPage> self(this);
    DesktopButton::Settings create;
    create.icon = QStringLiteral("plus");
    create.iconSize = 18;
    create.label = QStringLiteral("创建文档仓库");
    create.style = [](const DesktopTheme &c) {
        DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(c);
        s.minimumSize = QSizeF(0, 34);
        s.padding = QMarginsF(16, 0, 16, 0);
        return s;
    };
    create.onPressed = [self] {
        if (self)
            self->_createAndOpen();
    };
    _createButton = new DesktopButton(create);
    _createButton->setObjectName(QStringLiteral("DocEntryCreateButton"));
    column->addWidget(_createButton, 0, Qt::AlignHCenter);
    // Centred by stretches rather than by alignment, which would give the card its one-line
    // height however its description wraps.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->addStretch(0);
    // The card's stretch of 1 gives it the width up to its maximum; what is left goes to the two
    // sides. With 600 available it gets 420 and 90 remain on each side; with 300 it takes all 300.
    row->addWidget(card, 1);
    row->addStretch(0);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return ground;
}

// Makes a new frame from the current _opening instead of changing the old one, so the breadcrumb
// and the body can't disagree. Pointers into the previous frame must not be kept across a call.
void DesktopWorkspaceEntryPage::rebuild() {
    ZorvAppBar::Settings bar;
    bar.title = kTitle;
    bar.actions = makeDocTitleBarActions(this, 17, 6).widgets;
    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    frame.body = buildBody();
    frame.breadcrumbTitles = {kTitle, _opening ? QStringLiteral("正在打开工作区") : QStringLiteral("新建工作区")};
    QPointer<DesktopPageWrapper> old = _wrapper;
    if (old)
        layout()->removeWidget(old);
    _wrapper = new DesktopPageWrapper(frame, this);
    layout()->addWidget(_wrapper);
    if (old) {
        // Deletion is deferred because a rebuild can start inside the old frame's own create
        // button: its press handler runs setOpening(true) before the first await. Hiding keeps the
        // old frame from showing beside the new one until it is deleted.
        old->hide();
        old->deleteLater();
    }
}

// ---------------------------------------------------------------- choosing the workspace

QCoro::Task<> DesktopWorkspaceEntryPage::_openWorkspace() { co_await _openDocWorkspace(); }

// Tries candidates one at a time and stops at the first that opens. The two passes treat errors
// differently: a throw for a recent item moves on to the next item, while a throw in the
// repository pass ends that pass.
QCoro::Task<> DesktopWorkspaceEntryPage::_openDocWorkspace() {
    QPointer<DesktopWorkspaceEntryPage> self(this);
    const QList<RecentItem> recent = recentItemsService().getRecentDocs(8);
    for (const RecentItem &item : recent) {
        bool opened = false;
        try {
            opened = co_await _openDocRepositoryWorkspace(item.id, true);
        } catch (...) {
            // A failed request counts as not opened but leaves the recent entry in place, since
            // the entry is removed only after a lookup that completed and found nothing.
            opened = false;
        }
        if (!self)
            co_return;
        if (opened)
            co_return;
    }
    try {
        const ZorvResponse response = co_await docService().queryDocRepositoryList(std::nullopt, 20, std::nullopt);
        if (!self)
            co_return;
        QList<ZorvDocRepository> repositories;
        for (const Json &e : entryDataList(response)) {
            ZorvDocRepository r = ZorvDocRepository::fromJson(e);
            if (!r.uuid.isEmpty())
                repositories.append(std::move(r));
        }
        // Update time first, then creation time, then a default Moment. A repository created at
        // 11:00 and never updated thus comes before one updated at 10:00. The stable sort keeps
        // the service's order for equal times.
        auto when = [](const ZorvDocRepository &r) { return r.updateTime.value_or(r.createTime.value_or(Moment())); };
        std::stable_sort(repositories.begin(), repositories.end(),
                         [&](const ZorvDocRepository &a, const ZorvDocRepository &b) { return when(a) > when(b); });
        for (const ZorvDocRepository &r : repositories) {
            const bool opened = co_await _openDocRepositoryWorkspace(r.uuid);
            if (!self)
                co_return;
            if (opened)
                co_return;
        }
    } catch (...) {
    }
    // Reached when no candidate opened and also after a swallowed error, so both end in the empty
    // state and not in an endless ring.
    if (self)
        setOpening(false);
}

// An empty id is answered without a request. An error from the service passes through to the
// caller, which keeps "missing" apart from "could not ask".
QCoro::Task<bool> DesktopWorkspaceEntryPage::_repoExists(QString repoId) {
    if (repoId.isEmpty())
        co_return false;
    const std::optional<ZorvDocRepository> found = co_await docService().queryDocRepo(repoId);
    co_return found.has_value();
}

// False tells the caller to try the next candidate, true to stop. A repository without groups
// still counts as opened, just without a group or node in the route.
QCoro::Task<bool> DesktopWorkspaceEntryPage::_openDocRepositoryWorkspace(QString repoId, bool removeMissingRecent) {
    QPointer<DesktopWorkspaceEntryPage> self(this);
    const bool exists = co_await _repoExists(repoId);
    if (!exists) {
        // Done before the page is checked: it uses only the recent items service and this
        // coroutine's own copy of the id, so it works even if the page has gone.
        if (removeMissingRecent)
            recentItemsService().removeRecentItem(repoId);
        co_return false;
    }
    if (!self)
        co_return false;
    const std::optional<QString> group = co_await _defaultGroupForRepo(repoId);
    if (!self)
        co_return true;
    if (!group) {
        _replaceWith(QStringLiteral("/doc/repo/") + repoId);
        co_return true;
    }
    const std::optional<QString> node = co_await _defaultNodeForGroup(*group);
    if (self)
        _replaceWithDocWorkspace(repoId, group, node);
    co_return true;
}

// Prefers the group last opened in this repository, provided it still exists. With tabs A, B, C
// and B remembered the result is B; with a deleted D remembered it is A. No member is touched
// after the await, so no pointer check is needed here.
QCoro::Task<std::optional<QString>> DesktopWorkspaceEntryPage::_defaultGroupForRepo(QString repoId) {
    if (repoId.isEmpty())
        co_return std::nullopt;
    const ZorvResponse response = co_await docService().queryDocGroupList(repoId, std::nullopt);
    QList<ZorvDocGroup> groups;
    for (const Json &e : entryDataList(response))
        groups.append(ZorvDocGroup::fromJson(e));
    if (groups.isEmpty())
        co_return std::nullopt;
    DocGroupTabController::sortInTabOrder(groups);
    const QString remembered =
        configService()
            .readConfig<QString>(DocGroupTabController::kLastOpenedGroupKeyPrefix + repoId)
            .value_or(QString());
    if (!remembered.isEmpty())
        for (const ZorvDocGroup &g : groups)
            if (g.uuid == remembered)
                co_return remembered;
    co_return groups.first().uuid;
}

// The first node in tab order, or none for an empty group; the route then carries the group alone.
QCoro::Task<std::optional<QString>> DesktopWorkspaceEntryPage::_defaultNodeForGroup(QString groupId) {
    QList<ZorvDocNode> nodes = co_await docService().queryDocNodeList(groupId);
    if (nodes.isEmpty())
        co_return std::nullopt;
    DocGroupTabController::sortInTabOrder(nodes);
    co_return nodes.first().uuid;
}

QCoro::Task<std::optional<QString>> DesktopWorkspaceEntryPage::_firstRepositoryId() {
    const ZorvResponse response = co_await docService().queryDocRepositoryList(std::nullopt, 1, std::nullopt);
    for (const Json &e : entryDataList(response)) {
        const ZorvDocRepository r = ZorvDocRepository::fromJson(e);
        co_return entryUuid(r.uuid);
    }
    co_return std::nullopt;
}

// Leaves out absent and empty ids. With neither present the extra is an invalid QVariant and not
// an empty map.
void DesktopWorkspaceEntryPage::_replaceWithDocWorkspace(const QString &repoId, const std::optional<QString> &groupId,
                                                         const std::optional<QString> &nodeId) {
    QVariantMap extra;
    if (groupId && !groupId->isEmpty())
        extra.insert(QStringLiteral("docGroupId"), *groupId);
    if (nodeId && !nodeId->isEmpty())
        extra.insert(QStringLiteral("docNodeId"), *nodeId);
    _replaceWith(QStringLiteral("/doc/repo/") + repoId, extra.isEmpty() ? QVariant() : QVariant(extra));
}

void DesktopWorkspaceEntryPage::_replaceWith(const QString &path, const QVariant &extra) {
    if (_gone)
        return;
    // A given handler is called at once; only the router path below waits for the event loop.
    if (replaceRoute) {
        replaceRoute(this, path, extra);
        return;
    }
    // Not while the router is still building or replacing this page.
    QPointer<DesktopWorkspaceEntryPage> self(this);
    // Path and extra are captured by value, because the caller's references may be dead by the
    // time the timer fires.
    QTimer::singleShot(0, this, [self, path, extra] {
        if (self)
            Routes::of(self).go(path, extra);
    });
}

// ---------------------------------------------------------------- creating

void DesktopWorkspaceEntryPage::_createAndOpen() {
    // Also covers a further press on the old button, which lives on until its deferred deletion.
    if (_opening)
        return;
    fireAndForget(_createAndOpenDocWorkspace());
}

QCoro::Task<> DesktopWorkspaceEntryPage::_createAndOpenDocWorkspace() {
    QPointer<DesktopWorkspaceEntryPage> self(this);
    // Must come before the first await: the coroutine runs up to there within the button press, so
    // the guard in _createAndOpen already holds when control returns to the event loop.
    setOpening(true);
    try {
        ZorvDocRepository repository;
        repository.title = QStringLiteral("新文档仓库");
        co_await docService().createDocRepository(repository);
        if (!self)
            co_return;
        // The id is read from the object passed to the service; when that is still empty, the
        // first listed repository is used instead.
        std::optional<QString> repoId = entryUuid(repository.uuid);
        if (!repoId)
            repoId = co_await _firstRepositoryId();
        if (!self)
            co_return;
        // Caught by the handler at the end of this function, so it leads back to the empty state
        // and doesn't reach the caller.
        if (!repoId)
            throw std::logic_error("Failed to create document repository.");
        ZorvDocGroup group;
        group.title = QStringLiteral("默认分组");
        group.docRepoId = *repoId;
        group.orderIndex = 0;
        co_await docService().createDocGroup(group);
        if (!self)
            co_return;
        // The group is looked up again through the list rather than taken from the object above,
        // so the node goes into the group that the normal opening path would choose.
        const std::optional<QString> groupId = co_await _defaultGroupForRepo(*repoId);
        if (!self)
            co_return;
        if (groupId) {
            ZorvDocNode node;
            node.title = QStringLiteral("新文档");
            node.docNodeType = QStringLiteral("richtext");
            node.docRepoId = *repoId;
            node.docGroupId = *groupId;
            node.orderIndex = 0;
            co_await docService().createDocNode(node);
            if (!self)
                co_return;
            std::optional<QString> nodeId = entryUuid(node.uuid);
            if (!nodeId)
                nodeId = co_await _defaultNodeForGroup(*groupId);
            if (!self)
                co_return;
            _replaceWithDocWorkspace(*repoId, groupId, nodeId);
            co_return;
        }
    } catch (...) {
    }
    // Success has already returned, leaving the ring up until the route changes. An error or a
    // missing group ends here, and the button becomes available for another try.
    if (self)
        setOpening(false);
}

// ---------------------------------------------------------------- routes

QWidget *DesktopWorkspaceEntryPage::buildRoute(QWidget *, const RouteState &) {
    return new DesktopWorkspaceEntryPage(DesktopWorkspaceEntryMode::doc);
}

// Both paths share one builder that ignores the route state, so the page behaves the same under
// either.
void DesktopWorkspaceEntryPage::registerRoutes() {
    Routes::setBuilder(QStringLiteral("/doc"), &DesktopWorkspaceEntryPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/doc/list"), &DesktopWorkspaceEntryPage::buildRoute);
}

} // namespace zorv
