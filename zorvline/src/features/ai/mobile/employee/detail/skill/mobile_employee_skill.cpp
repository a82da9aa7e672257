/*
 * Builds the phone's skill tab and the page that edits one skill, both working through a
 * controller derived from the desktop tab's. That controller reads the agent proxy and the
 * employee from the detail page's controller at the moment they are asked for. The tab remakes its
 * content from the controller's skills and loading flag, and hands the controller itself to the
 * edit route. The edit page keeps its own folder check state, which takeFolder and takeZip change
 * and save() reads before it writes through the controller. The page can be destroyed while a
 * coroutine waits, so the code after a wait tests a QPointer first.
 */
#include "features/ai/mobile/employee/detail/skill/mobile_employee_skill.h"
#include "moc_mobile_employee_skill.cpp"

#include "core/route/routes.h"
#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_view.h"
#include "features/ai/mobile/employee/detail/mobile_employee_info_controller.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "parts/file_picker/agent_file_proxy.h"
#include "parts/file_picker/agent_proxy_file_system_adapter.h"
#include "parts/file_picker/file_picker_dialog.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorv_ui/file_dialogs.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

namespace mobile {

namespace me = mobile_employee;

// A null frame is accepted: the base then gets an empty employeeId, and both overrides below
// answer an empty value.
EmployeeSkillController::EmployeeSkillController(MobileEmployeeInfoController *frame, QObject *parent)
    : zorv::EmployeeSkillController(nullptr, frame ? frame->employeeId : QString(), nullptr, parent), _frame(frame) {
    phoneVariant = true;
    // The lambdas hold a guarded pointer and read the frame's field when called. A proxy or
    // employee that the frame gets later is therefore seen without a new controller, and a
    // destroyed frame gives an empty result instead of a dangling read.
    QPointer<MobileEmployeeInfoController> owner(frame);
    proxyOverride = [owner]() { return owner ? owner->agentProxy : nullptr; };
    employeeOverride = [owner]() { return owner ? owner->employee : std::nullopt; };
}

// Takes the id from the frame again, so a value set there after this controller was constructed
// replaces the copy made by the constructor. If the frame is gone, the earlier id stays.
void EmployeeSkillController::onInit(QWidget *, ui::MvcView *) {
    if (_frame)
        employeeId = _frame->employeeId;
}

// Carries the list and the loading flag over from the controller being replaced, so the tab
// doesn't fall back to an empty list. The cast goes to the desktop base class, so a controller of
// either kind is accepted; null or another type leaves this one as it is.
void EmployeeSkillController::onReplace(QWidget *context, ui::MvcController *previous) {
    auto *old = dynamic_cast<zorv::EmployeeSkillController *>(previous);
    if (!old)
        return;
    skills = old->skills;
    loading = old->loading;
    // A toast handler already set on this controller wins over the old one.
    if (!onToast)
        onToast = old->onToast;
    (void)context;
}

// The match is exact and case-sensitive: "folder" gives the orange folder entry, while "Folder" or
// an empty type falls through to the grey one labelled Unknown.
EmployeeSkillController::TypeInfo EmployeeSkillController::typeInfo(const QString &skillType) {
    if (skillType == u"folder")
        return {QStringLiteral("folder"), QColor(0xFFFF9800), QStringLiteral("Folder")};
    if (skillType == u"config")
        return {QStringLiteral("file-text"), QColor(0xFF4CAF50), QStringLiteral("Config")};
    return {QStringLiteral("package"), QColor(0xFF9E9E9E), QStringLiteral("Unknown")};
}

// ---- tab

EmployeeSkillView::EmployeeSkillView(EmployeeSkillController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("mobileEmployeeSkillView"));
    // build() adds its content through layout(), so this layout has to exist before the first
    // build.
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

EmployeeSkillController *EmployeeSkillView::skillController() const { return qobject_cast<EmployeeSkillController *>(controller()); }

// The arguments are taken by value because the coroutine keeps them across its wait, where a
// reference into the caller's list could dangle. An existing skill's own type wins over kind, so
// kind matters just for a new skill, and the "skill" key is then left out of the extra.
QCoro::Task<> EmployeeSkillView::navigateToSkillEdit(std::optional<pilot::AiEmployeeSkillEntity> skill, QString kind) {
    QVariantMap extra{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(skillController())},
                      {QStringLiteral("skillType"), skill ? skill->skillType : kind}};
    if (skill)
        extra.insert(QStringLiteral("skill"), QVariant::fromValue(*skill));
    auto pushed = Routes::of(this).push(QStringLiteral("/mobile/ai/employee/detail/skill-edit"), extra);
    co_await std::move(pushed);
}

