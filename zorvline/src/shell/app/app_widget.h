#pragma once
// The root of the App's view tree. Until the first-build initialisation has
// finished it shows the loading screen; then it hosts the routed pages in a
// rounded window frame with resize edges, builds the application theme from
// the theme settings on every change and binds the app-wide shortcuts.
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_root.h"
#include "zorvline_shared/broadcast.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class QVariantAnimation;

#include <functional>
#include <optional>

class QImage;
class QPainter;

namespace zorv {

class Router;
class AppFrame;
namespace ui {
class ToastOverlay;
}

class AppWidget : public QWidget, public ThemeRoot {
    Q_OBJECT
public:
    using Initialiser = std::function<QCoro::Task<>(QWidget *context)>;
    explicit AppWidget(Initialiser onInit, Router *router = nullptr, QWidget *parent = nullptr);
    ~AppWidget() override;

    bool isInitialised() const { return _initialised; }
    bool isMaximised() const { return _maximised; }
    const std::optional<AppTheme> &theme() const override { return _theme; }
    AppFrame *frame() const { return _frame; }
    ui::ToastOverlay *toastOverlay() const;
    // The colours on screen: during a theme change they move from the old theme to the new one.
    const std::optional<ThemeColours> &shownColours() const { return _shown; }
    // A theme change after the first build is animated over 200 ms, linearly.
    QVariantAnimation *themeAnimation() const override { return _themeAnimation; }
    static constexpr int kThemeAnimationMs = 200;
    // Whether the loading screen shows (until the initialisation has finished).
    bool showsLoadingScreen() const { return !_initialised; }
    // Where the loading screen's spinner is painted.
    QRect loadingSpinnerRect() const;
    // Where it paints the product logo (the banner 48 high, 307.5 wide), and the logo's pixels
    // at a pixel ratio of 1 (null when they are not in the resources).
    QRect loadingLogoRect() const;
    static const QImage &loadingLogo();

    // Builds the theme from the theme settings and applies it (the rebuild on a change).
    void rebuildTheme();
    void onWindowMaximize();
    void onWindowUnmaximize();

    // The 43 supported locales, in order (see AppLocalization).
    static const QStringList &supportedLocales();
    // The root view shown in `window` (the window itself or one inside it), or null.
    static const AppWidget *inWindow(const QWidget *window);

    // The theme's style sheet goes on the widgets it styles (menus, dialogs, sliders and line
    // frames in this view's tree) as each is polished, not on this view: a sheet here polished
    // every view of the first screen through it, none of which it styles.
    const QString &themeStyleSheet() const { return _sheet; }
    static bool takesThemeStyleSheet(const QWidget *widget);

Q_SIGNALS:
    void initialised();
    void themeRebuilt();

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> initApp();
    void enterApp();
    void bindShortcuts();
    void scheduleThemeRebuild();
    void applyColours(const ThemeColours &colours);
    void settleColours(const ThemeColours &colours);
    void giveThemeStyleSheet(QWidget *widget);
    void giveThemeStyleSheetUnder(QWidget *root);
    void setThemeStyleSheet(const QString &sheet);
    void repolishOwnSheets();
    static constexpr int kLoadingLogo = 48, kLoadingGap = 32, kLoadingSpinner = 36, kLoadingLogoPixelsWide = 308;
    static constexpr qreal kLoadingLogoWidth = 1025.0 * kLoadingLogo / 160;
    int loadingTop() const;
    QRectF loadingArcRect() const;

    Initialiser _onInit;
    Router *_router;
    bool _initialised = false;
    bool _maximised = false;
    bool _started = false;
    bool _rebuildScheduled = false;
    int _spinnerAngle = 0;
    std::optional<AppTheme> _theme;
    QString _sheet;
    QList<QPointer<QWidget>> _sheeted; // the widgets that carry it
    QPointer<AppFrame> _frame;
    QPointer<ui::ToastOverlay> _toasts;
    std::optional<ThemeColours> _shown, _from, _to;
    QVariantAnimation *_themeAnimation = nullptr;
    std::optional<std::uint64_t> _themeListener;
    Subscription _windowEvents;
};

// The rounded frame around the routed pages.
class AppFrame : public QWidget {
    Q_OBJECT
public:
    explicit AppFrame(QWidget *content, QWidget *parent = nullptr);
    ~AppFrame() override;
    void setMaximised(bool maximised);
    void setColours(const QColor &background, const QColor &border);
    int radius() const { return _maximised ? 0 : 8; }
    int resizeEdgeWidth() const { return _maximised ? 6 : 12; }
    bool drawsBorder() const { return !_maximised; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void relayout();
    // The shadow's rings and the rounded background.
    void paintEdges(QPainter &p);
    // The same pixels from the edges painted once on a frame of (2 × band + 1) pixels: its
    // corners, and one line across each side repeated along the side. Null for a frame too
    // small or a pixel ratio (of the device painted on) that is not whole.
    const QImage *edgeTile(int band, qreal ratio);
    void paintEdgesFromTile(QPainter &p, const QImage &tile, int band);
    // The edges of a frame filling `r`.
    void paintEdges(QPainter &p, const QRectF &r);
    QWidget *_content;
    QWidget *_border;
    QList<QWidget *> _edges;
    bool _maximised = false;
    QColor _background = Qt::white, _borderColour = QColor(0xFFDDDDDD);
    std::unique_ptr<QImage> _edgeTile; // see edgeTile; made again when the colour, radius or ratio change
    QColor _edgeTileBackground;
    int _edgeTileRadius = -1;
};

} // namespace zorv
