#pragma once
// The static mock screens: the AI team mocks, the desktop verification page and
// the sign-in and task design variants, in the catalogue's order, registered in
// every run for the screenshot tools, and in screenshot mode a debug route for
// each ("/debug/mock/<name>", and ".../dark" or ".../light" to show it in that
// brightness without storing it).
#include <QString>
#include <QWidget>

#include <memory>

namespace zorv {

class DebugBrightness;

class ScreenshotMockScreens {
public:
    static inline const QString route = QStringLiteral("/debug/mock/:name");
    static inline const QString brightnessRoute = QStringLiteral("/debug/mock/:name/:brightness");
    // The twenty-five components in order, then the two routes (screenshot mode only).
    static void registerAll();
    // The components alone (every run).
    static void registerComponents();
};

// The page behind the routes: the component at its default size (no larger than the page),
// centred, built again whenever the theme it was built in changes.
class ScreenshotMockPage : public QWidget {
    Q_OBJECT
public:
    ScreenshotMockPage(QString name, const QString &brightness, QWidget *parent = nullptr);
    ~ScreenshotMockPage() override;
    QWidget *mock() const { return _mock; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void place();
    QString _name;
    QString _brightness;
    std::unique_ptr<DebugBrightness> _debugBrightness;
    std::shared_ptr<void> _hold;
    QWidget *_mock = nullptr;
    QString _builtFor; // the colours the mock was built with
    bool _rebuildQueued = false;
    bool _ready = false; // built in the asked brightness
};

} // namespace zorv
