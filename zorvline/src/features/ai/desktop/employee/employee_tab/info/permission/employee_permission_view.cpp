/*
 * Builds the page on which an employee's permission rules are viewed and changed: an action bar,
 * then one collapsible row per permission type with its whitelist and blacklist sections. The
 * widgets are a snapshot of what the controller returns during build(); the view keeps no rule
 * list here. Clicks either toggle a row in the controller or start a coroutine that opens a
 * dialog, waits for it, and then passes the outcome to the controller or to the startAdd,
 * startReplace and startRemove helpers. Because the view or its controller may be gone by the time
 * a dialog closes, each coroutine holds a QPointer to the view and checks both before acting.
 */
#include "features/ai/desktop/employee/employee_tab/info/permission/employee_permission_view.h"
#include "moc_employee_permission_view.cpp"

#include "features/ai/ui/employee_permission/employee_permission_parts.h"
#include "features/ai/ui/employee_permission/employee_rule_editing.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace zorv {

using namespace card_parts;
using Parts = EmployeePermissionParts;

namespace {

// Serves as the section badge, and with "添加" or "编辑" in front as the dialog title, so both name
// the list in the same words.
QString listTitle(bool whitelist) { return EmployeeRuleEditing::listName(whitelist) + QStringLiteral("规则"); }

// What a closed add or edit dialog leaves behind.
struct RuleDialogResult {
    // Stays empty unless the confirm button produced a rule, so an empty value means the dialog
    // was left without a result.
    std::optional<EmployeePermissionRule> rule;
};

} // namespace

EmployeePermissionView::EmployeePermissionView(EmployeePermissionController *controller, QWidget *parent)
    : EmployeePermissionViewBase(controller, parent) {
    setObjectName(QStringLiteral("EmployeePermissionView"));
}

// Assembles the page from top to bottom out of the controller's present state. The build helpers
// below dereference permissions() without checking it, so the null test here is their
// precondition; calling one of them from elsewhere needs the same test first.
void EmployeePermissionView::build() {
    if (!permissions())
        return;
    QVBoxLayout *column = nullptr;
    QWidget *content = newContent(QMargins(16, 12, 16, 16), &column);
    content->setObjectName(QStringLiteral("permissionPageContent"));
    column->addWidget(buildActionBar());
    // The notice may be null, in which case the page simply goes without that row.
    if (QLabel *unconfined = Parts::commandSandboxNotice(12))
        column->addWidget(unconfined);
    for (GlobalPermissionType kind : GlobalPermissionTypes::all())
        column->addWidget(buildPermissionItem(kind));
    // Takes up the spare height, so a short page keeps its rows together at the top instead of
    // spreading them out.
    column->addStretch();
    showContent(content);
}

