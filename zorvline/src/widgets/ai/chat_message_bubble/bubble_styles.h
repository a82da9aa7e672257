#pragma once
// The texts and colours the chat's permission and confirm cards share: the hint
// of a permission type, its resource name, the colour of a command risk, and the
// card colours taken from the desktop theme.
#include "service/ai/command_permission.h"
#include "theme/desktop_theme_context.h"

#include <QColor>
#include <QString>

namespace zorv {

struct BubbleStyles {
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
