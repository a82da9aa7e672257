/*
 * Lets the user pick, clear or type in a text colour from a toolbar button, and supplies the
 * colour lists, hex conversion and wording this needs. Toolbar state enters through setState,
 * which is stored and turned into menu entries whenever the menu opens or the state changes under
 * an open menu. A pressed entry goes through closeMenuAndRun, so the menu closes before the
 * toolbar controller is called or the custom colour dialog appears. The dialog reports at most one
 * value, handed on when its overlay route closes. Colours travel as qint64 holding an unsigned
 * 32-bit AARRGGBB number, and an empty optional means no colour.
 */
#include "widgets/toolbar/text_color_menu.h"

#include "widgets/material_icon_button.h"
#include "widgets/popup/block_toolbar_icon_button.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "zorv_richtext/widgets/zorv_lucide_toolbar_icon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace zorv::richtext {

// The list is built once, on the first call, and callers share it by reference. Its order sets the
// position of the swatches in the menu grid, and its values are fully opaque, which matters
// because isPresetTextColor compares the alpha byte too.
const std::vector<ZorvDefaultToolbarTextColorOption> &zorvDefaultToolbarTextColorOptions() {
    static const std::vector<ZorvDefaultToolbarTextColorOption> options = {
        {QStringLiteral("黑色"), 0xFF111827}, {QStringLiteral("深灰"), 0xFF374151}, {QStringLiteral("岩灰"), 0xFF455A64},
        {QStringLiteral("红色"), 0xFFD32F2F}, {QStringLiteral("橙色"), 0xFFF57C00}, {QStringLiteral("黄色"), 0xFFFBC02D},
        {QStringLiteral("绿色"), 0xFF388E3C}, {QStringLiteral("墨绿"), 0xFF0F766E}, {QStringLiteral("青色"), 0xFF0097A7},
        {QStringLiteral("蓝色"), 0xFF1976D2}, {QStringLiteral("紫色"), 0xFF7B1FA2}, {QStringLiteral("粉色"), 0xFFC2185B},
    };
    return options;
}

// These light fills are separate from the text presets, so isPresetTextColor does not recognise
// them: a text colour of 0xFFFFF59D counts as custom.
const std::vector<ZorvDefaultToolbarTextColorOption> &zorvMobileToolbarBackgroundColorOptions() {
    static const std::vector<ZorvDefaultToolbarTextColorOption> options = {
        {QStringLiteral("浅黄"), 0xFFFFF59D}, {QStringLiteral("浅绿"), 0xFFC8E6C9}, {QStringLiteral("浅蓝"), 0xFFBBDEFB},
        {QStringLiteral("浅紫"), 0xFFE1BEE7}, {QStringLiteral("浅红"), 0xFFFFCDD2}, {QStringLiteral("浅灰"), 0xFFE5E7EB},
    };
    return options;
}

// The cast keeps the low 32 bits and the padding keeps leading zeros, so the result has eight
// digits with alpha first: 0xFF0097A7 gives "FF0097A7" and 0x000097A7 gives "000097A7". No "#" is
// added; callers that want one put it in front.
QString toolbarHexColor(qint64 value) {
    return QStringLiteral("%1").arg(quint32(value), 8, 16, QLatin1Char('0')).toUpper();
}

// The whole number must match, alpha included: 0xFFD32F2F is a preset, while 0x80D32F2F, the same
// red at half opacity, is not. A value that was sign-extended to a negative qint64 would match
// nothing here.
bool isPresetTextColor(qint64 value) {
    for (const ZorvDefaultToolbarTextColorOption &option : zorvDefaultToolbarTextColorOptions())
        if (option.value == value)
            return true;
    return false;
}

// The mixed flag wins over the colour: a selection with several colours never marks the custom row
// as active, even if textColor holds a value. The check for a value also has to come before the
// dereference.
bool isCustomTextColorActive(const ToolbarState &state) {
    return state.textColor && !state.textColorMixed && !isPresetTextColor(*state.textColor);
}

