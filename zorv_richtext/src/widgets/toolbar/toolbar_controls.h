#pragma once
// The pieces the formatting toolbars are made of: the square icon button (desktop 34 with a
// 19 icon, phone 40 with a 22 icon), the text button of a drop-down menu, the divider, the
// menu panel with its rows, the colours they share, and the end-of-frame step the menus use.
#include "zorv_richtext/integration/zorv_toolbar_item_registry.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QAbstractButton>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace zorv::richtext {

class ZorvLucideToolbarIcon;
class EditorOverlayHost;

inline const QString kToolbarMenuRouteName = QStringLiteral("zorv-richtext-toolbar-menu");

// Theme roles the editor theme may lack, with their stand-ins.
QColor toolbarPrimaryContainer(const EditorTheme &theme);   // primary
QColor toolbarOnPrimaryContainer(const EditorTheme &theme); // on-primary
QColor toolbarOnSurfaceVariant(const EditorTheme &theme);   // on-surface
QColor toolbarOutlineVariant(const EditorTheme &theme);     // on-background (on-surface here)
QColor toolbarDimmedForeground(const EditorTheme &theme);   // on-surface at alpha 96

// The registry's items and the toolbar's own (the registry wins on an id), by order, then id.
std::vector<ZorvToolbarItem> effectiveToolbarItemsOf(const ZorvToolbarItemRegistry *registry,
                                                    const std::vector<ZorvToolbarItem> &own);

// Draws a tinted toolbar icon with its top-left at the point, sharp at the widget's pixel ratio.
void paintToolbarIcon(QPainter &painter, const QWidget *widget, const QString &name, double size, const QColor &color,
                      QPointF topLeft);

// Runs the step after the current event has been handled (the end of the frame), unless the
// guard is gone by then.
void runAtEndOfFrame(QObject *guard, std::function<void()> step);

// A square button with a tinted toolbar icon; drawn on the primary container while active.
class ToolbarIconButton : public QAbstractButton {
public:
    struct Metrics {
        int extent = 34;
        double radius = 6;
        double iconSize = 19;
    };
    static Metrics desktop() { return {}; }
    static Metrics mobile() { return {40, 10, 22}; }

    ToolbarIconButton(const QString &iconName, const EditorTheme &theme, Metrics metrics = desktop(),
                      QWidget *parent = nullptr);
    void setIconName(const QString &iconName);
    QString iconName() const;
    void setActive(bool active);
    bool isActive() const { return _active; }
    // Colours the icon while the button is enabled and not active.
    void setTint(std::optional<QColor> tint);
    std::optional<QColor> tint() const { return _tint; }
    void setLabel(const QString &label);
    QString label() const { return toolTip(); }
    // The icon colour drawn now and the background (transparent when none).
    QColor iconColor() const;
    QColor backgroundColor() const;
    ZorvLucideToolbarIcon *icon() const { return _icon; }
    void setTheme(const EditorTheme &theme);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void syncIcon();

    EditorTheme _theme;
    Metrics _metrics;
    ZorvLucideToolbarIcon *_icon = nullptr;
    bool _active = false;
    bool _hovered = false;
    std::optional<QColor> _tint;
};

