#pragma once
// The "配置" tab on screen: the basic-information, system-prompt, model and device cards, in
// two columns from a width of 720 and in one below it, and the bind-device dialog.
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QScrollArea;

namespace zorv {

class DesktopButton;
class DesktopText;
class EmployeeConfigController;
class InlineEditField;

// Lays its four cards out in two columns (left: 0 and 1, right: 2 and 3) when at least
// 720 wide, else one column in order.
class EmployeeConfigCards : public QWidget {
    Q_OBJECT
public:
    static constexpr int twoColumnWidth = 720;
    explicit EmployeeConfigCards(QList<QWidget *> cards, QWidget *parent = nullptr);
    bool isTwoColumns() const { return _two; }
    void arrange(int width);
    // Puts `card` where the card at `index` is, and deletes that one.
    void replaceCard(int index, QWidget *card);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> _cards;
    bool _two = false;
    bool _arranged = false;
};

class EmployeeConfigView : public ui::MvcView {
    Q_OBJECT
public:
    explicit EmployeeConfigView(EmployeeConfigController *controller, QWidget *parent = nullptr);
    EmployeeConfigController *configController() const;

    EmployeeConfigCards *cards() const { return _cards; }
    InlineEditField *nameField() const { return _name; }
    InlineEditField *descriptionField() const { return _description; }
    InlineEditField *promptField() const { return _prompt; }
    DesktopButton *bindButton() const { return _bind; }
    QString shownText() const;

    void showBindDeviceDialog();

protected:
    void build() override;

private:
    QWidget *buildDeviceBindSection(const pilot::AiEmployeeEntity &employee);
    QWidget *buildModelCard(const pilot::AiEmployeeEntity &employee);
    QWidget *buildDeviceCard(const pilot::AiEmployeeEntity &employee);
    // While a field of the shown employee is being typed in, the page follows the record around
    // it instead of being made again: the field stays the same widget with the keyboard, so an
    // input method's composition under way goes on. False when the page must be made again.
    bool followRecordAroundTyping();
    void keepScroll();
    QScrollArea *_scroll = nullptr;
    EmployeeConfigCards *_cards = nullptr;
    QPointer<QWidget> _content;
    InlineEditField *_name = nullptr;
    InlineEditField *_description = nullptr;
    InlineEditField *_prompt = nullptr;
    DesktopText *_status = nullptr;
    DesktopButton *_bind = nullptr;
    QString _shownEmployee;
    // Where the page was scrolled to before a rebuild, kept while the rebuilt page is laid out
    // (its range grows as it is) until the user or the keyboard scrolls it elsewhere.
    std::optional<int> _keptScroll;
};

// The tab's click-to-edit fields on both layouts, each saved through the controller's
// saveField: the name (one line in the given size and weight), the description (one line,
// muted, an optional line height) and the system prompt (up to six lines).
// A field the user is typing in, carried over a rebuild of its page (another writer's record,
// a save of another field): the typing and the caret stay.
struct KeptInlineTyping {
    bool editing = false;
    QString text;
    int caret = -1;
};
KeptInlineTyping keepInlineTyping(InlineEditField *field);
void restoreInlineTyping(InlineEditField *field, const KeptInlineTyping &kept);

InlineEditField *employeeNameField(EmployeeConfigController *controller, const QString &name, double size, int weight);
InlineEditField *employeeDescriptionField(EmployeeConfigController *controller, const std::optional<QString> &description,
                                          std::optional<double> lineHeight);
InlineEditField *employeePromptField(EmployeeConfigController *controller, const std::optional<QString> &prompt);
// The bind dialog of the employee over the context; a pick binds through the controller.
void showEmployeeBindDeviceDialog(QWidget *context, EmployeeConfigController *controller, const pilot::AiEmployeeEntity &employee);

// The bind dialog: the current binding, the refreshable list of online devices without the
// bound one, each with "绑定", and "关闭".
class BindDeviceDialog : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        pilot::AiEmployeeEntity employee;
        QString thisDeviceId;
        EmployeeConfigController *controller = nullptr;
        std::function<void(const QString &deviceId, const QString &displayName)> onBind;
        std::function<void()> onClose;
    };
    explicit BindDeviceDialog(Settings settings, QWidget *parent = nullptr);

    bool isLoading() const { return _loading; }
    const QList<pilot::LanDeviceInfo> &devices() const { return _devices; }
    QList<pilot::LanDeviceInfo> candidates() const;
    // The text shown instead of the list, empty while rows or the progress show.
    QString emptyText() const;
    QList<DesktopButton *> bindButtons() const;
    DesktopButton *refreshButton() const { return _refresh; }
    QCoro::Task<> loadDevices();
    // The subtitle of a listed device: os, os version and ip, or "在线".
    static QString deviceSubtitle(const pilot::LanDeviceInfo &device);
    // The name handed to the bind callback: name, else ip, else "未知设备".
    static QString displayName(const pilot::LanDeviceInfo &device);

    // The dialog frame around a new dialog.
    static QWidget *makeFrame(Settings settings);

private:
    void rebuild();
    Settings _settings;
    bool _loading = true;
    QList<pilot::LanDeviceInfo> _devices;
    QPointer<QWidget> _body;
    QWidget *_bodyHolder = nullptr;
    DesktopButton *_refresh = nullptr;
    QString _emptyText;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

public:
    ~BindDeviceDialog() override { *_alive = false; }
};

} // namespace zorv
