/*
 * Creates a project from a phone form. The page binds its four fields to the controller's text
 * inputs, and both save buttons as well as the return key in the last field end in save(). That
 * awaits saveProject(), which checks the name, stores the project and announces it to the devices,
 * and then closes the page with true as the result; cancel() closes it with false. While a save
 * runs, isSaving is set, and build() shows it by disabling both buttons and marking them busy.
 */
#include "features/ai/mobile/project/create/mobile_project_create_page.h"
#include "moc_mobile_project_create_page.cpp"

#include "core/route/routes.h"
#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "features/ai/service/project/project_device_sync.h"
#include "features/ai/ui/employee/project_tab/project_tab_controller.h"
#include "kit/settings/settings_controls.h"
#include "features/ai/mobile/project/project_mapper.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/project_manager.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// A heading row (icon and label) above a field.
QWidget *projectSection(const QString &icon, const QString &label, QWidget *field) {
    const MobileKitColors colors = MobileKitColors::of(nullptr);
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(mobileAdaptiveIcon(icon, colors.primary, 18));
    head->addWidget(new MobileKitText(label, MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurface, 1), 1);
    column->addLayout(head);
    column->addWidget(field);
    return block;
}

} // namespace

// ---- controller

MobileProjectCreateController::MobileProjectCreateController(QObject *parent)
    : ui::MvcContextController(parent), nameInput(new DesktopTextController(this)), descriptionInput(new DesktopTextController(this)),
      workPathInput(new DesktopTextController(this)), gitUrlInput(new DesktopTextController(this)) {
    // The device exchange is set up by its first user; this page may be the first.
    ProjectDeviceSync::ensure();
}

// The texts are copied and the input objects stay where they are, because each input is a child of
// the controller that made it.
void MobileProjectCreateController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<MobileProjectCreateController *>(previous);
    if (!old || old == this)
        return;
    isSaving = old->isSaving;
    nameInput->setText(old->nameInput->text());
    descriptionInput->setText(old->descriptionInput->text());
    workPathInput->setText(old->workPathInput->text());
    gitUrlInput->setText(old->gitUrlInput->text());
}

