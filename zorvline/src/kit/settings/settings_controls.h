#pragma once
// The small controls every settings page builds from: themed texts and icons,
// the buttons in their four looks, the switch, the drop-down, the spinner and
// the toast. Colours are worked out from the desktop theme at every paint, so a
// theme change shows without a rebuild.
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/icons/lucide_icon.h"

#include <QAbstractButton>
#include <QLayout>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QScrollArea;

class QLineEdit;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextController;
class DesktopTextField;
class LucideIcon;

using SettingsColor = std::function<QColor(const DesktopTheme &)>;

// Palette roles, for the builders below.
struct SettingsInk {
    static SettingsColor text();
    static SettingsColor muted();
    static SettingsColor faint();
    static SettingsColor primary();
    static SettingsColor primaryStrong();
    static SettingsColor error();
    static SettingsColor fixed(QColor color);
};

// A text of that size and weight, `maxLines` lines at most (0: no limit), with an ellipsis.
DesktopText *settingsText(const QString &text, double size, int weight, SettingsColor color, int maxLines = 1,
                          std::optional<double> lineHeight = std::nullopt);
// An icon in a colour worked out at every paint.
LucideIcon *settingsIcon(const QString &name, double size, SettingsColor color);

enum class SettingsButtonKind {
    filled,         // the primary colour
    outlined,       // a line in the colour around a transparent fill
    text,           // no fill, no line
    dangerFilled,   // the error colour
    dangerOutlined, // the error colour's line and text
};

struct SettingsButtonOptions {
    SettingsButtonKind kind = SettingsButtonKind::filled;
    QString icon;
    QString label;
    QString tooltip;
    std::optional<double> iconSize;
    bool compact = false; // smaller insets (card buttons)
    double radius = 8;
};
DesktopButtonStyle settingsButtonStyle(const DesktopTheme &c, SettingsButtonKind kind, bool compact = false,
                                       double radius = 8);
DesktopButton *settingsButton(const SettingsButtonOptions &options, std::function<void()> onPressed);
// A 28-pixel icon button of the lists and toolbars.
DesktopButton *settingsIconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                                  double iconSize = 18);
// Shows a spinner of `size` in place of the button's icon while busy (and disables it).
void setSettingsButtonBusy(DesktopButton *button, bool busy, double size = 14);

// The on/off switch of the settings rows.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(bool on = false, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 22); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A drop-down: the chosen entry's label (or the hint) and a chevron; a press opens a menu of
// the entries under it and calls back with the chosen value.
class SettingsDropDown : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString label;
        QVariant value;
        QString icon; // a Lucide name; none when empty
    };
    struct Settings {
        QList<Entry> entries;
        QVariant value; // invalid: none chosen
        QString hint;
        QString prefixIcon;
        double height = 38;
        double textSize = 13;
        std::function<void(const QVariant &)> onChanged;
    };
    explicit SettingsDropDown(Settings settings, QWidget *parent = nullptr);

    const QVariant &value() const { return _settings.value; }
    void setValue(const QVariant &value);
    // The label shown: the chosen entry's, or the hint.
    QString shownText() const;
    const QList<Entry> &entries() const { return _settings.entries; }
    // Opens the menu; completes with the choice (also when it is the value already shown).
    QCoro::Task<> openMenu();
    // As if the user chose the entry of that value from the menu.
    void choose(const QVariant &value);
    bool isMenuOpen() const { return _menuOpen; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Settings _settings;
    bool _hovered = false;
    bool _menuOpen = false;
};

// The spinning arc of loading states.
QWidget *settingsSpinner(double size, SettingsColor color = {});

// A text field with the kit's decoration, optionally with a clear button at its end shown
// while it holds text. `onChanged` runs on every edit.
struct SettingsFieldOptions {
    QString label;
    QString hint;
    QString prefixIcon;
    bool clearButton = false;
    std::function<void(const QString &)> onChanged;
};
DesktopTextField *settingsField(const QString &text, const SettingsFieldOptions &options);
// Turns a field's clear button on or off (it shows only while the field holds text).
void setSettingsFieldClearable(DesktopTextField *field, bool clearable);
// A field bound both ways to a text controller.
DesktopTextField *settingsBoundField(DesktopTextController *controller, const SettingsFieldOptions &options);
// Keeps the buttons at the end of the field's box (hidden ones leave their room) and its text clear of them.
void attachSettingsFieldButtons(DesktopTextField *field, QList<DesktopButton *> buttons);

// The toasts of the settings pages; every text shown is also kept for tests.
struct SettingsToast {
    static void show(QWidget *context, const QString &text);
    // A toast that stays until removed ("正在下载..."); null without an overlay.
    static QWidget *showLoading(QWidget *context, const QString &text);
    static void remove(QWidget *toast);
    static QStringList &shown();
};

// A row of items that wraps onto further lines: `spacing` between items, `runSpacing`
// between lines; each line aligned to the start, or to the end.
class SettingsWrapLayout : public QLayout {
public:
    explicit SettingsWrapLayout(QWidget *parent = nullptr, int spacing = 8, int runSpacing = 8, bool alignEnd = false);
    ~SettingsWrapLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> _items;
    int _spacing, _runSpacing;
    bool _alignEnd;
};

// A yes/no question with a filled confirming button in the error colour: true only for that button.
QCoro::Task<bool> settingsConfirmDanger(QWidget *context, QString title, QString message, QString confirmText);

// Scrolls the widget into the scroll view's sight one turn later, once its layout has placed it,
// and keeps it there while the layout settles (a result box made under a form's fold by a
// button in the footer).
void scrollSettingsWidgetIntoSight(QScrollArea *scroll, QWidget *widget);

// Opens a web address with the system's handler; true when it could (tests stand in for it).
std::function<bool(const QUrl &)> &settingsUrlOpener();

// A widget that repaints whenever the desktop theme changes.
class SettingsPainted : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPainted(QWidget *parent = nullptr);
};

// Widgets side by side by their stretch factors, one under another while narrower than `below`.
class SettingsAdaptiveRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsAdaptiveRow(int below, int spacing, QWidget *parent = nullptr);
    void addWidget(QWidget *widget, int stretch = 1, Qt::Alignment alignment = {});
    bool isColumn() const { return _column; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *_box;
    int _below;
    bool _column = false;
};

} // namespace zorv