// Deletes the former content and puts one of three in its place: the progress indicator, the empty
// state or the list. With no controller the tab stays blank.
void EmployeeSkillView::build() {
    delete _content;
    EmployeeSkillController *c = skillController();
    if (!c)
        return;
    // The callbacks below run long after build() has returned. Those that navigate test the view,
    // those that toggle or delete test the controller, because either object may be gone by then.
    QPointer<EmployeeSkillView> self(this);
    QPointer<EmployeeSkillController> guard(c);
    // Shared by the empty state and the list's add button; a skill started from this tab is of the
    // folder type.
    auto add = [self] {
        if (self)
            fireAndForget(self->navigateToSkillEdit(std::nullopt, QStringLiteral("folder")));
    };
    // Whether the tab counts as empty is decided on this result and not on c->skills, so a
    // controller whose skills are all left out here still gets the empty state.
    const QList<pilot::AiEmployeeSkillEntity> shown = zorv::EmployeeSkillController::shownSkills(c->skills);
    // Loading is tested first, so during a reload the indicator replaces skills that are already
    // there.
    if (c->loading) {
        _content = me::progress();
    } else if (shown.isEmpty()) {
        _content = me::tabEmptyState(this, QStringLiteral("mobileSkill"), QStringLiteral("package"), QStringLiteral("暂无技能"),
                                     QStringLiteral("添加技能以扩展AI伙伴的能力"), QStringLiteral("添加技能"), add);
    } else {
        QList<QWidget *> rows;
        for (const pilot::AiEmployeeSkillEntity &skill : shown) {
            const EmployeeSkillController::TypeInfo info = EmployeeSkillController::typeInfo(skill.skillType);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(4);
            auto *name = new MobileKitText(skill.name, MobileTextStyle::bodyMedium, true, MobileKitText::Role::onSurface);
            name->setObjectName(QStringLiteral("mobileSkillName"));
            texts->addWidget(name);
            auto *sub = new QHBoxLayout;
            sub->setSpacing(6);
            sub->addWidget(me::tag(info.label, info.color));
            // The description may be missing or present but empty. In both cases a stretch takes
            // its place and keeps the tag at its own width on the left.
            if (skill.description && !skill.description->isEmpty())
                sub->addWidget(new MobileKitText(*skill.description, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant), 1);
            else
                sub->addStretch(1);
            texts->addLayout(sub);
            // Copied for the callbacks, since skill refers into shown, which ends with this
            // method. The edit callback captures the whole entity by value for the same reason.
            const QString uuid = skill.uuid;
            // The entity stores enabled as a number, and 1 alone counts as on; 0 or another number
            // shows the row as off.
            rows << me::tabRow(this, {.name = QStringLiteral("mobileSkill"),
                                      .leading = new MobileIconBox({.icon = info.icon, .iconColor = info.color, .size = 32, .iconSize = 18}),
                                      .texts = texts,
                                      .enabled = skill.enabled == 1,
                                      .onEdit = [self, skill] {
                                          if (self)
                                              fireAndForget(self->navigateToSkillEdit(skill, skill.skillType));
                                      },
                                      .onToggle = [guard, uuid](bool on) {
                                          if (guard)
                                              fireAndForget(guard->toggleSkill(uuid, on));
                                      },
                                      .onDelete = [guard, uuid] {
                                          if (guard)
                                              fireAndForget(guard->deleteSkill(uuid));
                                      }});
        }
        _content = me::tabList(QStringLiteral("mobileSkill"), QStringLiteral("技能列表"), QStringLiteral("添加"), add, rows);
    }
    layout()->addWidget(_content);
}

// ---- edit page

