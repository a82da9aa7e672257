/*
 * Builds the phone's folder skill list and its add or edit form, and registers both as routes. The
 * list page keeps a fixed frame of top bar, body and floating add button; build() replaces just
 * the body, from the controller's state. Opening the form pushes a route whose arguments carry the
 * list's controller, so a save goes through the same controller the list shows. Menus, pickers and
 * saves run as coroutines under fireAndForget, and the page's own coroutines hold a QPointer to
 * it, tested after a wait before the page is touched again.
 */
#include "features/ai/mobile/skill/mobile_skill_pages.h"
#include "moc_mobile_skill_pages.cpp"

#include "core/route/routes.h"
#include "features/ai/service/skill_package/skill_package.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/employee/widget/employee_empty_state.h"
#include "features/ai/mobile/skill/mobile_skill_list_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/file_picker/file_picker_dialog.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_ui/file_dialogs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

// Has to stay outside the unnamed namespace below: declared inside it, the name would mean a
// separate internal function and the calls would find no definition to link to.
void showShellToast(QWidget *context, const QString &text);

namespace {

DesktopText *mobileSkillText(const QString &text, double size, int weight, bool muted, int lines = 1) {
    // The style is a callback that receives the theme, so no colour is fixed here; size, weight
    // and muted are captured by value because the callback outlives this call.
    return new DesktopText(
        text,
        [size, weight, muted](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = size;
            s.weight = weight;
            s.color = muted ? DesktopLayoutTokens::neutralMutedColor(c) : DesktopLayoutTokens::neutralTextColor(c);
            return s;
        },
        lines);
}

// Everything added to the row becomes a child of the bar, so the bar takes ownership of action. An
// empty onBack leaves out the back button and a null action leaves the right side empty. The bar
// itself is returned without a parent, so the caller must put it in a layout.
QWidget *mobileSkillTopBar(const QString &title, QWidget *action, std::function<void()> onBack) {
    auto *bar = new QWidget;
    bar->setFixedHeight(52);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    if (onBack) {
        auto *back = new DesktopButton({.icon = QStringLiteral("arrow-left"), .tooltip = QStringLiteral("返回"),
                                        .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                        .onPressed = std::move(onBack), .iconSize = 20});
        back->setObjectName(QStringLiteral("mobileBack"));
        row->addWidget(back);
    }
    auto *text = mobileSkillText(title, 17, 600, false);
    text->setObjectName(QStringLiteral("mobileTitle"));
    // The stretch of 1 gives the title all spare width, which keeps the action at the right edge.
    row->addWidget(text, 1, Qt::AlignVCenter);
    if (action)
        row->addWidget(action);
    return bar;
}

// The two sources of the phone pages: 1 folder, 2 zip; 0 when dismissed.
QCoro::Task<int> mobileSkillChooseSource(QWidget *context) {
    QList<DesktopPopupMenuEntry> entries = {
        desktopPopupMenuItem(QStringLiteral("folder"), QStringLiteral("选择文件夹 · 从本地选择已有的技能文件夹"), 1),
        desktopPopupMenuItem(QStringLiteral("archive"), QStringLiteral("选择压缩包 · 从 .zip 压缩包导入，并自动解压到技能目录"), 2),
    };
    const QPoint centre = context->mapToGlobal(context->rect().center());
    const DesktopMenuConstraints constraints{260};
    const QVariant chosen = co_await showDesktopMenu(context, entries, DesktopMenuPosition::at(context, centre), constraints);
    // A dismissed menu yields an invalid variant, turned into 0 here. The context widget is not
    // touched after the wait, so it may be gone by now; the caller has to check its own page
    // before using the answer.
    co_return chosen.isValid() ? chosen.toInt() : 0;
}

} // namespace

// ---- list

