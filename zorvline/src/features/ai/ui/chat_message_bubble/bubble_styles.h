#pragma once
// The texts and colours the chat's bubbles and cards share: the time text of a
// message, its border, fill and text colours by kind and style, the hint of a
// permission type, its resource name, the colour of a command risk, and the card
// colours taken from the desktop theme.
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/command_permission.h"
#include "kit/theme/desktop_theme_context.h"

#include <QColor>
#include <QString>

class QWidget;

namespace zorv {

struct BubbleStyles {
    // "刚刚", "<n>分钟前", "<n>小时前", else month/day hour:minute in local time ("3/7 9:05").
    static QString formatTime(const Moment &time, const Moment &now = Moment::now());
    // The colours by message kind; `employeeStyle` picks the AI-employee look, else the
    // assistant chat's plain look. The context gives the theme.
    static QColor getBorderColor(const ChatMessage &message, bool employeeStyle, const QWidget *context);
    static QColor getBackgroundColor(const ChatMessage &message, bool employeeStyle, const QWidget *context);
    static QColor getTextColor(const ChatMessage &message, bool employeeStyle, const QWidget *context);
    static QString getPermissionHintText(const QString &permissionType);
    static QString getResourceTypeName(const QString &permissionType);
    static QColor getRiskColor(CommandRiskLevel level, const DesktopTheme &theme);
};

// The colour roles of the cards for a theme.
struct CardColors {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor error, errorContainer, onErrorContainer;
    QColor tertiary, tertiaryContainer;
    QColor text, muted, surfaceHighest, background, outlineVariant, onSurface;
    bool dark = false;
    static CardColors of(const DesktopTheme &theme);
    // The colour with its alpha replaced.
    static QColor at(QColor color, double alpha);
    static QString css(const QColor &color);
    // The success green of decided cards.
    QColor success() const;
};

struct CommandTexts {
    static QString riskEmoji(CommandRiskLevel level);
    static QString riskLabel(CommandRiskLevel level);
    // None for safe and low.
    static QString riskWarning(CommandRiskLevel level);
    static QString categoryLabel(CommandCategory category);
    static CommandApprovalMode recommendedMode(const ParsedCommand &command);
    static QString modeLabel(CommandApprovalMode mode);
    static QString modeIcon(CommandApprovalMode mode);
};

} // namespace zorv