MobileEmployeeSkillEditPage::MobileEmployeeSkillEditPage(EmployeeSkillController *controller, std::optional<pilot::AiEmployeeSkillEntity> skill,
                                                         QString skillType, QWidget *parent)
    : QWidget(parent), _controller(controller), _skill(std::move(skill)) {
    setObjectName(QStringLiteral("mobileEmployeeSkillEditPage"));
    // The skill's own type comes first, then the argument, then "folder". A skill with an empty
    // type opened with "config" is thus edited as "config", and with both empty as "folder". The
    // type decides below which fields exist, so it has to be settled before them.
    _skillType = _skill && !_skill->skillType.isEmpty() ? _skill->skillType : (skillType.isEmpty() ? QStringLiteral("folder") : skillType);
    const bool folder = _skillType == u"folder";
    // The stored path is taken from the skill's config when that parses and holds a string under
    // "folder_path". With {"folder_path": "/a/b"} the field starts as /a/b; a missing key or a
    // number there leaves it empty.
    QString folderPath;
    if (_skill && folder)
        if (const std::optional<Json> config = zorv::EmployeeSkillController::parseSkillConfig(_skill->config))
            if (const auto it = config->find("folder_path"); it != config->end() && it->is_string())
                folderPath = QString::fromStdString(it->get<std::string>());

    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(10);
    v->addWidget(folder ? me::introCard(QStringLiteral("folder"), QStringLiteral("Folder 技能会从包含 SKILL.md 的文件夹或 ZIP 压缩包导入。"))
                        : me::introCard(QStringLiteral("file-text"), QStringLiteral("Config 技能用于为员工补充固定提示词和能力配置。")));
    v->addWidget(new MobileSectionLabel(QStringLiteral("基础信息")));
    auto *basic = new QWidget;
    auto *bv = new QVBoxLayout(basic);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(10);
    // The name can't be typed: takeFolder and takeZip write it, and an edit starts with the stored
    // name.
    _name = new me::FormField({.label = QStringLiteral("技能名称"), .hint = QStringLiteral("自动从文件夹提取"), .icon = QStringLiteral("package"),
                               .readOnly = true, .text = _skill ? _skill->name : QString()});
    _name->setObjectName(QStringLiteral("mobileSkillNameField"));
    bv->addWidget(_name);
    _description = new me::FormField({.label = QStringLiteral("描述"), .hint = QStringLiteral("描述这个技能的用途（可选）"),
                                      .icon = QStringLiteral("scroll-text"), .lines = 2,
                                      .text = _skill ? _skill->description.value_or(QString()) : QString()});
    _description->setObjectName(QStringLiteral("mobileSkillDescriptionField"));
    bv->addWidget(_description);
    v->addWidget(new MobileSurfaceCard({.child = basic, .padding = QMarginsF(14, 12, 14, 14)}));
    v->addWidget(new MobileSectionLabel(QStringLiteral("来源")));
    auto *source = new QWidget;
    auto *sv = new QVBoxLayout(source);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(8);
    // _folder is created for the folder type and stays null for others, which is why the methods
    // that use it test it first. The field is read-only, so its text comes from the stored config,
    // the folder picker or an extracted package.
    if (folder) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        _folder = new me::FormField({.label = QStringLiteral("文件夹路径"), .hint = QStringLiteral("点击右侧按钮选择文件夹"),
                                     .icon = QStringLiteral("folder-open"), .help = QStringLiteral("文件夹中需包含 SKILL.md 文件"),
                                     .readOnly = true, .text = folderPath});
        _folder->setObjectName(QStringLiteral("mobileSkillFolderField"));
        row->addWidget(_folder, 1);
        QPointer<MobileEmployeeSkillEditPage> self(this);
        auto *browse = me::tonalButton(QString(), QStringLiteral("浏览"), [self] {
            if (self)
                fireAndForget(self->browse());
        });
        browse->setObjectName(QStringLiteral("mobileSkillBrowse"));
        row->addWidget(browse, 0, Qt::AlignVCenter);
        sv->addLayout(row);
    }
    v->addWidget(new MobileSurfaceCard({.child = source, .padding = QMarginsF(14, 12, 14, 14)}));
    v->addStretch(1);

    QPointer<MobileEmployeeSkillEditPage> self(this);
    // showSaving() deletes and remakes the button, and this holder keeps its place in the bottom
    // bar meanwhile. The holder and its layout must exist before the first showSaving().
    _saveHolder = new QWidget;
    auto *sh = new QHBoxLayout(_saveHolder);
    sh->setContentsMargins(0, 0, 0, 0);
    showSaving();
    MobileSettingsScaffold::Settings s;
    s.title = pageTitle();
    s.body = me::scrollBody(body);
    s.bottomBar = me::bottomBar(_saveHolder);
    auto *page = new MobileSettingsScaffold(s);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(page);
    // A stored path is not tested on opening, so an edit starts with the neutral hint and no icon,
    // just like a new skill.
    showFolderState();
}

// Editing a "folder" skill gives "编辑 Folder 技能"; a type other than the two known ones gives the
// plain "编辑技能".
QString MobileEmployeeSkillEditPage::pageTitle() const {
    const QString verb = isEdit() ? QStringLiteral("编辑") : QStringLiteral("添加");
    if (_skillType == u"folder")
        return verb + QStringLiteral(" Folder 技能");
    if (_skillType == u"config")
        return verb + QStringLiteral(" Config 技能");
    return verb + QStringLiteral("技能");
}

