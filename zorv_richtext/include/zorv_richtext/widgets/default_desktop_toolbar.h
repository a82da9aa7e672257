#pragma once
// The rich-text editor's formatting toolbar for desktop windows: one row of mark buttons, the
// text colour menu, clear style, the block style, quote and list buttons, the alignment menu
// and the insert menu (link, formula, code block, callout, table and the host's image and
// video pickers). It keeps no formatting state: everything it shows comes from the toolbar
// controller's state, and every press goes back to the controllers. Hosts get it from
// ZorvEditorBootstrap::buildDefaultDesktopToolbar.
#include "zorv_richtext/integration/zorv_toolbar_item_registry.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QCoro/QCoroTask>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;

namespace zorv::richtext {

class ToolbarController;
class ZorvRichTextController;
enum class ZorvDesktopToolbarMode;

// "ZorvDesktopToolbarMode." and the value's name.
QString toString(ZorvDesktopToolbarMode mode);

enum class ZorvDefaultDesktopToolbarUnavailablePolicy { hide };
// "ZorvDefaultDesktopToolbarUnavailablePolicy." and the value's name.
QString toString(ZorvDefaultDesktopToolbarUnavailablePolicy policy);

// What a host's toolbar callback receives; made anew for every call.
struct ZorvDefaultDesktopToolbarActionContext {
    // The control that started the action: pickers and dialogs open over its window.
    QPointer<QWidget> context;
    ZorvRichTextController *controller = nullptr;
    ToolbarController *toolbarController = nullptr;
};

using ZorvDefaultToolbarInsertCallback = std::function<QCoro::Task<>(ZorvDefaultDesktopToolbarActionContext)>;

struct ZorvDefaultDesktopToolbarActions {
    ZorvDefaultToolbarInsertCallback onInsertImage;
    ZorvDefaultToolbarInsertCallback onInsertVideo;
    // An image pick started by onInsertImage is still running.
    bool isPickingImage = false;
    // How an insert entry without its callback is treated: left out of the menu.
    ZorvDefaultDesktopToolbarUnavailablePolicy imageUnavailablePolicy = ZorvDefaultDesktopToolbarUnavailablePolicy::hide;
    ZorvDefaultDesktopToolbarUnavailablePolicy videoUnavailablePolicy = ZorvDefaultDesktopToolbarUnavailablePolicy::hide;
    ZorvDefaultDesktopToolbarUnavailablePolicy fileUnavailablePolicy = ZorvDefaultDesktopToolbarUnavailablePolicy::hide;
    ZorvDefaultDesktopToolbarUnavailablePolicy embedUnavailablePolicy = ZorvDefaultDesktopToolbarUnavailablePolicy::hide;

    bool shouldShowImageButton() const { return bool(onInsertImage); }
    bool shouldShowVideoButton() const { return bool(onInsertVideo); }
    bool canInsertImage(const ToolbarController &toolbarController) const;
    bool canInsertVideo(const ToolbarController &toolbarController) const;
    // The callback's work when the matching check holds for the context's toolbar
    // controller; otherwise work that is already complete.
    QCoro::Task<> insertImage(ZorvDefaultDesktopToolbarActionContext context) const;
    QCoro::Task<> insertVideo(ZorvDefaultDesktopToolbarActionContext context) const;
};

struct ZorvDefaultDesktopToolbarStyle {
    // The theme's surface colour behind the bar; transparent otherwise.
    bool showBackground = false;
    // A 1-wide line along the bottom edge in the outline-variant colour.
    bool showBottomBorder = false;
    QMarginsF padding{8, 6, 8, 6};
    bool compact = true;

    // The bootstrap's default: no background, no border, padding 8 and 6.
    static ZorvDefaultDesktopToolbarStyle standard() { return {}; }
    // The quick note creation view's: a bottom border, padding 8 and 6.
    static ZorvDefaultDesktopToolbarStyle withBottomBorder() { return {false, true, {8, 6, 8, 6}, true}; }
    // The rich-text note view's bar: padding 8 horizontal, none vertical.
    static ZorvDefaultDesktopToolbarStyle noteBar() { return {false, false, {8, 0, 8, 0}, true}; }
};

class ZorvDefaultDesktopToolbar final : public QWidget {
public:
    struct Configuration {
        ZorvRichTextController *controller = nullptr;
        ToolbarController *toolbarController = nullptr;
        ZorvToolbarItemRegistry *registry = nullptr;
        // Extra items; every host passes none.
        std::vector<ZorvToolbarItem> items;
        ZorvDefaultDesktopToolbarActions actions;
        ZorvDefaultDesktopToolbarStyle style;
        bool showsCustomItems = true;
        EditorTheme theme = EditorTheme::light();
    };

    enum class Menu { none, textColor, blockStyle, alignment, insert };

    explicit ZorvDefaultDesktopToolbar(Configuration configuration, QWidget *parent = nullptr);
    ~ZorvDefaultDesktopToolbar() override;

    const Configuration &configuration() const;
    void setTheme(const EditorTheme &theme);
    // The registry's items, one per id, in the toolbars' order.
    std::vector<ZorvToolbarItem> effectiveToolbarItems() const;
    ZorvDefaultDesktopToolbarActionContext actionContext(QWidget *context) const;

    // ---- inspection (tests, debug pages) ----
    // A control by its key: "zorv-toolbar-bold", "-italic", "-underline", "-strikethrough",
    // "-text-color", "-clear-style", "-block-style", "-quote", "-todo", "-ordered-list",
    // "-bullet-list", "-alignment", "-insert".
    QAbstractButton *control(const QString &key) const;
    // The keys of the row's controls in order; dividers read "divider".
    QStringList controlKeys() const;
    Menu openMenu() const;
    // The open menu's panel (none when no menu is open).
    QWidget *menuPanel() const;
    // Opens a menu as its button's press would, at once.
    void showMenu(Menu menu);
    void closeMenu();
    // How many times the controls were brought up to date from the state.
    int rebuildCount() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zorv::richtext