// Chooses a black or white check mark by the relative luminance of the swatch, ignoring alpha. The
// preset 0xFFFBC02D comes to about 0.58, above 0.55, and gets black; 0xFFF57C00 comes to about
// 0.34 and gets white.
QColor textColorCheckColor(const QColor &color) {
    // Undoes the sRGB gamma curve, since the weights below apply to linear light. The channel is
    // expected in the range 0 to 1, as redF() and its siblings return it.
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const double luminance =
        0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    return luminance > 0.55 ? QColor(Qt::black) : QColor(Qt::white);
}

// Accepts RRGGBB or AARRGGBB in either case, with an optional "#" or "0x" and surrounding blanks;
// everything else, empty text and the three-digit short form included, gives nullopt. "#336699"
// loses its "#", becomes "FF336699" and returns 0xFF336699.
std::optional<qint64> parseToolbarHexColor(const QString &text) {
    QString value = text.trimmed();
    if (value.startsWith(u'#'))
        value = value.mid(1);
    else if (value.toLower().startsWith(QLatin1String("0x")))
        value = value.mid(2);
    // The prefix has to be gone before this length test. "0x3366" is six characters long but only
    // four digits, and is refused because it has already shrunk to "3366".
    if (value.size() == 6)
        value.prepend(QLatin1String("FF"));
    // The pattern is needed besides toUInt, which itself accepts a "0x" prefix in base 16:
    // "0x0x336699" is cut to "0x336699", eight characters that toUInt would read as a number.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{8}$"));
    if (value.size() != 8 || !pattern.match(value).hasMatch())
        return std::nullopt;
    bool ok = false;
    const quint32 parsed = value.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Widening from quint32 keeps the result positive, so 0xFFD32F2F typed by hand equals the
    // preset's value.
    return qint64(parsed);
}

// Builds the wording for the button, the clear row and the custom row from one state. Three cases
// are told apart: mixed, no colour, and one colour, the last split again into preset and custom.
// With 0xFF336699 and formatting not allowed, the button reads "文字颜色 #FF336699（不可用）".
TextColorTexts textColorTexts(const ToolbarState &state) {
    const QString suffix = QStringLiteral("不可用");
    const bool can = state.canFormatText;
    TextColorTexts t;
    const QString hex = state.textColor ? toolbarHexColor(*state.textColor) : QString();
    const bool custom = state.textColor && !isPresetTextColor(*state.textColor);
    // Mixed is settled first and returns, so the code below can treat textColor as the one colour
    // of the selection. It also makes the local custom flag agree with isCustomTextColorActive
    // from here on.
    if (state.textColorMixed) {
        t.buttonTooltip = can ? QStringLiteral("文字颜色（混合）") : QStringLiteral("文字颜色（混合，") + suffix + u'）';
        t.clearLabel = QStringLiteral("清除混合文字颜色") + (can ? QString() : suffix);
        t.customTooltip =
            can ? QStringLiteral("自定义文字颜色（混合）") : QStringLiteral("自定义文字颜色（混合，") + suffix + u'）';
        t.customLabel = QStringLiteral("自定义颜色（混合）");
        return t;
    }
    if (!state.textColor) {
        t.buttonTooltip = QStringLiteral("文字颜色") + (can ? QString() : suffix);
        t.clearLabel = can ? QStringLiteral("无文字颜色") : QStringLiteral("清除文字颜色") + suffix;
    } else {
        t.buttonTooltip = QStringLiteral("文字颜色 #") + hex + (can ? QString() : u'（' + suffix + u'）');
        t.clearLabel = QStringLiteral("清除文字颜色 #") + hex + (can ? QString() : u'（' + suffix + u'）');
    }
    // A preset leaves the custom row with its plain text, because the row shows a hex value only
    // for a colour that the grid cannot mark as selected.
    if (custom) {
        t.customTooltip = QStringLiteral("自定义文字颜色 #") + hex + (can ? QString() : u'（' + suffix + u'）');
        t.customLabel = QStringLiteral("自定义颜色 #") + hex;
    } else {
        t.customTooltip = QStringLiteral("自定义文字颜色") + (can ? QString() : suffix);
        t.customLabel = QStringLiteral("自定义颜色");
    }
    return t;
}

