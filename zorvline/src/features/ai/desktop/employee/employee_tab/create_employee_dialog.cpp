/*
 * Shows the form for a new employee and passes its values to the employee list controller.
 * makeFrame() joins a CreateEmployeeController, the form and the two buttons; the controller
 * starts loading devices and model configurations as soon as its view is initialised. The widgets
 * write what the user enters into the controller, and syncForm() writes the controller's choices
 * back into the combo boxes. submit() copies the values, closes the dialog and then creates the
 * employee, so the creation goes on after the form has gone.
 */
#include "features/ai/desktop/employee/employee_tab/create_employee_dialog.h"
#include "moc_create_employee_dialog.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_combo_box.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "features/ai/service/ai_logger.h"
#include "zorvline_shared/log_util.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

// Declared by hand, so the signature must match the definition or the link fails.
void showShellToast(QWidget *context, const QString &text);

CreateEmployeeController::CreateEmployeeController(EmployeeListController *list, QObject *parent)
    : ui::MvcContextController(parent), _list(list) {}

// The callback given to makeFrame() goes first and the shell's toast is the fallback. With neither
// a callback nor a context the text is dropped.
void CreateEmployeeController::toast(const QString &text) const {
    if (onToast)
        onToast(text);
    else if (context)
        showShellToast(context, text);
}

// The base class goes first, because loadResources() calls updateView() before it first waits. The
// load is not awaited, so the dialog appears without a delay.
void CreateEmployeeController::onInitState(QWidget *ctx, ui::MvcView *view) {
    ui::MvcContextController::onInitState(ctx, view);
    fireAndForget(loadResources());
}

// Loads the lists and picks the starting model. The dialog can be closed during the wait, so the
// coroutine holds its own copy of _alive and tests it before it touches a member again.
QCoro::Task<> CreateEmployeeController::loadResources() {
    const auto alive = _alive;
    setIsLoading(true);
    updateView();
    try {
        // A missing list is thrown so that it takes the same path as a failed load: it is logged,
        // and the loading state still ends.
        if (!_list)
            throw std::runtime_error("员工列表已关闭");
        // The list can go away during the wait independently of this controller, so it is tested
        // again afterwards through a guarded pointer.
        QPointer<EmployeeListController> list = _list;
        auto loading = list->loadCreateEmployeeResources();
        co_await std::move(loading);
        if (!*alive)
            co_return;
        // The first configuration marked as selected wins, otherwise the first in the list. Of A,
        // B and C with B and C marked, B is taken; with none marked, A; an empty list leaves no
        // choice, which the form shows as the default model.
        chosenConfig.reset();
        if (list) {
            const QList<AIConfigInfo> &configs = list->aiConfigs();
            for (const AIConfigInfo &c : configs)
                if (c.isSelected) {
                    chosenConfig = c;
                    break;
                }
            if (!chosenConfig && !configs.isEmpty())
                chosenConfig = configs.first();
        }
    } catch (...) {
        // The error may arrive after the controller was destroyed, so even the failure path checks
        // before it goes on to the members below.
        if (!*alive)
            co_return;
        LogUtil::print(QStringLiteral("加载创建员工资源失败: ") + AILogger::errorText(std::current_exception()));
    }
    // Reached after a failed load too, so the form leaves its loading state and can still be used
    // with the automatic device and the default model.
    ++_loads;
    setIsLoading(false);
    updateView();
}

// Checks the name, closes the dialog and then creates the employee. A name of blanks is trimmed to
// nothing, so it is refused with a toast and the dialog stays open.
QCoro::Task<> CreateEmployeeController::submit() {
    const QString name = nameText.trimmed();
    if (name.isEmpty()) {
        toast(QStringLiteral("请输入员工名称"));
        co_return;
    }
    // Everything needed after the close is copied into locals, which live in the coroutine and not
    // in this object.
    QPointer<EmployeeListController> list = _list;
    const std::optional<QString> device = chosenDeviceId;
    const std::optional<AIConfigInfo> config = chosenConfig;
    const QString description = descriptionText.trimmed();
    // The dialog and this controller go with the close: nothing of them is used after it.
    if (closeDialog)
        closeDialog();
    // The dialog is closed by now, so without a list the coroutine simply ends and no employee is
    // created.
    if (!list)
        co_return;
    // An empty description is passed as "not given" and not as an empty string.
    auto creating = list->createEmployee(device, description.isEmpty() ? std::nullopt : std::optional<QString>(description), config, name);
    co_await std::move(creating);
}

