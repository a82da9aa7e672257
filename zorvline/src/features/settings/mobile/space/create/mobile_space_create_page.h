#pragma once
// The phone space creation wizard ("/mobile/space/create"): the desktop wizard's state and
// rules in a phone page. The official server without a sign-in leads to "/mobile/login"; the new
// space becomes the current one, its upgrade steps and first full sync are queued when it has a
// server type, and the wizard gives way to "/mobile".
#include "features/settings/ui/space/create/space_create_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopTextField;
class SpaceServerCard;
struct RouteState;

class MobileSpaceCreateController : public SpaceCreateController {
    Q_OBJECT
public:
    MobileSpaceCreateController() = default;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    // "前往登录" of the official form: the sign-in comes back to the wizard.
    void openSignInForCreate();

protected:
    void openSignIn() override;
    std::pair<QString, QString> officialCredentials() const override;
    QCoro::Task<> afterStored(SpaceConfig config) override;
    void closeWithTrue() override;
};

class MobileSpaceCreateView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileSpaceCreateView(MobileSpaceCreateController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    MobileSpaceCreateController *wizard() const;

    QString title() const { return _title; }
    DesktopButton *primaryButton() const { return _primary; }
    DesktopButton *backButton() const { return _back; }
    DesktopButton *testButton() const { return _test; }
    // "自动生成密钥", "导入密钥", "前往登录", "公开", "非公开", "S3/OSS/COS", "MinIO", "密钥帮助".
    QWidget *button(const QString &label) const { return _buttons.value(label); }
    // The lasting fields by input name (as the desktop wizard names them).
    DesktopTextField *field(const QString &name) const { return _fields.value(name); }
    QList<SpaceServerCard *> serverCards() const;
    QWidget *content() const { return _content; }
    // The texts of the step shown, in order.
    QStringList contentTexts() const;
    // Presses the app bar's back control.
    void pressBack();

    // The three overlays of the key step.
    static QCoro::Task<> showImportKeySheet(QPointer<QWidget> context, QPointer<MobileSpaceCreateController> controller);
    static QCoro::Task<> showScanKeyDialog(QWidget *context);

protected:
    void build() override;

private:
    void buildFields();
    void keepFields();
    QWidget *stepIndicator();
    QWidget *folderStep();
    QWidget *serverStep();
    QWidget *serverSettingsStep();
    QWidget *keyStep();
    QWidget *heading(const QString &title, const QString &subtitle, QWidget *trailing = nullptr);
    void addField(QVBoxLayout *column, const QString &name, const QString &label, const QString &hint, const QString &icon);
    QWidget *choiceTile(const QString &name, const QString &icon, const QString &label, bool selected,
                        std::function<void()> onTap);

    QHash<QString, DesktopTextField *> _fields;
    QHash<QString, QWidget *> _buttons;
    QWidget *_frame = nullptr;
    QWidget *_content = nullptr;
    QScrollArea *_scroll = nullptr;
    DesktopButton *_primary = nullptr;
    DesktopButton *_back = nullptr;
    DesktopButton *_test = nullptr;
    QString _title;
    QString _shape;
    int _shownStep = -1;
};

} // namespace zorv
