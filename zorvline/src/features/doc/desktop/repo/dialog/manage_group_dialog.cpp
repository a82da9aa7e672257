/*
 * Shows a repo's document groups in a dialog where they can be renamed, deleted and put in order
 * by drag or menu. The controller holds the list and the editing and saving state; the dialog
 * makes its rows afresh from that state on build and sends row actions back. Actions travel by
 * uuid, since positions shift with each reload, and become an index when they run. Changes
 * announced by sync go through reloadAfterChange, which waits while a name is being edited or an
 * order saved. Every coroutine that touches its object after an await checks a QPointer to it
 * first.
 */
#include "features/doc/desktop/repo/dialog/manage_group_dialog.h"
#include "moc_manage_group_dialog.cpp"

#include "features/doc/service/doc_service.h"
#include "features/sync/service/sync_refresh_coordinator.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/doc/ui/dialog/doc_dialog_card.h"
#include "features/doc/desktop/group/tree/doc_tree_menu.h"
#include "features/doc/ui/repo/dialog/create_group_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

constexpr int kManageRowHeight = 44;

// The grip of a row: a drag starts as soon as the pointer moves with the button held.
class GroupDragHandle : public QWidget {
public:
    // Whether dragging is enabled is fixed here, and so is the tooltip, which gives the reason
    // when it is not. A change of state reaches the handle through a rebuild of the rows, not
    // through a setter.
    GroupDragHandle(int index, bool enabled, const QString &reason, std::function<void()> onDrag)
        : _index(index), _enabled(enabled), _onDrag(std::move(onDrag)) {
        setObjectName(QStringLiteral("GroupDragHandle"));
        setFixedSize(32, 32);
        setAttribute(Qt::WA_Hover);
        setToolTip(enabled ? QStringLiteral("拖拽调整顺序") : reason);
        setAccessibleName(enabled ? QStringLiteral("拖拽调整分组顺序") : reason);
        setCursor(enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
        _fade = new QVariantAnimation(this);
        _fade->setDuration(120);
        // The animation drives both the hover fill and the icon colour through _level, so each
        // step needs a repaint.
        connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _level = v.toDouble();
            update();
        });
    }
    bool isHovered() const { return _hovered; }
    bool isDragEnabled() const { return _enabled; }
    int index() const { return _index; }

protected:
    void enterEvent(QEnterEvent *) override { setHovered(true); }
    void leaveEvent(QEvent *) override { setHovered(false); }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton)
            _pressed = true;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        _pressed = false;
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (_pressed && _enabled && (e->buttons() & Qt::LeftButton)) {
            // Cleared before the callback, because the drag runs its own event loop and takes the
            // mouse release with it. Left set, the flag would let a later move with the button
            // held start a second drag from the same press.
            _pressed = false;
            if (_onDrag)
                _onDrag();
        }
        e->accept();
    }
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hover is tracked on a disabled handle too, but it is painted at level 0 so that it
        // doesn't look draggable.
        const double level = _enabled ? _level : 0;
        if (level > 0) {
            QColor fill = DesktopLayoutTokens::neutralSurfaceHoverColor(t);
            // The fade scales the colour's own alpha: a fill of alpha 0.2 at level 0.5 is painted
            // at 0.1.
            fill.setAlphaF(fill.alphaF() * level);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const QColor icon = level > 0.5 ? DesktopLayoutTokens::neutralTextColor(t) : DesktopLayoutTokens::neutralMutedColor(t);
        LucideIconRequest r;
        r.name = QStringLiteral("grip-vertical");
        r.size = 20;
        r.color = icon;
        LucideIconRenderer::paint(p, QRectF(6, 6, 20, 20), r);
    }

private:
    // Fades from the level reached so far, not from an end point: a pointer that leaves at level
    // 0.4 fades from 0.4 to 0 without a jump.
    void setHovered(bool on) {
        if (on == _hovered)
            return;
        _hovered = on;
        _fade->stop();
        _fade->setStartValue(_level);
        _fade->setEndValue(on ? 1.0 : 0.0);
        _fade->start();
    }
    int _index;
    bool _enabled;
    std::function<void()> _onDrag;
    bool _hovered = false;
    bool _pressed = false;
    double _level = 0;
    QVariantAnimation *_fade;
};