// Starts from the shared texts and, when formatting is not allowed, replaces two of them with
// fixed wording that names neither the hex value nor the mixed state. The button tooltip and the
// custom label keep the shared text.
TextColorTexts mobileTextColorTexts(const ToolbarState &state) {
    TextColorTexts t = textColorTexts(state);
    if (!state.canFormatText) {
        t.clearLabel = QStringLiteral("清除文字颜色不可用");
        t.customTooltip = QStringLiteral("自定义文字颜色不可用");
    }
    return t;
}

// ---- custom colour dialog ----

namespace {

QColor colorDialogSurface(const EditorTheme &theme) { return theme.surfaceContainer.value_or(theme.surface); }

QColor colorDialogBorder(const EditorTheme &theme) {
    return withAlphaOf(theme.outlineVariant.value_or(theme.outline), theme.isDark ? 96 : 112);
}

// In the error state both the resting and the focused border take the error colour, so moving
// focus in or out of the field does not hide the error.
QString colorFieldStyle(const EditorTheme &theme, bool error) {
    const QColor border = error ? popupMenuErrorColor(theme) : colorDialogBorder(theme);
    const QColor focus = error ? popupMenuErrorColor(theme) : theme.primary;
    return QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 6px 8px; color: %3; "
                          "background: transparent; } QLineEdit:focus { border: 1.5px solid %2; }")
        .arg(border.name(QColor::HexArgb), focus.name(QColor::HexArgb), theme.onSurface.name(QColor::HexArgb));
}

} // namespace

// Builds the dialog once, with mobile choosing the title size, the button language and whether
// input is filtered while typing. An initial value is shown as "#" and eight digits, a form
// parseToolbarHexColor reads back unchanged, so applying without an edit returns the same colour.
CustomTextColorDialog::CustomTextColorDialog(std::optional<qint64> initial, bool mobile, const EditorTheme &theme,
                                             QWidget *parent)
    : QWidget(parent), _theme(theme) {
    setObjectName(QStringLiteral("zorv-richtext-custom-text-color-dialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    _title = new QLabel(QStringLiteral("自定义文字颜色"), this);
    _title->setFont(popupFont(theme, mobile ? 18 : 20, 500));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.onSurface.name(QColor::HexArgb)));
    column->addWidget(_title);
    column->addSpacing(16);
    _fieldLabel = new QLabel(QStringLiteral("十六进制颜色"), this);
    _fieldLabel->setFont(popupFont(theme, 12, 400));
    _fieldLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(theme.onSurfaceVariant.value_or(theme.onSurface).name(QColor::HexArgb)));
    column->addWidget(_fieldLabel);
    column->addSpacing(4);
    _field = new QLineEdit(initial ? QStringLiteral("#") + toolbarHexColor(*initial) : QString(), this);
    _field->setObjectName(QStringLiteral("zorv-richtext-custom-text-color-field"));
    _field->setAccessibleName(QStringLiteral("十六进制颜色"));
    _field->setPlaceholderText(QStringLiteral("#336699"));
    _field->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
    _field->setMinimumWidth(280);
    _field->setFont(popupFont(theme, 14, 400));
    _field->setStyleSheet(colorFieldStyle(theme, false));
    if (mobile) {
        // Only these characters reach the field, typed or pasted.
        connect(_field, &QLineEdit::textChanged, this, [this](const QString &text) {
            // The x is let through for the "0x" prefix. The filter looks at single characters
            // only, so text such as "#xx12" passes here and is turned down by submit.
            static const QRegularExpression refused(QStringLiteral("[^#0-9a-fA-FxX]"));
            if (!text.contains(refused))
                return;
            // The cursor has to be read before setText, which moves it to the end. It then steps
            // back by the refused characters on its left: in "33 66" with the cursor at 3, one
            // blank is dropped and the cursor lands at 2.
            const int cursor = _field->cursorPosition();
            const int before = int(text.left(cursor).count(refused));
            QString kept = text;
            kept.remove(refused);
            // This emits textChanged again. The nested call finds nothing to refuse and returns at
            // the check above, which ends the recursion.
            _field->setText(kept);
            _field->setCursorPosition(cursor - before);
        });
    }
    column->addWidget(_field);
    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("zorv-richtext-custom-text-color-error"));
    _error->setFont(popupFont(theme, 12, 400));
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(popupMenuErrorColor(theme).name(QColor::HexArgb)));
    _error->hide();
    column->addSpacing(4);
    column->addWidget(_error);
    column->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(mobile ? QStringLiteral("取消") : QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("zorv-richtext-custom-text-color-cancel"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px; }")
                              .arg(theme.primary.name(QColor::HexArgb)));
    auto *apply = new QPushButton(mobile ? QStringLiteral("应用") : QStringLiteral("Apply"), this);
    apply->setObjectName(QStringLiteral("zorv-richtext-custom-text-color-apply"));
    apply->setCursor(Qt::PointingHandCursor);
    apply->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 18px; "
                                        "padding: 8px 20px; }")
                             .arg((theme.isDark ? QColor(0xFF381E72u) : QColor(Qt::white)).name(QColor::HexArgb),
                                  theme.primary.name(QColor::HexArgb)));
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    column->addLayout(buttons);
    _cancel = cancel;
    _apply = apply;
    // Cancelling reports nullopt, which the menu's callback takes as leaving the colour alone. It
    // does not clear the colour.
    connect(cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    connect(apply, &QPushButton::clicked, this, [this] { submit(); });
    connect(_field, &QLineEdit::returnPressed, this, [this] { submit(); });
}