MobileSkillListPage::MobileSkillListPage(MobileSkillListController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    // Only the fixed frame is made here. The loading text, empty state or tiles go into _body,
    // which build() fills.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<MobileSkillListPage> self(this);
    auto *more = new DesktopButton({.icon = QStringLiteral("ellipsis-vertical"), .tooltip = QStringLiteral("更多操作"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                    .onPressed = [self] {
                                        if (!self)
                                            return;
                                        // The page is passed as a parameter instead of a capture:
                                        // parameters are copied into the coroutine's frame, while
                                        // captures live in the lambda object, which is gone once
                                        // this statement ends although the menu is still open.
                                        fireAndForget([](QPointer<MobileSkillListPage> page) -> QCoro::Task<> {
                                            QList<DesktopPopupMenuEntry> entries = {desktopPopupMenuItem(
                                                QStringLiteral("refresh-cw"), QStringLiteral("同步并刷新 · 从在线设备同步 Folder 技能"), 1)};
                                            // Anchors the menu near the right end of the 52 px top
                                            // bar: on a page 400 px wide the point is (384, 48).
                                            const QPoint at = page->mapToGlobal(QPoint(page->width() - 16, 48));
                                            const QVariant chosen = co_await showDesktopMenu(page, entries, DesktopMenuPosition::at(page, at));
                                            // The page may have closed while the menu was up, so
                                            // it is tested first. Dismissal gives an invalid
                                            // variant, whose toInt() is 0, and nothing is synced.
                                            if (page && chosen.toInt() == 1)
                                                co_await page->listController()->syncAndRefresh();
                                        }(self));
                                    },
                                    .iconSize = 20});
    more->setObjectName(QStringLiteral("mobileSkillMore"));
    column->addWidget(mobileSkillTopBar(QStringLiteral("技能管理"), more, [self] {
        // When the page is the bottom route there is nothing to return to, and the back button
        // does nothing.
        if (self && Routes::of(self).canPop())
            Routes::of(self).pop();
    }));
    auto *holder = new QWidget;
    _body = new QVBoxLayout(holder);
    _body->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder, 1);
    // A child of the page but in no layout, so that it floats over the list; resizeEvent() has to
    // place it.
    _add = new DesktopButton({.icon = QStringLiteral("plus"), .label = QStringLiteral("添加技能"),
                              .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                              .onPressed = [self] {
                                  if (self)
                                      fireAndForget(showAddSkillPage(self, self->listController()));
                              }},
                             this);
    _add->setObjectName(QStringLiteral("mobileSkillAdd"));
    // A handler that is already set is kept. The one installed here holds a QPointer, so a toast
    // that arrives after the page has gone is dropped.
    if (!controller->onToast)
        controller->onToast = [self](const QString &text) {
            if (self)
                showShellToast(self, text);
        };
}

MobileSkillListController *MobileSkillListPage::listController() const {
    // The cast holds because the constructor accepts no other controller type.
    return static_cast<MobileSkillListController *>(controller());
}

QList<DesktopButton *> MobileSkillListPage::tiles() const {
    QList<DesktopButton *> out;
    for (DesktopButton *b : findChildren<DesktopButton *>())
        if (b->objectName() == u"mobileSkillTile")
            out << b;
    // findChildren() does not promise screen order, so the tiles are sorted from top to bottom.
    // Their y() values share one parent and come from its layout, so the order means something
    // only once that layout has run.
    std::sort(out.begin(), out.end(), [](DesktopButton *a, DesktopButton *b) { return a->y() < b->y(); });
    return out;
}

void MobileSkillListPage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    const QSize hint = _add->sizeHint();
    // Keeps the button 20 px from the right and bottom edges. On a 400 by 800 page a 140 by 44
    // button lands at x = 240, y = 736.
    _add->setGeometry(width() - hint.width() - 20, height() - hint.height() - 20, hint.width(), hint.height());
    _add->raise();
}