QWidget *EmployeePermissionView::buildActionBar() {
    EmployeePermissionController *c = permissions();
    const CardColors colors = Parts::colors();
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("permissionActionBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(8);
    // The button callbacks hold a guarded pointer rather than a bare this, so a click delivered
    // after the view is destroyed does nothing.
    const QPointer<EmployeePermissionView> self(this);
    auto *allowAll = Parts::filledButton(QStringLiteral("全部允许"), QStringLiteral("circle-check"), colors.primary, [self] {
        if (self)
            fireAndForget(self->confirmAllowAll());
    });
    allowAll->setObjectName(QStringLiteral("allowAllButton"));
    auto *clear = Parts::outlinedButton(QStringLiteral("清空权限"), QStringLiteral("trash-2"), QColor(0xFFE11D48), [self] {
        if (self)
            fireAndForget(self->confirmClearAll());
    });
    clear->setObjectName(QStringLiteral("clearAllButton"));
    row->addWidget(allowAll);
    row->addWidget(clear);
    // Counts rules over all permission types, not per row: three whitelist rules and one blacklist
    // rule read "白名单 3 · 黑名单 1". The text is fixed when the bar is built and changes only with a
    // new build.
    QLabel *counter = label(QStringLiteral("白名单 ") + QString::number(c->whitelist().size()) + QStringLiteral(" · 黑名单 ") +
                                QString::number(c->blacklist().size()),
                            {12, 400, colors.muted, false, false, true});
    counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counter->setObjectName(QStringLiteral("permissionCounter"));
    // The stretch factor gives the label all the width the buttons leave, and its right alignment
    // then puts the text at the far edge.
    row->addWidget(counter, 1);
    return bar;
}

// One permission type as a clickable header row, followed by its two rule sections when expanded.
// The expanded state is kept in the controller under the type's code, so it is not lost when these
// widgets are replaced.
QWidget *EmployeePermissionView::buildPermissionItem(GlobalPermissionType kind) {
    EmployeePermissionController *c = permissions();
    const CardColors colors = Parts::colors();
    const QString code = GlobalPermissionTypes::code(kind);
    const QList<EmployeeRulePtr> white = c->getWhitelistRules(kind);
    const QList<EmployeeRulePtr> black = c->getBlacklistRules(kind);
    const bool expanded = c->isPermissionExpanded(code);
    auto *wrap = new QWidget;
    wrap->setObjectName(QStringLiteral("permissionItem:") + code);
    auto *column = new QVBoxLayout(wrap);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Toggling needs only the controller, so that is the object guarded here, not the view.
    const QPointer<EmployeePermissionController> controller(c);
    auto *rowFrame = new TappableFrame([controller, code] {
        if (controller)
            controller->togglePermissionExpanded(code);
    });
    rowFrame->setObjectName(QStringLiteral("permissionRow"));
    // The object name in the selector limits the border and background to this frame; a bare
    // QFrame selector would also reach the labels inside, since QLabel derives from QFrame.
    rowFrame->setStyleSheet(QStringLiteral("QFrame#permissionRow { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                .arg(CardColors::css(colors.surfaceHighest), CardColors::css(colors.outlineVariant)));
    auto *row = new QHBoxLayout(rowFrame);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // Decides both the icon colour and whether the "默认" badge appears. With two whitelist rules
    // and no blacklist rule the row shows a primary-coloured icon and just "2 白名单"; with neither,
    // a muted icon and "默认".
    const bool hasRules = !white.isEmpty() || !black.isEmpty();
    QWidget *kindIcon = icon(EmployeeRuleEditing::kindIcon(kind), 18, hasRules ? colors.primary : colors.muted);
    kindIcon->setObjectName(QStringLiteral("kindIcon"));
    // Exposes the flag behind the icon colour as a dynamic property, so it can be read back from
    // the widget without comparing colours.
    kindIcon->setProperty("strong", hasRules);
    row->addWidget(kindIcon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(GlobalPermissionTypes::displayName(kind), {13, 500, colors.text, false, false, true}));
    texts->addWidget(label(GlobalPermissionTypes::description(kind), {11, 400, colors.muted, false, false, true}));
    row->addLayout(texts, 1);
    if (!white.isEmpty())
        row->addWidget(Parts::badge(QString::number(white.size()) + QStringLiteral(" 白名单"), EmployeeBadgeTone::good));
    if (!black.isEmpty())
        row->addWidget(Parts::badge(QString::number(black.size()) + QStringLiteral(" 黑名单"), EmployeeBadgeTone::warn));
    if (!hasRules)
        row->addWidget(Parts::badge(QStringLiteral("默认"), EmployeeBadgeTone::muted));
    QWidget *chevron = icon(expanded ? QStringLiteral("chevron-up") : QStringLiteral("chevron-right"), 16, colors.muted);
    chevron->setObjectName(QStringLiteral("chevron"));
    row->addWidget(chevron);
    column->addWidget(rowFrame);
    // Both sections are added even when their lists are empty, because each one carries the button
    // for adding its first rule.
    if (expanded) {
        column->addWidget(buildRulesSection(kind, white, true));
        column->addWidget(buildRulesSection(kind, black, false));
    }
    return wrap;
}

// Header, explanation and add button for one list, then one row per rule in the order given. The
// whitelist flag picks the wording and tone and is also passed on to the dialogs, so the new rule
// ends up in the list whose button was pressed.
QWidget *EmployeePermissionView::buildRulesSection(GlobalPermissionType kind, const QList<EmployeeRulePtr> &rules,
                                                   bool whitelist) {
    const CardColors colors = Parts::colors();
    QFrame *section = Parts::frame(whitelist ? QStringLiteral("whitelistSection") : QStringLiteral("blacklistSection"),
                                   colors.background, colors.outlineVariant, 8);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(Parts::badge(listTitle(whitelist), whitelist ? EmployeeBadgeTone::good : EmployeeBadgeTone::warn));
    header->addWidget(label(whitelist ? QStringLiteral("命中白名单的请求将被允许执行") : QStringLiteral("命中黑名单的请求将被拒绝执行"),
                            {12, 400, colors.muted, false, false, true}),
                      1);
    const QPointer<EmployeePermissionView> self(this);
    auto *add = Parts::outlinedButton(QStringLiteral("添加规则"), QStringLiteral("plus"),
                                      whitelist ? colors.primary : Parts::warn(colors), [self, kind, whitelist] {
                                          if (self)
                                              fireAndForget(self->showAddRuleDialog(kind, whitelist));
                                      });
    add->setObjectName(QStringLiteral("addRuleButton"));
    header->addWidget(add);
    column->addLayout(header);
    // An empty list gets a placeholder line; the loop below then adds nothing.
    if (rules.isEmpty()) {
        QLabel *none = label(QStringLiteral("暂无") + EmployeeRuleEditing::listName(whitelist) + QStringLiteral("规则"),
                             {12, 400, colors.muted});
        none->setObjectName(QStringLiteral("noRules"));
        column->addWidget(none);
    }
    for (const EmployeeRulePtr &rule : rules)
        column->addWidget(buildRuleItem(rule, whitelist));
    return section;
}

// One rule as a row: match mode, optional argument key, pattern, then edit and delete. Both
// callbacks keep their own copy of the rule pointer, so they act on the very rule this row was
// built from and not on a position in the list, which could shift.
QWidget *EmployeePermissionView::buildRuleItem(const EmployeeRulePtr &rule, bool whitelist) {
    const CardColors colors = Parts::colors();
    QFrame *item = Parts::frame(QStringLiteral("ruleItem"), colors.surfaceHighest, colors.outlineVariant, 6);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(Parts::badge(EmployeeRuleEditing::shortModeText(rule->mode),
                                whitelist ? EmployeeBadgeTone::good : EmployeeBadgeTone::warn));
    // Only a rule tied to an argument gets the key badge; an arg of "path" is shown as "path:" in
    // front of the pattern.
    if (rule->arg) {
        QLabel *key = Parts::badge(*rule->arg + u':', EmployeeBadgeTone::muted);
        key->setObjectName(QStringLiteral("argKeyBadge"));
        row->addWidget(key);
    }
    row->addWidget(Parts::patternText(EmployeeRuleEditing::shownPattern(*rule), colors.text), 1);
    const QPointer<EmployeePermissionView> self(this);
    auto *edit = Parts::iconButton(QStringLiteral("edit"), QStringLiteral("编辑"), colors.muted, 28, [self, rule, whitelist] {
        if (self)
            fireAndForget(self->showEditRuleDialog(rule, whitelist));
    });
    edit->setObjectName(QStringLiteral("editRuleButton"));
    auto *remove = Parts::iconButton(QStringLiteral("trash-2"), QStringLiteral("删除"), colors.error, 28, [self, rule, whitelist] {
        if (self)
            fireAndForget(self->confirmDeleteRule(rule, whitelist));
    });
    remove->setObjectName(QStringLiteral("deleteRuleButton"));
    row->addWidget(edit);
    row->addWidget(remove);
    return item;
}

namespace {

// The add and edit dialogs: the editor, "取消" and the confirming action.
QCoro::Task<std::optional<EmployeePermissionRule>>
showRuleDialog(QWidget *context, QString title, bool whitelist, QString pattern, PermissionRuleMode mode, bool showEffect,
               QString confirmText, std::function<std::optional<EmployeePermissionRule>(PermissionRuleMode, QString)> make) {
    // Shared between the confirm callback, which writes it, and this coroutine, which reads it
    // after the dialog has closed. Shared ownership keeps it valid whichever of the two goes away
    // first.
    auto result = std::make_shared<RuleDialogResult>();
    // Captures by value, since the builder and the callbacks made in it must not depend on
    // references into the caller.
    std::function<QWidget *()> builder = [=]() -> QWidget * {
        auto *editor = new PermissionRuleEditor(pattern, mode, whitelist, showEffect, true,
                                                PermissionRuleEditor::Look::desktopChips);
        auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                          .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); }});
        cancel->setObjectName(QStringLiteral("dialogCancel"));
        auto *confirm = new DesktopButton({.label = confirmText,
                                           .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); }});
        confirm->setObjectName(QStringLiteral("dialogConfirm"));
        // The editor stands for the dialog in both callbacks: it is the widget handed to the close
        // call and the one the toast is shown on. Once it is gone, neither button does anything.
        const QPointer<PermissionRuleEditor> ed(editor);
        cancel->setOnPressed([ed] {
            if (ed)
                closeDesktopDialog(ed, false);
        });
        confirm->setOnPressed([ed, result, make] {
            if (!ed)
                return;
            // The caller's make function turns the input into a rule. An empty return is reported
            // as a missing pattern and leaves the dialog open with the input intact.
            std::optional<EmployeePermissionRule> rule = make(ed->mode(), ed->text());
            if (!rule) {
                EmployeePermissionParts::toast(ed, EmployeeRuleEditing::emptyPatternToast);
                return;
            }
            // Must come before the close call, because closing is what lets the waiting coroutine
            // go on and read the result.
            result->rule = std::move(rule);
            closeDesktopDialog(ed, true);
        });
        // Enter in the pattern field goes through the button's click, so it gets the same check
        // and toast as a mouse click.
        QObject::connect(editor->field(), &QLineEdit::returnPressed, confirm, [confirm] { confirm->click(); });
        auto *frame = new DesktopDialogFrame({.title = title,
                                              .icon = whitelist ? QStringLiteral("list-checks") : QStringLiteral("ban"),
                                              .content = editor,
                                              .actions = {cancel, confirm},
                                              .width = 440,
                                              // In a low window the editor scrolls between the header and the buttons.
                                              .scrollable = true});
        frame->setObjectName(QStringLiteral("permissionRuleDialog"));
        // Once the dialog is up (the popup layer focuses its own first control when it opens).
        QPointer<QLineEdit> field(editor->field());
        // A zero delay runs this on a later pass of the event loop, after the popup has set its
        // own focus. With the editor as context object, the call is dropped if the editor is
        // destroyed first.
        QTimer::singleShot(0, editor, [field] {
            if (field)
                field->setFocus(Qt::PopupFocusReason);
        });
        return frame;
    };
    // The close value is not used. Cancelling, or any other way out that skips a successful
    // confirm, leaves the shared result empty, and that alone tells the caller nothing was
    // entered.
    const QVariant closed = co_await showDesktopDialog(context, builder);
    Q_UNUSED(closed);
    std::optional<EmployeePermissionRule> rule = result->rule;
    co_return rule;
}

} // namespace