// The inline rename field: Enter saves a non-blank name, a blank one leaves rename mode.
class GroupEditField : public DesktopTextField {
public:
    // Neither callback is told which group is meant; buildRow binds the uuid into them. Both may
    // be empty, and the field itself doesn't end the rename: that is up to the controller.
    GroupEditField(const QString &text, std::function<void(QString)> onSave, std::function<void()> onCancel)
        : DesktopTextField(editDecoration()) {
        setObjectName(QStringLiteral("GroupEditField"));
        setText(text);
        connect(this, &DesktopTextField::submitted, this, [onSave, onCancel](const QString &typed) {
            // Outer spaces are dropped before the test: "  Notes " is saved as "Notes", while a
            // field holding just spaces counts as blank and cancels.
            const QString name = typed.trimmed();
            if (!name.isEmpty()) {
                if (onSave)
                    onSave(name);
            } else if (onCancel) {
                onCancel();
            }
        });
        QPointer<GroupEditField> self(this);
        // The field is not yet in the dialog while it is constructed, so taking the focus waits
        // for the next turn of the event loop, when its row has been laid in.
        // ManageGroupDialog::build relies on this and leaves the focus alone for a row being
        // renamed.
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->edit()->setFocus(Qt::OtherFocusReason);
                self->edit()->selectAll();
            }
        });
    }

private:
    static DesktopInputDecoration editDecoration() {
        DesktopFieldDecorationOptions o;
        o.hintText = QStringLiteral("文件夹名称");
        return DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o);
    }
};

// "正在保存排序..." with a spinner, or the failure in the error colour.
class OrderStatusBanner : public QWidget {
public:
    // The message counts only when saving is false; while saving, the fixed progress text is shown
    // instead.
    OrderStatusBanner(bool saving, const QString &message) : _saving(saving) {
        setObjectName(QStringLiteral("OrderStatusBanner"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        if (saving) {
            _spin = new QVariantAnimation(this);
            _spin->setStartValue(0.0);
            _spin->setEndValue(360.0);
            _spin->setDuration(900);
            _spin->setLoopCount(-1);
            connect(_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
            _spin->start();
            // Room for the ring that paintEvent draws by hand. The ring spans x 11 to 23 and its 2
            // px pen adds 1 on each side, so it fills 10 to 24: the left margin of 10 plus these
            // 14.
            row->addSpacing(14);
        } else {
            row->addWidget(new LucideIcon(QStringLiteral("circle-x"), 18, currentDesktopTheme().error));
        }
        text = new DesktopText(saving ? QStringLiteral("正在保存排序...") : message, [saving](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 12;
            s.color = saving ? DesktopLayoutTokens::neutralTextColor(t) : t.error;
            return s;
        });
        text->setObjectName(QStringLiteral("OrderStatusBannerText"));
        row->addWidget(text, 1);
    }
    DesktopText *text = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = _saving ? DesktopLayoutTokens::neutralSurfaceSoftColor(t) : colorAtAlpha(t.error, 0.08);
        QColor border = _saving ? DesktopLayoutTokens::neutralLineColor(t, 0.12) : colorAtAlpha(t.error, 0.18);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // The half pixel inset keeps the 1 px border inside the widget, where it isn't clipped at
        // the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (_saving && _spin) {
            const QRectF ring(10 + 1, height() / 2.0 - 7 + 1, 12, 12);
            p.setPen(QPen(DesktopLayoutTokens::neutralMutedColor(t), 2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the minus sign
            // turns the ring clockwise. At 90 degrees the arc starts at -1440 and spans 4320,
            // three quarters of the circle.
            p.drawArc(ring, int(-_spin->currentValue().toDouble() * 16), 270 * 16);
        }
    }

private:
    bool _saving;
    QVariantAnimation *_spin = nullptr;
};

// A row: handle, title or rename field, more button; a right click opens the menu at the pointer.
class GroupItem : public QWidget {
public:
    // The groupUuid property is how the dialog finds a row's group again, in rowOf, in the focus
    // watch and in build.
    explicit GroupItem(const QString &uuid) {
        setObjectName(QStringLiteral("GroupItem"));
        setProperty("groupUuid", uuid);
        setFixedHeight(kManageRowHeight);
    }
    std::function<void(QPointF)> onContextMenu;

protected:
    // Accepted even without a handler, so a right click on a row being renamed, which gets none,
    // doesn't go on to the parent widget.
    void contextMenuEvent(QContextMenuEvent *e) override {
        if (onContextMenu)
            onContextMenu(e->globalPos());
        e->accept();
    }
    void paintEvent(QPaintEvent *) override {
        // Transparent parts take the right click too.
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 1));
    }
};

} // namespace

ManageGroupController::ManageGroupController(QString repoId, QObject *parent)
    : ui::MvcController(parent), docRepoId(std::move(repoId)) {}

ManageGroupController::~ManageGroupController() = default;

// Looked up on first use and then kept; a service that is already set is used as it is.
DocServiceImpl &ManageGroupController::docService() {
    if (!_docService)
        _docService = &DocService::get();
    return *_docService;
}

