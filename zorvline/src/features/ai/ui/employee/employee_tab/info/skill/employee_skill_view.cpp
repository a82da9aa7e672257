/*
 * Shows the skills of one employee as a list of rows and runs the dialogs that add, edit and push
 * them. The view redraws itself from the controller's loading flag and skill list, while toggles,
 * edits and deletes go back to the controller as detached coroutines. Adding starts at a type
 * chooser, which leads either to the folder dialog or to the global picker and then the push
 * dialog. The push coroutine and its dialog share one SkillPushProgress object: the coroutine
 * writes it and the dialog redraws on its changed signal. Widgets can vanish during a wait, so
 * callbacks and coroutines hold QPointers and test them again after resuming.
 */
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_view.h"
#include "moc_employee_skill_view.cpp"

#include "features/ai/service/ai_logger.h"
#include "features/lan/service/device_manager_service.h"
#include "core/space/space_util.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_controller.h"
#include "features/ai/ui/employee/widget/employee_empty_state.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "parts/file_picker/agent_file_proxy.h"
#include "parts/file_picker/agent_proxy_file_system_adapter.h"
#include "parts/file_picker/file_picker_dialog.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorv_ui/file_dialogs.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace zorv {

// Declared by hand here, so the parameter types must stay in step with the definition elsewhere or
// the link fails.
void showShellToast(QWidget *context, const QString &text);

namespace {

// These three return a colour for a given theme, so they can be passed as functions to skillText
// and evaluated against the theme it supplies. The literals carry no alpha byte, and QColor
// ignores alpha when built from a plain RGB value, so the results are opaque.
QColor skillGreen(const DesktopTheme &t) { return t.brightness == Brightness::dark ? QColor(0x4ADE80) : QColor(0x16A34A); }
QColor skillOrange(const DesktopTheme &t) { return t.brightness == Brightness::dark ? QColor(0xFB923C) : QColor(0xEA580C); }
QColor skillRed(const DesktopTheme &t) { return t.brightness == Brightness::dark ? QColor(0xF87171) : QColor(0xDC2626); }

// The colour comes in as a function and is resolved inside the style callback, from the theme
// handed to that callback, and not once at construction.
DesktopText *skillText(const QString &text, double size, int weight, std::function<QColor(const DesktopTheme &)> color, int lines = 1) {
    auto *t = new DesktopText(text, [size, weight, color](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = color(c);
        return s;
    }, lines);
    // Ignored makes layouts disregard the text's width hint, so a long name or description cannot
    // force a row wider. Labels that must keep their natural width, such as the picker's count and
    // the push state, set Preferred again after the call.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return t;
}

QColor skillMuted(const DesktopTheme &c) { return DesktopLayoutTokens::neutralMutedColor(c); }
QColor skillNeutral(const DesktopTheme &c) { return DesktopLayoutTokens::neutralTextColor(c); }

// Folder is tested first, then MCP; a type with neither flag gets the primary colour.
// SkillTypeInfo::of sets at most one of the two flags, so the order does not matter for its
// results.
QColor typeColour(const SkillTypeInfo &info, const DesktopTheme &t) {
    if (info.folder)
        return DesktopLayoutTokens::amberColor(t);
    if (info.mcp)
        return DesktopLayoutTokens::blueColor(t);
    return DesktopLayoutTokens::primaryStrongColor(t);
}

// The rows' icon buttons are a size up from the kit's.
DesktopButton *skillIconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                               std::optional<QColor> color = std::nullopt) {
    // The 18 is the larger icon size; a missing colour is passed on as nullopt.
    return EmployeeDetailStyle::iconButton(icon, tooltip, std::move(onPressed), color, 18);
}

// The field is reparented to the returned widget, which itself has no parent until the caller adds
// it to a layout.
QWidget *labelled(const QString &label, QWidget *field) {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(skillText(label, 12, 600, skillMuted));
    v->addWidget(field);
    return w;
}

// The secondary click of a row, handed to the view.
class SkillRowMenuFilter : public QObject {
public:
    // The filter is a child of the row it watches, so it is destroyed together with that row.
    SkillRowMenuFilter(QObject *parent, std::function<void(QPointF)> open) : QObject(parent), _open(std::move(open)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // Returning true ends the handling of the context menu event here, so the row itself does
        // not receive it. The position is taken in global coordinates, which is what showRowMenu
        // expects.
        if (event->type() == QEvent::ContextMenu) {
            _open(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
        return false;
    }

private:
    std::function<void(QPointF)> _open;
};

// Hides a row's kind badge while the row is too narrow for it and the name.
class SkillRowWidthFilter : public QObject {
public:
    // Width in pixels from which the badge is shown: a row of 420 shows it, a row of 419 hides it.
    static constexpr int badgeWidth = 420;
    SkillRowWidthFilter(QWidget *row, QWidget *badge) : QObject(row), _badge(badge) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The cast relies on the filter being installed on a widget, as buildRow does with the
        // row. The result is false in all cases, so the row still processes its own resize.
        if (event->type() == QEvent::Resize && _badge)
            _badge->setVisible(static_cast<QWidget *>(watched)->width() >= badgeWidth);
        return false;
    }

private:
    // A QPointer, because the badge is a separate child of the row and may be destroyed before
    // this filter.
    QPointer<QWidget> _badge;
};

// An indeterminate bar: a segment sliding over the track.
class SkillBusyBar : public QWidget {
public:
    SkillBusyBar() {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        _move = new QVariantAnimation(this);
        _move->setStartValue(0.0);
        _move->setEndValue(1.0);
        _move->setDuration(1400);
        // A loop count of -1 repeats until the animation is destroyed, which happens with the bar
        // because the bar is its parent.
        _move->setLoopCount(-1);
        connect(_move, &QVariantAnimation::valueChanged, this, [this] { update(); });
        _move->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::primarySoft(t, 0.2));
        p.drawRoundedRect(rect(), 2, 2);
        // The segment is 35% of the width and travels from just left of the track to just right of
        // it. For a width of 200 the segment is 70 wide and x runs from -70 to 200, with 65 at the
        // half-way phase. Both ends lie outside the track, so the jump back at the end of a loop
        // is not visible.
        const double phase = _move->currentValue().toDouble();
        const double w = width() * 0.35;
        const double x = -w + (width() + w) * phase;
        p.setBrush(DesktopLayoutTokens::primaryColor(t));
        // The intersection cuts off the part of the segment that lies beyond the track at either
        // end.
        p.drawRoundedRect(QRectF(x, 0, w, height()).intersected(QRectF(rect())), 2, 2);
    }

private:
    QVariantAnimation *_move;
};

// Wraps content in a dialog frame of one of two kinds: with a height the frame is fixed, without
// one it grows with its content up to 640 and scrolls from there. The global picker passes 500,
// the other callers leave the height out.
QWidget *frameOf(QWidget *content, const QString &title, const QString &icon, QList<QWidget *> actions, double width,
                 std::optional<double> height = std::nullopt) {
    DesktopDialogFrameSettings s;
    s.title = title;
    s.icon = icon;
    s.content = content;
    s.actions = std::move(actions);
    s.width = width;
    s.height = height;
    // A fixed height keeps its content's height in a low window and scrolls it.
    s.scrollWhenLow = height.has_value();
    if (!height) {
        s.maxHeight = 640;
        s.scrollable = true;
    }
    return new DesktopDialogFrame(s);
}

