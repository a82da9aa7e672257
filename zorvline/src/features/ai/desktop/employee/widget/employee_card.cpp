/*
 * Builds an employee row and turns its clicks into the owner's callbacks. The constructor lays out
 * avatar, name, badge and description from a Settings value that the card keeps, and no method
 * here writes to those widgets again, so the texts and the selected colour are those of
 * construction. The tap handlers, inherited from the row base, read the same Settings later, and
 * the delete path waits for a popup menu first.
 */
#include "features/ai/desktop/employee/widget/employee_card.h"
#include "moc_employee_card.cpp"

#include "features/ai/ui/desktop_ai_team_style.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

// The base class is initialised before _settings, so isSelected is read before the argument is
// moved from. Swapping this for a body that reads settings after the move would see emptied
// fields.
EmployeeCard::EmployeeCard(Settings settings, QWidget *parent)
    : DesktopAiTeamRow(settings.isSelected, parent), _settings(std::move(settings)) {
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    const auto &e = _settings.employee;
    _avatar = DesktopAiTeamStyle::avatar(e.name, 32, {.imageUrl = e.avatar}, this);
    row->addWidget(_avatar, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(6);
    const bool selected = _settings.isSelected;
    // The selection is captured by value, while the colours are looked up in whichever theme is
    // passed in.
    _name = new DesktopText(e.name, [selected](const DesktopTheme &c) {
        return DesktopTextStyle{selected ? DesktopLayoutTokens::primaryStrongColor(c) : DesktopLayoutTokens::neutralTextColor(c),
                                13.0, 600, std::nullopt, 0.0};
    }, 1, this);
    // Ignored drops the text's own width from the layout, so a long name yields to the badge
    // instead of widening the row.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    first->addWidget(_name, 1);
    _badge = DesktopAiTeamStyle::onlineBadge(_settings.isOnline, this);
    first->addWidget(_badge, 0, Qt::AlignVCenter);
    column->addLayout(first);
    _description = new DesktopText(descriptionFor(e.description), [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::neutralMutedColor(c), 12.0, std::nullopt, std::nullopt, 0.0};
    }, 1, this);
    _description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(_description);
    row->addLayout(column, 1);
}

QString EmployeeCard::descriptionFor(const std::optional<QString> &description) {
    // Missing, empty and whitespace-only values all end as the placeholder; "  hi " becomes "hi".
    const QString trimmed = description.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("暂无简介") : trimmed;
}

QString EmployeeCard::descriptionText() const { return _description->text(); }

void EmployeeCard::onTap() {
    if (_settings.onTap)
        _settings.onTap();
}

void EmployeeCard::onSecondaryTap(const QPointF &globalPos) {
    // The entry's danger colour is the context's error colour: here the palette's rose.
    DesktopTheme theme = currentDesktopTheme();
    // Only this local copy of the theme changes; it reaches the menu through the item's context.
    theme.error = DesktopLayoutTokens::roseColor(theme);
    QList<DesktopPopupMenuEntry> entries{desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除员工"),
                                                              QStringLiteral("delete"), {.context = theme, .danger = true})};
    const DesktopMenuPosition where = DesktopMenuPosition::at(this, globalPos);
    QPointer<EmployeeCard> self(this);
    fireAndForget([self, entries, where]() -> QCoro::Task<> {
        // The card may be destroyed while the menu is open, so self is tested before any member is
        // used. A result without a value converts to an empty string and fails the comparison as
        // well.
        const QVariant chosen = co_await showDesktopMenu(self, entries, where);
        if (!self || chosen.toString() != QLatin1String("delete"))
            co_return;
        if (self->_settings.onDelete)
            self->_settings.onDelete();
    });
}

} // namespace zorv