// The coordinator is made once and started before the first read, so a change announced while that
// read runs is not missed. Its callback is reloadAfterChange rather than loadGroups, which is what
// holds reloads back during an edit or a save.
void ManageGroupController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    if (!_changes) {
        auto kinds = [] { return std::optional<QList<ZorvkeepDataType>>(QList<ZorvkeepDataType>{ZorvkeepDataType::docGroup}); };
        auto syncKinds = [] { return std::optional<QList<sync::DataType>>(QList<sync::DataType>{sync::DataType::docGroup}); };
        _changes = std::make_unique<SyncRefreshCoordinator>(this, docService().spaceId(), syncKinds, kinds, [] { return 500; },
                                                            [this] { return reloadAfterChange(); });
    }
    _changes->init();
    fireAndForget(loadGroups());
}

// The coordinator's callback holds a bare this, so it is stopped and dropped while the controller
// is still whole, before the base class winds down.
void ManageGroupController::onDispose() {
    if (_changes)
        _changes->dispose();
    _changes.reset();
    ui::MvcController::onDispose();
}

// Several changes that arrive during one edit or save collapse into the one flag, and so into one
// read when reloadIfPending finds the way clear.
QCoro::Task<> ManageGroupController::reloadAfterChange() {
    // A name being typed or an order being saved is not overwritten: read once that ends.
    if (editingIndex || isSavingOrder) {
        _reloadPending = true;
        co_return;
    }
    _reloadPending = false;
    // A failure leaves the list as it was.
    try {
        co_await loadGroups();
    } catch (...) {
    }
}

// To be called after the state that held the reload back has been cleared; called earlier it does
// nothing, and the flag stays set for the next call.
void ManageGroupController::reloadIfPending() {
    if (_reloadPending && !editingIndex && !isSavingOrder)
        fireAndForget(reloadAfterChange());
}

// Returns -1 when the group is gone, for instance after a reload; callers treat that as nothing to
// do. An index found here holds until groups next changes, so it must not be carried across an
// await.
int ManageGroupController::indexOfUuid(const QString &uuid) const {
    for (int i = 0; i < groups.size(); ++i)
        if (groups[i].uuid == uuid)
            return i;
    return -1;
}

// The sort is stable, so groups with equal keys keep the order in which the service returned them
// and don't swap places between reloads.
void ManageGroupController::sortGroups(QList<ZorvDocGroup> &list) {
    std::stable_sort(list.begin(), list.end(), [](const ZorvDocGroup &a, const ZorvDocGroup &b) {
        return CreateGroupController::groupOrderKey(a) < CreateGroupController::groupOrderKey(b);
    });
}

// Keeps editingIndex in step with _editingUuid, the lasting one of the two. Call it with
// _editingUuid itself after any change to groups: if the group edited at 3 stays and the one at 1
// goes, the index becomes 2. If the edited group is no longer in the list, the rename ends. The
// argument is a copy, so handing in the member is fine.
void ManageGroupController::setEditingUuid(std::optional<QString> uuid) {
    _editingUuid = std::move(uuid);
    editingIndex.reset();
    if (_editingUuid) {
        const int i = indexOfUuid(*_editingUuid);
        if (i >= 0)
            editingIndex = i;
        else
            _editingUuid.reset();
    }
}

// The pending mark is cleared before the await, not after, so a change put off while this read is
// under way keeps its mark and is read later.
QCoro::Task<> ManageGroupController::loadGroups() {
    QPointer<ManageGroupController> self(this);
    _reloadPending = false; // this reading sees what was announced before it
    DocServiceImpl &service = docService();
    const ZorvResponse response = co_await service.queryDocGroupList(docRepoId, std::nullopt);
    if (!self)
        co_return;
    // A response that yields no list leaves the present rows in place; an empty list does replace
    // them. The view is updated either way, which also shows an orderMessage set by the caller.
    if (std::optional<QList<ZorvDocGroup>> list = docGroupListFromResponse(response)) {
        sortGroups(*list);
        self->groups = *list;
        self->setEditingUuid(self->_editingUuid);
    }
    self->updateView();
}

void ManageGroupController::startEditing(int index) {
    if (index < 0 || index >= groups.size())
        return;
    setEditingUuid(groups[index].uuid);
    updateView();
}

// The edit state goes first, because reloadIfPending holds back for as long as editingIndex is
// set.
void ManageGroupController::stopEditing() {
    setEditingUuid(std::nullopt);
    updateView();
    reloadIfPending();
}

QCoro::Task<> ManageGroupController::updateGroupName(int index, QString name) {
    if (index < 0 || index >= groups.size())
        co_return;
    co_await updateGroupNameByUuid(groups[index].uuid, name);
}