void MobileSkillListPage::build() {
    MobileSkillListController *c = listController();
    QPointer<MobileSkillListPage> self(this);
    // Deleting the old content also takes it out of _body and destroys its tiles; on the first
    // build there is nothing to delete. An action menu opened from a tile goes on, since its
    // coroutine belongs to the page and has its own copy of the skill.
    delete _content;
    QWidget *content = nullptr;
    const QList<pilot::GlobalSkillEntity> skills = c->folderSkills();
    // Loading is tested before emptiness, so a list that has not arrived yet does not show the "no
    // skills" state. A reload that sets loading also hides tiles already on screen until it ends.
    if (c->loading()) {
        auto *t = mobileSkillText(QStringLiteral("加载中..."), 14, 400, true);
        t->setAlignment(Qt::AlignCenter);
        content = t;
    } else if (skills.isEmpty()) {
        content = new EmployeeEmptyState({QStringLiteral("package"), QStringLiteral("暂无技能"), QStringLiteral("点击右下角 + 添加技能")});
    } else {
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        makeTransparentScrollArea(scroll);
        makeThinScrollBars(scroll);
        auto *list = new QWidget;
        list->setAutoFillBackground(false);
        auto *v = new QVBoxLayout(list);
        // The 80 px at the bottom let the last tile scroll up from under the floating add button.
        v->setContentsMargins(16, 8, 16, 80);
        v->setSpacing(8);
        for (const pilot::GlobalSkillEntity &skill : skills) {
            auto *tile = new DesktopButton({.icon = QStringLiteral("folder"), .label = skill.name,
                                            .style = [](const DesktopTheme &t) {
                                                DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                                s.alignment = Qt::AlignLeft | Qt::AlignVCenter;
                                                s.minimumSize = QSizeF(0, 52);
                                                s.iconColor = stateColorAll(QColor(0xFFF57C00));
                                                return s;
                                            },
                                            .onPressed = [self, skill] {
                                                // The handler captured the skill by value: the loop
                                                // variable refers into a list that ends with
                                                // build(), long before a tap.
                                                if (self)
                                                    fireAndForget(self->skillActions(skill));
                                            }});
            tile->setObjectName(QStringLiteral("mobileSkillTile"));
            // A long name is cut with an ellipsis instead of widening the list.
            tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            v->addWidget(tile);
        }
        // Takes up the spare height, so a few tiles stay at the top instead of spreading over the
        // page.
        v->addStretch(1);
        scroll->setWidget(list);
        content = scroll;
    }
    _content = content;
    _body->addWidget(content);
    _add->raise();
}

// Takes the skill by value so that the coroutine's frame owns it through both menus and the
// deletion, even if a rebuild destroys the tile that started it.
QCoro::Task<> MobileSkillListPage::skillActions(pilot::GlobalSkillEntity skill) {
    QPointer<MobileSkillListPage> self(this);
    QList<DesktopPopupMenuEntry> entries = {
        desktopPopupMenuItem(QStringLiteral("edit"), QStringLiteral("编辑技能 · 修改名称或来源路径"), 1),
        desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除技能 · 通过底部菜单确认删除"), 2, {.danger = true}),
    };
    const QPoint centre = mapToGlobal(rect().center());
    const DesktopMenuConstraints constraints{260};
    const QVariant chosen = co_await showDesktopMenu(this, entries, DesktopMenuPosition::at(this, centre), constraints);
    if (!self)
        co_return;
    // Dismissing the menu reads as 0 and matches neither branch.
    if (chosen.toInt() == 1) {
        co_await showEditSkillPage(self, self->listController(), skill);
    } else if (chosen.toInt() == 2) {
        // Deletion asks a second time with a one-entry menu at the same point, naming the skill.
        // Only choosing that entry gives 1; dismissing it leaves the skill in place.
        QList<DesktopPopupMenuEntry> confirm = {desktopPopupMenuItem(
            QStringLiteral("trash-2"), QStringLiteral("确认删除 · 删除“") + skill.name + QStringLiteral("”，此操作不可撤销"), 1, {.danger = true})};
        const QVariant sure = co_await showDesktopMenu(self, confirm, DesktopMenuPosition::at(self, centre), constraints);
        if (self && sure.toInt() == 1)
            co_await self->listController()->deleteSkill(skill.uuid);
    }
}

QCoro::Task<> MobileSkillListPage::showAddSkillPage(QWidget *context, MobileSkillListController *controller) {
    // The controller is stored as a plain QObject pointer because the route builder reads that
    // type back and casts it down. The keys must match those the builder looks up; no "skill" key
    // is set, which the builder turns into an empty optional.
    QVariantMap extra{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller)}, {QStringLiteral("isEdit"), false}};
    co_await Routes::of(context).push(QStringLiteral("/mobile/ai/skill/edit"), extra);
}

QCoro::Task<> MobileSkillListPage::showEditSkillPage(QWidget *context, MobileSkillListController *controller,
                                                     pilot::GlobalSkillEntity skill) {
    // The skill travels as a copy, so the form keeps the values it was opened with even if the
    // list reloads meanwhile.
    QVariantMap extra{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller)},
                      {QStringLiteral("isEdit"), true},
                      {QStringLiteral("skill"), QVariant::fromValue(skill)}};
    co_await Routes::of(context).push(QStringLiteral("/mobile/ai/skill/edit"), extra);
}

// ---- edit

