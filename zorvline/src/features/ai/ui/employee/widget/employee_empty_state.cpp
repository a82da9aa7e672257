/*
 * Builds the whole placeholder once in the constructor: a centred column of icon tile, title and,
 * when given, description and action. Colours and text styles are passed as functions of the
 * theme, so no fixed colour is stored here.
 */
#include "features/ai/ui/employee/widget/employee_empty_state.h"
#include "moc_employee_empty_state.cpp"

#include "features/ai/ui/desktop_ai_team_style.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_tile.h"

#include <QVBoxLayout>

namespace zorv {

EmployeeEmptyState::EmployeeEmptyState(Settings settings, QWidget *parent)
    : QWidget(parent), _icon(settings.icon), _action(settings.action) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    // This stretch and the equal one at the end keep the column in the vertical middle.
    outer->addStretch(1);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *tile = new DesktopIconTile(settings.icon, 52, 24, 14, [](const DesktopTheme &c) {
        const QColor strong = DesktopLayoutTokens::primaryStrongColor(c);
        return DesktopIconTile::Colours{colorAtAlpha(strong, 0.10), strong, std::nullopt};
    }, this);
    tile->setObjectName(QStringLiteral("emptyStateIcon"));
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    _title = new DesktopText(settings.title, [](const DesktopTheme &c) { return DesktopAiTeamStyle::detailTitleStyle(c); }, 0, this);
    _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(_title);
    // Without a description no row or spacing is made and description() stays null; a present but
    // empty text still gets its row.
    if (settings.description) {
        column->addSpacing(6);
        _description = new DesktopText(*settings.description, [](const DesktopTheme &c) {
            return DesktopTextStyle{DesktopLayoutTokens::neutralMutedColor(c), 12.0, std::nullopt, 1.4, 0.0};
        }, 0, this);
        _description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(_description);
    }
    if (_action) {
        column->addSpacing(16);
        // The widget becomes the action's parent and so deletes it; the caller must not delete it
        // afterwards through a stale pointer.
        _action->setParent(this);
        column->addWidget(_action, 0, Qt::AlignHCenter);
    }
    outer->addLayout(column);
    outer->addStretch(1);
}

} // namespace zorv