// The row stays in edit mode until the service answers, so changes announced during the write are
// put off. The closing loadGroups reads the list again, which also covers such a change.
QCoro::Task<> ManageGroupController::updateGroupNameByUuid(QString uuid, QString name) {
    QPointer<ManageGroupController> self(this);
    const int index = indexOfUuid(uuid);
    if (index < 0)
        co_return;
    groups[index].title = name;
    // Only the title, over the group as stored: the dialog's rows may be older than a change
    // made elsewhere since, and a group deleted elsewhere stays deleted.
    ZorvDocGroup group = groups[index];
    const QStringList fields{QStringLiteral("title")};
    DocServiceImpl &service = docService();
    const std::optional<ZorvDocGroup> stored = co_await service.updateDocGroupFields(std::move(group), fields);
    if (!self)
        co_return;
    self->setEditingUuid(std::nullopt);
    // No stored group means it was deleted elsewhere. The notice is put in orderMessage, so it
    // appears in the same banner as a failed ordering, and the reload then takes the row out.
    if (!stored)
        self->orderMessage = DocServiceImpl::groupDeletedNotice();
    co_await self->loadGroups();
}

QCoro::Task<> ManageGroupController::deleteGroup(int index) {
    if (index < 0 || index >= groups.size())
        co_return;
    co_await deleteGroupByUuid(groups[index].uuid);
}

// The group leaves the list before the service is asked, and its removed copy is what the service
// gets. The rows on screen follow once the call is done, through updateView.
QCoro::Task<> ManageGroupController::deleteGroupByUuid(QString uuid) {
    QPointer<ManageGroupController> self(this);
    const int index = indexOfUuid(uuid);
    if (index < 0)
        co_return;
    ZorvDocGroup group = groups.takeAt(index);
    setEditingUuid(_editingUuid); // the indexes after it moved up
    DocServiceImpl &service = docService();
    co_await service.deleteDocGroup(std::move(group));
    if (!self)
        co_return;
    self->setEditingUuid(std::nullopt);
    self->updateView();
}

// The second argument of reorder is a gap between rows, counted with the moving row still in
// place. Up from 2 is gap 1, which gives position 1; down from 2 is gap 4, which gives position 3.
// Gap 3 would be the row's own lower edge and move nothing.
QCoro::Task<> ManageGroupController::moveUp(int index) { co_await reorder(index, index - 1); }

QCoro::Task<> ManageGroupController::moveDown(int index) { co_await reorder(index, index + 2); }

// Turns a gap into the final position, or nullopt when nothing would move or ordering is barred.
// Taking the row out shifts later gaps down by one: with five groups, row 1 dropped at gap 4 lands
// at 3, while gaps 1 and 2 both give 1, its own place. Down from the last of three is reorder(2,
// 4), which gives 3 and is out of range.
std::optional<int> ManageGroupController::resolveTargetIndex(int oldIndex, int newIndex) const {
    if (isSavingOrder || editingIndex)
        return std::nullopt;
    const int n = int(groups.size());
    if (n <= 1 || oldIndex < 0 || oldIndex >= n)
        return std::nullopt;
    const int t = oldIndex < newIndex ? newIndex - 1 : newIndex;
    if (t < 0 || t >= n || t == oldIndex)
        return std::nullopt;
    return t;
}

bool ManageGroupController::reorderAllowed() const { return groups.size() > 1 && !editingIndex && !isSavingOrder; }

QString ManageGroupController::reorderReason() const {
    if (reorderAllowed())
        return {};
    if (isSavingOrder)
        return QStringLiteral("正在保存排序");
    // Ordering is barred and no save is running, so without an edit the one cause left is having
    // fewer than two groups.
    if (!editingIndex)
        return QStringLiteral("至少需要两个分组才能排序");
    return QStringLiteral("编辑中不可排序");
}

// Numbers the groups 0 to n-1 by their place in the list, so gaps or duplicates in the earlier
// order indexes disappear with the first move.
void ManageGroupController::applyOrderIndexes() {
    for (int i = 0; i < groups.size(); ++i)
        groups[i].orderIndex = i;
}

// Positions change with the snapshot, so the index of a group being edited is worked out again.
void ManageGroupController::restoreOrder(const QList<ZorvDocGroup> &snapshot) {
    groups = snapshot;
    setEditingUuid(_editingUuid);
}

