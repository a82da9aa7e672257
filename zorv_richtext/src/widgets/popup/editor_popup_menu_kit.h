#pragma once
// The one look of the editor's popup menus and floating toolbars: surface, border, shadow and
// divider colours by theme brightness, the 32-high menu row, dividers and section headers, the
// floating toolbar surface, the layout of an inline toolbar above a block, and the holder that
// closes open editor popup menus when the editor scrolls, changes or goes away.
#include "zorv_richtext/widgets/editor_theme.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace zorv::richtext {

class EditorOverlayHost;

inline const QString kEditorPopupMenuRouteName = QStringLiteral("zorv-richtext-popup-menu");

QColor minimalMenuSurfaceColor(const EditorTheme &theme);
QColor minimalMenuBorderColor(const EditorTheme &theme);
QColor minimalMenuDividerColor(const EditorTheme &theme);
QColor minimalMenuHoverColor(const EditorTheme &theme);
QColor minimalMenuSelectedColor(const EditorTheme &theme);
// The scheme's shadow colour (black: the editor's scheme has none) at alpha 30.
QColor popupMenuShadowColor(const EditorTheme &theme);
// The scheme's error colour; the stock one of the theme's brightness stands in.
QColor popupMenuErrorColor(const EditorTheme &theme);
// On-surface-variant, or on-surface when the scheme has none.
QColor popupMenuMutedColor(const EditorTheme &theme);
// A menu's rounded, bordered surface in the editor's menu colours (the slash menu, the touch
// link menu).
class MenuSurfaceWidget : public QWidget {
public:
    explicit MenuSurfaceWidget(EditorTheme theme, QWidget *parent = nullptr)
        : QWidget(parent), _theme(std::move(theme)) {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EditorTheme _theme;
};

// Text of a panel's label and field in the theme's colours, never the application's palette
// (a dark editor can stand in a light window): the field's text in on-surface over the panel's
// own surface, its hint muted; `borderRules` holds the field's border and padding declarations.
void setPanelLabelColor(QWidget *label, const QColor &color);
void stylePanelTextField(QWidget *field, const EditorTheme &theme, const QString &borderRules,
                         const QString &focusRules = {});

struct PopupMenuShape {
    double radius = 10;
    double borderWidth = 1;
    QColor borderColor;
};
PopupMenuShape popupMenuShape(const EditorTheme &theme);

// The theme's font families at a weight, at the chrome's own pixel size times the kit's text
// scale: menus, panels and dialogs are made after the scale was set, so they start at its size.
QFont popupFont(const EditorTheme &theme, double pixelSize, int weight);
// The theme's font families at its medium body size, which the host already scaled.
QFont popupBodyFont(const EditorTheme &theme, int weight);

// A Material icon of the package ("check", "delete_outlined"), tinted; null when unknown.
QImage renderMaterialIcon(const QString &name, int pixels, const QColor &color);

// The content of one menu row.
struct PopupMenuItemContent {
    static constexpr double rowHeight = 32;
    QString icon;                    // a Material icon name, shown without an icon name; may be empty
    std::optional<QString> iconName; // a toolbar icon, drawn instead of icon
    QString label;
    std::optional<QString> trailingText;
    bool enabled = true;
    bool selected = false;
    bool destructive = false;
    double minWidth = 176;
    double maxWidth = 312;
    double labelMaxWidth = 212;

