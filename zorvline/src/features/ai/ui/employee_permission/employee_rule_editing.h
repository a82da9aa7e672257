#pragma once
// What the desktop and phone permission pages share: the icon of each permission
// kind, the short mode texts of rule badges, the pattern field's label and hint,
// and the rules that adding and editing make from the editor's mode and text.
#include "features/ai/ui/employee_permission/employee_permission_controller.h"

#include <QString>

#include <optional>

namespace zorv {

struct EmployeeRuleEditing {
    static QString kindIcon(GlobalPermissionType kind);
    // "精确", "正则", "全部".
    static QString shortModeText(PermissionRuleMode mode);
    // "白名单" or "黑名单".
    static QString listName(bool whitelist);
    // "匹配模式", with "（正则表达式）" for regex.
    static QString patternLabel(PermissionRuleMode mode);
    // The example under an empty field; none for all.
    static QString patternHint(PermissionRuleMode mode);
    // A pattern a rule shows: "*" for mode all.
    static QString shownPattern(const EmployeePermissionRule &rule);
    // The effect line of a rule editor.
    static QString effectText(bool whitelist);
    static inline const QString emptyPatternToast = QStringLiteral("请输入匹配模式");

    // None when the mode needs a pattern and the text is blank.
    static std::optional<EmployeePermissionRule> newRule(GlobalPermissionType kind, PermissionRuleMode mode,
                                                         const QString &text);
    // The edited rule's tool, argument key (none for all) and creation time with the new mode and text.
    static std::optional<EmployeePermissionRule> editedRule(const EmployeePermissionRule &old, PermissionRuleMode mode,
                                                            const QString &text);
};

} // namespace zorv