// Shows the new order at once and saves it afterwards. isSavingOrder is set before the view is
// updated, so the rows are rebuilt with disabled handles and the saving banner, and further moves
// and reloads wait. A failure puts the snapshot back and is still thrown on to the caller.
QCoro::Task<> ManageGroupController::reorder(int oldIndex, int newIndex) {
    QPointer<ManageGroupController> self(this);
    const std::optional<int> target = resolveTargetIndex(oldIndex, newIndex);
    if (!target)
        co_return;
    // The snapshot keeps every group's old order index with it.
    const QList<ZorvDocGroup> snapshot = groups;
    // QList::move takes the final position of the item, which is why the gap has been resolved
    // first.
    groups.move(oldIndex, *target);
    applyOrderIndexes();
    isSavingOrder = true;
    orderMessage.reset();
    updateView();
    QList<ZorvDocGroup> list = groups;
    std::exception_ptr failure;
    bool someDeleted = false;
    try {
        if (storeOrder) {
            // A local copy keeps the callable alive while the coroutine is suspended, even if the
            // controller goes away meanwhile.
            auto store = storeOrder;
            co_await store(list);
        } else {
            // Only the places, over the groups as stored: the dialog's rows may be older than a
            // rename made elsewhere since, and groups deleted elsewhere stay deleted.
            const QStringList fields{QStringLiteral("orderIndex")};
            DocServiceImpl &service = docService();
            const QList<ZorvDocGroup> written = co_await service.updateDocGroupListFields(list, fields);
            // Fewer groups written than sent means some no longer exist: five sent and four back
            // is one deleted elsewhere. The list is then read again instead of keeping the local
            // order.
            someDeleted = written.size() != list.size();
        }
    } catch (...) {
        // Held rather than handled here, so that the check for a deleted controller comes first
        // for success and failure alike.
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (failure) {
        self->restoreOrder(snapshot);
        self->orderMessage = QStringLiteral("排序保存失败，请稍后重试");
        // Reset before the update and the pending reload: the rows must be built with ordering
        // allowed again, and reloadIfPending does nothing while a save is marked as running.
        self->isSavingOrder = false;
        self->updateView();
        self->reloadIfPending();
        std::rethrow_exception(failure);
    }
    self->isSavingOrder = false;
    if (someDeleted) {
        self->orderMessage = DocServiceImpl::groupDeletedNotice();
        self->_reloadPending = false;
        co_await self->loadGroups();
        co_return;
    }
    self->updateView();
    self->reloadIfPending();
}

// ---- the dialog

ManageGroupDialog::ManageGroupDialog(ManageGroupController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ManageGroupDialog"));
    controller->setParent(this);
    QPointer<ManageGroupDialog> self(this);
    // 480 x 400 when the window has room: in a small one the rows narrow and the more buttons stay in sight.
    auto *content = new DocDialogContent(int(contentWidth), int(contentHeight));
    content->setObjectName(QStringLiteral("ManageGroupContent"));
    _body = new QVBoxLayout(content);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
    _close = docDialogButton(QStringLiteral("关闭"), DocDialogButtonKind::secondary, [self] {
        if (self)
            closeDesktopDialog(self);
    });
    _close->setObjectName(QStringLiteral("ManageGroupClose"));
    auto *card = new DocDialogCard(QStringLiteral("分组管理"), content, {_close});
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(card);
    // Some colours, such as the drop indicator's style sheet, are fixed when the rows are made, so
    // a theme change makes them again.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [self] {
        if (self)
            self->build();
    });
    // The row the keyboard was on last, kept while it is in one of the row's menus.
    _focusWatch = connect(qApp, &QApplication::focusChanged, this, [self](QWidget *, QWidget *now) {
        if (!self || !now || !self->isAncestorOf(now))
            return;
        // Reached just when the focus lands inside the dialog: on a row it is remembered below,
        // elsewhere it is forgotten. A focus that leaves for a menu returns earlier and keeps the
        // last row.
        self->_keyboardGroup.reset();
        const QList<QWidget *> all = self->rows();
        for (int i = 0; i < all.size(); ++i)
            if (all[i] == now || all[i]->isAncestorOf(now)) {
                self->_keyboardGroup = all[i]->property("groupUuid").toString();
                self->_keyboardIndex = i;
            }
    });
    build();
}

// The watch sits on the application and is cut first, before the base classes take the children
// down and a lost focus could call back into a half destroyed dialog.
ManageGroupDialog::~ManageGroupDialog() { disconnect(_focusWatch); }

ManageGroupController *ManageGroupDialog::groupController() const {
    return static_cast<ManageGroupController *>(controller());
}

// Rows are added in the order of groups, so a position in this list is also the group's index as
// of the last rebuild.
QList<QWidget *> ManageGroupDialog::rows() const {
    QList<QWidget *> out;
    for (const QPointer<QWidget> &r : _rows)
        if (r)
            out.append(r);
    return out;
}

QWidget *ManageGroupDialog::rowOf(const QString &uuid) const {
    for (QWidget *r : rows())
        if (r->property("groupUuid").toString() == uuid)
            return r;
    return nullptr;
}

DesktopText *ManageGroupDialog::emptyText() const { return _empty; }

QString ManageGroupDialog::bannerText() const { return _bannerText ? _bannerText->text() : QString(); }

