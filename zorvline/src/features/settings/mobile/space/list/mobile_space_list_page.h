#pragma once
// The phone list of spaces ("/mobile/space/list"): every stored space, newest first (undated
// ones last), the current one marked. A space can be made current (LAN client restarted, "/mobile"
// shown, upgrade steps and a full sync queued for a space with a server type), opened, imported
// into or deleted; the current space offers no deletion, so the current-space setting never
// names a deleted entry.
#include "core/space/space_config.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QScrollArea;

namespace zorv {

class MobileSurfaceCard;
class MobileTouchScroll;
struct MobileActionSheetItem;
struct RouteState;

class MobileSpaceListController : public ui::MvcContextController {
    Q_OBJECT
public:
    QList<SpaceConfig> spaces;
    std::optional<QString> currentSpaceId;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    void onDispose() override;

    QCoro::Task<> refresh();
    bool isCurrentSpace(const SpaceConfig &space) const;
    void navigateBack();
    QCoro::Task<> navigateToCreate();
    void navigateToDetail(const SpaceConfig &space);
    QCoro::Task<> navigateToImport(SpaceConfig space);
    QCoro::Task<> switchSpace(SpaceConfig space);
    // Refuses the current space (toast "当前空间不能删除").
    QCoro::Task<> deleteSpace(SpaceConfig space);
    // The rows of a space's menu, in order.
    QList<MobileActionSheetItem> menuItems(const SpaceConfig &space);
    void toast(const QString &text) const;

    // Spaces sorted for display: newest creation first, undated ones (as 1970-01-01) last.
    static void sortForDisplay(QList<SpaceConfig> &spaces);
    // Opens a space's menu; tests replace it.
    static std::function<void(QWidget *context, QString title, QList<MobileActionSheetItem> items)> &menuOpener();
    // Asks before a deletion; true to delete. Tests replace it.
    static std::function<QCoro::Task<bool>(QWidget *context, QString name)> &deleteConfirm();

private:
    bool _disposed = false;
};

class MobileSpaceListView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileSpaceListView(MobileSpaceListController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    MobileSpaceListController *listController() const;
    // The card of a space, by uuid, and its parts.
    MobileSurfaceCard *card(const QString &uuid) const;
    QWidget *swapButton(const QString &uuid) const;
    QWidget *moreButton(const QString &uuid) const;
    // The pills of a card, as texts ("当前", the server kind, the date).
    QStringList pills(const QString &uuid) const;
    // The uuids of the cards, top to bottom.
    QStringList cardOrder() const;
    QScrollArea *scrollArea() const { return _scroll; }
    MobileTouchScroll *pull() const { return _pull; }
    QString bodyState() const { return _state; } // "loading", "empty" or "list"
    static QString formatDate(const Moment &moment);

protected:
    void build() override;

private:
    QWidget *spaceCard(const SpaceConfig &space);
    QScrollArea *_scroll = nullptr;
    MobileTouchScroll *_pull = nullptr;
    QString _state;
};

} // namespace zorv