MobileGlobalSkillEditPage::MobileGlobalSkillEditPage(bool isEdit, std::optional<pilot::GlobalSkillEntity> skill,
                                                     MobileSkillListController *controller, QWidget *parent)
    : QWidget(parent), _isEdit(isEdit), _skill(std::move(skill)), _controller(controller) {
    QPointer<MobileGlobalSkillEditPage> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(mobileSkillTopBar(isEdit ? QStringLiteral("编辑 Folder 技能") : QStringLiteral("添加 Folder 技能"), nullptr, [self] {
        if (self && Routes::of(self).canPop())
            Routes::of(self).pop();
    }));
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(16, 8, 16, 8);
    v->setSpacing(12);
    v->addWidget(mobileSkillText(QStringLiteral("Folder 技能会从包含 SKILL.md 的文件夹或 ZIP 压缩包导入。"), 13, 400, true, 0));
    v->addWidget(mobileSkillText(QStringLiteral("基础信息"), 13, 600, false));
    auto field = [](const QString &label, const QString &hint, const QString &icon) {
        DesktopFieldDecorationOptions o;
        o.labelText = label;
        o.hintText = hint;
        o.prefixIcon = icon;
        auto *f = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o));
        // Both fields are read-only: their text comes from setSource() or from the skill being
        // edited, not from typing.
        f->edit()->setReadOnly(true);
        return f;
    };
    _name = field(QStringLiteral("技能名称"), QStringLiteral("自动从文件夹提取"), QStringLiteral("package"));
    _name->setObjectName(QStringLiteral("mobileSkillName"));
    v->addWidget(_name);
    v->addWidget(mobileSkillText(QStringLiteral("来源"), 13, 600, false));
    _path = field(QStringLiteral("文件夹路径"), QStringLiteral("点击下方按钮选择文件夹或 ZIP"), QStringLiteral("folder-open"));
    _path->setObjectName(QStringLiteral("mobileSkillPath"));
    v->addWidget(_path);
    auto *pick = new DesktopButton({.icon = QStringLiteral("folder-open"), .label = QStringLiteral("选择来源"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                    .onPressed = [self] {
                                        if (self)
                                            fireAndForget(self->pickSource());
                                    }});
    pick->setObjectName(QStringLiteral("mobileSkillPick"));
    v->addWidget(pick);
    v->addWidget(mobileSkillText(QStringLiteral("文件夹中需包含 SKILL.md 文件。"), 12, 400, true));
    v->addStretch(1);
    column->addWidget(body, 1);
    _save = new DesktopButton({.label = isEdit ? QStringLiteral("保存") : QStringLiteral("添加"),
                               .style = [](const DesktopTheme &t) {
                                   DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(t);
                                   s.minimumSize = QSizeF(0, 44);
                                   return s;
                               },
                               .onPressed = [self] {
                                   if (self)
                                       fireAndForget(self->save());
                               }});
    _save->setObjectName(QStringLiteral("mobileSkillSave"));
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 16);
    footer->addWidget(_save);
    column->addLayout(footer);
    // Fills in the current name and source, so saving without picking a new source sends the
    // existing values. An edit opened without a skill starts with empty fields.
    if (isEdit && _skill) {
        _name->setText(_skill->name);
        _path->setText(SkillPackage::folderPathOf(_skill->config));
    }
}

// Sets both fields together, so the name shown belongs to the path shown.
void MobileGlobalSkillEditPage::setSource(const QString &name, const QString &path) {
    _name->setText(name);
    _path->setText(path);
}

QCoro::Task<> MobileGlobalSkillEditPage::pickSource() {
    QPointer<MobileGlobalSkillEditPage> self(this);
    const int source = co_await mobileSkillChooseSource(this);
    if (!self || source == 0)
        co_return;
    if (source == 1) {
        const std::optional<QString> picked = co_await FilePickerService::pickDirectory(self, QStringLiteral("选择技能文件夹"));
        // A cancelled folder dialog gives no value, and the fields keep what they had.
        if (self && picked)
            self->setSource(SkillPackage::folderNameFromFolderPath(*picked), *picked);
        co_return;
    }
    const QString zip = ui::openFileName(self, QStringLiteral("选择压缩包"), QStringLiteral("ZIP (*.zip *.ZIP)"));
    // The page can go while the file dialog is up, so self is tested before its controller is read
    // through it. A cancelled dialog gives an empty path and ends here without a message.
    if (zip.isEmpty() || !self || !self->_controller)
        co_return;
    // The archive is unpacked now, not at save time, so the path field receives the extracted
    // folder and save() treats both kinds of source alike.
    const std::optional<ExtractedSkill> extracted = co_await self->_controller->extractSkillZip(zip);
    if (!self)
        co_return;
    if (!extracted) {
        showShellToast(self, QStringLiteral("解压压缩包失败"));
        co_return;
    }
    self->setSource(extracted->name, extracted->path);
}

