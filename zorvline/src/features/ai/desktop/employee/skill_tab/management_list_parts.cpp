/*
 * Small building blocks for the list pages: themed texts, header buttons, a two-line title, a
 * transparent scroll area and the split that puts list and detail side by side. Each function
 * returns a new widget without a parent, so the caller takes it over by adding it to a layout or
 * passing it on. Text and button styles are functions of the theme, while the split's divider
 * colour is read once from the current theme.
 */
#include "features/ai/desktop/employee/skill_tab/management_list_parts.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorv_ui/split_layout.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv::management_list {

DesktopText *text(const QString &text, double size, int weight, std::function<QColor(const DesktopTheme &)> color, int lines) {
    // size, weight and color are captured by value because the style function is called after this
    // call has returned.
    return new DesktopText(
        text,
        [size, weight, color](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = size;
            s.weight = weight;
            s.color = color(c);
            return s;
        },
        lines);
}

DesktopButton *iconButton(const QString &icon, const QString &tooltip, bool primary, std::function<void()> onPressed) {
    return new DesktopButton({.icon = icon,
                              .tooltip = tooltip,
                              .style = [primary](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t, primary); },
                              .onPressed = std::move(onPressed),
                              .iconSize = 16});
}

QWidget *titleBlock(const QString &title, const QString &subtitle) {
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *t = new DesktopText(title, [](const DesktopTheme &c) { return DesktopAiTeamStyle::managementTitleStyle(c); });
    auto *s = new DesktopText(subtitle, [](const DesktopTheme &c) { return DesktopAiTeamStyle::managementSubtitleStyle(c); });
    // With the Ignored policy a long title doesn't widen the pane; the layout may make the label
    // narrower than its text.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    s->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v->addWidget(t);
    v->addWidget(s);
    return box;
}

QScrollArea *scrollArea(QWidget *content, bool verticalOnly) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    if (verticalOnly)
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    content->setAutoFillBackground(false);
    // From here the scroll area owns content; callers keep only the returned pointer.
    scroll->setWidget(content);
    return scroll;
}

QWidget *split(ui::SplitLayoutController *controller, QWidget *list, QWidget *detail, const QString &name) {
    ui::SplitLayout::Settings settings;
    settings.primary = list;
    settings.secondary = detail;
    settings.primarySize = 300;
    settings.primaryMinSize = 260;
    settings.secondaryMinSize = 360;
    settings.primaryPosition = ui::PrimaryPosition::left;
    settings.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
    // The sizes are in pixels; both minimums together need 260 + 360 = 620, plus the divider.
    auto *view = new ui::SplitLayout(controller, settings);
    view->setObjectName(name);
    return view;
}

} // namespace zorv::management_list
