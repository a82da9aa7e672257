/*
 * Turns the rule editor's choices into permission rules and supplies the icons and Chinese texts
 * shown around them. Everything is static and stateless, so the calls need no order. The display
 * functions map a kind, a mode or the list flag to a string, while newRule and editedRule trim the
 * typed text, refuse a blank one where the mode needs a pattern, and otherwise return a filled
 * rule. Neither of them saves anything; the caller does that with the result.
 */
#include "features/ai/ui/employee_permission/employee_rule_editing.h"

namespace zorv {

// Write kinds share one icon, as do the two command kinds. A value without a case of its own ends
// at the shield below the switch.
QString EmployeeRuleEditing::kindIcon(GlobalPermissionType kind) {
    switch (kind) {
    case GlobalPermissionType::fileRead:
        return QStringLiteral("file-input");
    case GlobalPermissionType::fileWrite:
    case GlobalPermissionType::noteWrite:
    case GlobalPermissionType::documentWrite:
        return QStringLiteral("square-pen");
    case GlobalPermissionType::fileDelete:
        return QStringLiteral("trash-2");
    case GlobalPermissionType::filePatch:
        return QStringLiteral("wrench");
    case GlobalPermissionType::directoryCreate:
        return QStringLiteral("folder-plus");
    case GlobalPermissionType::commandExecute:
    case GlobalPermissionType::bgCommand:
        return QStringLiteral("terminal");
    case GlobalPermissionType::gitOperations:
        return QStringLiteral("git-branch");
    case GlobalPermissionType::noteRead:
        return QStringLiteral("scroll-text");
    case GlobalPermissionType::documentRead:
        return QStringLiteral("file-text");
    case GlobalPermissionType::taskRead:
        return QStringLiteral("clipboard-list");
    case GlobalPermissionType::taskWrite:
        return QStringLiteral("list-checks");
    }
    return QStringLiteral("shield");
}

QString EmployeeRuleEditing::shortModeText(PermissionRuleMode mode) {
    switch (mode) {
    case PermissionRuleMode::exact:
        return QStringLiteral("精确");
    case PermissionRuleMode::regex:
        return QStringLiteral("正则");
    case PermissionRuleMode::all:
        return QStringLiteral("全部");
    }
    return {};
}

QString EmployeeRuleEditing::listName(bool whitelist) {
    return whitelist ? QStringLiteral("白名单") : QStringLiteral("黑名单");
}

QString EmployeeRuleEditing::patternLabel(PermissionRuleMode mode) {
    return mode == PermissionRuleMode::regex ? QStringLiteral("匹配模式（正则表达式）") : QStringLiteral("匹配模式");
}

QString EmployeeRuleEditing::patternHint(PermissionRuleMode mode) {
    switch (mode) {
    case PermissionRuleMode::regex:
        return QStringLiteral("例如: /workspace/.*\\.cpp");
    case PermissionRuleMode::exact:
        return QStringLiteral("例如: /workspace/test.txt");
    case PermissionRuleMode::all:
        break;
    }
    return {};
}

// The star is for display only: newRule and editedRule store an empty pattern for mode all, so the
// stored field alone would show as blank.
QString EmployeeRuleEditing::shownPattern(const EmployeePermissionRule &rule) {
    return rule.mode == PermissionRuleMode::all ? QStringLiteral("*") : rule.pattern;
}

QString EmployeeRuleEditing::effectText(bool whitelist) {
    return whitelist ? QStringLiteral("命中该规则的请求将被允许") : QStringLiteral("命中该规则的请求将被拒绝");
}

std::optional<EmployeePermissionRule> EmployeeRuleEditing::newRule(GlobalPermissionType kind, PermissionRuleMode mode,
                                                                   const QString &text) {
    // Trimming comes before the blank check, so "   " counts as no pattern and " /a.txt " is
    // stored as "/a.txt".
    const QString pattern = text.trimmed();
    if (mode != PermissionRuleMode::all && pattern.isEmpty())
        return std::nullopt;
    EmployeePermissionRule rule;
    rule.tool = GlobalPermissionTypes::code(kind);
    // A rule for all requests compares no argument, so it carries neither key nor pattern, and
    // text left in the field from another mode is dropped.
    rule.arg = mode == PermissionRuleMode::all ? std::nullopt : EmployeePermissionController::getArgKey(kind);
    rule.pattern = mode == PermissionRuleMode::all ? QString() : pattern;
    rule.mode = mode;
    rule.createTime = Moment::now();
    return rule;
}

std::optional<EmployeePermissionRule> EmployeeRuleEditing::editedRule(const EmployeePermissionRule &old,
                                                                      PermissionRuleMode mode, const QString &text) {
    const QString pattern = text.trimmed();
    if (mode != PermissionRuleMode::all && pattern.isEmpty())
        return std::nullopt;
    // The result starts as a fresh rule, not as a copy of the old one: a field added to the rule
    // type must be carried over here too, or an edit resets it to its default.
    EmployeePermissionRule rule;
    rule.tool = old.tool;
    rule.arg = mode == PermissionRuleMode::all ? std::nullopt : old.arg;
    rule.pattern = mode == PermissionRuleMode::all ? QString() : pattern;
    rule.mode = mode;
    // Keeping the old time makes an edit count as the same rule changed, where newRule stamps the
    // present moment.
    rule.createTime = old.createTime;
    return rule;
}

} // namespace zorv