// Serves both the apply button and the Return key. Unreadable text keeps the dialog open for
// another try; only a parsed value reaches finish.
void CustomTextColorDialog::submit() {
    const std::optional<qint64> value = parseToolbarHexColor(_field->text());
    if (!value) {
        // Stays shown until the dialog closes.
        _error->setText(kHexColorErrorText);
        _error->show();
        _field->setStyleSheet(colorFieldStyle(_theme, true));
        // The error label was hidden and took no room in the layout, so the dialog has to grow
        // once it appears.
        adjustSize();
        return;
    }
    finish(value);
}

// The flag is set before the callback runs, so a second click, or a call made while the callback
// is closing the dialog, reports nothing more.
void CustomTextColorDialog::finish(std::optional<qint64> value) {
    if (_finished)
        return;
    _finished = true;
    if (onFinished)
        onFinished(value);
}

void CustomTextColorDialog::paintEvent(QPaintEvent *) {
    paintPanelSurface(this, 10, colorDialogSurface(_theme), colorDialogBorder(_theme));
}

// Accepting the press ends it here. Qt would otherwise pass it on to the parent widget, and a
// click on the dialog's blank area would act on what lies beneath.
void CustomTextColorDialog::mousePressEvent(QMouseEvent *event) { event->accept(); }

// Returns the route's id, or 0 when no overlay host or window is found, in which case onResult is
// never called. Otherwise onResult runs from the route's onClosed, with nullopt if the dialog went
// away without finish, for example because its opener was destroyed.
quint64 showCustomTextColorDialog(QWidget *context, std::optional<qint64> initial, bool mobile,
                                  const EditorTheme &theme, std::function<void(std::optional<qint64>)> onResult) {
    EditorOverlayHost *host = context ? EditorOverlayHost::of(context) : nullptr;
    if (!host || !host->window())
        return 0;
    QWidget *window = host->window();
    auto *dialog = new CustomTextColorDialog(initial, mobile, theme);
    dialog->adjustSize();
    // Limiting the size to the window also keeps the offsets below from turning negative. A 320 ×
    // 240 dialog in an 800 × 600 window is placed at (240, 180).
    const QSize size = dialog->size().boundedTo(window->size());
    dialog->setGeometry(
        QRect(QPoint((window->width() - size.width()) / 2, (window->height() - size.height()) / 2), size));
    // The value is reported once, when the route (and with it the field) has gone.
    auto result = std::make_shared<std::optional<qint64>>();
    // The id is known only after push returns, yet the callbacks are made before it. They share
    // this cell and read it when they run, so it must be filled before the dialog can finish.
    auto routeId = std::make_shared<quint64>(0);
    QPointer<EditorOverlayHost> hostRef(host);
    dialog->onFinished = [result, routeId, hostRef](std::optional<qint64> value) {
        *result = value;
        if (hostRef)
            hostRef->remove(*routeId);
    };
    EditorOverlayHost::RouteOptions options;
    options.name = kCustomTextColorRouteName;
    options.barrierDismissible = true;
    options.barrierColor = QColor(0, 0, 0, mobile ? 80 : 60);
    options.onClosed = [result, onResult] {
        if (onResult)
            onResult(*result);
    };
    *routeId = host->push(dialog, std::move(options));
    // A dialog whose opener has gone has nothing to apply its value to: it closes.
    QObject::connect(context, &QObject::destroyed, host, [hostRef, routeId] {
        if (hostRef)
            hostRef->remove(*routeId);
    });
    dialog->show();
    dialog->field()->setFocus(Qt::OtherFocusReason);
    return *routeId;
}