    // How the row draws under a theme.
    struct Look {
        QString icon;                    // "check" when selected
        std::optional<QString> iconName; // "check" when selected with an icon name
        QColor labelColor;
        QColor iconColor;
        QColor trailingColor;
        int labelWeight = 500;
        QColor background; // transparent unless selected
    };
    Look look(const EditorTheme &theme) const;
};

// One menu row, 32 high, its width within the content's bounds.
class PopupMenuItemRow final : public QWidget {
public:
    PopupMenuItemRow(PopupMenuItemContent content, EditorTheme theme, QWidget *parent = nullptr);
    const PopupMenuItemContent &content() const { return _content; }
    // The label as drawn: on one line, cut with an ellipsis at the label maximum width.
    QString shownLabel() const;
    QSize sizeHint() const override;
    void setHovered(bool hovered);
    bool isHovered() const { return _hovered; }
    QFont labelFont() const;
    // Where the label and the trailing text are drawn: the trailing text ends at the row's end
    // inset, so the hints of a menu's rows line up in one column, and never starts closer than
    // the gap to the label. Empty when the row has no trailing text.
    QRectF labelRect() const;
    QRectF trailingTextRect() const;
    // Called on a click of an enabled row.
    std::function<void()> onActivated;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double naturalWidth() const;
    PopupMenuItemContent _content;
    EditorTheme _theme;
    bool _hovered = false;
};

// The keys of a menu made of PopupMenuItemRows under `list`, in their order: the arrows, Tab,
// Home/End and Page Up/Down move the highlight (the hovered row) over the enabled rows, Enter and
// Space activate it (and highlight the first row while none is). True when the key was taken.
bool popupMenuRowsKey(QWidget *list, QKeyEvent *event);

// A divider entry 8 high with a 1-thick line; it stands for no value.
class MinimalPopupMenuDivider final : public QWidget {
public:
    static constexpr int height = 8;
    explicit MinimalPopupMenuDivider(EditorTheme theme, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(0, height); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EditorTheme _theme;
};

class PopupMenuSectionHeader final : public QWidget {
public:
    PopupMenuSectionHeader(QString title, EditorTheme theme, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QFont titleFont() const;
    const QString &title() const { return _title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _title;
    EditorTheme _theme;
};

// The raised surface of a floating toolbar or menu around its child: 4 by 2 of inner inset.
class MinimalFloatingToolbarSurface final : public QWidget {
public:
    static constexpr int horizontalInset = 4;
    static constexpr int verticalInset = 2;
    static constexpr int shadowMargin = 6; // room for the shadow around the shape
    MinimalFloatingToolbarSurface(QWidget *child, EditorTheme theme, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> _child;
    EditorTheme _theme;
};

// An inline toolbar above a block's content, flush with its end edge, 6 above it.
struct BlockFloatingToolbarLayout {
    QRectF content;
    std::optional<QRectF> toolbar;
    QSizeF size;
};
BlockFloatingToolbarLayout blockFloatingToolbarLayout(double maxWidth, QSizeF contentSize,
                                                      std::optional<QSizeF> toolbarSize, bool rightToLeft = false);

// The overlay host that shows an editor popup menu now, if any. Process-wide.
class EditorPopupMenuDismissal {
public:
    static void registerHost(EditorOverlayHost *host);
    // Clears the registration only while it still names this host.
    static void unregisterHost(EditorOverlayHost *host);
    static EditorOverlayHost *registeredHost();
    // Closes the menus of the registered host, then clears the registration.
    static void dismiss();
    // Removes routes from the top while they are editor popup menus.
    static void dismissFrom(EditorOverlayHost *host);
};

// One entry of an editor popup menu.
struct EditorPopupMenuEntry {
    enum class Kind { item, divider, header };
    Kind kind = Kind::item;
    QString value; // what choosing the item answers
    PopupMenuItemContent content;
    QString title; // of a header

    static EditorPopupMenuEntry divider() { return EditorPopupMenuEntry{Kind::divider, {}, {}, {}}; }
    static EditorPopupMenuEntry header(QString title) { return EditorPopupMenuEntry{Kind::header, {}, {}, std::move(title)}; }
};

// Leading, doubled and trailing dividers dropped.
std::vector<EditorPopupMenuEntry> trimmedMenuDividers(std::vector<EditorPopupMenuEntry> entries);

struct EditorPopupMenuOptions {
    QPoint position; // top-left in window coordinates; moved to stay inside the window
    EditorTheme theme = EditorTheme::light();
    // Registers with the dismissal holder while open (the object more menu, the context menu).
    bool registerForDismissal = false;
    std::function<void(const QString &value)> onSelected;
    std::function<void()> onClosed;
};

// Shows the menu as an editor popup menu route; returns the route id (0 without a window).
quint64 showEditorPopupMenu(EditorOverlayHost &host, std::vector<EditorPopupMenuEntry> entries,
                            EditorPopupMenuOptions options);

} // namespace zorv::richtext