// A drop-down button with text: a leading icon (optional), the label cut with an ellipsis and
// a chevron, a fixed width and 34 high; dimmed draws it in the disabled colour while enabled.
class ToolbarMenuTextButton final : public QAbstractButton {
public:
    ToolbarMenuTextButton(int width, std::optional<QString> leadingIcon, const EditorTheme &theme,
                          QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const { return _label; }
    void setLeadingIcon(const QString &icon);
    std::optional<QString> leadingIcon() const;
    void setDimmed(bool dimmed);
    bool isDimmed() const { return _dimmed; }
    void setActive(bool active);
    QColor foregroundColor() const;
    // The label as drawn.
    QString shownLabel() const;
    void setTheme(const EditorTheme &theme);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void sync();
    EditorTheme _theme;
    int _width;
    QString _label;
    ZorvLucideToolbarIcon *_leading = nullptr;
    ZorvLucideToolbarIcon *_chevron = nullptr;
    bool _dimmed = false;
    bool _active = false;
    bool _hovered = false;
};

// An 8 × 34 box with a centred line 1 wide and 18 high.
class ToolbarDivider final : public QWidget {
public:
    explicit ToolbarDivider(const EditorTheme &theme, QWidget *parent = nullptr);
    void setTheme(const EditorTheme &theme);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EditorTheme _theme;
};

// One row of a toolbar menu.
struct ToolbarMenuEntry {
    enum class Kind { item, separator, custom };
    Kind kind = Kind::item;
    QString key;   // object name of the row
    QString label;
    QString tooltip; // the label when empty
    std::optional<QString> icon;
    double iconBox = 0; // a square box around the icon (0: the icon's size)
    double iconSize = 19;
    double gap = 12;
    bool progress = false; // a circular progress indicator in the icon's place
    bool checked = false;
    bool selected = false; // drawn in the selected state
    bool enabled = true;
    std::optional<QColor> iconTint;
    std::optional<QColor> preview; // an 18 × 18 colour square instead of the icon
    QWidget *custom = nullptr;     // Kind::custom: the widget itself
    std::function<void()> onPressed;

    static ToolbarMenuEntry separator() {
        ToolbarMenuEntry e;
        e.kind = Kind::separator;
        return e;
    }
};

// Entry text, icon and disabled colours of the toolbar menus.
QColor toolbarMenuTextColor(const EditorTheme &theme);
QColor toolbarMenuIconColor(const EditorTheme &theme);
QColor toolbarMenuDisabledColor(const EditorTheme &theme);
QColor toolbarMenuSeparatorColor(const EditorTheme &theme);

class ToolbarMenuRow final : public QWidget {
public:
    ToolbarMenuRow(ToolbarMenuEntry entry, int width, const EditorTheme &theme, QWidget *parent = nullptr);
    const ToolbarMenuEntry &entry() const { return _entry; }
    // The one highlight of the menu, under the mouse or moved there by keys.
    bool isHighlighted() const { return _hovered; }
    void setHighlighted(bool highlighted);
    QColor textColor() const;
    QColor iconColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ToolbarMenuEntry _entry;
    EditorTheme _theme;
    ZorvLucideToolbarIcon *_icon = nullptr;
    ZorvLucideToolbarIcon *_check = nullptr;
    bool _hovered = false;
    bool _pressed = false;
};

// The menus' frame: radius 10, a 1-wide border, inner padding 6, raised; rows are 12 narrower
// than the panel.
class ToolbarMenuPanel final : public QWidget {
public:
    static constexpr int shadowMargin = 8;
    ToolbarMenuPanel(int width, const EditorTheme &theme, QWidget *parent = nullptr);
    void setEntries(const std::vector<ToolbarMenuEntry> &entries);
    // The rows in order (separators included).
    QList<ToolbarMenuRow *> rows() const;
    ToolbarMenuRow *row(const QString &key) const;
    int panelWidth() const { return _width; }
    QWidget *body() const { return _body; }
    // The keys of the open menu: the arrows, Tab, Home/End and Page keys move the highlight over
    // the enabled entries, Enter and Space run the highlighted one; true when the key was taken.
    bool handleKey(QKeyEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int _width;
    EditorTheme _theme;
    QWidget *_body = nullptr;
};

// One open menu of a toolbar, shown as a route of the window's overlay host under its anchor.
class ToolbarMenuHandle {
public:
    ~ToolbarMenuHandle();
    bool isOpen() const;
    ToolbarMenuPanel *panel() const;
    // Shows the panel under the anchor (clamped into the window); onClosed runs once however
    // it closes.
    void open(QWidget *anchor, ToolbarMenuPanel *panel, std::function<void()> onClosed = {});
    void close();

private:
    QPointer<EditorOverlayHost> _host;
    quint64 _route = 0;
    QPointer<ToolbarMenuPanel> _panel;
};

} // namespace zorv::richtext