// ---- swatch ----

TextColorSwatchButton::TextColorSwatchButton(ZorvDefaultToolbarTextColorOption option, bool selected,
                                             const EditorTheme &theme, QWidget *parent)
    : QAbstractButton(parent), _option(std::move(option)), _selected(selected), _theme(theme) {
    setFixedSize(34, 34);
    setToolTip(_option.name + QStringLiteral(" #") + toolbarHexColor(_option.value));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves, which paintEvent needs
    // because it reads underMouse().
    setAttribute(Qt::WA_Hover);
}

QColor TextColorSwatchButton::borderColor() const {
    return _selected ? _theme.primary : toolbarOutlineVariant(_theme);
}

void TextColorSwatchButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (_selected) {
        painter.setBrush(toolbarPrimaryContainer(_theme));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    } else if (isEnabled() && underMouse()) {
        painter.setBrush(minimalToolbarHoverOverlayColor(_theme));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // The opacity is set after the background, so it applies to the swatch, its border and the
    // check, but not to the selection fill.
    painter.setOpacity(drawingOpacity());
    const double w = borderWidth();
    // The outline is drawn centred on its path, so the path is moved in by half the width to keep
    // the stroke within a 20 × 20 square. With a width of 2 the path starts at 8 and is 18 wide,
    // and the stroke reaches from 7 to 27.
    const QRectF square(7 + w / 2, 7 + w / 2, 20 - w, 20 - w);
    painter.setBrush(_option.color());
    painter.setPen(QPen(borderColor(), w));
    painter.drawRoundedRect(square, 4, 4);
    if (_selected)
        paintToolbarIcon(painter, this, QStringLiteral("check"), 14, textColorCheckColor(_option.color()), QPointF(10, 10));
}

// ---- menu button ----

TextColorMenuButton::TextColorMenuButton(ToolbarController &toolbarController, const EditorTheme &theme,
                                         QWidget *parent)
    : ToolbarIconButton(QStringLiteral("type"), theme, desktop(), parent), _toolbarController(&toolbarController),
      _menu(std::make_unique<ToolbarMenuHandle>()) {
    setObjectName(QStringLiteral("zorv-toolbar-text-color"));
    // Always pressable, also when formatting is not allowed.
    connect(this, &QAbstractButton::clicked, this, [this] { toggleMenu(); });
}

TextColorMenuButton::~TextColorMenuButton() {
    // Its owner may be going as well (a toolbar deletes its buttons): the menu closed now tells no one.
    onMenuOpenChanged = nullptr;
    _menu->close();
}

// Can be called with an unchanged state: the label, the active mark and the tint are simply set
// again, but an open menu is rebuilt only on a real change. The new state has to be stored before
// that, since menuEntries reads it from the field.
void TextColorMenuButton::setState(const ToolbarState &state) {
    const bool changed = !(state == _state);
    _state = state;
    setLabel(textColorTexts(state).buttonTooltip);
    setActive(state.textColor.has_value() || state.textColorMixed);
    // The icon takes the text colour only when there is exactly one and it may be changed. A mixed
    // selection still shows as active, but without a tint.
    if (state.canFormatText && state.textColor && !state.textColorMixed)
        setTint(QColor::fromRgba(QRgb(quint32(*state.textColor))));
    else
        setTint(std::nullopt);
    if (changed && isMenuOpen())
        rebuildMenu();
}