QCoro::Task<> EmployeePermissionView::showAddRuleDialog(GlobalPermissionType kind, bool whitelist) {
    const QPointer<EmployeePermissionView> self(this);
    const QString title = QStringLiteral("添加") + listTitle(whitelist);
    // Binds the permission type, so the dialog itself only has to supply mode and text.
    std::function<std::optional<EmployeePermissionRule>(PermissionRuleMode, QString)> make =
        [kind](PermissionRuleMode mode, const QString &text) { return EmployeeRuleEditing::newRule(kind, mode, text); };
    // Starts with an empty pattern in regex mode. The confirm label is the first two characters of
    // the title, "添加"; a prefix of another length would need a different cut here.
    std::optional<EmployeePermissionRule> rule =
        co_await showRuleDialog(this, title, whitelist, QString(), PermissionRuleMode::regex, true, title.left(2), make);
    // The order matters: self is tested first because the last test goes through it. An empty rule
    // means the dialog was cancelled.
    if (!self || !rule || !self->permissions())
        co_return;
    self->startAdd(*rule, whitelist);
}

QCoro::Task<> EmployeePermissionView::showEditRuleDialog(EmployeeRulePtr old, bool whitelist) {
    const QPointer<EmployeePermissionView> self(this);
    const QString title = QStringLiteral("编辑") + listTitle(whitelist);
    // Builds the edited rule from the existing one plus the new mode and text. The old rule is
    // read when confirm is pressed and is not modified through this lambda.
    std::function<std::optional<EmployeePermissionRule>(PermissionRuleMode, QString)> make =
        [old](PermissionRuleMode mode, const QString &text) { return EmployeeRuleEditing::editedRule(*old, mode, text); };
    const QString save = QStringLiteral("保存");
    // Opens with the present pattern and mode filled in, and passes false for showEffect where
    // adding passes true.
    std::optional<EmployeePermissionRule> rule =
        co_await showRuleDialog(this, title, whitelist, old->pattern, old->mode, false, save, make);
    if (!self || !rule || !self->permissions())
        co_return;
    // Passes the old pointer along with the new value, so the rule to be replaced is identified by
    // the object and not by its text.
    self->startReplace(old, *rule, whitelist);
}