// Opens a dialog without waiting for it. The builder makes the frame, and callers must have their
// buttons do the work, since the value the dialog closes with is dropped here.
void showFrame(QWidget *context, std::function<QWidget *()> builder, bool dismissible = true) {
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters into its own frame. Captures would live in the temporary lambda object, which
    // is gone after this statement while the coroutine may still be suspended.
    fireAndForget([](QWidget *c, std::function<QWidget *()> b, bool d) -> QCoro::Task<> {
        auto shown = showDesktopDialog(c, b, d);
        co_await std::move(shown);
    }(context, std::move(builder), dismissible));
}

} // namespace

// The comparison is exact and case-sensitive. An empty or unknown type, or one spelled "Folder",
// falls through to the last entry with both flags false.
SkillTypeInfo SkillTypeInfo::of(const QString &skillType) {
    if (skillType == u"folder")
        return {QStringLiteral("folder-open"), QStringLiteral("Folder"), true, false};
    if (skillType == u"mcp")
        return {QStringLiteral("network"), QStringLiteral("MCP"), false, true};
    return {QStringLiteral("sparkles"), QStringLiteral("全局"), false, false};
}

// ---- tab

EmployeeSkillView::EmployeeSkillView(EmployeeSkillController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("employeeSkillView"));
    // An empty layout is enough here, because build() adds the content. It must exist before the
    // first build(), which reaches it through layout().
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

// The cast is valid because the constructor accepts no other controller type. The result can be
// null, so build() and the dialog openers test it first.
EmployeeSkillController *EmployeeSkillView::skillController() const { return static_cast<EmployeeSkillController *>(controller()); }

// Finds a row through the skillUuid property that buildRow sets. Rows already destroyed are
// skipped, and the result is null while the spinner or the empty state is shown, since build() has
// then left _rows empty.
QWidget *EmployeeSkillView::rowOf(const QString &uuid) const {
    for (const QPointer<QWidget> &r : _rows)
        if (r && r->property("skillUuid").toString() == uuid)
            return r;
    return nullptr;
}

// Answers from the cached device list without asking the device. A missing id, an unknown device
// or a device without a platform all count as not Windows. Apart from letter case the platform
// must match in full, so "Windows" passes.
bool EmployeeSkillView::isRemoteWindows(const std::optional<QString> &deviceId) {
    if (!deviceId || deviceId->isEmpty())
        return false;
    for (const pilot::LanDeviceInfo &d : DeviceManagerService::instance().cachedDevices())
        if (d.id == *deviceId)
            return d.platform && d.platform->toLower() == u"windows";
    return false;
}

// Each pair is an icon and a label, and the empty pair marks the divider. showRowMenu reads the
// entries by index (0, 1 and 3), so a change of order or number here has to be repeated there. The
// second entry offers the opposite of the present state.
QList<std::pair<QString, QString>> EmployeeSkillView::contextMenuItems(bool enabled) {
    return {{QStringLiteral("edit"), QStringLiteral("编辑技能")},
            {enabled ? QStringLiteral("circle") : QStringLiteral("circle-check"), enabled ? QStringLiteral("停用技能") : QStringLiteral("启用技能")},
            {QString(), QString()},
            {QStringLiteral("trash-2"), QStringLiteral("删除技能")}};
}

// Rebuilds the whole content from the controller's current state; nothing is carried over from the
// previous build.
void EmployeeSkillView::build() {
    EmployeeSkillController *c = skillController();
    if (!c)
        return;
    // Deleting the old content also destroys its rows and takes it out of the layout, so the new
    // content becomes the layout's single item. On the first build the pointer is null and the
    // delete does nothing.
    delete _content.data();
    _rows.clear();
    _emptyShown = _spinnerShown = false;
    QPointer<EmployeeSkillView> self(this);
    auto openAdd = [self] {
        if (self)
            self->showAddSkillTypeDialog();
    };
    QWidget *content = nullptr;
    // Loading is tested before emptiness, because a list that is still being fetched is empty too
    // and would otherwise flash the "no skills" page.
    if (c->loading) {
        _spinnerShown = true;
        content = EmployeeDetailStyle::loadingView();
    } else if (c->skills.isEmpty()) {
        _emptyShown = true;
        auto *add = EmployeeDetailStyle::tonalButton(QStringLiteral("plus"), QStringLiteral("添加技能"), openAdd);
        add->setObjectName(QStringLiteral("skillAddEmpty"));
        content = new EmployeeEmptyState({QStringLiteral("package"), QStringLiteral("暂无技能"), QStringLiteral("添加技能以扩展AI伙伴的能力"), add});
    } else {
        // The kit's list scrolls by itself, under a fixed toolbar.
        auto *page = new QWidget;
        page->setAutoFillBackground(false);
        auto *pv = new QVBoxLayout(page);
        pv->setContentsMargins(16, 16, 16, 16);
        pv->setSpacing(0);
        auto *count = EmployeeDetailStyle::mutedText(QString::number(c->skills.size()) + QStringLiteral(" 个技能"));
        count->setObjectName(QStringLiteral("skillCount"));
        count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        auto *add = new DesktopButton({.icon = QStringLiteral("plus"),
                                       .label = QStringLiteral("添加技能"),
                                       .style = [](const DesktopTheme &t) { return EmployeeDetailStyle::secondaryButtonStyle(t); },
                                       .onPressed = openAdd,
                                       .iconSize = 14,
                                       .iconGap = 6});
        add->setObjectName(QStringLiteral("skillAdd"));
        pv->addWidget(EmployeeDetailStyle::toolbar(count, add));
        QList<QWidget *> rows;
        // Rows follow the order of the controller's list, and buildRow also records each of them
        // in _rows.
        for (const pilot::AiEmployeeSkillEntity &s : c->skills)
            rows << buildRow(s);
        pv->addWidget(EmployeeDetailStyle::list(rows), 1);
        content = page;
    }
    _content = content;
    layout()->addWidget(content);
}