bool TextColorMenuButton::isMenuOpen() const { return _menu->isOpen(); }

ToolbarMenuPanel *TextColorMenuButton::menuPanel() const { return _menu->panel(); }

// Gives the swatches of the open menu in preset order, the order in which they were added to the
// grid, and an empty list while the menu is closed.
QList<TextColorSwatchButton *> TextColorMenuButton::swatches() const {
    if (!isMenuOpen() || !_grid)
        return {};
    QList<TextColorSwatchButton *> out;
    for (QObject *child : _grid->children())
        if (auto *swatch = dynamic_cast<TextColorSwatchButton *>(child))
            out << swatch;
    return out;
}

ToolbarMenuRow *TextColorMenuButton::clearRow() const {
    ToolbarMenuPanel *panel = menuPanel();
    return panel ? panel->row(QStringLiteral("zorv-toolbar-text-color-clear")) : nullptr;
}

ToolbarMenuRow *TextColorMenuButton::customRow() const {
    ToolbarMenuPanel *panel = menuPanel();
    return panel ? panel->row(QStringLiteral("zorv-toolbar-text-color-custom")) : nullptr;
}

// Whether to open or close is decided when the deferred call runs, not at the click. Two clicks
// queued together therefore open the menu and close it again. Nothing happens if the button has
// been deleted or hidden by then.
void TextColorMenuButton::toggleMenu() {
    QPointer<TextColorMenuButton> self(this);
    runAtEndOfFrame(this, [self] {
        if (!self || !self->isVisible())
            return;
        if (self->isMenuOpen())
            self->closeMenuNow();
        else
            self->openMenu();
    });
}

void TextColorMenuButton::closeMenuNow() {
    if (!isMenuOpen())
        return;
    _menu->close();
}

// Fills the panel before opening it. The close callback holds the button through a QPointer,
// because the destructor closes the menu too, and listeners hear of the opening only after the
// menu has been opened.
void TextColorMenuButton::openMenu() {
    auto *panel = new ToolbarMenuPanel(240, _theme);
    panel->setObjectName(QStringLiteral("zorv-toolbar-text-color-menu"));
    panel->setEntries(menuEntries());
    QPointer<TextColorMenuButton> self(this);
    _menu->open(this, panel, [self] {
        if (self && self->onMenuOpenChanged)
            self->onMenuOpenChanged(false);
    });
    if (onMenuOpenChanged)
        onMenuOpenChanged(true);
}

// Replaces the entries within the same panel, so the menu stays open. The old swatches must not be
// kept by callers, since menuEntries makes a new grid each time.
void TextColorMenuButton::rebuildMenu() {
    if (ToolbarMenuPanel *panel = menuPanel())
        panel->setEntries(menuEntries());
}

// Runs in two deferred steps: first the menu closes, then the action follows in a later callback.
// The click handler of the swatch or row has thus returned before its menu goes away. If the
// button is gone or hidden at either step, the action is dropped.
void TextColorMenuButton::closeMenuAndRun(std::function<void()> action) {
    QPointer<TextColorMenuButton> self(this);
    runAtEndOfFrame(this, [self, action] {
        if (!self || !self->isVisible())
            return;
        self->closeMenuNow();
        runAtEndOfFrame(self, [self, action] {
            if (self && self->isVisible())
                action();
        });
    });
}