// The warning needs a finished check that found no SKILL.md. Before a check and while one runs,
// the neutral text is used.
QString MobileEmployeeSkillEditPage::folderHint() const {
    return _folderChecked && !_hasSkillMd ? QStringLiteral("该文件夹中未找到 SKILL.md 文件，请确认选择正确")
                                          : QStringLiteral("文件夹中需包含 SKILL.md 文件");
}

// Maps the check flags to the field's icon, hint and hint colour. A running check comes first,
// then its result, then no icon at all. The field doesn't follow the flags by itself, so call this
// after changing _checking, _folderChecked or _hasSkillMd.
void MobileEmployeeSkillEditPage::showFolderState() {
    if (!_folder)
        return;
    const MobileKitColors k = MobileKitColors::of(this);
    const QColor orange(0xFFFF9800);
    if (_checking)
        _folder->setTrailing(new ComposerProgressRing(18, 14));
    else if (_folderChecked)
        _folder->setTrailing(mobileAdaptiveIcon(_hasSkillMd ? QStringLiteral("circle-check") : QStringLiteral("triangle-alert"),
                                                _hasSkillMd ? QColor(0xFF22C55E) : orange, 18));
    else
        _folder->setTrailing(nullptr);
    _folder->setHelp(folderHint(), _folderChecked && !_hasSkillMd ? orange : k.onSurfaceVariant);
}

// The button is given _saving when it is made, so a change of that flag shows up through a new
// button. A pointer got from saveButton() before this call is no longer valid after it.
void MobileEmployeeSkillEditPage::showSaving() {
    delete _save;
    QPointer<MobileEmployeeSkillEditPage> self(this);
    _save = me::filledButton(isEdit() ? QStringLiteral("保存") : QStringLiteral("添加"), [self] {
        if (self)
            fireAndForget(self->save());
    }, _saving);
    _save->setObjectName(QStringLiteral("mobileSkillSave"));
    _saveHolder->layout()->addWidget(_save);
}

// Asks for the kind of source, opens the matching picker and passes the result to takeZip or
// takeFolder. The page may close while a sheet or dialog is open, so self is tested after each of
// them.
QCoro::Task<> MobileEmployeeSkillEditPage::browse() {
    QPointer<MobileEmployeeSkillEditPage> self(this);
    // The tap handlers just record the choice: 1 for a folder, 2 for a package, and 0 stays when
    // the sheet is dismissed. The handlers share ownership of the number, so a tap can write to it
    // even if this coroutine is already gone. The picker opens after the sheet's wait has ended.
    auto chosen = std::make_shared<int>(0);
    QList<MobileActionSheetItem> items{
        {.icon = QStringLiteral("folder"), .label = QStringLiteral("选择文件夹"), .subtitle = QStringLiteral("从本地或远程设备选择已有的技能文件夹"),
         .onTap = [chosen] { *chosen = 1; }},
        {.icon = QStringLiteral("archive"), .label = QStringLiteral("选择压缩包"), .subtitle = QStringLiteral("从 .zip 压缩包导入，自动解压到技能目录"),
         .onTap = [chosen] { *chosen = 2; }},
    };
    auto sheet = showMobileActionSheet(this, QStringLiteral("选择来源"), items);
    co_await std::move(sheet);
    if (!self || *chosen == 0)
        co_return;
    if (*chosen == 2) {
        const QString zip = ui::openFileName(self, QStringLiteral("选择压缩包"), QStringLiteral("ZIP (*.zip *.ZIP)"));
        if (!self || zip.isEmpty())
            co_return;
        auto taking = self->takeZip(zip);
        co_await std::move(taking);
        co_return;
    }
    // The list stays empty for a local or missing proxy. For a remote one an adapter lets the
    // picker browse the employee's device, labelled with the employee's name or, without an
    // employee, with "远程设备".
    QList<std::shared_ptr<FileSystemAdapter>> adapters;
    if (_controller) {
        const std::shared_ptr<pilot::CachedAgentProxy> proxy = _controller->agentProxy();
        if (proxy && !proxy->isLocal()) {
            const std::optional<pilot::AiEmployeeEntity> e = _controller->employee();
            adapters << std::make_shared<AgentProxyFileSystemAdapter>(std::make_shared<file_picker::CachedAgentFileProxy>(proxy),
                                                                      e ? e->name : QStringLiteral("远程设备"),
                                                                      zorv::EmployeeSkillView::isRemoteWindows(e ? e->currentDeviceId : std::nullopt));
        }
    }
    auto picking = FilePickerService::pickDirectory(this, QStringLiteral("选择技能文件夹"), adapters);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    auto taking = self->takeFolder(*picked);
    co_await std::move(taking);
}