// Builds one row from a snapshot of the skill. The handlers keep the uuid or a copy of the entity,
// not a reference into the controller's list, so they stay valid when that list is replaced.
QWidget *EmployeeSkillView::buildRow(const pilot::AiEmployeeSkillEntity &skill) {
    EmployeeSkillController *c = skillController();
    const SkillTypeInfo info = SkillTypeInfo::of(skill.skillType);
    const QString id = skill.uuid;
    // The flag is stored as a number, and just the value 1 counts as enabled.
    const bool enabled = skill.enabled == 1;
    QPointer<EmployeeSkillController> guard(c);
    QPointer<EmployeeSkillView> self(this);
    auto *badge = EmployeeDetailStyle::badge(info.label, info.folder ? EmployeeBadgeTone::folder : EmployeeBadgeTone::primary);
    badge->setObjectName(QStringLiteral("skillBadge"));
    // The toggle reports the new state, so it is passed on as it is. With enabled at 1, a click
    // sends toggleSkill(id, false).
    auto *toggle = new EmployeeDetailToggle(enabled, [guard, id](bool value) {
        if (guard)
            fireAndForget(guard->toggleSkill(id, value));
    });
    toggle->setObjectName(QStringLiteral("skillToggle"));
    toggle->setAccessibleName(QStringLiteral("启用 ") + skill.name);
    auto *edit = skillIconButton(QStringLiteral("edit"), QStringLiteral("编辑"), [self, skill] {
        if (self)
            self->showFolderSkillDialog(true, skill);
    });
    edit->setObjectName(QStringLiteral("skillEdit"));
    auto *remove = skillIconButton(QStringLiteral("trash-2"), QStringLiteral("删除"), [guard, id] {
        // The controller is guarded on its own, because deletion needs nothing from the view.
        if (guard)
            fireAndForget(guard->deleteSkill(id));
    }, DesktopLayoutTokens::roseColor(currentDesktopTheme()));
    remove->setObjectName(QStringLiteral("skillDelete"));
    // The icon colour, like the delete button's, is resolved from the theme at build time, so a
    // theme change reaches it with the next build().
    QWidget *row = EmployeeDetailStyle::listRow(skill.name, info.icon, skill.description.value_or(QString()),
                                                {.iconColor = typeColour(info, currentDesktopTheme()), .trailing = {badge, toggle, edit, remove}});
    row->setProperty("skillUuid", id);
    // Both filters are children of the row. They can share it because they react to different
    // event types and let the others pass.
    row->installEventFilter(new SkillRowWidthFilter(row, badge));
    row->installEventFilter(new SkillRowMenuFilter(row, [self, skill](QPointF at) {
        if (self)
            self->showRowMenu(skill, at);
    }));
    _rows << row;
    return row;
}

// Opens the menu for one row and carries out the choice once it has been made. The skill is the
// copy taken when the row was built.
void EmployeeSkillView::showRowMenu(const pilot::AiEmployeeSkillEntity &skill, const QPointF &globalPos) {
    const bool enabled = skill.enabled == 1;
    const DesktopTheme theme = currentDesktopTheme();
    const auto items = contextMenuItems(enabled);
    // The numbers 1, 2 and 3 are the values the switch below acts on. They start at 1 because an
    // invalid QVariant converts to 0, which must not match an entry.
    QList<DesktopPopupMenuEntry> entries{desktopPopupMenuItem(items[0].first, items[0].second, 1, {.context = theme}),
                                         desktopPopupMenuItem(items[1].first, items[1].second, 2, {.context = theme}),
                                         desktopPopupMenuDivider(),
                                         desktopPopupMenuItem(items[3].first, items[3].second, 3, {.context = theme, .danger = true})};
    QPointer<EmployeeSkillView> self(this);
    QPointer<EmployeeSkillController> guard(skillController());
    fireAndForget([](QPointer<EmployeeSkillView> view, QPointer<EmployeeSkillController> c, pilot::AiEmployeeSkillEntity s,
                     QList<DesktopPopupMenuEntry> e, QPointF at) -> QCoro::Task<> {
        auto opening = showDesktopMenu(view, e, DesktopMenuPosition::at(view, at), {.minWidth = 150});
        const QVariant chosen = co_await std::move(opening);
        // The list may have been closed while the menu was open, so both pointers are tested again
        // before either is used.
        if (!view || !c)
            co_return;
        switch (chosen.toInt()) {
        case 1: view->showFolderSkillDialog(true, s); break;
        // Asks for the opposite of the state the menu was opened with: a skill with enabled at 1
        // is sent false, one with 0 is sent true.
        case 2: fireAndForget(c->toggleSkill(s.uuid, s.enabled != 1)); break;
        case 3: fireAndForget(c->deleteSkill(s.uuid)); break;
        default: break;
        }
    }(self, guard, skill, entries, globalPos));
}

// Offers the two ways of adding a skill. This dialog only routes: each choice closes it and then
// opens the next dialog from the view.
void EmployeeSkillView::showAddSkillTypeDialog() {
    QPointer<EmployeeSkillView> self(this);
    std::function<QWidget *()> builder = [self]() -> QWidget * {
        auto *column = new QWidget;
        auto *v = new QVBoxLayout(column);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        auto *frame = frameOf(column, QStringLiteral("添加技能"), QStringLiteral("package"), {}, 420);
        // The frame is guarded separately from the view, because the handlers close the first and
        // call into the second, and either can go away on its own.
        QPointer<QWidget> guard(frame);
        const DesktopTheme &t = currentDesktopTheme();
        QWidget *global = EmployeeDetailStyle::listRow(QStringLiteral("从全局技能库选择"), QStringLiteral("network"),
                                                       QStringLiteral("从已配置的全局技能中选择并添加"),
                                                       {.iconColor = DesktopLayoutTokens::blueColor(t), .onTap = [guard, self] {
                                                            if (guard)
                                                                closeDesktopDialog(guard);
                                                            if (self)
                                                                self->showGlobalSkillPickerDialog();
                                                        }});
        global->setObjectName(QStringLiteral("skillAddFromGlobal"));
        QWidget *folder = EmployeeDetailStyle::listRow(QStringLiteral("导入 Folder 技能"), QStringLiteral("folder"),
                                                       QStringLiteral("从文件夹或压缩包导入技能"),
                                                       {.iconColor = DesktopLayoutTokens::amberColor(t), .onTap = [guard, self] {
                                                            if (guard)
                                                                closeDesktopDialog(guard);
                                                            if (self)
                                                                self->showFolderSkillDialog(false);
                                                        }});
        folder->setObjectName(QStringLiteral("skillAddFolder"));
        v->addWidget(global);
        v->addWidget(folder);
        frame->setObjectName(QStringLiteral("skillAddTypeFrame"));
        return frame;
    };
    showFrame(this, builder);
}

// Opens the folder dialog for a new skill, or for an existing one when edit is true and a skill is
// given. With edit false the caller leaves the skill out and the fields start blank.
void EmployeeSkillView::showFolderSkillDialog(bool edit, std::optional<pilot::AiEmployeeSkillEntity> skill) {
    EmployeeSkillController *c = skillController();
    if (!c)
        return;
    QPointer<EmployeeSkillController> guard(c);
    QPointer<EmployeeSkillView> self(this);
    std::function<QWidget *()> builder = [guard, self, edit, skill]() -> QWidget * {
        // The guard turns into a plain pointer at the time the frame is built, so a controller
        // destroyed by then arrives as null. Messages about refused input come back through the
        // callback and are shown over the view.
        return FolderSkillDialog::makeFrame(guard, edit, skill, [self](const QString &text) {
            if (self)
                showShellToast(self, text);
        });
    };
    showFrame(this, builder);
}

// Opens the picker over the global library and passes the confirmed choice on to the push dialog.
void EmployeeSkillView::showGlobalSkillPickerDialog() {
    EmployeeSkillController *c = skillController();
    if (!c)
        return;
    // The names are copied when the dialog opens. The picker uses them to leave out skills the
    // employee already has, so the match is by name and not by uuid.
    QStringList names;
    for (const pilot::AiEmployeeSkillEntity &s : c->skills)
        names << s.name;
    QPointer<EmployeeSkillView> self(this);
    std::function<QWidget *()> builder = [names, self]() -> QWidget * {
        return GlobalSkillPicker::makeFrame(names, [self](QList<pilot::GlobalSkillEntity> chosen) {
            if (self)
                self->showPushProgressDialog(std::move(chosen));
        }, [self](const QString &text) {
            if (self)
                showShellToast(self, text);
        });
    };
    showFrame(this, builder);
}

