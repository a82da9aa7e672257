/*
 * Shows one stored project, lets its fields be edited in place, and offers copying the id and
 * deleting the project. An ended edit becomes a small change function, and a queue shared by the
 * whole process applies each one to a freshly read project, stores it, broadcasts it and reloads
 * the controller. The controller holds the loaded project and a loading flag, and the view's
 * build() turns these into one of three bodies. Edits are compared with a snapshot that build()
 * renews, so build() has to run after each load. Coroutines hold guarded pointers, because page
 * and controller can vanish at a suspension.
 */
#include "features/ai/mobile/project/detail/mobile_project_detail_page.h"
#include "moc_mobile_project_detail_page.cpp"

#include "core/route/routes.h"
#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "features/ai/service/project/project_device_sync.h"
#include "features/ai/ui/employee/project_tab/project_tab_controller.h"
#include "features/ai/desktop/employee/project_tab/project_tab_view.h"
#include "kit/settings/settings_controls.h"
#include "features/ai/mobile/project/project_mapper.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/project_manager.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QList>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace zorv {

namespace {

// Holds what an update needs once its page is gone: uuid and change are owned copies, while the
// two QPointers turn null when their objects are destroyed. Queued work must therefore take the
// project from uuid and test the pointers before use.
struct MobileProjectUpdateJob {
    QString uuid;
    MobileProjectDetailController::Change change;
    QPointer<MobileProjectDetailController> controller;
    QPointer<QWidget> toastAt;
};

// The list sits in a function-local static, so pages of this process share one queue and a job
// outlives the controller that added it. Jobs are appended at the back and taken from the front.
QList<MobileProjectUpdateJob> &mobileProjectUpdateJobs() {
    static QList<MobileProjectUpdateJob> jobs;
    return jobs;
}

// True from the start of a drain until it finds the list empty. It keeps a second drain from
// starting, which would let two read-change-store cycles overlap and lose one of the changes.
bool &mobileProjectUpdating() {
    static bool running = false;
    return running;
}

// Falls back to the route now on screen when the page that asked has gone, so the result of a late
// save is still shown somewhere.
QWidget *mobileProjectToastContext(const QPointer<QWidget> &at) { return at ? at.data() : Routes::currentContext(); }

// One change: read the newest stored project, apply it, store, announce, show it again.
QCoro::Task<> mobileProjectRunUpdate(MobileProjectUpdateJob job) {
    // Failures are kept here and reported after the try block rather than thrown on, so a failed
    // job does not stop the drain loop from reaching the jobs behind it.
    std::exception_ptr failure;
    try {
        pilot::DeviceClient *client = ProjectTabController::deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        // Reading at this point, not when the edit was queued, is what keeps edits from undoing
        // each other. If a title edit and then a description edit are queued, the second job reads
        // a project that already has the new title and changes only the description.
        const std::optional<pilot::ProjectEntity> newest = co_await client->projectManager().getProject(job.uuid);
        if (!newest)
            throw std::runtime_error("项目不存在");
        ZorvProject base = zorvProjectFromAgentProject(*newest);
        job.change(base);
        // The title is trimmed on its way to storage, so "  App " is stored as "App". The three
        // optional fields all pass through projectOptionalText, with an absent value handed over
        // as an empty string.
        const pilot::ProjectEntity entity = agentProjectFromZorvProject(
            base, {SpaceUtil::getCurrentSpaceId(), base.title.value_or(QString()).trimmed(),
                   projectOptionalText(base.description.value_or(QString())), projectOptionalText(base.workPath.value_or(QString())),
                   projectOptionalText(base.gitUrl.value_or(QString()))});
        // Storing comes before announcing: if the store throws, the broadcast is skipped and other
        // devices hear nothing of a change that was not kept.
        co_await client->projectManager().updateProject(entity);
        co_await ProjectTabController::broadcastProject(entity.uuid);
        // Tested only now because the awaits above may have outlasted the page. The update itself
        // does not need the controller; just the reload of the display does.
        if (job.controller)
            co_await job.controller->refresh();
        SettingsToast::show(mobileProjectToastContext(job.toastAt), QStringLiteral("已保存"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        AILogger::error(QStringLiteral("更新项目失败"), failure);
        SettingsToast::show(mobileProjectToastContext(job.toastAt), QStringLiteral("保存失败: ") + describeException(failure).text);
        // The edited field shows the project as last loaded again.
        if (job.controller)
            job.controller->updateView();
    }
}

QCoro::Task<> mobileProjectDrainUpdates() {
    // Set before the first suspension. A QCoro task runs at once up to its first wait, so the flag
    // is already true when the call that started the drain returns.
    mobileProjectUpdating() = true;
    while (!mobileProjectUpdateJobs().isEmpty()) {
        // Taken out of the list before the await, since more jobs may be appended while this one
        // is suspended. The loop condition looks at the list afresh each time and so picks those
        // up too.
        MobileProjectUpdateJob job = mobileProjectUpdateJobs().takeFirst();
        co_await mobileProjectRunUpdate(std::move(job));
    }
    // No suspension lies between finding the list empty and this reset, so a job cannot slip in
    // between and be left without a drain.
    mobileProjectUpdating() = false;
}

// Appends first, then starts a drain only if none is running. With two quick edits, the first
// starts the drain and the second is merely appended; the running loop takes it after the first
// has finished.
void mobileProjectQueueUpdate(MobileProjectUpdateJob job) {
    mobileProjectUpdateJobs().append(std::move(job));
    if (!mobileProjectUpdating())
        fireAndForget(mobileProjectDrainUpdates());
}

// The heading row of a field: its icon and label ("项目名称" with a red " *").
QWidget *mobileProjectFieldBlock(const QString &icon, const QString &label, bool required, QWidget *editor) {
    const MobileKitColors colors = MobileKitColors::of(nullptr);
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(mobileAdaptiveIcon(icon, colors.primary, 18));
    head->addWidget(new MobileKitText(label, MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurface, 1));
    // The mark is display only. The rule that a name may not be emptied is kept by the title
    // editor's callback in buildEditors().
    if (required)
        head->addWidget(new MobileKitText(QStringLiteral(" *"), MobileTextStyle::labelLarge, true, MobileKitText::Role::error, 1));
    head->addStretch(1);
    column->addLayout(head);
    // Adding the editor to the layout makes the block its parent, so the editor is destroyed
    // together with the block.
    column->addWidget(editor);
    return block;
}

} // namespace

// ---- controller

MobileProjectDetailController::MobileProjectDetailController(QString projectUuid, QObject *parent)
    : ui::MvcContextController(parent), projectUuid(std::move(projectUuid)) {
    // The device exchange is set up by its first user; this page may be the first.
    ProjectDeviceSync::ensure();
}

// Returns a reference to the stored function, so assigning to the result swaps the question for
// all later deletes. A dialog closed without an answer gives no value, which counts as a refusal.
std::function<QCoro::Task<bool>(QWidget *, QString)> &MobileProjectDetailController::deleteConfirm() {
    static std::function<QCoro::Task<bool>(QWidget *, QString)> f = [](QWidget *context, QString title) -> QCoro::Task<bool> {
        const QString message = QStringLiteral("确定要删除项目「") + title + QStringLiteral("」吗？\n此操作不可撤销。");
        const std::optional<bool> answer = co_await MobileDialog::showConfirm(context, QStringLiteral("删除项目"), message, QStringLiteral("删除"));
        co_return answer.value_or(false);
    };
    return f;
}

// Both tests are needed: a running job has already been taken from the list, so during the last
// job the list is empty while work is still going on.
bool MobileProjectDetailController::updatesIdle() { return !mobileProjectUpdating() && mobileProjectUpdateJobs().isEmpty(); }

void MobileProjectDetailController::onInit(QWidget *, ui::MvcView *) { fireAndForget(refresh()); }

// Takes over the loaded project with its uuid and loading flag, so a replaced controller can go on
// showing the same project without loading it again. A previous controller of another type, or
// this one itself, is ignored.
void MobileProjectDetailController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<MobileProjectDetailController *>(previous);
    if (!old || old == this)
        return;
    project = old->project;
    projectUuid = old->projectUuid;
    setIsLoading(old->isLoading());
}

// The loading flag is set and shown before the first wait. The result is gathered in a local and
// reaches the members only after the check that the controller still exists.
QCoro::Task<> MobileProjectDetailController::refresh() {
    QPointer<MobileProjectDetailController> self(this);
    setIsLoading(true);
    updateView();
    std::exception_ptr failure;
    std::optional<ZorvProject> loaded;
    try {
        pilot::DeviceClient *client = ProjectTabController::deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        const std::optional<pilot::ProjectEntity> entity = co_await client->projectManager().getProject(projectUuid);
        if (entity)
            loaded = zorvProjectFromAgentProject(*entity);
    } catch (...) {
        failure = std::current_exception();
    }
    // From here on members are touched, and the controller may have been destroyed during the
    // await; self is the only valid way to find out.
    if (!self)
        co_return;
    // A failed load keeps the project already held, so a reload that breaks does not blank the
    // page. A load that succeeds but finds nothing clears it, and build() then shows the "missing"
    // body.
    if (failure)
        AILogger::error(QStringLiteral("加载项目详情失败"), failure);
    else
        project = loaded;
    setIsLoading(false);
    updateView();
}

// Copies the uuid into the job right away, so the job stays tied to this project whatever becomes
// of the controller. The toast position is passed only while the controller is active; otherwise
// the current route is used.
void MobileProjectDetailController::updateProject(Change change) {
    mobileProjectQueueUpdate({projectUuid, std::move(change), this, isActive ? context : QPointer<QWidget>()});
}

// Takes the toast position before waiting and uses only locals afterwards, so the controller may
// disappear during the delete. Failures end in a log entry and a toast, and the caller gets no
// exception.
QCoro::Task<> MobileProjectDetailController::deleteProject() {
    QPointer<QWidget> at = isActive ? context : QPointer<QWidget>();
    std::exception_ptr failure;
    try {
        pilot::DeviceClient *client = ProjectTabController::deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        co_await ProjectDeviceSync::deleteProjectWithSync(*client, projectUuid);
        SettingsToast::show(mobileProjectToastContext(at), QStringLiteral("项目已删除"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        AILogger::error(QStringLiteral("删除项目失败"), failure);
        SettingsToast::show(mobileProjectToastContext(at), QStringLiteral("删除失败: ") + describeException(failure).text);
    }
}

// Needs an active page and a loaded project, whose title goes into the question. The guard is
// tested after each of the two waits, for the question and for the delete, as the page can be
// closed during either.
QCoro::Task<> MobileProjectDetailController::confirmDeleteProject() {
    if (!isActive || !context || !project)
        co_return;
    QPointer<MobileProjectDetailController> self(this);
    const QString title = project->title.value_or(QString());
    // Named first: a conditional's temporary inside the awaited call is destroyed twice by g++ 12.
    const QString shown = title.isEmpty() ? QStringLiteral("未命名项目") : title;
    const bool confirmed = co_await deleteConfirm()(context, shown);
    if (!self || !confirmed)
        co_return;
    co_await deleteProject();
    // Closed also after a failed delete (its toast has been shown).
    if (self && self->isActive && self->context && Routes::of(self->context).canPop())
        Routes::of(self->context).pop(true);
}

void MobileProjectDetailController::copyId() {
    if (!project)
        return;
    QApplication::clipboard()->setText(project->uuid);
    SettingsToast::show(isActive ? context.data() : Routes::currentContext(), QStringLiteral("已复制到剪贴板"));
}

QString MobileProjectDetailController::formatDateTime(const std::optional<Moment> &time) {
    if (!time)
        return QStringLiteral("未知");
    // Converted before the parts are read, because the day can change too: 2024-03-04 20:07 UTC
    // reads as 2024-03-05 04:07 in a zone eight hours ahead.
    const Moment l = time->toLocal();
    return QString::asprintf("%d-%02d-%02d %02d:%02d", l.year(), l.month(), l.day(), l.hour(), l.minute());
}

// ---- page

MobileProjectDetailPage::MobileProjectDetailPage(MobileProjectDetailController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileProjectDetailPage"));
    // The button callback holds this instead of a plain pointer, so a click after the controller
    // has gone does nothing.
    QPointer<MobileProjectDetailController> guard(controller);
    _loading = mobileSpaceLoadingText();
    auto *missing = new QWidget;
    auto *missingColumn = new QVBoxLayout(missing);
    missingColumn->addStretch(1);
    const MobileKitColors colors = MobileKitColors::of(this);
    missingColumn->addWidget(mobileAdaptiveIcon(QStringLiteral("triangle-alert"), MobileKitColors::at(colors.error, 60), 48), 0, Qt::AlignHCenter);
    auto *missingText = new MobileKitText(QStringLiteral("项目不存在"), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 1);
    missingText->setAlignment(Qt::AlignHCenter);
    missingColumn->addWidget(missingText);
    // A stretch of 2 below against 1 above puts the message over the middle: of 300 free pixels,
    // 100 go above it and 200 below.
    missingColumn->addStretch(2);
    _missing = missing;
    _content = new QWidget;
    // buildEditors() later fetches this layout with a static_cast to QVBoxLayout, so its type must
    // not change here alone.
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);
    _scroll = mobileSpaceScrollArea(_content);
    _scroll->setObjectName(QStringLiteral("MobileProjectDetailBody"));
    // The three bodies share one column, each with stretch 1. build() leaves exactly one of them
    // visible, and that one fills the space.
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(_loading, 1);
    bodyColumn->addWidget(_missing, 1);
    bodyColumn->addWidget(_scroll, 1);
    _delete = settingsIconButton(QStringLiteral("trash-2"), QStringLiteral("删除项目"), [guard] {
        if (guard)
            fireAndForget(guard->confirmDeleteProject());
    });
    _delete->setStyleBuilder([](const DesktopTheme &t) {
        DesktopButtonStyle s = settingsButtonStyle(t, SettingsButtonKind::text, true);
        s.iconColor = stateColorAll(t.error);
        s.fixedSize = QSizeF(40, 40);
        return s;
    });
    _delete->setObjectName(QStringLiteral("MobileProjectDelete"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(mobileSpacePageFrame(this, QStringLiteral("项目详情"), body, {_delete}));
}

// The view's constructor needs the controller, so the controller is made first without a parent
// and then given to the view, which destroys it along with itself.
QWidget *MobileProjectDetailPage::buildRoute(QWidget *, const RouteState &state) {
    auto *controller = new MobileProjectDetailController(state.arguments.value(QStringLiteral("projectId")).toString());
    auto *view = new MobileProjectDetailPage(controller);
    controller->setParent(view);
    return view;
}

MobileProjectDetailController *MobileProjectDetailPage::detailController() const {
    return qobject_cast<MobileProjectDetailController *>(controller());
}

QString MobileProjectDetailPage::titleText() const {
    auto *t = findChild<MobileKitText *>(QStringLiteral("MobileScaffoldTitle"));
    return t ? t->text() : QString();
}

// The editors are created with the first loaded project, so the result is null before that as well
// as for an unknown field name.
detail::InlineEditableText *MobileProjectDetailPage::editor(const QString &field) const {
    if (field == u"title")
        return _title;
    if (field == u"description")
        return _description;
    if (field == u"workPath")
        return _workPath;
    if (field == u"gitUrl")
        return _gitUrl;
    return nullptr;
}

// The rows share one object name and are told apart by their "metaLabel" property, which is the
// visible label, such as "创建时间". Before the rows exist, or for another label, the result is null.
QWidget *MobileProjectDetailPage::metaRow(const QString &label) const {
    if (_meta)
        for (QWidget *w : _meta->findChildren<QWidget *>(QStringLiteral("MobileProjectMetaRow")))
            if (w->property("metaLabel").toString() == label)
                return w;
    return nullptr;
}

QString MobileProjectDetailPage::metaValue(const QString &label) const {
    QWidget *row = metaRow(label);
    auto *value = row ? row->findChild<MobileKitText *>(QStringLiteral("MobileProjectMetaValue")) : nullptr;
    return value ? value->text() : QString();
}

// Runs once, from the first build() that has a project. The widgets are then kept and refilled, so
// a reload does not replace an editor in use.
void MobileProjectDetailPage::buildEditors() {
    QPointer<MobileProjectDetailController> guard(detailController());
    // What the editors compare with: the project as shown (kept by the save actions, which
    // may run while the page goes).
    auto shown = std::make_shared<std::optional<ZorvProject>>();
    // The member and the editor callbacks share this one object. build() writes the new project
    // into it, and the callbacks compare with that without being connected again.
    _shownProject = shown;
    // Makes the save callback for an optional field, chosen by a pointer to member, so
    // description, work path and Git address follow the same rule.
    auto optionalRule = [guard, shown](std::optional<QString> ZorvProject::*field) {
        return [guard, shown, field](const QString &text) {
            if (!guard || !*shown)
                return;
            // Emptied text means "no value". Clearing a stored "/srv/a" gives nullopt, which
            // differs, so a change that removes the path is queued; leaving an absent path empty
            // gives nullopt on both sides, and nothing is queued.
            const std::optional<QString> value = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
            if (value == (**shown).*field)
                return;
            // The change captures just the field and its value, nothing of the page, because it
            // may run after the page has been destroyed.
            guard->updateProject([field, value](ZorvProject &p) { p.*field = value; });
        };
    };
    // Unlike the optional fields, an empty title is dropped rather than stored as absent: turning
    // "App" into "" queues nothing and the stored title stays.
    _title = new detail::InlineEditableText(QString(), 1, QStringLiteral("点击输入"), [guard, shown](const QString &text) {
        if (!guard || !*shown || text.isEmpty() || text == (**shown).title.value_or(QString()))
            return;
        guard->updateProject([text](ZorvProject &p) { p.title = text; });
    });
    _description = new detail::InlineEditableText(QString(), 3, QStringLiteral("点击输入描述（可选）"), optionalRule(&ZorvProject::description));
    _workPath = new detail::InlineEditableText(QString(), 1, QStringLiteral("例如: D:\\project\\my-project"), optionalRule(&ZorvProject::workPath));
    _gitUrl = new detail::InlineEditableText(QString(), 1, kGitExample, optionalRule(&ZorvProject::gitUrl));
    auto *column = static_cast<QVBoxLayout *>(_content->layout());
    column->addWidget(mobileProjectFieldBlock(QStringLiteral("folder"), QStringLiteral("项目名称"), true, _title));
    column->addWidget(mobileProjectFieldBlock(QStringLiteral("file-text"), QStringLiteral("描述"), false, _description));
    column->addWidget(mobileProjectFieldBlock(QStringLiteral("folder"), QStringLiteral("工作路径"), false, _workPath));
    column->addWidget(mobileProjectFieldBlock(QStringLiteral("cloud"), QStringLiteral("Git URL"), false, _gitUrl));
    column->addWidget(new MobileSectionLabel(QStringLiteral("其他信息")));
    _meta = new QWidget;
    auto *metaColumn = new QVBoxLayout(_meta);
    metaColumn->setContentsMargins(0, 0, 0, 0);
    metaColumn->setSpacing(0);
    // The order of these labels is a contract with build(), which fills the rows by position: id,
    // creation time, update time. A new or moved label needs the same change in its value list.
    for (const char *label : {"ID", "创建时间", "更新时间"}) {
        const QString name = QString::fromUtf8(label);
        MobileSurfaceCard::Settings s;
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *l = new MobileKitText(name, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
        l->setFixedWidth(72);
        row->addWidget(l);
        auto *value = new MobileKitText(QString(), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurface, 1);
        value->setObjectName(QStringLiteral("MobileProjectMetaValue"));
        row->addWidget(value, 1);
        // Only the id row gets the copy icon and a tap action; the two time rows stay passive.
        if (name == u"ID") {
            row->addWidget(mobileAdaptiveIcon(QStringLiteral("copy"), MobileKitColors::of(this).onSurfaceVariant, 16));
            s.onTap = [guard] {
                if (guard)
                    guard->copyId();
            };
        }
        s.child = inner;
        s.padding = QMarginsF(14, 12, 14, 12);
        s.margin = QMarginsF(0, 0, 0, 6);
        auto *card = new MobileSurfaceCard(s);
        card->setObjectName(QStringLiteral("MobileProjectMetaRow"));
        card->setProperty("metaLabel", name);
        metaColumn->addWidget(card);
    }
    column->addWidget(_meta);
    column->addStretch(1);
}

// Brings the widgets in line with the controller, and may run any number of times. The presence of
// a project decides first; the loading flag matters only when there is none.
void MobileProjectDetailPage::build() {
    MobileProjectDetailController *c = detailController();
    if (!c)
        return;
    auto *title = findChild<MobileKitText *>(QStringLiteral("MobileScaffoldTitle"));
    if (!c->project) {
        _state = c->isLoading() ? QStringLiteral("loading") : QStringLiteral("missing");
        _loading->setVisible(c->isLoading());
        _missing->setVisible(!c->isLoading());
        _scroll->hide();
        _delete->hide();
        if (title)
            title->setText(QStringLiteral("项目详情"));
        // The snapshot exists only once the editors do. Clearing it makes a callback that fires
        // while no project is shown return without queueing a change.
        if (_shownProject)
            *_shownProject = std::nullopt;
        return;
    }
    // A reload of a shown project keeps showing it.
    _state = QStringLiteral("project");
    _loading->hide();
    _missing->hide();
    _scroll->show();
    _delete->show();
    // The title editor doubles as the mark that the editors exist. This has to come before the
    // snapshot is written below, as buildEditors() is what allocates it.
    if (!_title)
        buildEditors();
    const ZorvProject &p = *c->project;
    *_shownProject = p;
    const QString name = p.title.value_or(QString());
    if (title)
        title->setText(name.isEmpty() ? QStringLiteral("项目详情") : name);
    _title->setValue(name);
    _description->setValue(p.description.value_or(QString()));
    _workPath->setValue(p.workPath.value_or(QString()));
    _gitUrl->setValue(p.gitUrl.value_or(QString()));
    const QString values[] = {p.uuid, MobileProjectDetailController::formatDateTime(p.createTime),
                              MobileProjectDetailController::formatDateTime(p.updateTime)};
    int i = 0;
    // Rows are found in the order they were added, so the first value lands in the id row. The
    // bound on i keeps the index inside the three values should more rows be found.
    for (QWidget *row : _meta->findChildren<QWidget *>(QStringLiteral("MobileProjectMetaRow")))
        if (auto *v = row->findChild<MobileKitText *>(QStringLiteral("MobileProjectMetaValue")); v && i < 3)
            v->setText(values[i++]);
}

} // namespace zorv
