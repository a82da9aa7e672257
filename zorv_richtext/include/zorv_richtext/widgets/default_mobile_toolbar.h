#pragma once
// The rich-text editor's formatting toolbar for phone-sized layouts: a 52-high bar riding on
// the on-screen keyboard (insert toggle, a scrolling rail of marks, lists, undo, redo and the
// format toggle, and "收起键盘"), and under it the format or the insert panel, which takes the
// keyboard's place at the keyboard's height. Without a keyboard or a panel it takes no space.
// It keeps no formatting state; its own state is which panel is open and how that relates to
// the keyboard. Hosts get it from ZorvEditorBootstrap::buildDefaultMobileToolbar.
#include "zorv_richtext/integration/zorv_toolbar_item_registry.h"
#include "zorv_richtext/widgets/default_desktop_toolbar.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;

namespace zorv::richtext {

class ToolbarController;
class ZorvRichTextController;
struct ToolbarState;

struct ZorvDefaultMobileToolbarActions {
    // Started, not awaited, with a context for the pressing control.
    ZorvDefaultToolbarInsertCallback onInsertImage;
    ZorvDefaultToolbarInsertCallback onInsertVideo;
    // Carried like the desktop record's; the phone toolbar never reads it.
    bool isPickingImage = false;
};

struct ZorvMobileToolbarStyle {
    double barHeight = 52;
    // The panel's height when no keyboard height is known.
    double panelHeight = 260;
    // How long the panel area takes to grow or shrink when no keyboard height is known.
    int panelAnimationDuration = 180;
    bool showUndoRedo = true;
    bool showFormatPanel = true;
    bool showInsertPanel = true;
    double railEndPadding = 0;
};

enum class ZorvMobileToolbarPanel { none, format, insert };

// What the toolbar reads of the screen: the keyboard inset (the height the on-screen keyboard
// covers at the bottom), the screen height and the safe-area paddings.
struct ZorvMobileToolbarEnvironment {
    double keyboardInset = 0;
    double screenHeight = 0;
    double topPadding = 0;
    double bottomPadding = 0;
    // A keyboard takes the text typed although it covers nothing: the hardware keyboard of a
    // system without an on-screen one, while a text field of the window has the focus.
    bool keyboardShown = false;
    friend bool operator==(const ZorvMobileToolbarEnvironment &, const ZorvMobileToolbarEnvironment &) = default;
};

// The platform facilities the toolbar uses; tests and debug pages inject their own.
struct ZorvMobileToolbarPlatform {
    // The environment now; the default reads the input method's keyboard rectangle (0 on Linux,
    // where a focused text field of the window counts as a keyboard shown) and the window's height.
    std::function<ZorvMobileToolbarEnvironment(const QWidget *toolbar)> environment;
    // Takes keyboard focus away and asks the platform to hide the on-screen keyboard.
    std::function<void()> hideKeyboard;
    // A one-shot timer and a step after the current frame; neither runs once the guard is gone.
    std::function<void(int milliseconds, QObject *guard, std::function<void()> step)> singleShot;
    std::function<void(QObject *guard, std::function<void()> step)> afterFrame;

    static ZorvMobileToolbarPlatform system();
};

// Columns of the phone text colour palette for a width (none: unbounded).
int mobileTextColorPaletteColumns(std::optional<double> width);

class ZorvDefaultMobileToolbar final : public QWidget {
public:
    struct Configuration {
        ZorvRichTextController *controller = nullptr;
        ToolbarController *toolbarController = nullptr;
        ZorvToolbarItemRegistry *registry = nullptr;
        std::vector<ZorvToolbarItem> items;
        ZorvDefaultMobileToolbarActions actions;
        ZorvMobileToolbarStyle style;
        bool showsCustomItems = true;
        EditorTheme theme = EditorTheme::light();
    };

    explicit ZorvDefaultMobileToolbar(Configuration configuration,
                                      ZorvMobileToolbarPlatform platform = ZorvMobileToolbarPlatform::system(),
                                      QWidget *parent = nullptr);
    ~ZorvDefaultMobileToolbar() override;

    const Configuration &configuration() const;
    // A new configuration: with another controller or toolbar controller the panel closes and
    // the remembered keyboard height is forgotten.
    void setConfiguration(Configuration configuration);
    void setTheme(const EditorTheme &theme);
    std::vector<ZorvToolbarItem> effectiveToolbarItems() const;
    ZorvDefaultDesktopToolbarActionContext actionContext(QWidget *context) const;

    // The screen environment changed (keyboard animation steps, rotation): reads it again.
    void environmentChanged();

    // ---- the panel state ----
    ZorvMobileToolbarPanel activePanel() const;
    double keyboardHeight() const;
    double lastKeyboardInset() const;
    bool isHidingKeyboardForPanel() const;
    bool isAwaitingKeyboard() const;
    bool hasPendingFocusRestore() const;
    double effectivePanelHeight() const;
    // The duration the panel area animates with now: 0 with a known keyboard height.
    int panelAnimationDuration() const;
    // Nothing shown: no keyboard and no panel.
    bool isCollapsed() const;
    // The space under the bar: the keyboard inset with no panel open, else none.
    double bottomPadding() const;

    void togglePanel(ZorvMobileToolbarPanel panel);
    void closePanel();
    void hideKeyboardAndPanel();

    // ---- inspection ----
    // Rail and bar controls by key ("zorv-mobile-toolbar-bold" ...), and those of the open
    // panel ("zorv-mobile-panel-..."); none when not shown.
    QAbstractButton *control(const QString &key) const;
    // The keys of the bar's controls in order.
    QStringList barKeys() const;
    // The open panel's scrolling view and its section titles.
    QWidget *panelView() const;
    QStringList panelSections() const;
    // The keys of the buttons of one panel row ("insert", "paragraph", ...), in order.
    QStringList panelRowKeys(const QString &row) const;
    int paletteColumns() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace zorv::richtext