void ManageGroupDialog::build() {
    ManageGroupController *c = groupController();
    if (!c || !_body)
        return;
    // The keyboard on a row stays with its group while the rows are made again (a move, a rename
    // saved, another device's change): on its more button, else on the row now in its place.
    // A row's menu gives the keyboard up as it closes, before its entry acts: the row it came
    // from counts while the keyboard is on nothing else of the dialog.
    QWidget *focused = QApplication::focusWidget();
    std::optional<QString> focusedGroup;
    int focusedIndex = -1;
    if (focused && isAncestorOf(focused)) {
        const QList<QWidget *> before = rows();
        for (int i = 0; i < before.size(); ++i)
            if (before[i] == focused || before[i]->isAncestorOf(focused)) {
                focusedGroup = before[i]->property("groupUuid").toString();
                focusedIndex = i;
            }
        // The dialog itself takes the focus before the old rows are hidden; otherwise Qt would
        // pass it on to some other widget as the focused one disappears.
        if (focusedGroup)
            setFocus(Qt::OtherFocusReason);
    } else if (_keyboardGroup && isVisible()) {
        focusedGroup = _keyboardGroup;
        focusedIndex = _keyboardIndex;
    }
    buildRows();
    if (!focusedGroup)
        return;
    const bool renaming = c->editingIndex && c->indexOfUuid(*focusedGroup) == *c->editingIndex;
    QWidget *row = rowOf(*focusedGroup);
    const QList<QWidget *> now = rows();
    // The group is gone, so the row now at its place takes over: after deleting row 1 that is the
    // new row 1, and an old index of 4 with three rows left becomes 2.
    if (!row && !now.isEmpty())
        row = now[std::clamp(focusedIndex, 0, int(now.size()) - 1)];
    // The rename field takes the keyboard itself as it shows.
    if (renaming && row == rowOf(*focusedGroup))
        return;
    QWidget *target = row ? row->findChild<QWidget *>(QStringLiteral("DocMenuTrigger")) : nullptr;
    // Reached without a target when no row is left or the row has no menu button, as one in rename
    // mode; the keyboard then goes to the close button.
    if (!target)
        target = _close;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void ManageGroupDialog::buildRows() {
    ManageGroupController *c = groupController();
    while (QLayoutItem *item = _body->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A rebuild can start from a signal of one of these very widgets, such as the rename
            // field on Enter, so they are hidden now and deleted later. Deleting at once would
            // destroy an object whose code is still running.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old widgets live on for a moment, so every reference to them is dropped here. With no
    // groups, _list and _indicator stay null and setDropIndicator returns at once.
    _rows.clear();
    _banner = nullptr;
    _bannerText = nullptr;
    _empty = nullptr;
    _list = nullptr;
    _indicator = nullptr;
    if (c->isSavingOrder || c->orderMessage) {
        auto *banner = new OrderStatusBanner(c->isSavingOrder, c->orderMessage.value_or(QString()));
        _banner = banner;
        _bannerText = banner->text;
        _body->addWidget(banner);
        _body->addSpacing(8);
    }
    if (c->groups.isEmpty()) {
        _empty = new DesktopText(QStringLiteral("暂无分组"), [](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 13;
            s.color = DesktopLayoutTokens::neutralMutedColor(t);
            return s;
        });
        _empty->setObjectName(QStringLiteral("ManageGroupEmpty"));
        _body->addWidget(_empty, 1, Qt::AlignCenter);
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ManageGroupScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("ManageGroupList"));
    list->setAcceptDrops(true);
    // The list is a plain widget, so its drag and drop events are handled in the dialog's
    // eventFilter.
    list->installEventFilter(this);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (int i = 0; i < c->groups.size(); ++i) {
        QWidget *row = buildRow(i);
        _rows.append(row);
        column->addWidget(row);
    }
    // Takes up the spare height, so the rows stay packed at the top and dropIndexAt can go by
    // their geometry.
    column->addStretch(1);
    // A child of the list but not in its layout: it shares the rows' coordinates and is placed by
    // hand, and it takes no room between them.
    auto *indicator = new QWidget(list);
    indicator->setObjectName(QStringLiteral("ManageGroupDropIndicator"));
    indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    indicator->setStyleSheet(QStringLiteral("background: %1;").arg(
        DesktopLayoutTokens::primaryColor(currentDesktopTheme()).name(QColor::HexArgb)));
    indicator->hide();
    _indicator = indicator;
    scroll->setWidget(list);
    _list = list;
    _body->addWidget(scroll, 1);
}

// Made anew for each opening, so the title and the enabled states fit the list at that moment.
// They can be out of date by the time an entry is chosen, which is why resolveTargetIndex checks a
// move once more.
QList<DocMenuEntry> ManageGroupDialog::menuEntries(const QString &uuid) {
    QPointer<ManageGroupDialog> self(this);
    QPointer<ManageGroupController> c(groupController());
    const int index = c->indexOfUuid(uuid);
    const QString title = index >= 0 ? c->groups[index].title.value_or(QString()) : QString();
    // Each action finds its group again by uuid when it runs.
    auto at = [c, uuid] { return c ? c->indexOfUuid(uuid) : -1; };
    DocMenuEntry up = DocMenuEntry::item(QStringLiteral("chevron-up"), QStringLiteral("上移"), QStringLiteral("moveUp"), [c, at] {
        if (c && at() >= 0)
            fireAndForget(c->moveUp(at()));
    });
    up.enabled = index >= 0 && c->canMoveUp(index);
    DocMenuEntry down = DocMenuEntry::item(QStringLiteral("chevron-down"), QStringLiteral("下移"), QStringLiteral("moveDown"), [c, at] {
        if (c && at() >= 0)
            fireAndForget(c->moveDown(at()));
    });
    down.enabled = index >= 0 && c->canMoveDown(index);
    DocMenuEntry rename = DocMenuEntry::item(QStringLiteral("pencil"), QStringLiteral("重命名"), QStringLiteral("rename"), [c, at] {
        if (c && at() >= 0)
            c->startEditing(at());
    });
    DocMenuEntry remove = DocMenuEntry::item(QStringLiteral("trash-2"), QStringLiteral("删除分组"), QStringLiteral("delete"),
                                             [self, title, uuid] {
                                                 if (self)
                                                     fireAndForget(self->confirmDelete(self, title, uuid));
                                             },
                                             true);
    return {up, down, DocMenuEntry::separator(), rename, DocMenuEntry::separator(), remove};
}

// The uuid is copied out because the callbacks outlive this reading of groups, whose entries are
// replaced on reload. A row in rename mode has a handle and the field but no title, more button or
// context menu.
QWidget *ManageGroupDialog::buildRow(int index) {
    ManageGroupController *c = groupController();
    const ZorvDocGroup &group = c->groups[index];
    const QString uuid = group.uuid;
    // An empty editingIndex compares unequal to every index, so no row is in rename mode then.
    const bool renaming = c->editingIndex == index;
    auto *row = new GroupItem(uuid);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    QPointer<ManageGroupDialog> self(this);
    QPointer<ManageGroupController> pc(c);
    QPointer<QWidget> rowGuard(row);
    layout->addWidget(new GroupDragHandle(index, c->reorderAllowed(), c->reorderReason(), [self, uuid, rowGuard] {
        if (self && self->groupController())
            self->startDrag(self->groupController()->indexOfUuid(uuid), rowGuard);
    }));
    if (renaming) {
        auto *field = new GroupEditField(
            group.title.value_or(QString()),
            [pc, uuid](QString name) {
                if (pc)
                    fireAndForget(pc->updateGroupNameByUuid(uuid, name));
            },
            [pc] {
                if (pc)
                    pc->stopEditing();
            });
        layout->addWidget(field, 1);
        return row;
    }
    auto *title = new DesktopText(group.title.value_or(QString()), [](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 14;
        s.color = DesktopLayoutTokens::neutralTextColor(t);
        return s;
    });
    title->setObjectName(QStringLiteral("GroupItemTitle"));
    layout->addWidget(title, 1, Qt::AlignVCenter);
    DocMenuButton::Settings m;
    m.icon = QStringLiteral("ellipsis");
    m.tooltip = QStringLiteral("更多操作");
    m.menuOffset = QPointF(28 - 180, 4);
    m.entries = [self, uuid] { return self ? self->menuEntries(uuid) : QList<DocMenuEntry>(); };
    m.iconColor = [] { return DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()); };
    auto *more = new DocMenuButton(m);
    more->setObjectName(QStringLiteral("GroupItemMore"));
    layout->addWidget(more);
    QPointer<DocMenuButton> moreGuard(more);
    row->onContextMenu = [self, uuid, moreGuard, rowGuard](QPointF globalPos) {
        if (!self || !rowGuard)
            return;
        // Closes the row's own menu first, so the two menus for one group are not open together.
        if (moreGuard && moreGuard->isOpen())
            moreGuard->toggle();
        fireAndForget(showDocContextMenu(rowGuard, globalPos, self->menuEntries(uuid), 9));
    };
    return row;
}

// The parameters are taken by value because they must outlive the caller while the question is
// open. The dialog may be closed in that time, hence the check of self before the controller is
// used.
QCoro::Task<> ManageGroupDialog::confirmDelete(QWidget *context, QString title, QString uuid) {
    QPointer<ManageGroupDialog> self(this);
    const std::optional<bool> ok = co_await showDocConfirmDialog(
        context, QStringLiteral("确认删除"), QStringLiteral("确定要删除文件夹「") + title + QStringLiteral("」吗？"));
    // A question dismissed without an answer gives nullopt, which counts as no, just like false.
    if (ok != true || !self)
        co_return;
    // By uuid: a restored order meanwhile may have put another group at the row's index.
    fireAndForget(self->groupController()->deleteGroupByUuid(uuid));
}

// Counts the rows whose middle lies above y, which gives a gap from 0 to the number of rows. Rows
// are 44 high and 2 apart, so their middles are at 21, 67 and 113: y = 70 gives gap 2, and row 0
// dropped there ends at position 1.
int ManageGroupDialog::dropIndexAt(double y) const {
    int index = 0;
    for (QWidget *r : rows()) {
        if (y > r->geometry().center().y())
            ++index;
    }
    return index;
}

void ManageGroupDialog::setDropIndicator(std::optional<int> index) {
    if (!_indicator || !_list)
        return;
    const QList<QWidget *> all = rows();
    if (!index || all.isEmpty()) {
        _indicator->hide();
        return;
    }
    // A gap before a row is marked just above its top, the gap after the last one just below its
    // bottom. For gap 1 the row's top is 46, so y is 45 and the 2 px line covers 44 and 45,
    // exactly the space between the rows.
    const int y = *index < all.size() ? all[*index]->geometry().top() - 1 : all.last()->geometry().bottom() + 1;
    _indicator->setGeometry(8, y - 1, _list->width() - 16, 2);
    _indicator->show();
    _indicator->raise();
}

// The index travels as decimal text in the dialog's own mime type and is read back on Drop. A
// negative index means the group went away before the drag began.
void ManageGroupDialog::startDrag(int index, QWidget *row) {
    if (index < 0 || !row)
        return;
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(dragMimeType), QByteArray::number(index));
    // The row lifted: its picture on a rounded card with a soft edge.
    const QPixmap shot = row->grab();
    // Leaves 4 px around the picture. The shadow is drawn 2 px lower than the card, at 6, and
    // still ends 2 px inside the pixmap.
    QPixmap card(shot.size() + QSize(8, 8));
    card.fill(Qt::transparent);
    {
        // In a scope of its own, so painting has ended before the pixmap is handed to the drag.
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::popupShadowColor(t));
        p.drawRoundedRect(QRectF(4, 6, shot.width(), shot.height()), 4, 4);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(4, 4, shot.width(), shot.height()), 4, 4);
        p.setClipPath(clip);
        p.fillRect(QRectF(4, 4, shot.width(), shot.height()), DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
        p.drawPixmap(4, 4, shot);
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(card);
    // The picture starts at (4, 4) in the card, so the hot spot is shifted by as much and the
    // point that was grabbed stays under the pointer.
    drag->setHotSpot(row->mapFromGlobal(QCursor::pos()) + QPoint(4, 4));
    drag->exec(Qt::MoveAction);
    // exec returns when the drag is over, however it ended; this clears the line after a cancelled
    // drag too.
    setDropIndicator(std::nullopt);
}

