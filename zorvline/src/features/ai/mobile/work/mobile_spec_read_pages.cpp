/*
 * Shows one 规格说明 on the phone, either to read or to edit, and registers the routes that lead to
 * both pages. A route builder makes a controller from the route's arguments and hands it to a
 * page; onInit then loads the 规格说明 from the agent through a shared loader, which calls takeSpec on
 * the controller. Each updateView leads the page to build its widgets anew from the controller, so
 * state that must last, such as the edit draft, lives there. Deleting pops the page with true, and
 * the read page passes that on when the edit page above it returns true.
 */
#include "features/ai/mobile/work/mobile_spec_read_pages.h"
#include "moc_mobile_spec_read_pages.cpp"

#include "core/route/routes.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/employee/message_tab/detail_panel/spec_list_controller.h"
#include "features/ai/mobile/work/mobile_ai_work_parts.h"
#include "features/ai/mobile/work/mobile_spec_detail_page.h"
#include "features/ai/mobile/work/mobile_todo_detail_page.h"
#include "features/ai/mobile/ai_team/mobile_ai_team_page.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "features/ai/ui/spec_popup/spec_bottom_sheet.h"
#include "features/ai/ui/todo_popup/todo_trigger_button.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace zorv {

namespace {

// Packs what specRoutePage unpacks, so the three keys must stay the same in both. The agent
// travels as a variant made by agentProxyArgument and is turned back by agentProxyFromArgument.
QVariantMap specRouteArguments(const QString &employeeId, const QString &specId, const AgentProxyPtr &proxy) {
    QVariantMap extra;
    extra.insert(QStringLiteral("employeeId"), employeeId);
    extra.insert(QStringLiteral("specId"), specId);
    extra.insert(QStringLiteral("agentProxy"), agentProxyArgument(proxy));
    return extra;
}

// The text colour is taken once, at creation, from the scheme of the given context.
std::shared_ptr<MarkdownViewerController> specViewer(QWidget *context, const QString &content) {
    return std::make_shared<MarkdownViewerController>(content, schemeColor(schemeOf(context).onSurface), 14.0, false);
}

// Finds the 规格说明 as both pages do: "Agent 未初始化", "Spec 不存在" or "加载 Spec 失败" when it
// cannot; the controller's loading flag ends in every case.
template <typename C>
QCoro::Task<> loadSpecInto(C *controller) {
    // The page can be closed while the agent answers, so after the wait the controller is touched
    // only once this guard has been checked.
    QPointer<C> self(controller);
    if (!controller->agentProxy) {
        controller->setIsLoading(false);
        controller->updateView();
        mobileWorkToast(controller->context.data(), QStringLiteral("Agent 未初始化"));
        co_return;
    }
    controller->setIsLoading(true);
    controller->updateView();
    try {
        auto finding = findAgentSpec(controller->agentProxy, controller->specId);
        std::optional<SpecItemData> found = co_await std::move(finding);
        // Closed meanwhile: no toast and no update, because both would go through the deleted
        // controller.
        if (!self)
            co_return;
        // When nothing is found, takeSpec isn't called and the controller keeps what it had. On a
        // first load that is no 规格说明, so the page ends in its "missing" state; on a later read the
        // earlier one stays on screen.
        if (!found)
            mobileWorkToast(controller->context.data(), QStringLiteral("Spec 不存在"));
        else
            controller->takeSpec(std::move(*found));
    } catch (...) {
        // Logged even when the page has gone; only the toast depends on the controller still being
        // there.
        AILogger::error(QStringLiteral("加载 Spec 失败"), std::current_exception());
        if (self)
            mobileWorkToast(controller->context.data(), QStringLiteral("加载 Spec 失败"));
    }
    if (!self)
        co_return;
    // Comes after takeSpec, so a single rebuild goes from progress straight to the loaded text.
    controller->setIsLoading(false);
    controller->updateView();
}

// Takes its arguments by value because it is a coroutine: the copies live in its frame and outlast
// a controller destroyed during the wait. The result tells whether the agent call went through,
// not whether a page was closed.
QCoro::Task<bool> deleteSpecOnAgent(AgentProxyPtr proxy, QString specId, QPointer<QWidget> context) {
    try {
        // Thrown inside the try so that having no agent takes the same path as a failed call: log,
        // toast, false.
        if (!proxy)
            throw std::runtime_error("Agent 未初始化");
        co_await proxy->deleteSpec(specId);
    } catch (...) {
        AILogger::error(QStringLiteral("删除 Spec 失败"), std::current_exception());
        mobileWorkToast(context.data(), QStringLiteral("删除失败"));
        co_return false;
    }
    mobileWorkToast(context.data(), QStringLiteral("已删除"));
    // Closed with true so that the opener refreshes, while the page is still shown.
    if (context)
        Routes::of(context.data()).pop(true);
    co_return true;
}

// After the edit page: a 规格说明 deleted there closes this page too; else it is read again.
QCoro::Task<> specReadAfterEdit(QCoro::Task<QVariant> pushing, QPointer<SpecReadController> self) {
    // An edit page left without a result gives an empty variant, whose toBool is false, so plain
    // back navigation leads to a fresh read, whether or not something was saved.
    const QVariant result = co_await std::move(pushing);
    if (!self || !self->isActive)
        co_return;
    // The true is passed on, so the page that opened this one learns of the deletion as well.
    if (result.toBool() && self->context) {
        Routes::of(self->context.data()).pop(true);
        co_return;
    }
    auto loading = self->_loadSpec();
    co_await std::move(loading);
}

// A page of a 规格说明 route: its controller from the arguments "employeeId", "specId" and "agentProxy".
template <typename C, typename P>
QWidget *specRoutePage(const RouteState &state) {
    // An argument that was not passed reads as an empty string here, not as an error.
    const QVariantMap &a = state.arguments;
    auto *controller = new C(a.value(QStringLiteral("employeeId")).toString(), a.value(QStringLiteral("specId")).toString(),
                             agentProxyFromArgument(a.value(QStringLiteral("agentProxy"))));
    auto *page = new P(controller);
    // The page needs the controller in its constructor, so the controller is made first without a
    // parent and handed over afterwards; from then on it is deleted with the page.
    controller->setParent(page);
    return page;
}

QWidget *specActionsMenuButton(std::function<void()> onPressed) {
    return mobileWorkIconAction(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多"), std::nullopt, std::move(onPressed),
                                QStringLiteral("SpecReadMenu"));
}

} // namespace