// Opens the progress dialog and starts the push beside it; the two communicate solely through the
// progress object.
void EmployeeSkillView::showPushProgressDialog(QList<pilot::GlobalSkillEntity> chosen) {
    bool hasFolder = false;
    for (const pilot::GlobalSkillEntity &g : chosen)
        hasFolder = hasFolder || g.skillType == u"folder";
    // The progress lives as long as the dialog.
    auto *progress = new SkillPushProgress;
    QPointer<SkillPushProgress> tracked(progress);
    // The count and the folder flag are read before the list is moved into the push at the end.
    const int count = int(chosen.size());
    std::function<QWidget *()> builder = [tracked, count, hasFolder]() -> QWidget * {
        // The frame becomes the parent of the progress, so closing the dialog deletes it. The push
        // notices this through its own QPointer, which then reads null.
        QWidget *frame = SkillPushDialog::makeFrame(tracked, count, hasFolder);
        if (tracked)
            tracked->setParent(frame);
        return frame;
    };
    // The last argument opens the dialog as not dismissible, since a running push cannot be called
    // off from here.
    showFrame(this, builder, false);
    fireAndForget(executeSkillPush(QPointer<EmployeeSkillController>(skillController()), tracked, std::move(chosen)));
}

// Adds the chosen skills, then reports for each other online device whether the push reached it.
// The parameters are taken by value so that they live in the coroutine frame across the waits.
// Closing the dialog does not stop the add, because the progress is first tested after it.
QCoro::Task<> executeSkillPush(QPointer<EmployeeSkillController> controller, QPointer<SkillPushProgress> progress,
                               QList<pilot::GlobalSkillEntity> chosen) {
    EmployeeSkillAddReport report;
    QList<pilot::LanDeviceInfo> devices;
    QString self;
    try {
        // Without a controller nothing is added and the report keeps its default values.
        if (controller) {
            auto adding = controller->addSkillsFromGlobal(chosen);
            report = co_await std::move(adding);
        }
        const QString spaceId = SpaceUtil::getCurrentSpaceId();
        // With no current space, self stays empty and so filters out no device that has an id.
        if (!spaceId.isEmpty())
            self = pilot::DeviceClient::getInstance(spaceId).deviceId();
        auto listing = DeviceManagerService::instance().getOnlineDevices();
        const QList<pilot::LanDeviceInfo> online = co_await std::move(listing);
        // This is the last point at which the coroutine resumes from a wait. No co_await follows
        // in the try block, so one test here covers the uses of progress below.
        if (!progress)
            co_return;
        // The other devices are what the push reaches; this one is where the add happened.
        for (const pilot::LanDeviceInfo &d : online)
            if (d.id != self) {
                devices.append(d);
                // The label is the device name, or the id when the name is missing or empty. Each
                // device is added to both lists in the same pass, which keeps their indexes equal.
                progress->devices.append({d.name && !d.name->isEmpty() ? *d.name : d.id, SkillPushState::pushing});
            }
        progress->publish();
        // Row i belongs to devices[i]. The add has been awaited by now, so its outcome is known:
        // if it worked and pushFailures holds B alone, A turns to success and B to failed. If the
        // add itself did not succeed, all rows turn to failed.
        for (int i = 0; i < devices.size(); ++i)
            progress->devices[i].state =
                report.added && !report.pushFailures.contains(devices[i].id) ? SkillPushState::success : SkillPushState::failed;
        progress->publish();
    } catch (...) {
        // A failure leaves no row in the pushing state, while rows already marked as success keep
        // it. If the error came before the devices were listed there are no rows, and the dialog
        // simply finishes.
        if (progress)
            for (SkillPushProgress::Row &row : progress->devices)
                if (row.state != SkillPushState::success)
                    row.state = SkillPushState::failed;
    }
    if (!progress)
        co_return;
    // Reached after success and after an error alike. The dialog stays open until this flag brings
    // up its Done button, so the flag has to be set on both paths, and before publish() so that
    // the redraw sees it.
    progress->finished = true;
    progress->publish();
}

// ---- folder dialog