bool ManageGroupDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _list) {
        const QByteArray mime(dragMimeType);
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto *e = static_cast<QDragMoveEvent *>(event);
            // Asked again on each move, since a save or rename can begin while the drag is on its
            // way.
            if (!e->mimeData()->hasFormat(QString::fromLatin1(mime)) || !groupController()->reorderAllowed()) {
                e->ignore();
                return true;
            }
            e->acceptProposedAction();
            setDropIndicator(dropIndexAt(e->position().y()));
            return true;
        }
        case QEvent::DragLeave:
            setDropIndicator(std::nullopt);
            return true;
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            setDropIndicator(std::nullopt);
            if (!e->mimeData()->hasFormat(QString::fromLatin1(mime)))
                return true;
            bool ok = false;
            const int oldIndex = e->mimeData()->data(QString::fromLatin1(mime)).toInt(&ok);
            const int newIndex = dropIndexAt(e->position().y());
            e->acceptProposedAction();
            // Data that isn't a number moves nothing. The gap goes to reorder as it is; a drop in
            // the row's own place is ignored there, as is one during a save or rename.
            if (ok)
                fireAndForget(groupController()->reorder(oldIndex, newIndex));
            return true;
        }
        default:
            break;
        }
    }
    return ui::MvcView::eventFilter(watched, event);
}

// The builder keeps its own copy of the repo id. Each dialog it makes gets a new controller, which
// the dialog's constructor takes over as its child.
QCoro::Task<> ManageGroupDialog::show(QWidget *context, QString docRepoId) {
    auto builder = [docRepoId]() -> QWidget * { return new ManageGroupDialog(new ManageGroupController(docRepoId)); };
    co_await showDesktopDialog(context, builder);
}

} // namespace zorv