// Returns the stored question itself, not a copy. Both pages fetch it at each confirmDelete, so
// one assigned through this reference applies to both from the next deletion on.
SpecDeleteConfirm &specDeleteConfirm() {
    static SpecDeleteConfirm confirm = [](QWidget *context) -> QCoro::Task<bool> {
        auto asking = MobileDialog::showConfirm(context, QStringLiteral("删除确认"), QStringLiteral("确定要删除此规格说明吗？"), QStringLiteral("删除"));
        const std::optional<bool> yes = co_await std::move(asking);
        // A dialog closed without an answer counts as no.
        co_return yes.value_or(false);
    };
    return confirm;
}

// ---- read page

SpecReadController::SpecReadController(QString employeeId, QString specId, AgentProxyPtr agentProxy, QObject *parent)
    : ui::MvcContextController(parent), employeeId(std::move(employeeId)), specId(std::move(specId)), agentProxy(std::move(agentProxy)) {
    // Set before the load starts in onInit, so that a build in between shows progress and not
    // "Spec 不存在".
    setIsLoading(true);
}

// Covers a controller destroyed without onDispose. After onDispose the pointer is null, so the
// viewer isn't disposed twice.
SpecReadController::~SpecReadController() {
    if (markdownController)
        markdownController->dispose();
}

void SpecReadController::onInit(QWidget *, ui::MvcView *) { fireAndForget(_loadSpec()); }

QCoro::Task<> SpecReadController::_loadSpec() {
    auto loading = loadSpecInto(this);
    co_await std::move(loading);
}

// Called by loadSpecInto after each successful read. The viewer holds the content it was created
// with, so new content needs a new viewer; an inactive controller stores the 规格说明 but makes none.
void SpecReadController::takeSpec(SpecItemData found) {
    spec = std::move(found);
    if (isActive)
        _initMarkdownController();
}

void SpecReadController::_initMarkdownController() {
    if (!spec)
        return;
    // Disposed before the pointer is overwritten, since afterwards this controller has no handle
    // on the old viewer.
    if (markdownController)
        markdownController->dispose();
    markdownController = specViewer(context, spec->content);
}

