#pragma once
// The text colour control of the toolbars: the twelve presets (and the phone panel's six
// background presets), the text form and parsing of a colour, the texts that depend on the
// selection's colour, the desktop drop-down menu with its end-of-frame ordering, and the
// custom colour dialog of both layouts.
#include "widgets/toolbar/toolbar_controls.h"
#include "zorv_richtext/controller/toolbar_controller.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QLabel;
class QAbstractButton;

namespace zorv::richtext {

struct ZorvDefaultToolbarTextColorOption {
    QString name;
    qint64 value = 0;
    QColor color() const { return QColor::fromRgba(QRgb(quint32(value))); }
};

const std::vector<ZorvDefaultToolbarTextColorOption> &zorvDefaultToolbarTextColorOptions();
// The phone format panel's background presets.
const std::vector<ZorvDefaultToolbarTextColorOption> &zorvMobileToolbarBackgroundColorOptions();

// Eight upper-case hexadecimal digits AARRGGBB.
QString toolbarHexColor(qint64 value);
bool isPresetTextColor(qint64 value);
bool isCustomTextColorActive(const ToolbarState &state);
// Black on colours whose relative luminance is above 0.55, else white.
QColor textColorCheckColor(const QColor &color);
// "#RRGGBB", "RRGGBB", "0xAARRGGBB" and the like, trimmed; none for anything else.
std::optional<qint64> parseToolbarHexColor(const QString &text);

inline const QString kHexColorErrorText = QStringLiteral("请输入 #RRGGBB 或 #AARRGGBB");

struct TextColorTexts {
    QString buttonTooltip;
    QString clearLabel; // also its tooltip
    QString customTooltip;
    QString customLabel;
};
// The desktop menu's texts (the phone panel's clear and custom rows read the same but for the
// unavailable forms, see mobileTextColorTexts).
TextColorTexts textColorTexts(const ToolbarState &state);
TextColorTexts mobileTextColorTexts(const ToolbarState &state);

// ---- custom colour dialog ----

inline const QString kCustomTextColorRouteName = QStringLiteral("zorv-richtext-custom-text-color");

class CustomTextColorDialog final : public QWidget {
public:
    // mobile: only "[#0-9a-fA-FxX]" reaches the field and the buttons read "取消" and "应用".
    CustomTextColorDialog(std::optional<qint64> initial, bool mobile, const EditorTheme &theme,
                          QWidget *parent = nullptr);
    QLineEdit *field() const { return _field; }
    QLabel *errorLabel() const { return _error; }
    QLabel *titleLabel() const { return _title; }
    QLabel *fieldLabel() const { return _fieldLabel; }
    QAbstractButton *cancelButton() const { return _cancel; }
    QAbstractButton *applyButton() const { return _apply; }
    // Parses the field: closes with the value, or shows the error and stays.
    void submit();
    std::function<void(std::optional<qint64>)> onFinished;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void finish(std::optional<qint64> value);
    EditorTheme _theme;
    QLabel *_title = nullptr;
    QLabel *_fieldLabel = nullptr;
    QLineEdit *_field = nullptr;
    QLabel *_error = nullptr;
    QAbstractButton *_cancel = nullptr;
    QAbstractButton *_apply = nullptr;
    bool _finished = false;
};

// Shows the dialog over the context's window and reports the value (none when cancelled or
// dismissed) once it has closed. Returns the route id (0 without a window).
quint64 showCustomTextColorDialog(QWidget *context, std::optional<qint64> initial, bool mobile,
                                  const EditorTheme &theme, std::function<void(std::optional<qint64>)> onResult);

// ---- desktop menu ----

// A 34 × 34 swatch of the menu's preset grid.
class TextColorSwatchButton final : public QAbstractButton {
public:
    TextColorSwatchButton(ZorvDefaultToolbarTextColorOption option, bool selected, const EditorTheme &theme,
                          QWidget *parent = nullptr);
    const ZorvDefaultToolbarTextColorOption &option() const { return _option; }
    bool isSelected() const { return _selected; }
    QColor borderColor() const;
    double borderWidth() const { return _selected ? 2 : 1; }
    double drawingOpacity() const { return isEnabled() ? 1.0 : 0.44; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZorvDefaultToolbarTextColorOption _option;
    bool _selected;
    EditorTheme _theme;
};

// The toolbar's fifth control: the "type" icon button and its menu.
class TextColorMenuButton final : public ToolbarIconButton {
public:
    TextColorMenuButton(ToolbarController &toolbarController, const EditorTheme &theme, QWidget *parent = nullptr);
    ~TextColorMenuButton() override;
    // The state the button shows (and its menu, when open, is rebuilt from).
    void setState(const ToolbarState &state);
    const ToolbarState &state() const { return _state; }
    bool isMenuOpen() const;
    ToolbarMenuPanel *menuPanel() const;
    // The menu's parts while it is open.
    QList<TextColorSwatchButton *> swatches() const;
    ToolbarMenuRow *clearRow() const;
    ToolbarMenuRow *customRow() const;
    // The press: opens or closes the menu at the end of the frame.
    void toggleMenu();
    void closeMenuNow();
    std::function<void(bool open)> onMenuOpenChanged;

private:
    void openMenu();
    void rebuildMenu();
    std::vector<ToolbarMenuEntry> menuEntries();
    // Closes the menu at the end of this frame, then runs the action at the end of the next.
    void closeMenuAndRun(std::function<void()> action);

    ToolbarController *_toolbarController;
    ToolbarState _state;
    std::unique_ptr<ToolbarMenuHandle> _menu;
    QPointer<QWidget> _grid;
};

} // namespace zorv::richtext