FolderSkillDialog::FolderSkillDialog(EmployeeSkillController *controller, bool edit, std::optional<pilot::AiEmployeeSkillEntity> skill,
                                     QWidget *parent)
    : QWidget(parent), _controller(controller), _edit(edit), _skill(std::move(skill)) {
    setObjectName(QStringLiteral("folderSkillDialog"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    // The stored values are used when both the edit flag and a skill are present; otherwise the
    // field starts empty.
    _name = new QLineEdit(edit && _skill ? _skill->name : QString());
    _name->setObjectName(QStringLiteral("folderSkillName"));
    EmployeeDetailStyle::styleField(_name);
    v->addWidget(labelled(QStringLiteral("技能名称（自动从文件夹提取）"), _name));
    _description = new QPlainTextEdit(edit && _skill ? _skill->description.value_or(QString()) : QString());
    _description->setObjectName(QStringLiteral("folderSkillDescription"));
    _description->setPlaceholderText(QStringLiteral("输入技能描述（可选）"));
    // Tab then moves on to the next field instead of inserting a tab character into the
    // description.
    _description->setTabChangesFocus(true);
    EmployeeDetailStyle::styleField(_description);
    // Room for two lines of text plus 16 pixels: a line spacing of 17 gives 2 * 17 + 16 = 50.
    _description->setFixedHeight(_description->fontMetrics().lineSpacing() * 2 + 16);
    v->addWidget(labelled(QStringLiteral("描述"), _description));
    const QString stored = edit && _skill ? SkillPackage::folderPathOf(_skill->config) : QString();
    _path = new QLineEdit(stored);
    // Setting text leaves the cursor at the end, which scrolls a long path to its tail. Moving it
    // to 0 shows the beginning.
    _path->setCursorPosition(0);
    _path->setObjectName(QStringLiteral("folderSkillPath"));
    _path->setPlaceholderText(QStringLiteral("点击右侧按钮选择文件夹"));
    EmployeeDetailStyle::styleField(_path);
    auto *pathRow = new QWidget;
    auto *ph = new QHBoxLayout(pathRow);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->setSpacing(8);
    ph->addWidget(_path, 1);
    // The fixed size keeps the path field and the button in place while the spinner or an icon
    // comes and goes inside.
    _suffix = new QWidget;
    _suffix->setFixedSize(20, 20);
    // A layout constructed with a widget installs itself on that widget, so the pointer need not
    // be kept; sync() finds it again through layout().
    new QHBoxLayout(_suffix);
    _suffix->layout()->setContentsMargins(0, 0, 0, 0);
    ph->addWidget(_suffix);
    QPointer<FolderSkillDialog> self(this);
    _browse = EmployeeDetailStyle::tonalButton(QString(), QStringLiteral("浏览"), [self] {
        if (self)
            self->browse();
    });
    _browse->setObjectName(QStringLiteral("folderSkillBrowse"));
    ph->addWidget(_browse);
    v->addWidget(labelled(QStringLiteral("技能文件夹路径"), pathRow));
    // The colour given here is a placeholder, since sync() replaces both the text and the style at
    // the end of the constructor.
    _hint = skillText(QString(), 12, 400, [](const DesktopTheme &) { return QColor(); }, 0);
    _hint->setObjectName(QStringLiteral("folderSkillHint"));
    v->addWidget(_hint);
    v->addStretch(1);
    // An edit of a stored path opens checked, so it saves without a new check.
    _validated = edit && !stored.isEmpty();
    // Has to come last, because it fills the hint and the suffix created above and reads
    // _validated.
    sync();
}

// The warning text needs a check that has finished and failed. Before a check, while the first one
// runs and after a good result, the neutral hint is shown.
QString FolderSkillDialog::hintText() const {
    return _validated && _valid == false ? QStringLiteral("该文件夹中未找到 SKILL.md 文件，请确认选择正确")
                                         : QStringLiteral("文件夹中需包含 SKILL.md 文件");
}

// A running check wins over an older result, so choosing a second folder after a good first one
// shows the spinner and not the old tick. Apart from "progress" and the empty string, the result
// is an icon name that sync() passes straight to LucideIcon.
QString FolderSkillDialog::suffixState() const {
    if (_validating)
        return QStringLiteral("progress");
    if (_validated)
        return _valid == true ? QStringLiteral("circle-check") : QStringLiteral("triangle-alert");
    return QString();
}

// Redraws the hint and the suffix from _validating, _validated and _valid. Call it after changing
// any of the three, as nothing else updates these two widgets.
void FolderSkillDialog::sync() {
    const bool warn = _validated && _valid == false;
    _hint->setText(hintText());
    _hint->setStyleBuilder([warn](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 12;
        s.color = warn ? skillOrange(t) : DesktopLayoutTokens::faintColor(t);
        return s;
    });
    QLayout *l = _suffix->layout();
    // takeAt() gives up the layout item without deleting its widget, so both are deleted here;
    // otherwise old icons would pile up in the suffix.
    while (QLayoutItem *item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString state = suffixState();
    const DesktopTheme &t = currentDesktopTheme();
    if (state == u"progress")
        l->addWidget(new ComposerProgressRing(16, 14));
    else if (!state.isEmpty())
        l->addWidget(new LucideIcon(state, 16, state == u"circle-check" ? skillGreen(t) : skillOrange(t)));
    // A non-empty state has added exactly one widget above, so item 0 exists.
    if (!state.isEmpty())
        l->itemAt(0)->widget()->setObjectName(QStringLiteral("folderSkillSuffix"));
}

// Fills in a picked folder, then checks it through the controller and shows the result. The path
// is a by-value parameter because it is still needed once the coroutine has been suspended.
QCoro::Task<> FolderSkillDialog::takeFolder(QString path) {
    QPointer<FolderSkillDialog> self(this);
    _path->setText(path);
    _path->setCursorPosition(0);
    // Replaces whatever was in the name field with the name derived from the folder.
    _name->setText(SkillPackage::folderNameFromFolderPath(path));
    _validating = true;
    sync();
    QPointer<EmployeeSkillController> c = _controller;
    bool valid = false;
    // Without a controller no check can run and the folder counts as not valid.
    if (c) {
        auto checking = c->validateSkillFolder(path);
        valid = co_await std::move(checking);
    }
    // The dialog may have been closed during the check. The members below belong to it, so they
    // must not be touched before this test.
    if (!self)
        co_return;
    _validating = false;
    _validated = true;
    _valid = valid;
    sync();
}

// Takes over an unpacked archive. It counts as valid without another check, because browse() calls
// this only when the controller has returned a result. The name comes from that result and is not
// derived from the path.
void FolderSkillDialog::takeExtracted(const QString &name, const QString &path) {
    _validating = false;
    _validated = true;
    _valid = true;
    _path->setText(path);
    _name->setText(name);
    sync();
}

// Returns the message for a refused input, or nullopt once the save has been started. The save
// runs detached, so nullopt says nothing about its outcome. Name and path are trimmed first, so a
// name of blanks is refused like an empty one.
std::optional<QString> FolderSkillDialog::submit() {
    const QString name = _name->text().trimmed();
    const QString path = _path->text().trimmed();
    if (name.isEmpty())
        return QStringLiteral("请输入技能名称");
    if (path.isEmpty())
        return QStringLiteral("请输入文件夹路径");
    // A finished check with a bad result is what blocks the save here.
    if (_validated && _valid == false)
        return QStringLiteral("文件夹中未找到 SKILL.md");
    const QString description = _description->toPlainText().trimmed();
    if (_controller) {
        // An edit passes the uuid of the existing skill so that this one is updated; in the other
        // case the controller adds a new skill.
        if (_edit && _skill)
            fireAndForget(_controller->updateFolderSkill(name, description, path, _skill->uuid));
        else
            fireAndForget(_controller->addFolderSkill(name, description, path));
    }
    return std::nullopt;
}

// Asks for a folder or an archive, then fills the dialog from the choice. The work runs as a
// detached coroutine, and the dialog is tested again after each wait because it can be closed at
// any of them.
void FolderSkillDialog::browse() {
    QPointer<FolderSkillDialog> self(this);
    fireAndForget([](QPointer<FolderSkillDialog> dialog) -> QCoro::Task<> {
        // "选择文件夹" (1) or "选择压缩包" (2).
        std::function<QWidget *()> choice = []() -> QWidget * {
            auto *column = new QWidget;
            auto *v = new QVBoxLayout(column);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(8);
            auto *frame = frameOf(column, QStringLiteral("选择来源"), QString(), {}, 420);
            QPointer<QWidget> guard(frame);
            const DesktopTheme &t = currentDesktopTheme();
            struct Option {
                int value;
                QString title, subtitle, icon;
            };
            // The value is copied into the tap handler, since o refers to an entry of a temporary
            // list that is gone when the row is tapped.
            for (const Option &o : {Option{1, QStringLiteral("选择文件夹"), QStringLiteral("从本地选择已有的技能文件夹"), QStringLiteral("folder")},
                                    Option{2, QStringLiteral("选择压缩包"), QStringLiteral("从 .zip 压缩包导入，自动解压到技能目录"),
                                           QStringLiteral("archive")}}) {
                QWidget *row = EmployeeDetailStyle::listRow(o.title, o.icon, o.subtitle,
                                                            {.iconColor = DesktopLayoutTokens::amberColor(t), .onTap = [guard, value = o.value] {
                                                                 if (guard)
                                                                     closeDesktopDialog(guard, QVariant(value));
                                                             }});
                row->setObjectName(o.value == 1 ? QStringLiteral("skillSourceFolder") : QStringLiteral("skillSourceZip"));
                v->addWidget(row);
            }
            return frame;
        };
        auto asking = showDesktopDialog(dialog, choice);
        const QVariant source = co_await std::move(asking);
        // An invalid variant means that neither row was tapped, and the folder dialog stays as it
        // was.
        if (!dialog || !source.isValid())
            co_return;
        QPointer<EmployeeSkillController> c = dialog->_controller;
        if (source.toInt() == 2) {
            const QString zip = ui::openFileName(dialog, QStringLiteral("选择压缩包"), QStringLiteral("ZIP (*.zip)"));
            // The file dialog returns its result directly, but the folder dialog or the controller
            // may have gone while it was open. An empty string means no file was chosen.
            if (zip.isEmpty() || !dialog || !c)
                co_return;
            // Shows the spinner while the archive is unpacked. Both outcomes below must clear the
            // flag again: the failure branch by itself, the success branch through
            // takeExtracted().
            dialog->_validating = true;
            dialog->sync();
            auto extracting = c->extractSkillZip(zip);
            const std::optional<ExtractedSkill> extracted = co_await std::move(extracting);
            if (!dialog)
                co_return;
            // On failure the path and name keep their former contents, so another source can be
            // tried.
            if (!extracted) {
                dialog->_validating = false;
                dialog->sync();
                showShellToast(dialog, QStringLiteral("解压压缩包失败"));
                co_return;
            }
            dialog->takeExtracted(extracted->name, extracted->path);
            co_return;
        }
        // Stays empty when there is no agent proxy or the agent is local.
        QList<std::shared_ptr<FileSystemAdapter>> adapters;
        if (c) {
            const std::shared_ptr<pilot::CachedAgentProxy> proxy = c->agentProxy();
            // For an agent on another device the folder lies on that device, so the picker gets an
            // adapter that reads its files through the agent proxy.
            if (proxy && !proxy->isLocal()) {
                const std::optional<pilot::AiEmployeeEntity> e = c->employee();
                // The adapter takes the employee's name, or a generic one if there is no employee,
                // and is told whether the remote device runs Windows.
                adapters << std::make_shared<AgentProxyFileSystemAdapter>(std::make_shared<file_picker::CachedAgentFileProxy>(proxy),
                                                                          e ? e->name : QStringLiteral("远程设备"),
                                                                          EmployeeSkillView::isRemoteWindows(e ? e->currentDeviceId : std::nullopt));
            }
        }
        auto picking = FilePickerService::pickDirectory(dialog, QStringLiteral("选择技能文件夹"), adapters);
        const std::optional<QString> picked = co_await std::move(picking);
        if (!picked || !dialog)
            co_return;
        auto taking = dialog->takeFolder(*picked);
        co_await std::move(taking);
    }(self));
}

// Puts the dialog into a frame with Cancel and Save. The controller may be null, and onToast may
// be empty, in which case refusals are not shown.
QWidget *FolderSkillDialog::makeFrame(EmployeeSkillController *controller, bool edit, std::optional<pilot::AiEmployeeSkillEntity> skill,
                                      std::function<void(const QString &)> onToast) {
    auto *dialog = new FolderSkillDialog(controller, edit, std::move(skill));
    QPointer<FolderSkillDialog> guard(dialog);
    auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                      .onPressed = [guard] {
                                          if (guard)
                                              closeDesktopDialog(guard);
                                      }});
    cancel->setObjectName(QStringLiteral("folderSkillCancel"));
    auto *save = new DesktopButton({.label = edit ? QStringLiteral("保存") : QStringLiteral("添加"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                    .onPressed = [guard, onToast] {
                                        if (!guard)
                                            return;
                                        // A refusal leaves the dialog open with its input intact.
                                        // The dialog closes only after submit() has read the
                                        // fields and started the save.
                                        if (const std::optional<QString> refused = guard->submit()) {
                                            if (onToast)
                                                onToast(*refused);
                                            return;
                                        }
                                        closeDesktopDialog(guard, QVariant(true));
                                    }});
    save->setObjectName(QStringLiteral("folderSkillSave"));
    QWidget *frame = frameOf(dialog, edit ? QStringLiteral("编辑 Folder 技能") : QStringLiteral("添加 Folder 技能"), QStringLiteral("folder"),
                             {cancel, save}, 420);
    frame->setObjectName(QStringLiteral("folderSkillFrame"));
    return frame;
}

// ---- global skill picker

GlobalSkillPicker::GlobalSkillPicker(QStringList currentNames, QWidget *parent) : QWidget(parent), _names(std::move(currentNames)) {
    setObjectName(QStringLiteral("globalSkillPicker"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto *searchRow = new QWidget;
    auto *sh = new QHBoxLayout(searchRow);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(6);
    sh->addWidget(new LucideIcon(QStringLiteral("search"), 16, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme())));
    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("globalSkillSearch"));
    _search->setPlaceholderText(QStringLiteral("输入关键字搜索"));
    EmployeeDetailStyle::styleField(_search);
    sh->addWidget(_search, 1);
    QPointer<GlobalSkillPicker> self(this);
    _clear = skillIconButton(QStringLiteral("x"), QStringLiteral("清除"), [self] {
        // Clearing the field emits textChanged, so the keyword, the list and this button's
        // visibility are all updated by setKeyword().
        if (self)
            self->_search->clear();
    });
    _clear->setObjectName(QStringLiteral("globalSkillClear"));
    _clear->hide();
    sh->addWidget(_clear);
    v->addWidget(labelled(QStringLiteral("搜索技能"), searchRow));
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) { setKeyword(text); });
    _listHost = new QWidget;
    auto *lv = new QVBoxLayout(_listHost);
    lv->setContentsMargins(0, 0, 0, 0);
    v->addWidget(_listHost, 1);
    _count = skillText(QString(), 12, 400, skillMuted);
    _count->setObjectName(QStringLiteral("globalSkillCount"));
    _count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Created without a press handler; rebuildList() attaches or removes it with the selection.
    _confirm = new DesktopButton({.label = QStringLiteral("确认添加"),
                                  .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); }});
    _confirm->setObjectName(QStringLiteral("globalSkillConfirm"));
    // Needs _listHost, _count and _confirm, so it must stay behind their creation. At this point
    // it shows the loading view.
    rebuildList();
}