// The age counts from creation, so a change of status or content doesn't alter it. Empty while
// nothing is loaded.
QString SpecReadController::formatTime(const QDateTime &now) const {
    return spec ? SpecNotes::formatDateTime(spec->createTime, now) : QString();
}

// Asks the agent first and changes the local copy only once the call has succeeded, so after a
// failure the badge still shows the old status.
QCoro::Task<> SpecReadController::toggleStatus(QString status) {
    AgentProxyPtr proxy = agentProxy;
    if (!spec || !proxy)
        co_return;
    // The agent, the id and this guard are locals, so the call and its error path don't rely on a
    // controller that may be deleted during the wait.
    QPointer<SpecReadController> self(this);
    const QString id = specId;
    try {
        co_await proxy->updateSpecStatus(id, status);
    } catch (...) {
        AILogger::error(QStringLiteral("更新 Spec 状态失败"), std::current_exception());
        mobileWorkToast(self ? self->context.data() : nullptr, QStringLiteral("状态更新失败"));
        co_return;
    }
    if (!self)
        co_return;
    // Only the local copy gets the new status and the present time; nothing is read back from the
    // agent.
    if (spec)
        spec = spec->copyWith(status, QDateTime::currentDateTime());
    updateView();
    mobileWorkToast(context.data(), QStringLiteral("状态已更新"));
}

// Doesn't touch the controller after the wait, because the pop on success may already have
// destroyed it.
QCoro::Task<> SpecReadController::deleteSpec() {
    if (!agentProxy)
        co_return;
    auto deleting = deleteSpecOnAgent(agentProxy, specId, context);
    co_await std::move(deleting);
}

// Returns at once; specReadAfterEdit waits in the background for the edit page to close and then
// closes or reloads this one.
void SpecReadController::openEditPage() {
    QPointer<SpecReadController> self(this);
    // Falls back to the current route context when the controller has no widget of its own.
    QWidget *at = context ? context.data() : Routes::currentContext();
    auto pushing = Routes::of(at).push(QStringLiteral("/mobile/ai/spec-edit"), specRouteArguments(employeeId, specId, agentProxy));
    fireAndForget(specReadAfterEdit(std::move(pushing), self));
}

void SpecReadController::onDispose() {
    if (markdownController)
        markdownController->dispose();
    // Cleared so that the destructor finds nothing left to dispose and content() no longer offers
    // the viewer.
    markdownController.reset();
    ui::MvcContextController::onDispose();
}

SpecReadPage::SpecReadPage(SpecReadController *controller, QWidget *parent)
    : ui::MvcView(controller, parent, [this](QWidget *) { return content(); }) {
    setObjectName(QStringLiteral("MobileSpecReadPage"));
}

SpecReadController *SpecReadPage::readController() const { return qobject_cast<SpecReadController *>(controller()); }

QWidget *SpecReadPage::buildRoute(QWidget *, const RouteState &state) { return specRoutePage<SpecReadController, SpecReadPage>(state); }

// Written out separately from the items in openMenu, so a change to one list needs the same change
// in the other. Empty until a 规格说明 is loaded, when openMenu shows nothing either.
QStringList SpecReadPage::menuLabels() const {
    SpecReadController *c = readController();
    if (!c || !c->spec)
        return {};
    return {QStringLiteral("更改状态"), QStringLiteral("编辑"), QStringLiteral("删除")};
}

QCoro::Task<> SpecReadPage::openMenu() {
    SpecReadController *c = readController();
    if (!c || !c->spec)
        co_return;
    // The taps run later from the sheet, when the page or controller may be gone, hence guards in
    // the lambdas in place of this and c.
    QPointer<SpecReadPage> self(this);
    QPointer<SpecReadController> guard(c);
    const QColor primary = MobileKitColors::of(this).primary;
    QList<MobileActionSheetItem> items;
    items.append({.icon = QStringLiteral("refresh-cw"), .label = QStringLiteral("更改状态"), .onTap = [self] {
                      if (self)
                          fireAndForget(self->pickStatus());
                  }, .color = primary});
    items.append({.icon = QStringLiteral("edit"), .label = QStringLiteral("编辑"), .onTap = [guard] {
                      if (guard)
                          guard->openEditPage();
                  }, .color = primary});
    items.append({.icon = QStringLiteral("trash-2"), .label = QStringLiteral("删除"), .onTap = [self] {
                      if (self)
                          fireAndForget(self->confirmDelete());
                  }, .destructive = true});
    auto showing = showMobileActionSheet(this, c->spec->title, items);
    co_await std::move(showing);
}