QCoro::Task<bool> MobileProjectCreateController::saveProject() {
    // A second request during a save returns false at once, so its save() does not close the page.
    // No co_await lies between this test and setting the flag, so two requests cannot both get
    // through.
    if (isSaving)
        co_return false;
    // A name made only of spaces is trimmed to nothing and refused like an empty one.
    const QString title = nameInput->text().trimmed();
    if (title.isEmpty()) {
        SettingsToast::show(context, QStringLiteral("请输入项目名称"));
        co_return false;
    }
    // The user may leave the page while the calls below are pending. The controller and its
    // context are therefore guarded separately, so that a toast can go to `at` without reading a
    // member of a deleted controller.
    QPointer<MobileProjectCreateController> self(this);
    QPointer<QWidget> at = context;
    isSaving = true;
    updateView();
    // The exception is kept and handled after the try block, so that success and failure both
    // reach the code that resets isSaving, and it also decides the return value.
    std::exception_ptr failure;
    try {
        const QString spaceId = SpaceUtil::getCurrentSpaceId();
        // The values in braces go by position: space, title, description, work path, Git address.
        const pilot::ProjectEntity entity = agentProjectFromZorvProject(
            std::nullopt, {spaceId, title, projectOptionalText(descriptionInput->text()), projectOptionalText(workPathInput->text()),
                           projectOptionalText(gitUrlInput->text())});
        pilot::DeviceClient *client = ProjectTabController::deviceClient();
        // Throwing sends a missing client down the same path as a failed create: it is logged,
        // shown in a toast, and the buttons are released.
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        const pilot::ProjectEntity stored = co_await client->projectManager().createProject(entity);
        // The broadcast follows the create because it uses the uuid of the entity that
        // createProject() returned.
        co_await ProjectTabController::broadcastProject(stored.uuid);
        SettingsToast::show(at, QStringLiteral("项目已创建"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        AILogger::error(QStringLiteral("保存项目失败"), failure);
        SettingsToast::show(at, QStringLiteral("保存失败: ") + describeException(failure).text);
    }
    // If the controller was deleted during the wait, its members must not be touched; the result
    // is still returned.
    if (self) {
        isSaving = false;
        updateView();
    }
    co_return !failure;
}

QCoro::Task<> MobileProjectCreateController::save() {
    QPointer<MobileProjectCreateController> self(this);
    const bool saved = co_await saveProject();
    // `self` is tested before isActive and context, since those are members of an object that may
    // be gone after the wait. The true result tells the opener that a project was created.
    if (saved && self && self->isActive && self->context)
        Routes::of(self->context).pop(true);
}

void MobileProjectCreateController::cancel() {
    // canPop() is asked first, so cancelling does nothing when there is no page to go back to.
    if (isActive && context && Routes::of(context).canPop())
        Routes::of(context).pop(false);
}

// ---- page

MobileProjectCreatePage::MobileProjectCreatePage(MobileProjectCreateController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileProjectCreatePage"));
    QPointer<MobileProjectCreateController> guard(controller);
    // This one callback serves both save buttons and the last field, so every way to save passes
    // the same checks.
    auto save = [guard] {
        if (guard)
            fireAndForget(guard->save());
    };
    _name = settingsBoundField(controller->nameInput, {.hint = QStringLiteral("输入项目名称")});
    _name->setObjectName(QStringLiteral("MobileProjectName"));
    _description = settingsBoundField(controller->descriptionInput, {.hint = QStringLiteral("输入项目描述（可选）")});
    _description->setObjectName(QStringLiteral("MobileProjectDescription"));
    _workPath = settingsBoundField(controller->workPathInput, {.hint = QStringLiteral("例如: D:\\project\\my-project"), .prefixIcon = QStringLiteral("folder-open")});
    _workPath->setObjectName(QStringLiteral("MobileProjectWorkPath"));
    _gitUrl = settingsBoundField(controller->gitUrlInput, {.hint = kGitExample, .prefixIcon = QStringLiteral("link")});
    _gitUrl->setObjectName(QStringLiteral("MobileProjectGitUrl"));
    // Asks the on-screen keyboard for a layout suited to URLs.
    _gitUrl->edit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    // The keyboard's next moves on; done on the last field saves.
    const QList<DesktopTextField *> order{_name, _description, _workPath, _gitUrl};
    // With four fields the loop runs for i = 0 to 2 and links name to description, description to
    // work path, and work path to Git address. The last field has no successor and is connected to
    // the save below.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QPointer<DesktopTextField> next(order[i + 1]);
        QObject::connect(order[i]->edit(), &QLineEdit::returnPressed, this, [next] {
            if (next)
                next->edit()->setFocus();
        });
    }
    QObject::connect(_gitUrl->edit(), &QLineEdit::returnPressed, this, save);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);
    column->addWidget(projectSection(QStringLiteral("folder"), QStringLiteral("项目名称 *"), _name));
    column->addWidget(projectSection(QStringLiteral("file-text"), QStringLiteral("项目描述"), _description));
    column->addWidget(projectSection(QStringLiteral("folder"), QStringLiteral("工作路径"), _workPath));
    column->addWidget(projectSection(QStringLiteral("cloud"), QStringLiteral("Git 仓库地址"), _gitUrl));
    auto *note = new QHBoxLayout;
    note->setSpacing(6);
    // Top alignment keeps the icon beside the first line when the note wraps.
    note->addWidget(mobileAdaptiveIcon(QStringLiteral("info"), MobileKitColors::of(nullptr).onSurfaceVariant, 16), 0, Qt::AlignTop);
    note->addWidget(new MobileKitText(QStringLiteral("工作路径和 Git 仓库地址可在创建后继续编辑"), MobileTextStyle::bodySmall, false,
                                      MobileKitText::Role::onSurfaceVariant, 0),
                    1);
    column->addLayout(note);
    column->addStretch(1);

    _barSave = settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("保存"), .compact = true}, save);
    _barSave->setObjectName(QStringLiteral("MobileProjectBarSave"));
    auto *bar = new QWidget;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 12);
    _bottomSave = settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("创建项目")}, save);
    _bottomSave->setObjectName(QStringLiteral("MobileProjectCreate"));
    _bottomSave->setMinimumHeight(44);
    barRow->addWidget(_bottomSave);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // The compact save button goes to the frame's actions and the full-width one into the bar
    // given as the last argument, outside the scroll area around the form.
    box->addWidget(mobileSpacePageFrame(this, QStringLiteral("新建项目"), mobileSpaceScrollArea(content), {_barSave},
                                        [guard] {
                                            if (guard)
                                                guard->cancel();
                                        },
                                        bar));
}

// The route's arguments are not used, as the form starts empty. The view becomes the controller's
// parent, so both are deleted together.
QWidget *MobileProjectCreatePage::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new MobileProjectCreateController;
    auto *view = new MobileProjectCreatePage(controller);
    controller->setParent(view);
    return view;
}

MobileProjectCreateController *MobileProjectCreatePage::form() const {
    return qobject_cast<MobileProjectCreateController *>(controller());
}

void MobileProjectCreatePage::showEvent(QShowEvent *event) {
    ui::MvcView::showEvent(event);
    // Focus is set on the first show only, so coming back to the page does not pull the cursor
    // away from another field.
    if (_focused)
        return;
    _focused = true;
    QPointer<DesktopTextField> name(_name);
    // The zero timer puts the focus change off until control returns to the event loop, after this
    // show event has been handled. The page may be hidden again by then, hence the visibility
    // test.
    QTimer::singleShot(0, this, [name] {
        if (name && name->isVisible())
            name->edit()->setFocus();
    });
}

// Only the buttons are refreshed here. The fields are made once in the constructor, so an update
// during a save keeps the typed text and the focus.
void MobileProjectCreatePage::build() {
    MobileProjectCreateController *c = form();
    if (!c)
        return;
    // Both buttons always get the same state, so neither offers a save while one is running.
    for (DesktopButton *b : {_barSave, _bottomSave}) {
        b->setEnabled(!c->isSaving);
        setSettingsButtonBusy(b, c->isSaving, 16);
    }
}

} // namespace zorv