// Makes a fresh set of entries from the stored state. The callbacks keep a plain pointer to the
// controller and reach it only while the button still exists, so the controller has to outlive the
// button.
std::vector<ToolbarMenuEntry> TextColorMenuButton::menuEntries() {
    const ToolbarState &state = _state;
    const TextColorTexts texts = textColorTexts(state);
    const bool can = state.canFormatText;
    ToolbarController *controller = _toolbarController;
    QPointer<TextColorMenuButton> self(this);
    std::vector<ToolbarMenuEntry> entries;

    // The preset grid: 208 wide in 4 of padding, 4 square cells a row, 8 apart, each with its
    // swatch button in the middle.
    constexpr int gridWidth = 208, gap = 8, columns = 4;
    // Three gaps of 8 leave 184 of the 208, so a cell is 46 wide and a 34 wide button sits 6 in
    // from its edge. Preset 5, in column 1 of row 1, is placed at (64, 64).
    constexpr int cell = (gridWidth - (columns - 1) * gap) / columns;
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("zorv-toolbar-text-color-grid"));
    // The height counts three fixed rows, 162 in all, which fits the twelve presets. A thirteenth
    // would begin at 172, outside the grid, so a longer list needs a new row count here.
    grid->setFixedSize(4 + gridWidth + 4, 4 + 3 * cell + 2 * gap + 4);
    const std::vector<ZorvDefaultToolbarTextColorOption> &options = zorvDefaultToolbarTextColorOptions();
    for (size_t i = 0; i < options.size(); ++i) {
        const ZorvDefaultToolbarTextColorOption &option = options[i];
        // An empty textColor equals no option, so without a colour no swatch is selected.
        const bool selected = state.textColor == option.value && !state.textColorMixed;
        auto *swatch = new TextColorSwatchButton(option, selected, _theme, grid);
        swatch->setEnabled(can);
        swatch->move(4 + int(i % columns) * (cell + gap) + (cell - 34) / 2,
                     4 + int(i / columns) * (cell + gap) + (cell - 34) / 2);
        const qint64 value = option.value;
        connect(swatch, &QAbstractButton::clicked, swatch,
                [self, controller, value] {
                    if (self)
                        self->closeMenuAndRun([controller, value] { controller->setTextColorValue(value); });
                });
    }
    _grid = grid;
    ToolbarMenuEntry gridEntry;
    gridEntry.kind = ToolbarMenuEntry::Kind::custom;
    gridEntry.custom = grid;
    entries.push_back(gridEntry);
    entries.push_back(ToolbarMenuEntry::separator());

    // Holds the colour only when the selection has exactly one. The clear row uses it as its icon
    // tint and the custom row as its preview.
    const std::optional<QColor> single =
        state.textColor && !state.textColorMixed ? std::optional<QColor>(QColor::fromRgba(QRgb(quint32(*state.textColor))))
                                                 : std::nullopt;
    ToolbarMenuEntry clear;
    clear.key = QStringLiteral("zorv-toolbar-text-color-clear");
    clear.label = texts.clearLabel;
    clear.icon = QStringLiteral("eraser");
    clear.gap = 10;
    clear.enabled = can;
    if (can && single)
        clear.iconTint = single;
    clear.onPressed = [self, controller] {
        if (self)
            self->closeMenuAndRun([controller] { controller->clearTextColor(); });
    };
    entries.push_back(clear);
    entries.push_back(ToolbarMenuEntry::separator());

    ToolbarMenuEntry custom;
    custom.key = QStringLiteral("zorv-toolbar-text-color-custom");
    custom.label = texts.customLabel;
    custom.tooltip = texts.customTooltip;
    custom.gap = 10;
    custom.enabled = can;
    const bool customActive = isCustomTextColorActive(state);
    custom.selected = customActive;
    custom.checked = customActive;
    if (customActive)
        custom.preview = single;
    else
        custom.icon = QStringLiteral("palette");
    // The dialog starts from the current colour even if it is a preset, so a preset can be
    // adjusted by hand. It is copied here, along with the theme, because the callback runs later,
    // when the stored state may have moved on.
    const std::optional<qint64> initial = state.textColor;
    const EditorTheme theme = _theme;
    custom.onPressed = [self, controller, initial, theme] {
        if (!self)
            return;
        self->closeMenuAndRun([self, controller, initial, theme] {
            showCustomTextColorDialog(self, initial, false, theme, [self, controller](std::optional<qint64> value) {
                // Dropped when the button has gone meanwhile.
                if (value && self && self->isVisible())
                    controller->setTextColorValue(*value);
            });
        });
    };
    entries.push_back(custom);
    return entries;
}

} // namespace zorv::richtext