// Shows the path and the name derived from it at once, then waits for the test. The fields stay
// filled when the test fails; save() refuses the folder through the flags. With no controller the
// folder counts as one without SKILL.md.
QCoro::Task<> MobileEmployeeSkillEditPage::takeFolder(QString path) {
    if (!_folder)
        co_return;
    QPointer<MobileEmployeeSkillEditPage> self(this);
    _folder->setText(path);
    _name->setText(zorv::EmployeeSkillController::extractFolderName(path));
    _checking = true;
    _folderChecked = false;
    // Numbers the checks so that the latest pick wins. If a second folder is picked while check 1
    // still runs, _checks becomes 2, and the result of check 1 is dropped below instead of
    // overwriting the newer state.
    const int check = ++_checks;
    showFolderState();
    bool ok = false;
    if (_controller) {
        auto testing = _controller->validateSkillFolder(path);
        ok = co_await std::move(testing);
    }
    if (!self || check != _checks)
        co_return;
    _checking = false;
    _folderChecked = true;
    _hasSkillMd = ok;
    showFolderState();
}

// Uses the same counter as takeFolder, so a later pick of either kind makes this one's result
// void. The path and name change after a successful extraction; a failure leaves them alone and
// returns the field to the unchecked look.
QCoro::Task<> MobileEmployeeSkillEditPage::takeZip(QString zipPath) {
    if (!_folder || !_controller)
        co_return;
    QPointer<MobileEmployeeSkillEditPage> self(this);
    _checking = true;
    _folderChecked = false;
    const int check = ++_checks;
    showFolderState();
    auto extracting = _controller->extractSkillZip(zipPath);
    const std::optional<ExtractedSkill> extracted = co_await std::move(extracting);
    if (!self || check != _checks)
        co_return;
    _checking = false;
    if (!extracted) {
        showFolderState();
        showShellToast(this, QStringLiteral("解压压缩包失败"));
        co_return;
    }
    _folderChecked = true;
    _hasSkillMd = true;
    // The path is that of the extracted folder, not of the package, because save() stores what
    // this field holds.
    _folder->setText(extracted->path);
    _name->setText(extracted->name);
    showFolderState();
}

// Checks the input, writes a folder skill through the controller and closes the page. A refused
// input or an exception runs on to the end, where the button is restored. After a pop it returns
// early with _saving still true, so the page that is closing can't submit a second time.
QCoro::Task<> MobileEmployeeSkillEditPage::save() {
    if (_saving)
        co_return;
    QPointer<MobileEmployeeSkillEditPage> self(this);
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        showShellToast(this, QStringLiteral("请输入技能名称"));
        co_return;
    }
    _saving = true;
    showSaving();
    try {
        // Refusals set this instead of returning, so that they pass the common end that resets
        // _saving and the button.
        bool stop = false;
        if (_skillType == u"folder") {
            const QString path = _folder ? _folder->text().trimmed() : QString();
            if (path.isEmpty()) {
                showShellToast(this, QStringLiteral("请选择文件夹路径"));
                stop = true;
            } else if (_folderChecked && !_hasSkillMd) {
                // A finished check that found nothing blocks the save. A path not tested on this
                // page, such as the stored one of an edited skill, is let through.
                showShellToast(this, QStringLiteral("文件夹中未找到 SKILL.md"));
                stop = true;
            } else {
                const QString d = _description->text().trimmed();
                // A description of nothing but spaces is passed on as absent, not as an empty
                // string.
                const std::optional<QString> description = d.isEmpty() ? std::nullopt : std::optional<QString>(d);
                // The controller belongs to the list and can be gone while this page is open. The
                // throw is caught below and shown as a toast; since it is read there with
                // fromUtf8, the literal's bytes have to be UTF-8.
                if (!_controller)
                    throw std::runtime_error("技能列表已关闭");
                if (_skill) {
                    auto updating = _controller->updateFolderSkill(name, description, path, _skill->uuid);
                    co_await std::move(updating);
                } else {
                    auto adding = _controller->addFolderSkill(name, description, path);
                    co_await std::move(adding);
                }
            }
        }
        // If there is no page to go back to, this one stays open and its button becomes usable
        // again.
        if (!stop && self && Routes::of(self).canPop()) {
            Routes::of(self).pop();
            co_return;
        }
    } catch (const std::exception &e) {
        if (self)
            showShellToast(self, QStringLiteral("保存失败: ") + QString::fromUtf8(e.what()));
    }
    // Both the waits and the pop attempt may have ended the page, so the members below are touched
    // after this test.
    if (!self)
        co_return;
    _saving = false;
    showSaving();
}

} // namespace mobile
} // namespace zorv