// The rule is taken by value so that the coroutine frame holds its own copy of the pointer while
// the dialog is open; a reference could outlive the button callback it came from.
QCoro::Task<> EmployeePermissionView::confirmDeleteRule(EmployeeRulePtr rule, bool whitelist) {
    const QPointer<EmployeePermissionView> self(this);
    const QString message = QStringLiteral("确定要删除这条") + EmployeeRuleEditing::listName(whitelist) + QStringLiteral("规则吗？");
    DesktopConfirmOptions options;
    options.danger = true;
    options.icon = QStringLiteral("trash-2");
    const QString title = QStringLiteral("确认删除");
    const QString confirm = QStringLiteral("删除");
    const std::optional<bool> ok = co_await DesktopConfirmDialog::show(this, title, message, confirm, options);
    // The answer is an optional: comparing with true rejects both false and an empty value, so a
    // dialog closed without a choice deletes nothing.
    if (!self || ok != true || !self->permissions())
        co_return;
    self->startRemove(rule, whitelist);
}

QCoro::Task<> EmployeePermissionView::confirmClearAll() {
    const QPointer<EmployeePermissionView> self(this);
    DesktopConfirmOptions options;
    options.danger = true;
    options.icon = QStringLiteral("trash-2");
    const QString title = QStringLiteral("确认清空权限");
    const QString message = QStringLiteral("将清空所有白名单和黑名单规则，恢复为默认权限状态。确定继续吗？");
    const QString confirm = QStringLiteral("确定");
    const std::optional<bool> ok = co_await DesktopConfirmDialog::show(this, title, message, confirm, options);
    // Only an explicit yes goes further, and the controller is fetched again through self, since
    // it may have gone while the question was open.
    if (!self || ok != true || !self->permissions())
        co_return;
    fireAndForget(self->permissions()->clearAll());
    Parts::toast(self, QStringLiteral("已清空所有权限规则"));
}

// Follows the same ask, check and act sequence as clearing, but leaves the danger option unset and
// reuses the check icon of the button that opened it.
QCoro::Task<> EmployeePermissionView::confirmAllowAll() {
    const QPointer<EmployeePermissionView> self(this);
    DesktopConfirmOptions options;
    options.icon = QStringLiteral("circle-check");
    const QString title = QStringLiteral("确认全部允许");
    const QString message = QStringLiteral("将为所有权限类型添加白名单「全部允许」规则，并清空所有黑名单规则。确定继续吗？");
    const QString confirm = QStringLiteral("确定");
    const std::optional<bool> ok = co_await DesktopConfirmDialog::show(this, title, message, confirm, options);
    if (!self || ok != true || !self->permissions())
        co_return;
    fireAndForget(self->permissions()->allowAll());
    Parts::toast(self, QStringLiteral("已设置全部允许"));
}

} // namespace zorv