// Works on its arguments alone and keeps the library's order. A skill is left out if the employee
// already has one of exactly that name; the keyword is then looked for in name and description
// without regard to case. With the keyword "PDF", a skill described as "Reads pdf files" is kept.
QList<pilot::GlobalSkillEntity> GlobalSkillPicker::shownSkills(const QList<pilot::GlobalSkillEntity> &all, const QStringList &currentNames,
                                                               const QString &keyword) {
    const QString key = keyword.toLower();
    QList<pilot::GlobalSkillEntity> out;
    for (const pilot::GlobalSkillEntity &g : all) {
        if (currentNames.contains(g.name))
            continue;
        // An empty keyword lets all remaining skills through, and a missing description is treated
        // as empty text.
        if (!key.isEmpty() && !g.name.toLower().contains(key) && !g.description.value_or(QString()).toLower().contains(key))
            continue;
        out.append(g);
    }
    return out;
}

// Ends the loading state. An empty list is a legal argument and is what arrives after a failed
// load; it leads to the empty message instead of an endless spinner.
void GlobalSkillPicker::setSkills(QList<pilot::GlobalSkillEntity> skills) {
    _all = std::move(skills);
    _loading = false;
    rebuildList();
}

// Serves both the search field's signal and direct calls, and keeps the two in step.
void GlobalSkillPicker::setKeyword(const QString &keyword) {
    // setText() emits textChanged, which calls this method again before returning. For a direct
    // call with "pdf", the inner call stores the keyword and rebuilds the list; the outer call
    // then finds the keyword equal and returns, so the list is built once.
    if (_search->text() != keyword)
        _search->setText(keyword);
    if (_keyword == keyword)
        return;
    _keyword = keyword;
    _clear->setVisible(!keyword.isEmpty());
    rebuildList();
}