// Matches parts of the configuration's name, not of its model, and the first hit wins. A name
// holding both "gpt" and "deepseek" gets the primary colour because "gpt" is tested earlier. An
// unknown name gets the muted colour.
QColor CreateEmployeeController::getModelColor(const DesktopTheme &theme, const AIConfigInfo &config) {
    const QString name = config.name.toLower();
    // The name has been lowered, so the search words must be lower case as well. They are read as
    // UTF-8 because one of them is Chinese.
    auto has = [&](const char *a, const char *b = nullptr) {
        return name.contains(QString::fromUtf8(a)) || (b && name.contains(QString::fromUtf8(b)));
    };
    if (has("gpt", "openai"))
        return DesktopLayoutTokens::primaryColor(theme);
    if (has("claude", "anthropic"))
        return DesktopLayoutTokens::amberColor(theme);
    if (has("gemini", "google"))
        return DesktopLayoutTokens::blueColor(theme);
    if (has("deepseek"))
        return DesktopLayoutTokens::violetColor(theme);
    if (has("qwen", "通义"))
        return DesktopLayoutTokens::primaryStrongColor(theme);
    return DesktopLayoutTokens::mutedColor(theme);
}

// The host device gets the monitor whatever its system is. For the others the system name is
// searched in lower case, so "Android 14" gives the smartphone, and a missing or unknown name ends
// at the monitor.
QString CreateEmployeeController::getDeviceIcon(const pilot::LanDeviceInfo &device) {
    if (device.isHost)
        return QStringLiteral("monitor");
    const QString os = device.os.value_or(QString()).toLower();
    for (const char *desktop : {"windows", "mac", "darwin", "linux"})
        if (os.contains(QLatin1String(desktop)))
            return QStringLiteral("monitor");
    if (os.contains(QLatin1String("android")))
        return QStringLiteral("smartphone");
    if (os.contains(QLatin1String("ios")) || os.contains(QLatin1String("iphone")))
        return QStringLiteral("smartphone");
    return QStringLiteral("monitor");
}

// Joins the parts that are known. Type "desktop", system "linux" and no address give "desktop ·
// linux"; with nothing known the id stands in, so the line is not blank.
QString CreateEmployeeController::getDeviceSubtitle(const pilot::LanDeviceInfo &device) {
    QStringList parts;
    for (const std::optional<QString> &p : {device.type, device.os, device.ip})
        if (p && !p->isEmpty())
            parts << *p;
    return parts.isEmpty() ? device.id : parts.join(QStringLiteral(" · "));
}

// A name that is set but empty counts as missing, so the combo box entry has some text to show.
QString CreateEmployeeController::deviceLabel(const pilot::LanDeviceInfo &device) {
    return device.name && !device.name->isEmpty() ? *device.name : device.id;
}

QString CreateEmployeeController::configLabel(const AIConfigInfo &config) {
    return config.name + QStringLiteral(" (") + config.model.value_or(QString()) + u')';
}

// The controller keeps just the id and looks the device up on each call. There is no result when
// nothing was chosen, when the list is gone, or when the device is no longer among those online.
std::optional<pilot::LanDeviceInfo> CreateEmployeeController::chosenDevice() const {
    if (!chosenDeviceId || !_list)
        return std::nullopt;
    for (const pilot::LanDeviceInfo &d : _list->onlineDevices())
        if (d.id == *chosenDeviceId)
            return d;
    return std::nullopt;
}

// ---- dialog

namespace {

// Size, weight and colour function are captured by value, because the style function is called
// with a theme after this helper has returned.
DesktopText *createDialogText(const QString &text, double size, int weight, std::function<QColor(const DesktopTheme &)> color) {
    return new DesktopText(text, [size, weight, color](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = color(c);
        return s;
    });
}

// A circle 6 wide starting at 3 leaves 3 on each side of the 12 pixel square, so the dot sits in
// the middle. The pixmap is filled first because a new QPixmap has undefined content.
QIcon createDialogDot(const QColor &color) {
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(3, 3, 6, 6));
    return QIcon(pm);
}

// The colour is drawn into the pixmap, so the icon keeps it until fillChoices() makes a new one.
QIcon createDialogIcon(const QString &name, const QColor &color) {
    return QIcon(LucideIconRenderer::pixmap(LucideIconRequest{name, 16, color, std::nullopt, 2.0}));
}

} // namespace

