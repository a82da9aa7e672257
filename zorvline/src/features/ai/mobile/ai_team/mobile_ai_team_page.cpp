/*
 * Builds the phone's AI team hub and registers its route. The route builder makes a controller and
 * a page, and the page hands the base view a callback that assembles the header card and the
 * tiles. A tap on a tile travels from the tile's closure through a pointer to a controller method
 * into one shared helper, which pushes the target location on the router of the given widget. The
 * page keeps no state of its own, so the widgets are put together from the current colour scheme
 * whenever the callback runs.
 */
#include "features/ai/mobile/ai_team/mobile_ai_team_page.h"
#include "moc_mobile_ai_team_page.cpp"

#include "core/route/routes.h"
#include "features/ai/mobile/work/mobile_ai_work_parts.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The push is a coroutine task, and the tap handlers that lead here are plain void functions that
// cannot await it. The task is therefore moved into fireAndForget, and nothing here waits for the
// pushed page or uses its result.
void pushOver(QWidget *context, const QString &location) {
    auto pushing = Routes::of(context).push(location);
    fireAndForget(std::move(pushing));
}

} // namespace

// These four methods share one signature on purpose of use: the page passes them to its tiles as
// member pointers, so a method with other parameters would not fit there.
void MobileAiTeamController::navigateToEmployees(QWidget *context) { pushOver(context, QStringLiteral("/mobile/ai/employee/list")); }
void MobileAiTeamController::navigateToSkills(QWidget *context) { pushOver(context, QStringLiteral("/mobile/ai/skill/list")); }
void MobileAiTeamController::navigateToProjects(QWidget *context) { pushOver(context, QStringLiteral("/mobile/project/list")); }
void MobileAiTeamController::navigateToDevices(QWidget *context) { pushOver(context, QStringLiteral("/mobile/devices")); }

// The content comes from a callback given to the base view, not from an override of build(). The
// callback captures this, which is sound because the base view it is stored in is part of the same
// object.
MobileAiTeamPage::MobileAiTeamPage(MobileAiTeamController *controller, QWidget *parent)
    : ui::MvcView(controller, parent, [this](QWidget *) { return content(); }) {
    setObjectName(QStringLiteral("MobileAiTeamPage"));
}

// Yields null when the controller is gone or of another class, so callers have to test the result,
// as the tile handler does.
MobileAiTeamController *MobileAiTeamPage::teamController() const { return qobject_cast<MobileAiTeamController *>(controller()); }

QWidget *MobileAiTeamPage::content() {
    // The tap closures outlive this call and may run after the page is gone, so they hold this
    // guarded pointer in place of this.
    QPointer<MobileAiTeamPage> self(this);
    const ColorScheme scheme = schemeOf(this);
    const QColor primary = schemeColor(scheme.primary);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);

    // The header card.
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    MobileIconBox::Settings box;
    box.icon = QStringLiteral("network");
    box.iconColor = primary;
    box.backgroundColor = MobileKitColors::at(schemeColor(scheme.surface), 76);
    box.size = 48;
    box.iconSize = 28;
    row->addWidget(new MobileIconBox(box), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new MobileKitText(QStringLiteral("协作能力中心"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 2);
    title->setObjectName(QStringLiteral("MobileAiTeamHeaderTitle"));
    texts->addWidget(title);
    auto *intro = new MobileKitText(QStringLiteral("管理员工、技能、项目和设备，让 AI 团队保持同一套工作上下文。"), MobileTextStyle::bodySmall, false,
                                    MobileKitText::Role::onSurfaceVariant, 0);
    texts->addWidget(intro);
    row->addLayout(texts, 1);
    MobileSurfaceCard::Settings card;
    card.child = header;
    card.padding = QMarginsF(16, 16, 16, 16);
    card.color = MobileKitColors::at(schemeColor(scheme.primaryContainer), 70);
    card.borderColor = MobileKitColors::at(primary, 18);
    auto *headerCard = new MobileSurfaceCard(card);
    headerCard->setObjectName(QStringLiteral("MobileAiTeamHeader"));
    column->addWidget(headerCard);

    // Appends one tile to the column, so the order of the calls below is the order on screen. The
    // helper captures locals by reference and must stay inside this method; the onTap closure made
    // in it copies just self and go, which remain valid after the method returns.
    auto tile = [&](const QString &icon, const QString &name, const QString &subtitle, std::optional<QColor> color,
                    void (MobileAiTeamController::*go)(QWidget *)) {
        MobileActionTile::Settings s;
        s.icon = icon;
        s.title = name;
        s.subtitle = subtitle;
        s.iconColor = color;
        s.onTap = [self, go] {
            if (!self || !self->teamController())
                return;
            // Through a local reference: g++ 12 with -fsanitize=vptr may evaluate the object
            // expression of `->*` only on the branch for virtual members.
            MobileAiTeamController &controller = *self->teamController();
            (controller.*go)(self);
        };
        auto *t = new MobileActionTile(s);
        t->setObjectName(QStringLiteral("MobileAiTeamTile"));
        // The tiles share one object name; this property is what tells them apart in a lookup.
        t->setProperty("tileTitle", name);
        column->addWidget(t);
    };
    column->addWidget(new MobileSectionLabel(QStringLiteral("团队成员")));
    tile(QStringLiteral("badge"), QStringLiteral("员工管理"), QStringLiteral("配置 AI 员工角色、模型和权限"), std::nullopt,
         &MobileAiTeamController::navigateToEmployees);
    const QColor tertiary = schemeColor(scheme.tertiary);
    // A scheme may come without a valid tertiary colour; the secondary colour then tints the icon.
    tile(QStringLiteral("puzzle"), QStringLiteral("技能管理"), QStringLiteral("管理技能、MCP 工具和可调用能力"),
         tertiary.isValid() ? tertiary : schemeColor(scheme.secondary), &MobileAiTeamController::navigateToSkills);
    column->addWidget(new MobileSectionLabel(QStringLiteral("项目与设备")));
    tile(QStringLiteral("folder"), QStringLiteral("项目管理"), QStringLiteral("维护团队可访问的项目配置"), QColor(kMobileWorkOrange),
         &MobileAiTeamController::navigateToProjects);
    tile(QStringLiteral("monitor-smartphone"), QStringLiteral("设备管理"), QStringLiteral("查看局域网在线设备和连接状态"),
         QColor(kMobileWorkGreen), &MobileAiTeamController::navigateToDevices);
    // Takes up the spare height, so the cards stay together at the top of a tall screen.
    column->addStretch(1);
    return mobileWorkFrame(this, QStringLiteral("AI 团队"), mobileSpaceScrollArea(list));
}

void installMobileAiTeamRoute() {
    Routes::setBuilder(QStringLiteral("/mobile/ai-team"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileAiTeamController;
        auto *page = new MobileAiTeamPage(controller);
        // The page's constructor needs the controller, so the controller is made first without a
        // parent and handed to the page afterwards. From here on it is destroyed with the page.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
