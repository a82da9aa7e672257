#pragma once
// One space in detail: its name (renamed in place), folder path with a copy button,
// sync server (opening the server configuration), creation time and, for a keyed
// space, its key type (opening the key configuration).
#include "core/space/space_config.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zorv {

class DesktopButton;
class DesktopTextController;
class DesktopTextField;

class SpaceDetailDialogController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit SpaceDetailDialogController(QString spaceId);
    QString spaceId;
    std::optional<SpaceConfig> space;
    DesktopTextController *nameController;
    bool isEditingName = false;

    std::optional<Json> getKeyConfig() const;
    QString getKeyTypeLabel() const;

    void onInit(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> refresh();
    void startEditingName();
    void cancelEditingName();
    QCoro::Task<> saveName();
    void toast(const QString &text) const;
};

class SpaceDetailDialog : public ui::MvcView {
    Q_OBJECT
public:
    explicit SpaceDetailDialog(SpaceDetailDialogController *controller, QWidget *parent = nullptr);
    static QCoro::Task<> show(QWidget *context, QString spaceId);
    // Opens the server configuration of a space; logs one line until the server dialog is there.
    static std::function<void(QWidget *context, const QString &spaceId)> &openServerConfig();

    SpaceDetailDialogController *detailController() const;
    QStringList texts() const;
    QWidget *part(const QString &name) const; // "SpaceNameCard", "SpaceServerCard", "SpaceKeyCard", "SpacePathCopy", ...
    DesktopTextField *nameField() const { return _nameField; }
    QSize sizeHint() const override { return QSize(800, 600); }

protected:
    void build() override;

private:
    QWidget *_body = nullptr;
    QWidget *_content = nullptr;
    DesktopTextField *_nameField = nullptr;
};

} // namespace zorv