// Sets up the bare layout; the fields come with the first build(), which needs the controller.
CreateEmployeeDialog::CreateEmployeeDialog(CreateEmployeeController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("createEmployeeDialog"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
}

// The constructor takes no other controller type, so the cast holds. The result can be null, and
// build() tests for that.
CreateEmployeeController *CreateEmployeeDialog::createController() const {
    return static_cast<CreateEmployeeController *>(controller());
}

void CreateEmployeeDialog::build() {
    CreateEmployeeController *c = createController();
    if (!c)
        return;
    // The form is there from the start, so that what is typed while the devices and
    // configurations load is kept; only the two choices wait for them.
    if (!_form)
        buildForm();
    // The count covers the time before the first load has finished, when a build() could otherwise
    // take the still empty lists for the loaded ones.
    const bool loading = c->isLoading() || c->completedLoads() == 0;
    _devices->setEnabled(!loading);
    _models->setEnabled(!loading);
    if (loading) {
        // Loading can bring several builds, so the ring is added once and then reused.
        if (!_spinner) {
            _spinner = new ComposerProgressRing(16, 14);
            _spinner->setObjectName(QStringLiteral("createEmployeeLoading"));
            _choiceHeader->addWidget(_spinner);
        }
        // Gives the disabled boxes their fixed first entry meanwhile. _filled stays false, so they
        // are filled again when the load is done.
        fillChoices();
        return;
    }
    // Deleting a widget takes it out of its layout, and deleting null does nothing, so later
    // builds pass here without harm. The pointer is reset so that it does not dangle.
    delete _spinner;
    _spinner = nullptr;
    // The boxes are filled once with the loaded lists. Later builds, such as the one after a
    // choice, go straight to syncForm() and leave the entries alone.
    if (!_filled) {
        fillChoices();
        _filled = true;
    }
    syncForm();
}

// Entry 0 of both boxes is the automatic choice and carries no item data. The handlers in
// buildForm() rely on that: invalid data means that nothing particular was chosen.
void CreateEmployeeDialog::fillChoices() {
    CreateEmployeeController *c = createController();
    const DesktopTheme &theme = currentDesktopTheme();
    // This runs several times while loading, so old entries are cleared first or they would appear
    // twice. Clearing also loses the current index, which syncForm() sets again.
    _devices->clear();
    _devices->addItem(createDialogIcon(QStringLiteral("sparkles"), DesktopLayoutTokens::primaryStrongColor(theme)), QStringLiteral("自动分配"));
    // Without a list the loop runs over an empty one, and the automatic entry remains the sole
    // choice.
    for (const pilot::LanDeviceInfo &d : c->listController() ? c->listController()->onlineDevices() : QList<pilot::LanDeviceInfo>())
        _devices->addItem(createDialogIcon(CreateEmployeeController::getDeviceIcon(d), DesktopLayoutTokens::primaryStrongColor(theme)),
                          CreateEmployeeController::deviceLabel(d), d.id);
    _models->clear();
    _models->addItem(createDialogIcon(QStringLiteral("sparkles"), DesktopLayoutTokens::primaryStrongColor(theme)), QStringLiteral("使用默认模型"));
    if (c->listController()) {
        const QList<AIConfigInfo> &configs = c->listController()->aiConfigs();
        // The data is the position in aiConfigs(), one less than the position in the box:
        // configuration 0 is entry 1.
        for (int i = 0; i < configs.size(); ++i)
            _models->addItem(createDialogDot(CreateEmployeeController::getModelColor(theme, configs[i])),
                             CreateEmployeeController::configLabel(configs[i]), i);
    }
}

// Makes the fields and connects them to the controller. Called once, as build() tests _form, and
// before anything that uses the combo boxes or _choiceHeader.
void CreateEmployeeDialog::buildForm() {
    CreateEmployeeController *c = createController();
    const DesktopTheme &theme = currentDesktopTheme();
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The kit's thin themed bars, not the platform's plain ones.
    makeThinScrollBars(scroll);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto muted = [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); };
    auto text = [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); };
    auto group = [&](const QString &title, bool first) {
        if (!first)
            v->addSpacing(8); // 16 between groups
        v->addWidget(createDialogText(title, 13, 700, text));
    };
    auto label = [&](const QString &title) { v->addWidget(createDialogText(title, 12, 500, muted)); };

    group(QStringLiteral("基础信息"), true);
    label(QStringLiteral("名称"));
    DesktopInputDecoration deco = DesktopLayoutTokens::desktopFieldDecoration(theme);
    deco.hintText = QStringLiteral("输入员工名称");
    _name = new DesktopTextField(deco);
    _name->setObjectName(QStringLiteral("createEmployeeName"));
    // The text is set before the signal is connected, so the starting value is not sent back to
    // the controller.
    _name->setText(c->nameText);
    // The handlers below belong to the dialog and may outlast the controller, so they reach it
    // through a guarded pointer.
    QPointer<CreateEmployeeController> guard(c);
    connect(_name, &DesktopTextField::textChanged, this, [guard](const QString &t) {
        if (guard)
            guard->nameText = t;
    });
    // Enter in the name field does the same as the create button, including the check for an empty
    // name.
    connect(_name, &DesktopTextField::submitted, this, [guard] {
        if (guard)
            fireAndForget(guard->submit());
    });
    v->addWidget(_name);
    label(QStringLiteral("描述"));
    _description = new QPlainTextEdit(c->descriptionText);
    _description->setObjectName(QStringLiteral("createEmployeeDescription"));
    _description->setPlaceholderText(QStringLiteral("输入员工描述（可选）"));
    // Tab moves on to the next field instead of putting a tab character into the description.
    _description->setTabChangesFocus(true);
    const int lh = _description->fontMetrics().lineSpacing();
    // Room for three lines plus 18 pixels: a line spacing of 16 gives a height of 66.
    _description->setFixedHeight(lh * 3 + 18);
    EmployeeDetailStyle::styleField(_description);
    makeThinScrollBars(_description);
    connect(_description, &QPlainTextEdit::textChanged, this, [guard, this] {
        if (guard && _description)
            guard->descriptionText = _description->toPlainText();
    });
    v->addWidget(_description);

    v->addSpacing(8);
    // Kept as a member because build() appends the progress ring later. The stretch after the
    // title pushes the ring to the right end.
    _choiceHeader = new QHBoxLayout;
    _choiceHeader->setSpacing(8);
    _choiceHeader->addWidget(createDialogText(QStringLiteral("设备分配"), 13, 700, text));
    _choiceHeader->addStretch(1);
    v->addLayout(_choiceHeader);
    label(QStringLiteral("分配设备"));
    _devices = new QComboBox;
    _devices->setObjectName(QStringLiteral("createEmployeeDevice"));
    _devices->setPlaceholderText(QStringLiteral("选择要部署的设备"));
    makeKitComboBox(_devices);
    // The signal activated comes from the user's choice and not from setCurrentIndex(), so
    // syncForm() can set the box without calling this handler.
    connect(_devices, &QComboBox::activated, this, [guard, this](int index) {
        if (!guard || !_devices)
            return;
        const QVariant id = _devices->itemData(index);
        // Entry 0 has no data, so picking it clears the device and leaves the assignment
        // automatic.
        guard->chosenDeviceId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
        // Asks for a new build, whose syncForm() brings the hint under the box in line with the
        // new device.
        guard->updateView();
    });
    v->addWidget(_devices);
    // The hint has its own holder so that syncForm() can hide it as a whole when no device is
    // known.
    _hintHolder = new QWidget;
    auto *hv = new QVBoxLayout(_hintHolder);
    hv->setContentsMargins(0, 0, 0, 0);
    _hint = createDialogText(QString(), 12, 400, [](const DesktopTheme &t) { return DesktopLayoutTokens::faintColor(t); });
    _hint->setObjectName(QStringLiteral("createEmployeeDeviceHint"));
    hv->addWidget(_hint);
    v->addWidget(_hintHolder);

    group(QStringLiteral("AI 模型"), false);
    label(QStringLiteral("AI模型"));
    _models = new QComboBox;
    _models->setObjectName(QStringLiteral("createEmployeeModel"));
    _models->setPlaceholderText(QStringLiteral("选择AI模型"));
    makeKitComboBox(_models);
    connect(_models, &QComboBox::activated, this, [guard, this](int index) {
        if (!guard || !_models)
            return;
        const QVariant at = _models->itemData(index);
        EmployeeListController *list = guard->listController();
        // The list may be gone or shorter than when the box was filled, so the position is checked
        // before use. Where it does not fit, and for entry 0, the choice falls back to the default
        // model.
        if (at.isValid() && list && at.toInt() < list->aiConfigs().size())
            guard->chosenConfig = list->aiConfigs().at(at.toInt());
        else
            guard->chosenConfig.reset();
        guard->updateView();
    });
    v->addWidget(_models);
    // Spare height goes below the last field, so the form stays together at the top.
    v->addStretch(1);
    scroll->setWidget(body);
    _form = scroll;
    layout()->addWidget(_form);
    QPointer<DesktopTextField> name(_name);
    // The focus is set from the event loop, after build() has returned, when the form has been
    // placed in its layout. The timer is tied to the dialog and the field is guarded, so an early
    // close does no harm.
    QTimer::singleShot(0, this, [name] {
        if (name)
            name->edit()->setFocus(Qt::OtherFocusReason);
    });
}

