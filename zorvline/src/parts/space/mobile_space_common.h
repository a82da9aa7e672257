#pragma once
// What the phone space pages share: the server kind labels, the decoding of a space's stored
// key and server JSON, the page frame, the loading of one space by id, and the switch of the
// current space (used by the list and by the detail page's import).
#include "core/space/space_config.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLayout;
class QScrollArea;
class QWidget;

namespace zorv {

class Router;

// "官方同步服务", "私有化部署服务", "S3同步", "WebDAV同步"; "不同步" for none or any other text.
QString mobileSpaceServerLabel(const std::optional<QString> &serverType);
// The name, or "未命名空间".
QString mobileSpaceName(const SpaceConfig &space);
// A stored JSON text decoded as an object; none when missing, empty, invalid or not an object.
std::optional<Json> mobileSpaceJsonObject(const std::optional<QString> &text);
// A key's text member, none when absent or not a text.
std::optional<QString> mobileSpaceJsonText(const Json &object, const char *key);
// "2024-05-06 07:08:09" in local time.
QString mobileSpaceDateTime(const Moment &moment);
// "2024-05-06" in local time (the year not padded).
QString mobileSpaceDate(const Moment &moment);

// The phone page frame on the app background: the scaffold's title bar, its back button
// popping the route, the body filling the rest.
QWidget *mobileSpacePageFrame(QWidget *page, const QString &title, QWidget *body, QList<QWidget *> actions = {},
                              std::function<void()> onBack = {}, QWidget *bottomBar = nullptr);
// A scroll area for a page body (transparent, thin bars, no horizontal bar).
QScrollArea *mobileSpaceScrollArea(QWidget *content);

// The centred "加载中..." of a page that loads.
QWidget *mobileSpaceLoadingText();
// Takes every item out of a layout; their widgets go later (an event of theirs may be running).
void mobileSpaceClearLayout(QLayout *layout);
// The tinted card at the top of a space page: a 50-point icon box, a 20-point title and a
// widget under it (pills or a note).
QWidget *mobileSpaceSummaryCard(const QString &icon, const QString &title, QWidget *below, const QString &name);

// Makes a space the current one as the phone does: stores it, restarts the LAN client for it
// (not waited for), toasts "切换成功", runs `afterStored` (the list reloads there), replaces the
// shown pages by "/mobile" and queues the upgrade steps and full sync. A failure toasts
// "切换失败: " and the error and answers false.
struct MobileSpaceSwitch {
    // One switch at a time: a second one while the first runs is ignored (answers false).
    static QCoro::Task<bool> run(QPointer<Router> router, QPointer<QWidget> toastContext, SpaceConfig space,
                                 std::function<QCoro::Task<>()> afterStored = {});
    // The upgrade steps and then a full sync of a space with a server type, after the current task.
    static void triggerSync(const SpaceConfig &space);
    // The LAN client side of the switch; tests replace it.
    static std::function<QCoro::Task<>(QString spaceId)> &lanSwitchSpace();
};

// The controller half the detail, key and server pages share: the space id from the route and
// the space loaded by it. Loading shows `loadFailedPrefix` and the error on a failure.
class MobileSpaceLoadController : public ui::MvcContextController {
    Q_OBJECT
public:
    MobileSpaceLoadController(std::optional<QString> spaceId, QString loadFailedPrefix);
    std::optional<QString> spaceId;
    std::optional<SpaceConfig> space;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    QCoro::Task<> refresh();
    void toast(const QString &text) const;

protected:
    // After a load found the space (the detail page fills its name input).
    virtual void loaded() {}

private:
    QString _loadFailedPrefix;
};

} // namespace zorv
