#pragma once
// The space creation wizard in its two frames: the page at "/desktop/space/create"
// (title bar "创建工作空间", a centred card) and the dialog "创建空间" of the settings
// window. Both show the step indicator, the step content and the footer from the
// bound controller; the text fields last across rebuilds so typing keeps focus.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopSegmentedNav;
class DesktopText;
class DesktopTextField;
class SpaceCreateController;
class SpaceServerCard;
class SpaceStepIndicator;
struct RouteState;

class SpaceCreateWizardView : public ui::MvcView {
    Q_OBJECT
public:
    SpaceCreateController *wizard() const;
    bool isDialogForm() const { return _dialogForm; }

    SpaceStepIndicator *indicator() const { return _indicator; }
    DesktopButton *primaryButton() const { return _primary; }
    DesktopButton *backButton() const { return _back; }
    // The fields by their input: "name", "privateServerUrl", "privateEmail", "privatePassword",
    // "s3Endpoint", "s3AccessKey", "s3SecretKey", "s3Bucket", "s3Region", "webdavUrl",
    // "webdavUsername", "webdavPassword", "keyId", "secret".
    DesktopTextField *field(const QString &name) const { return _fields.value(name); }
    QList<SpaceServerCard *> serverCards() const;
    SpaceServerCard *serverCard(const std::optional<QString> &value) const;
    DesktopButton *testButton() const { return _test; }
    // The buttons of the step shown, by their label ("选择", "重新自动生成", "自动生成密钥", "导入密钥", "前往登录").
    DesktopButton *button(const QString &label) const;
    DesktopButton *helpButton() const { return _help; }
    DesktopSegmentedNav *keyTypeSelector() const { return _keyType; }
    DesktopSegmentedNav *s3TypeSelector() const { return _s3Type; }
    DesktopText *storagePathText() const { return _pathText; }
    QWidget *content() const { return _content; }
    // The texts shown in the step content, in order (for tests and captures).
    QStringList contentTexts() const;

protected:
    SpaceCreateWizardView(SpaceCreateController *controller, bool dialogForm, QWidget *parent = nullptr);
    void build() override;

private:
    void buildOnce();
    void rebuildContent();
    void updateFooter();
    void keepFields();
    QWidget *folderStep();
    QWidget *serverStep();
    QWidget *serverSettingsStep();
    QWidget *keyStep();
    QWidget *serverForm(const QString &type);
    QWidget *titleBlock(const QString &title, const QString &description, QWidget *trailing = nullptr);
    DesktopButton *outlinedButton(const QString &icon, const QString &label, std::function<void()> onPressed);
    void addField(QVBoxLayout *column, const QString &name, const QString &label, const QString &hint, const QString &icon);

    bool _dialogForm;
    QHash<QString, DesktopTextField *> _fields;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_indicatorSlot = nullptr;
    QVBoxLayout *_contentSlot = nullptr;
    SpaceStepIndicator *_indicator = nullptr;
    QWidget *_content = nullptr;
    DesktopButton *_primary = nullptr;
    DesktopButton *_back = nullptr;
    DesktopButton *_test = nullptr;
    DesktopButton *_help = nullptr;
    DesktopSegmentedNav *_keyType = nullptr;
    DesktopSegmentedNav *_s3Type = nullptr;
    DesktopText *_pathText = nullptr;
    QHash<QString, DesktopButton *> _buttons;
    int _shownStep = -1;
};

class DesktopSpaceCreateView : public SpaceCreateWizardView {
    Q_OBJECT
public:
    explicit DesktopSpaceCreateView(SpaceCreateController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
};

class CreateSpaceDialog : public SpaceCreateWizardView {
    Q_OBJECT
public:
    explicit CreateSpaceDialog(SpaceCreateController *controller, QWidget *parent = nullptr);
    // True when a space was created; none when the dialog was closed otherwise.
    static QCoro::Task<std::optional<bool>> show(QWidget *context);
    // The dialog open now, or none.
    static CreateSpaceDialog *current();
    QSize sizeHint() const override { return QSize(700, 550); }
};

// The route "/desktop/space/create" and the settings window's create-space dialog.
void installSpaceCreatePages();

} // namespace zorv
