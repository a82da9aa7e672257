#pragma once
// The gallery of the desktop design kit, a debug page of the screenshot mode
// ("/debug/desktop-kit", and "/debug/desktop-kit/dark" or "/light" to show it in
// that brightness): tokens, buttons in each state, a dialog, both menus (open on
// the window's popup layer), icons, surfaces, sidebar controls, the popup panel,
// highlighted text, the fifteen patterns and an auth card.
#include <QPointer>
#include <QWidget>

#include <memory>

#include <optional>

namespace zorv {

class DebugBrightness;

namespace ui {
class PopupWindowWidget;
}

class DesktopKitGallery : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/desktop-kit");
    static inline const QString brightnessRoute = QStringLiteral("/debug/desktop-kit/:brightness");
    // Adds the two routes and their page (screenshot mode only).
    static void registerRoutes();

    // With "light" or "dark" the theme shows that brightness while the page lives (nothing is stored).
    explicit DesktopKitGallery(const QString &brightness = {}, QWidget *parent = nullptr);
    ~DesktopKitGallery() override;

    // The swatch whose colour the console reports, and the token it shows.
    QWidget *probeSwatch() const { return _probe; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void openMenus();
    QWidget *_probe = nullptr;
    QWidget *_menuArea = nullptr;
    QWidget *_anchorHost = nullptr;
    QPointer<ui::PopupWindowWidget> _positionMenu;
    std::unique_ptr<DebugBrightness> _brightness;
    bool _opened = false;
};

} // namespace zorv