// Sets the boxes and the hint from the controller's state. It expects filled boxes, so build()
// calls it after fillChoices().
void CreateEmployeeDialog::syncForm() {
    CreateEmployeeController *c = createController();
    int deviceIndex = 0;
    if (c->chosenDeviceId)
        deviceIndex = std::max(0, _devices->findData(*c->chosenDeviceId));
    _devices->setCurrentIndex(deviceIndex);
    int modelIndex = 0;
    if (c->chosenConfig && c->listController()) {
        const QList<AIConfigInfo> &configs = c->listController()->aiConfigs();
        // The configuration is recognised by its uuid, since the controller holds a copy. The
        // entry is one further on because of the default at 0: a match at position 2 selects entry
        // 3, and no match leaves 0.
        for (int i = 0; i < configs.size(); ++i)
            if (configs[i].uuid == c->chosenConfig->uuid) {
                modelIndex = i + 1;
                break;
            }
    }
    _models->setCurrentIndex(modelIndex);
    const std::optional<pilot::LanDeviceInfo> device = c->chosenDevice();
    _hint->setText(device ? CreateEmployeeController::getDeviceSubtitle(*device) : QString());
    // The holder follows the lookup and not the id, so the hint also goes when the chosen device
    // cannot be found.
    _hintHolder->setVisible(device.has_value());
}