// Adding a uuid twice or removing an absent one changes nothing in the set, but the list is
// rebuilt in any case.
void GlobalSkillPicker::setSelected(const QString &uuid, bool on) {
    if (on)
        _selected.insert(uuid);
    else
        _selected.remove(uuid);
    rebuildList();
}

QStringList GlobalSkillPicker::shownUuids() const { return _shown; }
QString GlobalSkillPicker::emptyText() const { return _emptyText; }

// Walks the full library and not the filtered list, so a skill ticked earlier stays chosen while
// the search hides it. The result is in library order, not in the order of the clicks.
QList<pilot::GlobalSkillEntity> GlobalSkillPicker::chosen() const {
    QList<pilot::GlobalSkillEntity> out;
    for (const pilot::GlobalSkillEntity &g : _all)
        if (_selected.contains(g.uuid))
            out.append(g);
    return out;
}

// Redraws the list, the count and the confirm button from the loading flag, the library, the
// keyword and the selection. The rows hold no state of their own, so each change to these values
// has to end here.
void GlobalSkillPicker::rebuildList() {
    // Removes the previous list from the layout as well. The delete is immediate, which is why the
    // check buttons below postpone their work.
    delete _list.data();
    _shown.clear();
    _emptyText.clear();
    QWidget *list = nullptr;
    const QList<pilot::GlobalSkillEntity> shown = shownSkills(_all, _names, _keyword);
    if (_loading) {
        list = EmployeeDetailStyle::loadingView();
    } else if (shown.isEmpty()) {
        // Tells an empty library apart from one whose skills are all taken already or filtered out
        // by the search.
        _emptyText = _all.isEmpty() ? QStringLiteral("全局技能库为空\n请先在「技能管理」中添加全局技能") : QStringLiteral("没有可添加的技能");
        list = new QWidget;
        auto *v = new QVBoxLayout(list);
        v->addStretch(1);
        auto *t = skillText(_emptyText, 13, 400, skillMuted, 0);
        t->setObjectName(QStringLiteral("globalSkillEmpty"));
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        v->addStretch(1);
    } else {
        auto *scroll = EmployeeDetailStyle::scrollView();
        auto *page = new QWidget;
        page->setAutoFillBackground(false);
        auto *pv = new QVBoxLayout(page);
        pv->setContentsMargins(0, 0, 0, 0);
        pv->setSpacing(4);
        QPointer<GlobalSkillPicker> self(this);
        for (const pilot::GlobalSkillEntity &g : shown) {
            _shown << g.uuid;
            const bool on = _selected.contains(g.uuid);
            const QString id = g.uuid;
            // The zero timer postpones the change until the click has been handled, because
            // setSelected() rebuilds the list and deletes the very button that was clicked. The
            // target state is fixed at build time, so two clicks before the timer fires both ask
            // for the same state.
            auto flip = [self, id, on] {
                if (self)
                    QTimer::singleShot(0, self, [self, id, on] {
                        if (self)
                            self->setSelected(id, !on);
                    });
            };
            auto *check = skillIconButton(on ? QStringLiteral("square-check") : QStringLiteral("square"), QString(), flip,
                                          on ? std::optional<QColor>(DesktopLayoutTokens::primaryColor(currentDesktopTheme())) : std::nullopt);
            check->setObjectName(QStringLiteral("globalSkillCheck"));
            check->setProperty("skillUuid", id);
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(4, 4, 4, 4);
            h->setSpacing(10);
            h->addWidget(check, 0, Qt::AlignVCenter);
            auto *tinted = new EmployeeDetailBox(new LucideIcon(QStringLiteral("folder"), 16, skillOrange(currentDesktopTheme())),
                                                 [](const DesktopTheme &t) {
                                                     QColor c = skillOrange(t);
                                                     c.setAlphaF(0.12);
                                                     return EmployeeDetailBox::Colours{c, std::nullopt};
                                                 }, 8, 16);
            tinted->setFixedSize(32, 32);
            h->addWidget(tinted, 0, Qt::AlignVCenter);
            auto *texts = new QWidget;
            auto *tv = new QVBoxLayout(texts);
            tv->setContentsMargins(0, 0, 0, 0);
            tv->setSpacing(3);
            auto *name = skillText(g.name, 13, 700, skillNeutral);
            name->setObjectName(QStringLiteral("globalSkillName"));
            tv->addWidget(name);
            auto *sub = new QHBoxLayout;
            sub->setSpacing(6);
            sub->addWidget(EmployeeDetailStyle::badge(QStringLiteral("Folder"), EmployeeBadgeTone::folder), 0, Qt::AlignVCenter);
            if (g.description && !g.description->isEmpty())
                sub->addWidget(skillText(*g.description, 12, 400, skillMuted), 1);
            else
                sub->addStretch(1);
            // The line below the name holds the badge and, if there is one, the description;
            // without it a stretch takes the free space and keeps the badge at the left.
            tv->addLayout(sub);
            h->addWidget(texts, 1);
            row->setProperty("skillUuid", id);
            pv->addWidget(row);
        }
        pv->addStretch(1);
        scroll->setWidget(page);
        list = scroll;
    }
    _list = list;
    _listHost->layout()->addWidget(list);
    // Counts the whole selection, including skills the search is hiding at the moment, which
    // matches what chosen() returns.
    _count->setText(QStringLiteral("已选择 %1 项").arg(_selected.size()));
    // With nothing selected the button has no handler, so an empty choice cannot be confirmed.
    if (_selected.isEmpty()) {
        _confirm->setOnPressed(nullptr);
    } else {
        QPointer<GlobalSkillPicker> self(this);
        _confirm->setOnPressed([self] {
            if (self && self->_onConfirm)
                self->_onConfirm();
        });
    }
}

// Builds the picker with its frame and starts reading the library. The frame is returned at once
// with the picker still loading; the skills arrive later through setSkills().
QWidget *GlobalSkillPicker::makeFrame(QStringList currentNames, std::function<void(QList<pilot::GlobalSkillEntity>)> onConfirm,
                                      std::function<void(const QString &)> onToast) {
    auto *picker = new GlobalSkillPicker(std::move(currentNames));
    QPointer<GlobalSkillPicker> guard(picker);
    picker->_onConfirm = [guard, onConfirm] {
        if (!guard)
            return;
        // The choice is copied out before the dialog closes, since the picker that holds it may
        // not outlive the close.
        const QList<pilot::GlobalSkillEntity> chosen = guard->chosen();
        closeDesktopDialog(guard, QVariant(true));
        if (onConfirm)
            onConfirm(chosen);
    };
    picker->rebuildList();
    auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                      .onPressed = [guard] {
                                          if (guard)
                                              closeDesktopDialog(guard);
                                      }});
    cancel->setObjectName(QStringLiteral("globalSkillCancel"));
    // The count and the confirm button sit in the frame's action row, but the picker keeps its
    // pointers to them and updates both from rebuildList().
    QWidget *frame = frameOf(picker, QStringLiteral("从全局技能库选择"), QStringLiteral("network"), {picker->countText(), cancel, picker->confirmButton()},
                             600, 500);
    frame->setObjectName(QStringLiteral("globalSkillPickerFrame"));
    // The load starts with the first build and lands only while the picker is shown.
    fireAndForget([](QPointer<GlobalSkillPicker> p, std::function<void(const QString &)> toast) -> QCoro::Task<> {
        QList<pilot::GlobalSkillEntity> loaded;
        try {
            // These lookups are inside the try block, so an error in getting the manager is
            // reported the same way as an error in reading.
            const QString spaceId = SpaceUtil::getCurrentSpaceId();
            auto reading = pilot::GlobalSkillManager::getInstance(spaceId).getAllSkills();
            loaded = co_await std::move(reading);
        } catch (...) {
            // After an error, loaded is still empty. The message is shown while the picker exists,
            // and the code goes on to end the loading state.
            if (p && toast)
                toast(QStringLiteral("加载全局技能列表失败: ") + AILogger::errorText(std::current_exception()));
        }
        if (p)
            p->setSkills(loaded);
    }(guard, onToast));
    return frame;
}

