/*
 * Chooses the colours and the Chinese wording of chat bubbles and approval cards. Bubble colours
 * depend on the message's type or role, on the employee style flag and on the theme; the employee
 * style reads the scheme of the context widget, while the other style leans mostly on the current
 * desktop theme. Card colours are gathered into one value from a theme passed in. Results are
 * worked out afresh at each call, so callers have to ask again after a theme change. Several texts
 * are looked up by enum value, which ties their tables to the order of the enums.
 */
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"

#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/table/scheme_colors.h"

namespace zorv {

namespace {

// The alpha given replaces the one in the number: 0xFFFFB432 with 0.12 is that colour at 12
// percent, not opaque.
QColor bubbleArgb(QRgb argb, double alpha) {
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(float(alpha));
    return c;
}

bool bubbleIsUser(const ChatMessage &m) { return m.role == ChatMessageRole::user; }

} // namespace

// Each step rounds down: 59 seconds is still "刚刚", 3599 seconds give 59 minutes, 7199 give 1 hour,
// and from 86400 on the date is shown. A time ahead of now gives a negative difference and so also
// reads "刚刚".
QString BubbleStyles::formatTime(const Moment &time, const Moment &now) {
    // Both times are counted from the epoch, so the age does not depend on their time zones.
    const std::int64_t seconds = (now.microsecondsSinceEpoch() - time.microsecondsSinceEpoch()) / 1000000;
    if (seconds < 60)
        return QStringLiteral("刚刚");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("分钟前");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("小时前");
    // Agent times arrive in UTC: the user reads their own clock.
    const Moment local = time.toLocal();
    // Only the minute is padded, and the year is left out: 5 March, 9:07 becomes "3/5 9:07".
    return QStringLiteral("%1/%2 %3:%4")
        .arg(local.month())
        .arg(local.day())
        .arg(local.hour())
        .arg(local.minute(), 2, 10, QLatin1Char('0'));
}

// The type alone picks the border; the role is not looked at, so a user's plain message gets the
// same line as a plain reply.
QColor BubbleStyles::getBorderColor(const ChatMessage &m, bool employeeStyle, const QWidget *context) {
    const ColorScheme s = schemeOf(context);
    const bool dark = s.brightness == Brightness::dark;
    switch (m.type) {
    case ChatMessageType::permissionRequest:
        if (!employeeStyle)
            return schemeColor(s.primary, 0.16);
        return dark ? bubbleArgb(0xFFFFC46A, 0.18) : bubbleArgb(0xFFFFB432, 0.12);
    case ChatMessageType::error:
        return schemeColor(s.error, employeeStyle ? 0.16 : 0.18);
    case ChatMessageType::confirmRequest:
        if (!employeeStyle)
            return schemeColor(s.tertiary, 0.16);
        return dark ? bubbleArgb(0xFF9DB4FF, 0.16) : schemeColor(s.tertiary, 0.14);
    case ChatMessageType::functionCall:
        if (!employeeStyle)
            return schemeColor(s.primary, 0.16);
        return dark ? bubbleArgb(0xFF8FC8D8, 0.14) : schemeColor(s.primary, 0.14);
    // Plain texts and types without a case of their own, function results among them, share this
    // neutral line: faint white on dark, faint black on light.
    default:
        if (!employeeStyle)
            return DesktopLayoutTokens::line(currentDesktopTheme());
        return dark ? bubbleArgb(0xFFFFFFFF, 0.08) : bubbleArgb(0xFF000000, 0.07);
    }
}

// The role is tested before the type in both styles, so a user's message keeps the user fill
// whatever its type. The context widget matters only in the employee style.
QColor BubbleStyles::getBackgroundColor(const ChatMessage &m, bool employeeStyle, const QWidget *context) {
    if (!employeeStyle) {
        if (bubbleIsUser(m))
            return QColor::fromRgba(0xFF16897A);
        // The permission and confirm cards draw their texts, boxes and buttons in the theme's
        // colours: in a dark theme they stand on its surface (on the light mix their light texts
        // could not be read).
        const DesktopTheme &theme = currentDesktopTheme();
        // Has to come before the general dark test below, which would otherwise catch these two
        // types and put them on the raised surface.
        if (theme.isDark() &&
            (m.type == ChatMessageType::permissionRequest || m.type == ChatMessageType::confirmRequest))
            return DesktopLayoutTokens::neutralSurfaceColor(theme);
        // Replies stand on the theme's raised surface in a dark theme (the light mix of the
        // light theme would be a white block there).
        if (theme.isDark())
            return DesktopLayoutTokens::neutralSurfaceRaisedColor(theme);
        return DesktopLayoutTokens::surfaceMix();
    }
    const ColorScheme s = schemeOf(context);
    const bool dark = s.brightness == Brightness::dark;
    if (bubbleIsUser(m))
        return schemeColor(s.primary); // painted with its gradient instead
    // For requests and function calls the dark fills are nearly opaque, while the light ones are
    // thin tints that let the ground show through. Errors use the same thin tint in both.
    switch (m.type) {
    case ChatMessageType::error:
        return schemeColor(s.errorContainer, 0.18);
    case ChatMessageType::permissionRequest:
        return dark ? bubbleArgb(0xFF241F18, 0.96) : bubbleArgb(0xFFFFB432, 0.06);
    case ChatMessageType::confirmRequest:
        return dark ? bubbleArgb(0xFF1D2230, 0.96) : schemeColor(s.tertiaryContainer, 0.16);
    case ChatMessageType::functionCall:
        return dark ? bubbleArgb(0xFF18232A, 0.98) : schemeColor(s.primaryContainer, 0.18);
    default:
        return dark ? bubbleArgb(0xFF1A1C20, 0.96) : bubbleArgb(0xFFFFFFFF, 0.96);
    }
}

// Has to follow the branches of getBackgroundColor, since each text colour is meant for the fill
// chosen there: white for the user fill, the theme's neutral text for dark surfaces and a fixed
// dark tone for the light mix.
QColor BubbleStyles::getTextColor(const ChatMessage &m, bool employeeStyle, const QWidget *context) {
    if (!employeeStyle) {
        if (bubbleIsUser(m))
            return QColor(Qt::white);
        const DesktopTheme &theme = currentDesktopTheme();
        return theme.isDark() ? DesktopLayoutTokens::neutralTextColor(theme) : QColor::fromRgba(0xFF222B37);
    }
    const ColorScheme s = schemeOf(context);
    if (bubbleIsUser(m))
        return s.brightness == Brightness::dark ? QColor::fromRgba(0xFFF8FAFC) : schemeColor(s.onPrimary);
    return schemeColor(s.onSurface);
}

// The hints quote button labels. Those for commands are the words modeLabel returns for once, for
// this command and for all, so a renamed label has to be changed here too.
QString BubbleStyles::getPermissionHintText(const QString &type) {
    if (type == u"command_execute")
        return QStringLiteral("\"仅一次\"仅本次有效，\"记住此命令\"将自动允许相同命令，\"全部允许\"将自动允许所有命令");
    if (type == u"git_operations")
        return QStringLiteral("\"允许一次\"仅本次有效，\"记住此操作\"将自动允许相同Git操作，\"全部允许\"将自动允许所有Git操作");
    // Compared exactly, including case. A type that matches nothing here or above gets the path
    // and folder wording, so a new kind of resource has to be added to this list.
    static const QStringList resources = {QStringLiteral("noteRead"), QStringLiteral("noteWrite"),
                                          QStringLiteral("docRead"),  QStringLiteral("docWrite"),
                                          QStringLiteral("taskRead"), QStringLiteral("taskWrite")};
    if (resources.contains(type))
        return QStringLiteral("\"允许一次\"仅本次有效，\"记住此资源\"将自动允许对该资源的操作，\"全部允许\"将自动允许所有此类操作");
    return QStringLiteral("\"允许一次\"仅本次有效，\"记住此路径/文件夹\"将自动允许类似操作");
}

// Reading and writing share one name, as the name tells what is touched and not how. An unknown
// type gets the general word for a resource.
QString BubbleStyles::getResourceTypeName(const QString &type) {
    if (type == u"noteRead" || type == u"noteWrite")
        return QStringLiteral("笔记");
    if (type == u"taskRead" || type == u"taskWrite")
        return QStringLiteral("任务");
    if (type == u"docRead" || type == u"docWrite")
        return QStringLiteral("文档");
    if (type == u"git_operations")
        return QStringLiteral("操作");
    if (type == u"command_execute")
        return QStringLiteral("命令");
    return QStringLiteral("资源");
}

// The four lower levels have the same colour in every theme; only the critical one follows the
// theme's error colour.
QColor BubbleStyles::getRiskColor(CommandRiskLevel level, const DesktopTheme &theme) {
    switch (level) {
    case CommandRiskLevel::safe:
        return QColor(0xFF4CAF50);
    case CommandRiskLevel::low:
        return QColor(0xFFFBC02D);
    case CommandRiskLevel::medium:
        return QColor(0xFFFF9800);
    case CommandRiskLevel::high:
        return QColor(0xFFFF5722);
    case CommandRiskLevel::critical:
        return theme.error;
    }
    // Reached only by a value outside the listed levels, which is then shown as the gravest.
    return theme.error;
}

// Works on a copy, so the caller's colour stays as it is. The alpha is replaced, not multiplied: a
// colour at 0.5 asked for 0.3 comes out at 0.3.
QColor CardColors::at(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// Red, green and blue are written as 0 to 255 but alpha as 0 to 1 with three decimals: the opaque
// QColor(125, 220, 152) gives "rgba(125,220,152,1.000)".
QString CardColors::css(const QColor &c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// Takes a snapshot: the value keeps no link to the theme, so a card needs a new one when the theme
// changes.
CardColors CardColors::of(const DesktopTheme &theme) {
    CardColors c;
    c.dark = theme.isDark();
    c.primary = theme.primary;
    c.onPrimary = DesktopLayoutTokens::onPrimaryColor(theme);
    c.error = theme.error;
    c.text = DesktopLayoutTokens::neutralTextColor(theme);
    c.muted = DesktopLayoutTokens::neutralMutedColor(theme);
    c.surfaceHighest = DesktopLayoutTokens::neutralSurfaceSoftColor(theme);
    c.background = DesktopLayoutTokens::neutralBackgroundColor(theme);
    c.outlineVariant = DesktopLayoutTokens::neutralLineColor(theme, 0.3);
    // The same colour under a second name; it must be set after the text colour is known.
    c.onSurface = c.text;
    // These colours come in fixed sets rather than from the theme. Both branches fill the same
    // fields, and a field added to one has to be added to the other, or it stays unset in that
    // mode.
    if (c.dark) {
        c.primaryContainer = QColor(0xFF1F3A5F);
        c.onPrimaryContainer = QColor(0xFFD3E4FF);
        c.errorContainer = QColor(0xFF8C1D18);
        c.onErrorContainer = QColor(0xFFF9DEDC);
        c.tertiary = QColor(0xFFEFB8C8);
        c.tertiaryContainer = QColor(0xFF633B48);
    } else {
        c.primaryContainer = QColor(0xFFD6E6FB);
        c.onPrimaryContainer = QColor(0xFF0B2A4A);
        c.errorContainer = QColor(0xFFF9DEDC);
        c.onErrorContainer = QColor(0xFF410E0B);
        c.tertiary = QColor(0xFF7D5260);
        c.tertiaryContainer = QColor(0xFFFFD8E4);
    }
    return c;
}

// Depends on the dark flag alone, so that has to be set first, as of() does.
QColor CardColors::success() const { return dark ? QColor(125, 220, 152) : QColor(22, 130, 58); }

// The level is the index into the table, so the enum has to count from 0 in this order, from safe
// to critical. A new level needs an entry here and in riskLabel at the same place.
QString CommandTexts::riskEmoji(CommandRiskLevel level) {
    static const char *const emoji[] = {"🟢", "🟡", "🟠", "🔴", "⛔"};
    return QString::fromUtf8(emoji[int(level)]);
}

QString CommandTexts::riskLabel(CommandRiskLevel level) {
    static const char *const labels[] = {"安全", "低风险", "中风险", "高风险", "极危"};
    return QString::fromUtf8(labels[int(level)]);
}

// Safe and low levels give an empty string, which a caller can take as nothing to warn about.
QString CommandTexts::riskWarning(CommandRiskLevel level) {
    switch (level) {
    case CommandRiskLevel::medium:
        return QStringLiteral("⚡ 中等风险：建议检查命令参数");
    case CommandRiskLevel::high:
        return QStringLiteral("⚠️ 高风险操作：请仔细检查命令参数");
    case CommandRiskLevel::critical:
        return QStringLiteral("⚠️ 极危操作：此命令可能造成系统损坏或数据丢失！");
    default:
        return {};
    }
}

// Indexed by the enum value like the risk tables: ten entries for the values 0 to 9, in the order
// of the enum.
QString CommandTexts::categoryLabel(CommandCategory category) {
    static const char *const labels[] = {"只读", "文件操作", "网络", "开发工具", "系统",
                                         "包管理", "容器", "数据库", "危险", "未知"};
    return QString::fromUtf8(labels[int(category)]);
}

// The critical test comes first and overrides the category: a critical devTool command is
// recommended once, although devTool alone would give rememberBase. Other risk levels do not
// affect the choice.
CommandApprovalMode CommandTexts::recommendedMode(const ParsedCommand &command) {
    if (command.riskLevel == CommandRiskLevel::critical)
        return CommandApprovalMode::once;
    switch (command.category) {
    case CommandCategory::readonly:
        return CommandApprovalMode::rememberPrefix;
    case CommandCategory::devTool:
    case CommandCategory::package:
    case CommandCategory::unknown:
        return CommandApprovalMode::rememberBase;
    case CommandCategory::dangerous:
        return CommandApprovalMode::once;
    // Categories not named above, such as the network or database ones, get the exact form.
    default:
        return CommandApprovalMode::rememberExact;
    }
}

// Shares its order with modeIcon: the value 0 is "仅一次" here and "circle-check" there. A mode added
// to the enum needs an entry at the same place in both tables.
QString CommandTexts::modeLabel(CommandApprovalMode mode) {
    static const char *const labels[] = {"仅一次", "记住此命令", "记住命令组合", "记住命令前缀", "全部允许"};
    return QString::fromUtf8(labels[int(mode)]);
}

QString CommandTexts::modeIcon(CommandApprovalMode mode) {
    static const char *const icons[] = {"circle-check", "link", "list", "folder", "list-checks"};
    // The icon names are plain ASCII, so Latin-1 decoding is enough here, while the Chinese tables
    // need UTF-8.
    return QString::fromLatin1(icons[int(mode)]);
}

} // namespace zorv