QCoro::Task<> SpecReadPage::pickStatus() {
    SpecReadController *c = readController();
    if (!c || !c->spec)
        co_return;
    QPointer<SpecReadController> guard(c);
    // Normalised so that the picked value is compared with the same form that was given to the
    // picker, not with the raw stored text.
    const QString current = normalizeWorkItemStatus(c->spec->status);
    auto picking = showStatusPicker(this, current, QStringLiteral("更改状态"));
    const std::optional<QString> picked = co_await std::move(picking);
    // The current status, or a dismissal, sends nothing.
    if (guard && picked && *picked != current)
        co_await guard->toggleStatus(*picked);
}

QCoro::Task<> SpecReadPage::confirmDelete() {
    // Guards the controller across the question: if the page closes while the dialog is open, a
    // yes deletes nothing.
    QPointer<SpecReadController> guard(readController());
    auto asking = specDeleteConfirm()(this);
    const bool yes = co_await std::move(asking);
    if (yes && guard)
        co_await guard->deleteSpec();
}

QWidget *SpecReadPage::content() {
    SpecReadController *c = readController();
    QPointer<SpecReadPage> self(this);
    QPointer<SpecReadController> guard(c);
    QWidget *titleView = nullptr;
    // Depends on the 规格说明 alone, not on the loading flag, so during a reload after editing the
    // title and badge stay while the body shows progress.
    if (c && c->spec) {
        titleView = new QWidget;
        auto *texts = new QVBoxLayout(titleView);
        texts->setContentsMargins(0, 4, 0, 4);
        texts->setSpacing(2);
        auto *title = new MobileKitText(c->spec->title, MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
        title->setObjectName(QStringLiteral("SpecReadTitle"));
        // Ignored makes the layout disregard the text's own width, so a long title can't force the
        // header wider than the screen.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title);
        auto *meta = new QHBoxLayout;
        meta->setSpacing(6);
        meta->addWidget(buildStatusBadge(schemeOf(this), normalizeWorkItemStatus(c->spec->status)));
        auto *age = new MobileKitText(c->formatTime(), MobileTextStyle::caption, false, MobileKitText::Role::onSurfaceVariant, 1);
        age->setObjectName(QStringLiteral("SpecReadAge"));
        meta->addWidget(age, 1);
        texts->addLayout(meta);
    }
    QWidget *menu = specActionsMenuButton([self] {
        if (self)
            fireAndForget(self->openMenu());
    });
    QWidget *body = nullptr;
    // The order of the cases matters: loading is tested first because during the first load there
    // is no 规格说明 yet, and the next case would report it as not existing.
    if (!c || c->isLoading()) {
        _state = QStringLiteral("loading");
        body = mobileWorkProgress();
    } else if (!c->spec) {
        _state = QStringLiteral("missing");
        // Needs both the content and a viewer for it; with either one lacking, the page offers to
        // add content.
        body = mobileWorkCentredState(QStringLiteral("file-text"), QStringLiteral("Spec 不存在"));
    } else if (c->spec->hasDetailContent() && c->markdownController) {
        _state = QStringLiteral("content");
        auto *host = new QWidget;
        auto *column = new QVBoxLayout(host);
        column->setContentsMargins(16, 12, 16, 24);
        column->addWidget(new MarkdownContentViewerView(c->markdownController, QStringLiteral("spec_read_") + c->specId));
        column->addStretch(1);
        body = mobileSpaceScrollArea(host);
    } else {
        _state = QStringLiteral("empty");
        auto *add = mobileWorkTextAction(QStringLiteral("添加内容"),
                                         [guard] {
                                             if (guard)
                                                 guard->openEditPage();
                                         },
                                         QStringLiteral("SpecAddContent"));
        add->setIcon(QStringLiteral("edit"));
        body = mobileWorkCentredState(QStringLiteral("file-text"), QStringLiteral("暂无详细内容"), add);
    }
    return mobileWorkFrame(this, QString(), body, {menu}, titleView);
}

// ---- edit page

SpecEditController::SpecEditController(QString employeeId, QString specId, AgentProxyPtr agentProxy, QObject *parent)
    : ui::MvcContextController(parent), employeeId(std::move(employeeId)), specId(std::move(specId)), agentProxy(std::move(agentProxy)) {
    setIsLoading(true);
}

void SpecEditController::onInit(QWidget *, ui::MvcView *) { fireAndForget(loadSpec()); }

QCoro::Task<> SpecEditController::loadSpec() {
    auto loading = loadSpecInto(this);
    co_await std::move(loading);
}

// Fills the drafts along with the 规格说明. The fields are built from the drafts, so setting only spec
// would leave old text on screen.
void SpecEditController::takeSpec(SpecItemData found) {
    spec = std::move(found);
    titleText = spec->title;
    contentText = spec->content;
}

void SpecEditController::enterEditMode() {
    if (!spec)
        return;
    isEditing = true;
    updateView();
}

// Puts the drafts back to the last loaded or saved text. Ignored during a save, as the request is
// already under way and its outcome still has to be applied.
void SpecEditController::cancelEdit() {
    if (isSaving)
        return;
    if (spec) {
        titleText = spec->title;
        contentText = spec->content;
    }
    isEditing = false;
    updateView();
}

// Sends only the content; the title isn't part of the call. For example, with "A" stored and "B"
// typed, "B" is sent. On success "B" becomes the stored text, which a later cancel returns to; on
// failure the page stays in edit mode with "B" in the draft, ready for another try.
QCoro::Task<> SpecEditController::save() {
    if (!spec || isSaving)
        co_return;
    // Unchanged text leaves edit mode without a call to the agent and without a toast.
    if (contentText == spec->content) {
        isEditing = false;
        updateView();
        co_return;
    }
    QPointer<SpecEditController> self(this);
    // A copy, so what is stored after the wait is exactly what was sent, whatever the draft holds
    // by then.
    const QString content = contentText;
    AgentProxyPtr proxy = agentProxy;
    // Blocks a second save and cancelEdit; the rebuild that follows also makes the field
    // read-only.
    isSaving = true;
    updateView();
    // Kept for after the try, so that isSaving is reset in one place for success and failure
    // alike.
    std::exception_ptr failure;
    try {
        if (!proxy)
            throw std::runtime_error("Agent 未初始化");
        co_await proxy->updateSpecContent(specId, content);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    isSaving = false;
    if (failure) {
        AILogger::error(QStringLiteral("保存 Spec 失败"), failure);
        mobileWorkToast(context.data(), QStringLiteral("保存失败: ") + AILogger::errorText(failure));
    } else {
        spec->content = content;
        spec->updateTime = QDateTime::currentDateTime();
        isEditing = false;
        mobileWorkToast(context.data(), QStringLiteral("保存成功"));
    }
    updateView();
}

// Passes even a null agent on, since deleteSpecOnAgent reports that with its failure toast.
QCoro::Task<> SpecEditController::deleteSpec() {
    auto deleting = deleteSpecOnAgent(agentProxy, specId, context);
    co_await std::move(deleting);
}

SpecEditPage::SpecEditPage(SpecEditController *controller, QWidget *parent)
    : ui::MvcView(controller, parent, [this](QWidget *) { return content(); }) {
    setObjectName(QStringLiteral("MobileSpecEditPage"));
}

SpecEditController *SpecEditPage::editController() const { return qobject_cast<SpecEditController *>(controller()); }

QWidget *SpecEditPage::buildRoute(QWidget *, const RouteState &state) { return specRoutePage<SpecEditController, SpecEditPage>(state); }

QLineEdit *SpecEditPage::titleField() const { return _title; }

QPlainTextEdit *SpecEditPage::contentField() const { return _content; }

QCoro::Task<> SpecEditPage::confirmDelete() {
    QPointer<SpecEditController> guard(editController());
    auto asking = specDeleteConfirm()(this);
    const bool yes = co_await std::move(asking);
    if (yes && guard)
        co_await guard->deleteSpec();
}

// Runs at each rebuild and makes new fields, so typed text survives only through contentText.
// Entering, cancelling and saving all rebuild; typing doesn't, which keeps the cursor in place.
QWidget *SpecEditPage::content() {
    SpecEditController *c = editController();
    QPointer<SpecEditPage> self(this);
    QPointer<SpecEditController> guard(c);
    const bool editing = c && c->isEditing;
    QList<QWidget *> actions;
    if (editing) {
        actions = mobileWorkEditActions(
            c->isSaving,
            [guard] {
                if (guard)
                    guard->cancelEdit();
            },
            [guard] {
                if (guard)
                    fireAndForget(guard->save());
            },
            QStringLiteral("SpecEdit"));
    } else {
        actions = mobileWorkDeleteEditActions(
            MobileKitColors::of(this).error,
            [self] {
                if (self)
                    fireAndForget(self->confirmDelete());
            },
            [guard] {
                if (guard)
                    guard->enterEditMode();
            },
            QStringLiteral("SpecEdit"));
    }
    QWidget *body = nullptr;
    // Cleared first because the loading and "missing" states have no fields; titleField and
    // contentField then return null instead of widgets from an earlier build.
    _title = nullptr;
    _content = nullptr;
    if (!c || c->isLoading()) {
        _state = QStringLiteral("loading");
        body = mobileWorkProgress();
    } else if (!c->spec) {
        _state = QStringLiteral("missing");
        body = mobileWorkCentredState(QStringLiteral("file-text"), QStringLiteral("Spec 不存在"));
    } else {
        _state = editing ? QStringLiteral("editing") : QStringLiteral("reading");
        auto *host = new QWidget;
        auto *column = new QVBoxLayout(host);
        column->setContentsMargins(16, 12, 16, 16);
        column->setSpacing(10);
        auto *title = new QLineEdit(c->titleText);
        title->setObjectName(QStringLiteral("SpecEditTitle"));
        title->setPlaceholderText(QStringLiteral("标题"));
        // The agent keeps the title of a 规格说明; only the content is edited.
        title->setReadOnly(true);
        title->setFrame(false);
        QFont big = mobileKitFont(MobileTextStyle::titleMedium, true);
        title->setFont(big);
        title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        column->addWidget(title);
        auto *edit = new QPlainTextEdit;
        edit->setObjectName(QStringLiteral("SpecEditContent"));
        edit->setPlaceholderText(QStringLiteral("内容（支持 Markdown）"));
        edit->setPlainText(c->contentText);
        // Typing is possible only in edit mode with no save running.
        edit->setReadOnly(!editing || c->isSaving);
        edit->setFrameShape(QFrame::NoFrame);
        edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
        makeThinScrollBars(edit);
        // Connected after setPlainText, so the initial fill isn't taken for typing. With the field
        // as receiver, the connection ends when a rebuild deletes it.
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [guard, edit] {
            if (guard && guard->isEditing)
                guard->contentText = edit->toPlainText();
        });
        column->addWidget(edit, 1);
        _title = title;
        _content = edit;
        body = host;
        // Waits for the event loop because the field isn't in the page yet; mobileWorkFrame takes
        // it in below. The timer is bound to the field and doesn't fire once that is deleted.
        if (editing && !c->isSaving)
            QTimer::singleShot(0, edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
    }
    return mobileWorkFrame(this, editing ? QStringLiteral("编辑规格说明") : QStringLiteral("规格说明"), body, actions);
}

// ---- routes

void installMobileAiWorkRoutes() {
    // To be called before any of these pages is opened. The paths are plain strings: the one for
    // spec-edit must match the push in openEditPage.
    installMobileAiTeamRoute();
    Routes::setBuilder(QStringLiteral("/mobile/ai/spec-detail"), &mobile::SpecDetailPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/ai/spec-read"), &SpecReadPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/ai/spec-edit"), &SpecEditPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/ai/todo-detail"), &TodoDetailPage::buildRoute);
    // The phone trays open these pages above the chat.
    auto open = [](QString route, QVariantMap extra) {
        // The openers get only a route and its arguments, so the current context decides where the
        // page goes. The result of the closed page is dropped here; a tray doesn't learn of a
        // deletion this way.
        auto pushing = Routes::of(Routes::currentContext()).push(std::move(route), std::move(extra));
        fireAndForget(std::move(pushing));
    };
    SpecBottomSheetButton::routeOpener = open;
    TodoBottomSheetButton::routeOpener = open;
}

} // namespace zorv
