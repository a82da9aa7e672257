/*
 * Shows the permission kinds as expandable cards with their whitelist and blacklist rules, and
 * runs the bottom sheets that add, edit or delete one rule. build() makes the content anew from
 * the controller's state. A tap on a card header goes straight to the controller, while the rule
 * buttons start a coroutine that waits for a sheet and then calls startAdd, startReplace or
 * startRemove. The sheet's buttons leave their answer in a shared SheetResult, which the coroutine
 * reads once the wait is over. Handlers and coroutines hold QPointers, because the view, the
 * controller or the sheet may be gone by the time they run.
 */
#include "features/ai/mobile/employee/detail/permission/mobile_employee_permission_view.h"
#include "moc_mobile_employee_permission_view.cpp"

#include "features/ai/ui/employee_permission/employee_permission_parts.h"
#include "features/ai/ui/employee_permission/employee_rule_editing.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/permission_detail_sheet/detail_sheet_parts.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

namespace zorv {

using namespace card_parts;
using Parts = EmployeePermissionParts;

namespace {

QColor listColor(bool whitelist, const CardColors &c) { return whitelist ? Parts::good(c) : Parts::warn(c); }

// A sheet's panel: the theme's background with rounded top corners.
class SheetPanel : public QWidget {
public:
    SheetPanel() {
        setObjectName(QStringLiteral("permissionSheet"));
        // The corners outside the rounded path stay unpainted, so the widget must not claim to
        // cover its whole area.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = rect();
        // The path reaches 16 below the widget, so only the top corners look round: on a panel 300
        // high it ends at 316, its lower curves begin at 300, and they are clipped away.
        path.addRoundedRect(r.adjusted(0, 0, 0, 16), 16, 16);
        p.fillPath(path, Parts::colors().background);
    }
};

// Climbs from the given widget through its parents and closes the nearest host, so a handler needs
// just some widget inside the sheet. Without a host above it, nothing happens.
void closeSheetOf(QWidget *inside) {
    for (QWidget *w = inside; w; w = w->parentWidget())
        if (auto *host = qobject_cast<BottomSheetHost *>(w)) {
            host->close();
            return;
        }
}

DesktopButton *sheetButton(const QString &text, bool filled, QColor color, std::function<void()> onPressed) {
    DesktopButton *b = filled ? Parts::filledButton(text, QString(), color, std::move(onPressed))
                              : Parts::outlinedButton(text, QString(), color, std::move(onPressed));
    b->setMinimumHeight(44);
    // Expanding lets the two buttons of a sheet share the row's width; the height stays with the
    // button.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// What a sheet leaves behind. The initial state means "cancelled", so a sheet closed without its
// confirm button changes nothing. It is held by shared_ptr because both the button handler and the
// waiting coroutine use it.
struct SheetResult {
    std::optional<EmployeePermissionRule> rule;
    bool confirmed = false;
};

// The add and edit sheets: header with "x", the kind chip when adding, the editor and two buttons.
QCoro::Task<std::optional<EmployeePermissionRule>>
showRuleSheet(QWidget *context, QString title, std::optional<QString> kindName, bool whitelist, QString pattern,
              PermissionRuleMode mode, QString confirmText,
              std::function<std::optional<EmployeePermissionRule>(PermissionRuleMode, QString)> make) {
    const CardColors c = Parts::colors();
    auto result = std::make_shared<SheetResult>();
    auto *panel = new SheetPanel;
    panel->setObjectName(QStringLiteral("permissionRuleSheet"));
    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    makeThinScrollBars(scroll);
    auto *body = new QWidget;
    body->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(label(title, {16, 600, c.text}), 1);
    // A kind name marks the sheet as adding; this one flag sets the editor's options and the
    // sheet's share, and the chip appears in the same case.
    const bool adding = kindName.has_value();
    auto *editor = new PermissionRuleEditor(pattern, mode, whitelist, adding, adding, PermissionRuleEditor::Look::mobileTiles);
    // The handlers below reach the sheet through the editor: it supplies the mode and text, and it
    // is the widget from which closeSheetOf starts climbing.
    const QPointer<PermissionRuleEditor> ed(editor);
    auto *close = Parts::iconButton(QStringLiteral("x"), QStringLiteral("关闭"), c.muted, 40, [ed] {
        if (ed)
            closeSheetOf(ed);
    });
    close->setObjectName(QStringLiteral("sheetClose"));
    header->addWidget(close);
    column->addLayout(header);
    if (kindName) {
        QLabel *chip = label(*kindName, {12, 500, c.primary});
        chip->setObjectName(QStringLiteral("kindChip"));
        // The chip needs its own background, since the transparent one set on the body applies to
        // its children too.
        chip->setStyleSheet(QStringLiteral("QLabel#kindChip { color: %1; background: %2; border-radius: 6px; padding: 3px 8px; }")
                                .arg(CardColors::css(c.primary), CardColors::css(c.surfaceHighest)));
        // Keeps the chip as wide as its text; otherwise the column would stretch it over the full
        // row.
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        column->addWidget(chip);
    }
    column->addWidget(editor);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *cancel = sheetButton(QStringLiteral("取消"), false, c.muted, [ed] {
        if (ed)
            closeSheetOf(ed);
    });
    cancel->setObjectName(QStringLiteral("sheetCancel"));
    auto *confirm = sheetButton(confirmText, true, c.primary, [ed, result, make] {
        if (!ed)
            return;
        // The rule is made when the button is pressed, from the editor's mode and text at that
        // moment. If make returns nothing, the toast appears and the sheet stays open with the
        // input kept, so the user can correct it and press again.
        std::optional<EmployeePermissionRule> rule = make(ed->mode(), ed->text());
        if (!rule) {
            Parts::toast(ed, EmployeeRuleEditing::emptyPatternToast);
            return;
        }
        // Store the rule before closing: the coroutine resumes after the sheet ends and takes an
        // empty result for a cancel.
        result->rule = std::move(rule);
        closeSheetOf(ed);
    });
    confirm->setObjectName(QStringLiteral("sheetConfirm"));
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    column->addLayout(buttons);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // 0.7 when adding, 0.6 when editing; the add sheet has the chip as an extra row.
    const double share = adding ? 0.7 : 0.6;
    co_await BottomSheetHost::present(context, panel, share, 0.3, 1.0);
    // Still empty if the sheet was closed by "x", by cancel or in another way without an accepted
    // rule.
    std::optional<EmployeePermissionRule> rule = result->rule;
    co_return rule;
}

} // namespace

MobileEmployeePermissionView::MobileEmployeePermissionView(EmployeePermissionController *controller, QWidget *parent)
    : EmployeePermissionViewBase(controller, parent) {
    setObjectName(QStringLiteral("MobileEmployeePermissionView"));
}

void MobileEmployeePermissionView::build() {
    // Without a controller there is nothing to read, so no new content is made or shown.
    if (!permissions())
        return;
    const CardColors c = Parts::colors();
    QVBoxLayout *column = nullptr;
    QWidget *content = newContent(QMargins(16, 16, 16, 16), &column);
    column->addWidget(label(QStringLiteral("员工权限配置"), {15, 600, c.primary}));
    QLabel *subtitle = label(QStringLiteral("白名单规则命中则允许，黑名单规则命中则拒绝"), {13, 400, c.muted, false, true});
    // Wrapped texts take the width they are given, not their own.
    subtitle->setMinimumWidth(1);
    column->addWidget(subtitle);
    // The notice may be null, and then the page simply has no such row.
    if (QLabel *unconfined = Parts::commandSandboxNotice(12))
        column->addWidget(unconfined);
    column->addSpacing(4);
    // Kinds without rules get a card as well, because the button that adds their first rule is
    // inside it.
    for (GlobalPermissionType kind : GlobalPermissionTypes::all())
        column->addWidget(buildPermissionItem(kind));
    // Takes the spare height, so a few collapsed cards stay at the top instead of spreading out.
    column->addStretch();
    showContent(content);
}

// Builds one card as a snapshot: the rules and the expanded state are read once here and nothing
// in the card follows them later, so a change shows only after the next build().
QWidget *MobileEmployeePermissionView::buildPermissionItem(GlobalPermissionType kind) {
    EmployeePermissionController *controller = permissions();
    const CardColors c = Parts::colors();
    const QString code = GlobalPermissionTypes::code(kind);
    const QList<EmployeeRulePtr> white = controller->getWhitelistRules(kind);
    const QList<EmployeeRulePtr> black = controller->getBlacklistRules(kind);
    const bool hasRules = !white.isEmpty() || !black.isEmpty();
    const bool expanded = controller->isPermissionExpanded(code);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("permissionCard"));
    card->setProperty("code", code);
    // The border tells cards with rules from those without: one rule in either list gives the
    // primary colour at 0.3, two empty lists give the plain outline. The id selector keeps the
    // border off the child widgets.
    card->setStyleSheet(QStringLiteral("QFrame#permissionCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(CardColors::css(c.background),
                                 CardColors::css(hasRules ? CardColors::at(c.primary, 0.3) : c.outlineVariant)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header's handler lives as long as the card and may outlast the controller, so it holds a
    // guarded pointer and its own copy of the code.
    const QPointer<EmployeePermissionController> held(controller);
    auto *header = new TappableFrame([held, code] {
        if (held)
            held->togglePermissionExpanded(code);
    });
    header->setObjectName(QStringLiteral("permissionCardHeader"));
    header->setMinimumHeight(56);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(icon(EmployeeRuleEditing::kindIcon(kind), 20, hasRules ? c.primary : c.muted));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    QLabel *name = label(GlobalPermissionTypes::displayName(kind), {14, 500, hasRules ? c.text : c.muted});
    name->setObjectName(QStringLiteral("kindName"));
    titleRow->addWidget(name);
    // A count is shown just for a list that has rules: with 2 whitelist rules and no blacklist
    // rule the title carries "2白" alone.
    if (!white.isEmpty()) {
        QLabel *chip = Parts::badge(QString::number(white.size()) + QStringLiteral("白"), EmployeeBadgeTone::good, 10);
        chip->setProperty("countChip", true);
        titleRow->addWidget(chip);
    }
    if (!black.isEmpty()) {
        QLabel *chip = Parts::badge(QString::number(black.size()) + QStringLiteral("黑"), EmployeeBadgeTone::warn, 10);
        chip->setProperty("countChip", true);
        titleRow->addWidget(chip);
    }
    // Keeps the name and its counts together on the left.
    titleRow->addStretch();
    texts->addLayout(titleRow);
    QLabel *description = label(GlobalPermissionTypes::description(kind), {11, 400, c.muted, false, true});
    description->setMinimumWidth(1);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    QWidget *chevron = icon(expanded ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"), 18, c.muted);
    chevron->setObjectName(QStringLiteral("chevron"));
    row->addWidget(chevron);
    column->addWidget(header);
    // A collapsed card makes no rule widgets at all; the sections are built when it is drawn
    // expanded.
    if (expanded) {
        // Makes a line one pixel high: inset 0 runs across the whole card, inset 16 stops short of
        // both sides. It captures the colours by reference, which holds because it is called only
        // within this method.
        const auto divider = [&c](int inset) {
            auto *wrap = new QWidget;
            wrap->setObjectName(QStringLiteral("cardDivider"));
            auto *l = new QHBoxLayout(wrap);
            l->setContentsMargins(inset, 0, inset, 0);
            auto *line = new QFrame;
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(CardColors::css(c.outlineVariant)));
            l->addWidget(line);
            return wrap;
        };
        column->addWidget(divider(0));
        column->addWidget(buildRulesSection(kind, white, true));
        // Both sections follow even when empty, since each has its own add button. The line
        // between them appears only when both have rules: 3 and 1 get it, 3 and 0 do not.
        if (!white.isEmpty() && !black.isEmpty())
            column->addWidget(divider(16));
        column->addWidget(buildRulesSection(kind, black, false));
        column->addSpacing(6);
    }
    return card;
}

// Builds either list of a kind. The flag picks the colour, icon, texts and object name, and it
// travels with the handlers down to the final add, replace or remove, so it must match the list
// passed in.
QWidget *MobileEmployeePermissionView::buildRulesSection(GlobalPermissionType kind, const QList<EmployeeRulePtr> &rules,
                                                         bool whitelist) {
    const CardColors c = Parts::colors();
    const QColor color = listColor(whitelist, c);
    auto *section = new QWidget;
    section->setObjectName(whitelist ? QStringLiteral("whitelistSection") : QStringLiteral("blacklistSection"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(icon(whitelist ? QStringLiteral("circle-check") : QStringLiteral("ban"), 14, color));
    header->addWidget(label(EmployeeRuleEditing::listName(whitelist), {12, 600, color}));
    header->addStretch();
    const QPointer<MobileEmployeePermissionView> self(this);
    auto *add = new DesktopButton({.icon = QStringLiteral("plus"),
                                   .label = QStringLiteral("添加"),
                                   .style = [color](const DesktopTheme &t) {
                                       // Starts from the theme's secondary button and replaces the
                                       // colours for all states with the list's own, so the button
                                       // keeps the list's tint when hovered or pressed. The colour
                                       // is captured by value because the style is worked out
                                       // after this method may have returned.
                                       DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                       s.foregroundColor = stateColorAll(color);
                                       s.iconColor = stateColorAll(color);
                                       s.backgroundColor = stateColorAll(CardColors::at(color, 0.12));
                                       s.minimumSize = QSizeF(64, 48);
                                       return s;
                                   },
                                   .onPressed =
                                       [self, kind, whitelist] {
                                           // A press handler cannot wait for a coroutine, so the
                                           // sheet's whole course, including the change at its
                                           // end, runs detached from here.
                                           if (self)
                                               fireAndForget(self->showAddRuleSheet(kind, whitelist));
                                       },
                                   .iconSize = 14});
    add->setObjectName(QStringLiteral("addRuleButton"));
    header->addWidget(add);
    column->addLayout(header);
    // The text names the list, so two empty sections under one card can be told apart.
    if (rules.isEmpty()) {
        QLabel *none = label(QStringLiteral("暂无") + EmployeeRuleEditing::listName(whitelist) + QStringLiteral("规则"),
                             {11, 400, c.muted});
        none->setObjectName(QStringLiteral("noRules"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    }
    for (const EmployeeRulePtr &rule : rules)
        column->addWidget(buildRuleItem(rule, whitelist));
    return section;
}

// Builds the row of one rule. Both handlers pass on the same rule pointer, so the later change is
// aimed at this very rule and not at another one with an equal pattern.
QWidget *MobileEmployeePermissionView::buildRuleItem(const EmployeeRulePtr &rule, bool whitelist) {
    const CardColors c = Parts::colors();
    QFrame *item = Parts::frame(QStringLiteral("ruleItem"), c.surfaceHighest, std::nullopt, 8);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(10, 2, 2, 2);
    row->setSpacing(6);
    row->addWidget(Parts::badge(EmployeeRuleEditing::shortModeText(rule->mode),
                                whitelist ? EmployeeBadgeTone::good : EmployeeBadgeTone::warn, 10));
    // The stretch gives the pattern all the width left by the badge and the two buttons.
    row->addWidget(Parts::patternText(EmployeeRuleEditing::shownPattern(*rule), c.text), 1);
    const QPointer<MobileEmployeePermissionView> self(this);
    auto *edit = Parts::iconButton(QStringLiteral("edit"), QStringLiteral("编辑规则"), c.muted, 48, [self, rule, whitelist] {
        if (self)
            fireAndForget(self->showEditRuleSheet(rule, whitelist));
    });
    edit->setObjectName(QStringLiteral("editRuleButton"));
    auto *remove = Parts::iconButton(QStringLiteral("trash-2"), QStringLiteral("删除规则"), c.error, 48, [self, rule, whitelist] {
        if (self)
            fireAndForget(self->confirmDeleteRule(rule, whitelist));
    });
    remove->setObjectName(QStringLiteral("deleteRuleButton"));
    row->addWidget(edit);
    row->addWidget(remove);
    return item;
}

QCoro::Task<> MobileEmployeePermissionView::showAddRuleSheet(GlobalPermissionType kind, bool whitelist) {
    // Taken before the wait, because afterwards "this" may no longer exist and even a member call
    // would be invalid.
    const QPointer<MobileEmployeePermissionView> self(this);
    const QString title = QStringLiteral("添加") + EmployeeRuleEditing::listName(whitelist) + QStringLiteral("规则");
    // Passing a name, even though the parameter is optional, is what turns the shared sheet into
    // an add sheet.
    const std::optional<QString> kindName = GlobalPermissionTypes::displayName(kind);
    // The sheet knows nothing of kinds; the kind is bound in here and joins the mode and text on
    // confirm.
    std::function<std::optional<EmployeePermissionRule>(PermissionRuleMode, QString)> make =
        [kind](PermissionRuleMode mode, const QString &text) { return EmployeeRuleEditing::newRule(kind, mode, text); };
    const QString add = QStringLiteral("添加");
    // A new rule starts with an empty pattern and in regex mode.
    std::optional<EmployeePermissionRule> rule =
        co_await showRuleSheet(this, title, kindName, whitelist, QString(), PermissionRuleMode::regex, add, make);
    // The order matters: the view is tested first, since the last test calls into it. An empty
    // rule means the sheet was cancelled, and the controller may have gone while the sheet was
    // open.
    if (!self || !rule || !self->permissions())
        co_return;
    self->startAdd(*rule, whitelist);
}

// Takes the rule pointer by value, because the coroutine uses it again after the caller's handler
// has returned.
QCoro::Task<> MobileEmployeePermissionView::showEditRuleSheet(EmployeeRulePtr old, bool whitelist) {
    const QPointer<MobileEmployeePermissionView> self(this);
    const QString title = QStringLiteral("编辑") + EmployeeRuleEditing::listName(whitelist) + QStringLiteral("规则");
    // No kind name, so the sheet shows no chip and opens as an edit sheet.
    const std::optional<QString> noKind;
    // The edited rule is derived from the old one, with the mode and text from the sheet.
    std::function<std::optional<EmployeePermissionRule>(PermissionRuleMode, QString)> make =
        [old](PermissionRuleMode mode, const QString &text) { return EmployeeRuleEditing::editedRule(*old, mode, text); };
    const QString save = QStringLiteral("保存");
    // The editor is filled with the rule's stored pattern, whereas the row in the list shows the
    // result of shownPattern, so the two texts can differ.
    std::optional<EmployeePermissionRule> rule =
        co_await showRuleSheet(this, title, noKind, whitelist, old->pattern, old->mode, save, make);
    if (!self || !rule || !self->permissions())
        co_return;
    // The old pointer goes along to say which rule the new one replaces.
    self->startReplace(old, *rule, whitelist);
}

// Asks before deleting, with a panel of its own, as there is nothing to edit. Only the delete
// button sets the confirmed flag, so closing the sheet in another way keeps the rule.
QCoro::Task<> MobileEmployeePermissionView::confirmDeleteRule(EmployeeRulePtr rule, bool whitelist) {
    const CardColors c = Parts::colors();
    auto result = std::make_shared<SheetResult>();
    auto *panel = new SheetPanel;
    panel->setObjectName(QStringLiteral("deleteRuleSheet"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 10, 24, 20);
    column->setSpacing(10);
    QWidget *handle = DetailSheetParts::dragHandle(32);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addWidget(icon(QStringLiteral("triangle-alert"), 32, c.error), 0, Qt::AlignHCenter);
    QLabel *title = label(QStringLiteral("确认删除"), {16, 600, c.text});
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *message = label(QStringLiteral("确定要删除这条") + EmployeeRuleEditing::listName(whitelist) + QStringLiteral("规则吗？"),
                            {13, 400, c.muted, false, true});
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // There is no editor here, so the panel itself is the widget from which closeSheetOf finds the
    // host.
    const QPointer<QWidget> p(panel);
    auto *cancel = sheetButton(QStringLiteral("取消"), false, c.muted, [p] {
        if (p)
            closeSheetOf(p);
    });
    cancel->setObjectName(QStringLiteral("sheetCancel"));
    auto *remove = sheetButton(QStringLiteral("删除"), true, c.error, [p, result] {
        // Set before closing, because the coroutine reads the flag as soon as the wait for the
        // sheet ends.
        result->confirmed = true;
        if (p)
            closeSheetOf(p);
    });
    remove->setObjectName(QStringLiteral("sheetConfirm"));
    buttons->addWidget(cancel, 1);
    buttons->addWidget(remove, 1);
    column->addLayout(buttons);
    column->addStretch();
    const QPointer<MobileEmployeePermissionView> self(this);
    co_await BottomSheetHost::present(this, panel, 0.36, 0.25, 0.6);
    // Same order as after the rule sheets: the view first, then the answer, then the controller
    // reached through the view.
    if (!self || !result->confirmed || !self->permissions())
        co_return;
    self->startRemove(rule, whitelist);
}

} // namespace zorv
