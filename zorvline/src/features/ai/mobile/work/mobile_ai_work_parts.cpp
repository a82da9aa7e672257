/*
 * Builds the widgets that the phone's work pages share, and reads specs and to-do topics from the
 * agent. The builders return parentless widgets for the caller to place. The reads start all their
 * requests first, await them one by one, and rethrow the first failure once the last has answered.
 * The finders search the lists in a fixed order and take the first matching id.
 */
#include "features/ai/mobile/work/mobile_ai_work_parts.h"

#include "core/route/routes.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>
#include <utility>

namespace zorv {

// `page` only serves to find the route for the back button; it does not become the parent of the
// returned widget.
QWidget *mobileWorkFrame(QWidget *page, const QString &title, QWidget *body, QList<QWidget *> actions, QWidget *titleView) {
    QPointer<QWidget> self(page);
    MobileSettingsScaffold::Settings frame;
    frame.title = title;
    frame.titleView = titleView;
    frame.body = body;
    frame.actions = std::move(actions);
    // The press can come when the page is already gone, hence the QPointer. If the route can't
    // pop, the press does nothing.
    frame.onBack = [self] {
        if (self && Routes::of(self.data()).canPop())
            Routes::of(self.data()).pop();
    };
    BackgroundContainer::Settings background;
    background.child = new MobileSettingsScaffold(frame);
    return new BackgroundContainer(background);
}

DesktopButton *mobileWorkIconAction(const QString &icon, const QString &tooltip, std::optional<QColor> color,
                                    std::function<void()> onPressed, const QString &objectName) {
    auto *b = new DesktopButton({.icon = icon,
                                 .tooltip = tooltip,
                                 .style =
                                     [color](const DesktopTheme &t) {
                                         DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                         // Without a colour the token style's own icon colour
                                         // stays. The optional is captured by value because the
                                         // style can be asked for after this function has
                                         // returned.
                                         if (color)
                                             s.iconColor = stateColorAll(*color);
                                         return s;
                                     },
                                 .onPressed = std::move(onPressed),
                                 .iconSize = 20});
    b->setObjectName(objectName);
    return b;
}

DesktopButton *mobileWorkTextAction(const QString &label, std::function<void()> onPressed, const QString &objectName, bool busy) {
    auto *b = new DesktopButton({.label = label,
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                 .onPressed = std::move(onPressed)});
    b->setObjectName(objectName);
    if (busy) {
        auto *ring = new ComposerProgressRing(20, 14);
        ring->setObjectName(QStringLiteral("MobileWorkBusyRing"));
        b->setContent(ring);
    }
    return b;
}

QList<QWidget *> mobileWorkEditActions(bool saving, std::function<void()> cancel, std::function<void()> save,
                                       const QString &namePrefix) {
    // Empty callbacks are what make both buttons inert, so no cancel or second save can start from
    // buttons built while saving. The caller has to rebuild the actions when its saving state
    // changes.
    if (saving)
        cancel = save = {};
    return {mobileWorkTextAction(QStringLiteral("取消"), std::move(cancel), namePrefix + QStringLiteral("Cancel")),
            mobileWorkTextAction(QStringLiteral("保存"), std::move(save), namePrefix + QStringLiteral("Save"), saving)};
}

QList<QWidget *> mobileWorkDeleteEditActions(const QColor &errorColor, std::function<void()> onDelete, std::function<void()> onEdit,
                                             const QString &namePrefix) {
    return {mobileWorkIconAction(QStringLiteral("trash-2"), QStringLiteral("删除"), errorColor, std::move(onDelete), namePrefix + QStringLiteral("Delete")),
            mobileWorkIconAction(QStringLiteral("edit"), QStringLiteral("编辑"), std::nullopt, std::move(onEdit), namePrefix + QStringLiteral("Edit"))};
}

QWidget *mobileWorkCentredState(const QString &icon, const QString &text, QWidget *below) {
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("MobileWorkCentredState"));
    auto *column = new QVBoxLayout(host);
    column->setSpacing(12);
    // This stretch and the equal one at the end share the spare height, which keeps the group in
    // the vertical middle.
    column->addStretch(1);
    auto *glyph = mobileAdaptiveIcon(icon, MobileKitColors::at(MobileKitColors::of(nullptr).onSurfaceVariant, 40), 56);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    auto *label = new MobileKitText(text, MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 2);
    label->setObjectName(QStringLiteral("MobileWorkStateText"));
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    if (below)
        column->addWidget(below, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return host;
}

QWidget *mobileWorkProgress() {
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("MobileWorkProgress"));
    auto *column = new QVBoxLayout(host);
    column->addStretch(1);
    column->addWidget(new ComposerProgressRing(36, 28), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return host;
}

void mobileWorkToast(QWidget *context, const QString &text) {
    // Callers may pass null after an await, when their widget is gone. With no current page
    // either, the toast is dropped.
    QWidget *at = context ? context : Routes::currentContext();
    if (at)
        showShellToast(at, text);
}

namespace {

template <typename T>
QList<T> readRecords(const QList<Json> &maps) {
    QList<T> out;
    out.reserve(maps.size());
    for (const Json &m : maps)
        out.append(T::fromMap(m));
    return out;
}

// The id of an agent record, "" when it has none.
QString recordId(const Json &map) {
    // find() by key needs an object and get<QString>() a string, so both are checked. An id stored
    // as the number 7 counts as missing, not as "7".
    if (!map.is_object())
        return QString();
    const auto it = map.find("id");
    return it != map.end() && it->is_string() ? it->get<QString>() : QString();
}

} // namespace

QCoro::Task<std::pair<QList<SpecItemData>, QList<SpecItemData>>> readAgentSpecs(AgentProxyPtr proxy) {
    // Inside a coroutine this throw is kept in the task and reaches the caller at its co_await.
    if (!proxy)
        throw std::runtime_error("Agent 未初始化");
    // Both asked before either is awaited; a failure waits for the other answer.
    auto active = proxy->getActiveSpecs();
    auto completed = proxy->getCompletedSpecs(50);
    std::exception_ptr failure;
    QList<Json> activeMaps, completedMaps;
    // The exception is stored, not passed on, so that the second request is still awaited. C++
    // allows no co_await inside a catch block, so the handlers just record.
    try {
        activeMaps = co_await std::move(active);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        completedMaps = co_await std::move(completed);
    } catch (...) {
        // If both reads fail, the caller sees the failure of the active list.
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return std::pair{readRecords<SpecItemData>(activeMaps), readRecords<SpecItemData>(completedMaps)};
}

// The id is taken by value because it is used after a suspension, when a caller's reference could
// be gone. If either list fails this throws, even when the other holds the spec.
QCoro::Task<std::optional<SpecItemData>> findAgentSpec(AgentProxyPtr proxy, QString specId) {
    auto reading = readAgentSpecs(std::move(proxy));
    const auto [active, completed] = co_await std::move(reading);
    for (const QList<SpecItemData> *list : {&active, &completed})
        for (const SpecItemData &s : *list)
            if (s.id == specId)
                co_return s;
    co_return std::nullopt;
}

QCoro::Task<std::optional<TodoTopicData>> findAgentTopic(AgentProxyPtr proxy, QString topicId) {
    if (!proxy)
        throw std::runtime_error("Agent 未初始化");
    auto current = proxy->getCurrentTopics();
    auto pending = proxy->getPendingTopics();
    auto completed = proxy->getCompletedTopics(50);
    std::exception_ptr failure;
    QList<Json> all;
    // Records are appended in the order current, pending, completed, so a topic present in two
    // lists is taken from the earlier one. A failed list does not stop the loop from awaiting the
    // rest.
    for (auto *task : {&current, &pending, &completed}) {
        try {
            all += co_await std::move(*task);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    // Ids are compared on the raw records, so only the match is converted.
    for (const Json &m : all)
        if (recordId(m) == topicId)
            co_return TodoTopicData::fromMap(m);
    co_return std::nullopt;
}

} // namespace zorv