// Builds the controller, the form, the buttons and the frame, in that order, because each is
// needed by a later one. The caller gets the frame, which holds the rest.
QWidget *CreateEmployeeDialog::makeFrame(EmployeeListController *list, std::function<void(const QString &)> onToast) {
    auto *controller = new CreateEmployeeController(list);
    controller->onToast = std::move(onToast);
    auto *dialog = new CreateEmployeeDialog(controller);
    // The buttons reach the controller through this pointer at the time of the click, so
    // closeDialog may be set after they are made.
    QPointer<CreateEmployeeController> guard(controller);
    auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                      .onPressed = [guard] {
                                          if (guard && guard->closeDialog)
                                              guard->closeDialog();
                                      }});
    cancel->setObjectName(QStringLiteral("createEmployeeCancel"));
    auto *create = new DesktopButton({.label = QStringLiteral("创建"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                      .onPressed = [guard] {
                                          if (guard)
                                              fireAndForget(guard->submit());
                                      }});
    create->setObjectName(QStringLiteral("createEmployeeSubmit"));
    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("创建员工");
    s.icon = QStringLiteral("bot");
    s.content = dialog;
    s.actions = {cancel, create};
    s.width = 460;
    s.height = 520;
    s.scrollWhenLow = true;
    auto *frame = new DesktopDialogFrame(s);
    frame->setObjectName(QStringLiteral("createEmployeeFrame"));
    makeThinScrollBarsWithin(frame);
    // The frame owns the controller, so closing the dialog ends both. A load still waiting then
    // finds this out through its copy of _alive.
    controller->setParent(frame);
    QPointer<DesktopDialogFrame> frameGuard(frame);
    // Set last, because it needs the finished frame. The guard makes a second call do nothing once
    // the frame is gone. Cancel and create share this callback and close with the same value.
    controller->closeDialog = [frameGuard] {
        if (frameGuard)
            closeDesktopDialog(frameGuard, QVariant(true));
    };
    return frame;
}

// The builder copies the callback but holds the list as a plain pointer, so the list must still
// exist when the dialog is built. The dialog's result is not used, since submit() does the work
// itself.
QCoro::Task<> CreateEmployeeDialog::show(QWidget *context, EmployeeListController *list, std::function<void(const QString &)> onToast) {
    std::function<QWidget *()> builder = [list, onToast]() { return makeFrame(list, onToast); };
    auto shown = showDesktopDialog(context, builder);
    co_await std::move(shown);
}

} // namespace zorv
