/*
 * Maps permission types, risk levels, command categories and approval modes to fixed texts, icon
 * names and colours, and derives a card palette from a theme. Nothing is remembered between calls:
 * the answers come from the arguments and constant tables. CardColors::of builds a palette by
 * value, at() changes the alpha of one colour, and css() turns a colour into style sheet text.
 * Several CommandTexts lookups index an array with the enum's number, so those tables depend on
 * the order of the enumerators.
 */
#include "widgets/ai/chat_message_bubble/bubble_styles.h"

#include "widgets/desktop/desktop_layout_tokens.h"

namespace zorv {

QString BubbleStyles::getPermissionHintText(const QString &type) {
    if (type == u"command_execute")
        return QStringLiteral("\"仅一次\"仅本次有效，\"记住此命令\"将自动允许相同命令，\"全部允许\"将自动允许所有命令");
    if (type == u"git_operations")
        return QStringLiteral("\"允许一次\"仅本次有效，\"记住此操作\"将自动允许相同Git操作，\"全部允许\"将自动允许所有Git操作");
    static const QStringList resources = {QStringLiteral("noteRead"), QStringLiteral("noteWrite"),
                                          QStringLiteral("docRead"),  QStringLiteral("docWrite"),
                                          QStringLiteral("taskRead"), QStringLiteral("taskWrite")};
    // Read and write types share one text. A type that matches none of the tests, the empty string
    // included, falls through to the path and folder wording below.
    if (resources.contains(type))
        return QStringLiteral("\"允许一次\"仅本次有效，\"记住此资源\"将自动允许对该资源的操作，\"全部允许\"将自动允许所有此类操作");
    return QStringLiteral("\"允许一次\"仅本次有效，\"记住此路径/文件夹\"将自动允许类似操作");
}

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
    // Reached only by a value outside the named levels; it gets the same colour as critical, so an
    // unknown level is never shown as harmless.
    return theme.error;
}

// The colour is taken by value, so the caller's own colour keeps its alpha. The alpha is a
// fraction from 0 to 1.
QColor CardColors::at(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// The 'f' format with three decimals keeps the alpha out of exponent notation: opaque red gives
// "rgba(255,0,0,1.000)", and an alpha of 0.06 is written as 0.060.
QString CardColors::css(const QColor &c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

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
    // Copies the text colour, so it has to come after c.text is set.
    c.onSurface = c.text;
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

QColor CardColors::success() const { return dark ? QColor(125, 220, 152) : QColor(22, 130, 58); }

QString CommandTexts::riskEmoji(CommandRiskLevel level) {
    // The level's number is the index, with no range check. The entries must follow the order of
    // CommandRiskLevel, and a new level needs an entry here and in riskLabel.
    static const char *const emoji[] = {"🟢", "🟡", "🟠", "🔴", "⛔"};
    return QString::fromUtf8(emoji[int(level)]);
}

QString CommandTexts::riskLabel(CommandRiskLevel level) {
    static const char *const labels[] = {"安全", "低风险", "中风险", "高风险", "极危"};
    return QString::fromUtf8(labels[int(level)]);
}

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

QString CommandTexts::categoryLabel(CommandCategory category) {
    // Indexed by the category's number, so the labels must keep the order of CommandCategory.
    static const char *const labels[] = {"只读", "文件操作", "网络", "开发工具", "系统",
                                         "包管理", "容器", "数据库", "危险", "未知"};
    return QString::fromUtf8(labels[int(category)]);
}

CommandApprovalMode CommandTexts::recommendedMode(const ParsedCommand &command) {
    // Risk is tested before category, so a critical command gets once even if its category is
    // readonly, which would otherwise lead to rememberPrefix.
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
    // Categories not named above fall back to remembering the exact command; a category added to
    // the enum lands here too until it gets a case.
    default:
        return CommandApprovalMode::rememberExact;
    }
}

QString CommandTexts::modeLabel(CommandApprovalMode mode) {
    // Shares its index order with the icons in modeIcon; a change to CommandApprovalMode has to be
    // made in both tables.
    static const char *const labels[] = {"仅一次", "记住此命令", "记住命令组合", "记住命令前缀", "全部允许"};
    return QString::fromUtf8(labels[int(mode)]);
}

QString CommandTexts::modeIcon(CommandApprovalMode mode) {
    static const char *const icons[] = {"circle-check", "link", "list", "folder", "list-checks"};
    return QString::fromLatin1(icons[int(mode)]);
}

} // namespace zorv
