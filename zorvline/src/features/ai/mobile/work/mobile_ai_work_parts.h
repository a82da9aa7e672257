#pragma once
// What the phone 规格说明, to-do and AI team pages share: the page frame on the app background,
// the title bar's icon and text actions, the centred states, toasts, and the reads that find
// one 规格说明 or one to-do topic among the agent's lists.
#include "features/ai/service/entity/ai_work_items.h"
#include "features/ai/ui/shared/work_item_route_arguments.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QRgb>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zorv {

class DesktopButton;

inline constexpr QRgb kMobileWorkOrange = 0xFFFF9800;
inline constexpr QRgb kMobileWorkGreen = 0xFF4CAF50;
inline constexpr QRgb kMobileWorkGrey = 0xFF9E9E9E;

// The page on the app background: the kit's title bar (a back button popping the route, the
// title or `titleView`, the actions) over the body.
QWidget *mobileWorkFrame(QWidget *page, const QString &title, QWidget *body, QList<QWidget *> actions = {},
                         QWidget *titleView = nullptr);
// An icon button of the title bar; the theme's text colour when no colour is given.
DesktopButton *mobileWorkIconAction(const QString &icon, const QString &tooltip, std::optional<QColor> color,
                                    std::function<void()> onPressed, const QString &objectName);
// A text button of the title bar; disabled without `onPressed`; `busy` shows a small ring in
// place of the label.
DesktopButton *mobileWorkTextAction(const QString &label, std::function<void()> onPressed, const QString &objectName,
                                    bool busy = false);
// The title bar's 取消 and 保存 of an edit mode, both inert while saving (保存 then shows a ring).
QList<QWidget *> mobileWorkEditActions(bool saving, std::function<void()> cancel, std::function<void()> save,
                                       const QString &namePrefix);
// The title bar's delete (in the error colour) and edit buttons outside an edit mode.
QList<QWidget *> mobileWorkDeleteEditActions(const QColor &errorColor, std::function<void()> onDelete, std::function<void()> onEdit,
                                             const QString &namePrefix);
// A large faint icon above a text, centred, with an optional view under them.
QWidget *mobileWorkCentredState(const QString &icon, const QString &text, QWidget *below = nullptr);
// A centred progress ring.
QWidget *mobileWorkProgress();
// A short toast over the context's window (the current page's when the context is gone).
void mobileWorkToast(QWidget *context, const QString &text);

// The agent's active 规格说明 and its 50 newest completed ones, asked at the same time; the first
// failure is thrown once both have answered.
QCoro::Task<std::pair<QList<SpecItemData>, QList<SpecItemData>>> readAgentSpecs(AgentProxyPtr proxy);
// The 规格说明 with this id among them (active ones first); none when it is in neither list.
QCoro::Task<std::optional<SpecItemData>> findAgentSpec(AgentProxyPtr proxy, QString specId);
// The topic with this id among the current, pending and 50 newest completed topics.
QCoro::Task<std::optional<TodoTopicData>> findAgentTopic(AgentProxyPtr proxy, QString topicId);

} // namespace zorv