QCoro::Task<> MobileGlobalSkillEditPage::save() {
    // A save already under way ignores further calls; the flag is cleared below only when the form
    // stays open.
    if (_saving)
        co_return;
    // Trimmed first, so a name of only spaces counts as empty. Both checks come before _saving is
    // set, so a refused save leaves the button working.
    const QString name = _name->text().trimmed();
    const QString path = _path->text().trimmed();
    if (name.isEmpty()) {
        showShellToast(this, QStringLiteral("请输入技能名称"));
        co_return;
    }
    if (path.isEmpty()) {
        showShellToast(this, QStringLiteral("请选择文件夹路径"));
        co_return;
    }
    QPointer<MobileGlobalSkillEditPage> self(this);
    _saving = true;
    _save->setOnPressed({});
    _save->setLabel(QStringLiteral("…"));
    try {
        // Thrown to reach the catch below, so a vanished controller is reported like a failed
        // store: the toast reads "保存失败: 技能列表已关闭" and the button comes back.
        if (!_controller)
            throw std::runtime_error("技能列表已关闭");
        // Updating needs both the edit flag and a skill to supply the uuid; every other
        // combination adds a new skill.
        if (_isEdit && _skill)
            co_await _controller->updateFolderSkill(std::nullopt, path, name, _skill->uuid);
        else
            co_await _controller->addFolderSkill(std::nullopt, path, name);
        // On success the page closes and the coroutine returns with _saving still true, so no
        // second save can start while it leaves. If there is no route to pop, control falls
        // through and the button is restored.
        if (self && Routes::of(self).canPop()) {
            Routes::of(self).pop();
            co_return;
        }
    } catch (const std::exception &e) {
        if (self)
            showShellToast(self, QStringLiteral("保存失败: ") + QString::fromUtf8(e.what()));
    }
    // The lines below use members through this, so they must not run once the page is gone.
    if (!self)
        co_return;
    _saving = false;
    _save->setLabel(_isEdit ? QStringLiteral("保存") : QStringLiteral("添加"));
    // Puts back the handler that was cleared at the start; without it the button would stay dead
    // after a failed save.
    _save->setOnPressed([self] {
        if (self)
            fireAndForget(self->save());
    });
}

void installMobileSkillRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/ai/skill/list"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileSkillListController;
        auto *page = new MobileSkillListPage(controller);
        // The controller has to exist before the page, so it is made without a parent and then
        // handed to the page, which deletes it along with itself.
        controller->setParent(page);
        return page;
    });
    Routes::setBuilder(QStringLiteral("/mobile/ai/skill/edit"), [](QWidget *, const RouteState &state) -> QWidget * {
        // A missing argument gives a null pointer, and qobject_cast also gives null for an object
        // of another class; both cases lead to the controller made below.
        auto *controller = qobject_cast<MobileSkillListController *>(state.arguments.value(QStringLiteral("controller")).value<QObject *>());
        std::optional<pilot::GlobalSkillEntity> skill;
        const QVariant s = state.arguments.value(QStringLiteral("skill"));
        // Without a "skill" argument the variant is invalid and cannot convert, so the optional
        // stays empty.
        if (s.canConvert<pilot::GlobalSkillEntity>())
            skill = s.value<pilot::GlobalSkillEntity>();
        const bool isEdit = state.arguments.value(QStringLiteral("isEdit")).toBool();
        MobileSkillListController *owned = nullptr;
        if (!controller) {
            // Opened without its list: a controller of its own, started, so a save stores
            // through the manager instead of reporting a success that stored nothing.
            owned = new MobileSkillListController;
            // Started by hand because the edit page is a plain QWidget that does not start its
            // controller.
            owned->start();
            controller = owned;
        }
        auto *page = new MobileGlobalSkillEditPage(isEdit, skill, controller);
        // Only a controller made here is given to the page. One borrowed from the list keeps its
        // parent, or closing the form would delete the controller the list is still using.
        if (owned)
            owned->setParent(page);
        return page;
    });
}

} // namespace zorv
