#pragma once
// The phone page of one space ("/mobile/space/detail", the id in the extra value {"uuid": id}):
// name (renamed in place), folder, creation time, sync server and key, and the ways to the
// server and key pages and to the import wizard. The import works on the current space, so a
// space that is not current is switched to first, as the space list does.
#include "features/settings/ui/space/dialogs/space_detail_dialog.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>

#include <optional>

class QScrollArea;

namespace zorv {

class DesktopTextField;
class MobileTouchScroll;
struct RouteState;

class MobileSpaceDetailController : public SpaceDetailDialogController {
    Q_OBJECT
public:
    explicit MobileSpaceDetailController(std::optional<QString> spaceId);
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void navigateToKeyDetail();
    void navigateToServerConfig();
    // Switches to this space when it is not current, then opens "/mobile/import/source".
    QCoro::Task<> navigateToImport();
    // The three cases of the sync server card: "configured", "none" or "typed".
    QString serverCardCase() const;
};

class MobileSpaceDetailView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileSpaceDetailView(MobileSpaceDetailController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    MobileSpaceDetailController *detailController() const;
    // A part by name: "MobileSpaceHero", "MobileSpaceNameTile", "MobileSpaceNameEditor",
    // "MobileSpaceServerCard", "MobileSpaceKeyCard", "MobileSpaceImportCard", ...
    QWidget *part(const QString &name) const;
    // The labels of the info tiles and section labels shown, top to bottom.
    QStringList rows() const;
    // An info tile's value by its label.
    QString value(const QString &label) const;
    QStringList heroPills() const;
    DesktopTextField *nameField() const { return _nameField; }
    QString bodyState() const { return _state; } // "loading", "missing" or "space"
    // Presses a button of the name editor ("取消" or "保存").
    void pressEditor(const QString &label);
    static QCoro::Task<> showModifySyncModeDialog(QWidget *context);

protected:
    void build() override;

private:
    QWidget *heroCard();
    QWidget *nameCard();
    QWidget *syncServerCard();
    QScrollArea *_scroll = nullptr;
    MobileTouchScroll *_pull = nullptr;
    DesktopTextField *_nameField = nullptr;
    QHash<QString, QWidget *> _editorButtons;
    QString _state;
};

} // namespace zorv