// ---- push dialog

SkillPushDialog::SkillPushDialog(SkillPushProgress *progress, int skillCount, bool hasFolder, QWidget *parent)
    : QWidget(parent), _progress(progress), _count(skillCount), _hasFolder(hasFolder) {
    setObjectName(QStringLiteral("skillPushDialog"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // The title row is a child of the dialog but not in its layout. It stays hidden until
    // makeFrame() hands it to the frame as the title, where it would otherwise float over the
    // content.
    _titleRow = new QWidget(this);
    _titleRow->hide();
    auto *th = new QHBoxLayout(_titleRow);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(8);
    // With this as the receiver, the connection ends when the dialog is destroyed.
    if (progress)
        connect(progress, &SkillPushProgress::changed, this, [this] { sync(); });
    sync();
}

// A missing progress counts as unfinished, here as well as in the two methods below.
QString SkillPushDialog::titleText() const {
    return _progress && _progress->finished ? QStringLiteral("推送完成") : QStringLiteral("正在推送技能...");
}

bool SkillPushDialog::showsFolderLine() const { return _hasFolder && !(_progress && _progress->finished); }
bool SkillPushDialog::showsProgressBar() const { return !(_progress && _progress->finished); }

// Gives one line per device with label and state, such as "Laptop 成功". The wording repeats that of
// sync(), so the two must be changed together.
QStringList SkillPushDialog::rowTexts() const {
    QStringList out;
    if (!_progress)
        return out;
    for (const SkillPushProgress::Row &r : _progress->devices)
        out << r.label + u' ' +
                   (r.state == SkillPushState::pushing ? QStringLiteral("推送中...")
                    : r.state == SkillPushState::success ? QStringLiteral("成功")
                                                          : QStringLiteral("失败"));
    return out;
}

// Replaces the body and refills the title row from the current progress. It runs once from the
// constructor and then on each changed signal.
void SkillPushDialog::sync() {
    delete _body;
    _body = new QWidget;
    auto *v = new QVBoxLayout(_body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const DesktopTheme &t = currentDesktopTheme();
    const bool finished = _progress && _progress->finished;
    if (_titleRow) {
        QLayout *title = _titleRow->layout();
        // The title row itself is kept, because the frame holds it by then; just its icon and text
        // are replaced.
        while (QLayoutItem *item = title->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        title->addWidget(new LucideIcon(finished ? QStringLiteral("circle-check") : QStringLiteral("refresh-cw"), 20,
                                        finished ? skillGreen(t) : DesktopLayoutTokens::primaryColor(t)));
        auto *titleText = new DesktopText(this->titleText(), [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogTitleStyle(c); }, 1);
        titleText->setObjectName(QStringLiteral("skillPushTitle"));
        titleText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The cast is needed for the stretch argument, which QLayout's own addWidget() does not
        // have. It is valid because the constructor gave the row a QHBoxLayout.
        static_cast<QHBoxLayout *>(title)->addWidget(titleText, 1);
    }
    if (!finished)
        v->addWidget(new SkillBusyBar);
    v->addWidget(skillText(QStringLiteral("正在添加 %1 个技能到员工并推送到设备").arg(_count), 12, 400, skillMuted, 0));
    if (_progress && !_progress->devices.isEmpty()) {
        auto *line = new QWidget;
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, DesktopLayoutTokens::line(t));
        line->setPalette(pal);
        v->addWidget(line);
        for (const SkillPushProgress::Row &r : _progress->devices) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            const QString icon = r.state == SkillPushState::pushing ? QStringLiteral("loader-circle")
                                 : r.state == SkillPushState::success ? QStringLiteral("circle-check")
                                                                       : QStringLiteral("triangle-alert");
            // Picks a function and not a colour: the icon gets its result for the current theme,
            // while the state text takes the function itself and resolves it in its style
            // callback.
            const auto colour = r.state == SkillPushState::pushing ? skillOrange : r.state == SkillPushState::success ? skillGreen : skillRed;
            row->addWidget(new LucideIcon(icon, 18, colour(t)));
            row->addWidget(skillText(r.label, 13, 500, skillNeutral), 1);
            auto *state = skillText(r.state == SkillPushState::pushing ? QStringLiteral("推送中...")
                                    : r.state == SkillPushState::success ? QStringLiteral("成功")
                                                                          : QStringLiteral("失败"),
                                    12, 600, colour);
            state->setObjectName(QStringLiteral("skillPushState"));
            state->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            row->addWidget(state);
            v->addLayout(row);
        }
    }
    if (showsFolderLine())
        v->addWidget(skillText(QStringLiteral("包含 Folder 技能，正在同步文件..."), 12, 500, skillOrange, 0));
    layout()->addWidget(_body);
}

// Puts the dialog into a frame that offers no close button, and shows Done only once the push has
// finished. The progress may be null, in which case Done stays hidden.
QWidget *SkillPushDialog::makeFrame(SkillPushProgress *progress, int skillCount, bool hasFolder) {
    auto *dialog = new SkillPushDialog(progress, skillCount, hasFolder);
    QPointer<SkillPushDialog> guard(dialog);
    auto *done = new DesktopButton({.label = QStringLiteral("完成"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                    .onPressed = [guard] {
                                        if (guard)
                                            closeDesktopDialog(guard, QVariant(true));
                                    }});
    done->setObjectName(QStringLiteral("skillPushDone"));
    DesktopDialogFrameSettings s;
    s.content = dialog;
    s.titleView = dialog->titleRow();
    // Undoes the hide() from the constructor now that the row serves as the frame's title.
    dialog->titleRow()->show();
    s.actions = {done};
    s.width = 400;
    s.closeButton = false;
    auto *frame = new DesktopDialogFrame(s);
    frame->setObjectName(QStringLiteral("skillPushFrame"));
    QPointer<QWidget> doneGuard(done);
    // The progress is captured as a plain pointer. That holds because the lambda runs either in
    // the direct call below or from a signal the progress itself emits.
    auto follow = [guard, doneGuard, progress] {
        if (doneGuard)
            doneGuard->setVisible(progress && progress->finished);
    };
    // The frame is the receiver, so the connection is dropped when the frame is destroyed.
    if (progress)
        QObject::connect(progress, &SkillPushProgress::changed, frame, follow);
    // Sets the starting state, since the button would otherwise be visible until the first changed
    // signal.
    follow();
    return frame;
}

} // namespace zorv
