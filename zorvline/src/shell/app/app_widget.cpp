#include "shell/app/app_widget.h"
#include "moc_app_widget.cpp"

#include "shell/app/app_localization.h"
#include "core/hooks/app_startup_hooks.h"
#include "shell/lifecycle/window_manager_events.h"
#include "core/navigation/global_route_history_service.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "kit/theme/text_base_font.h"
#include "kit/theme/text_scale.h"
#include "zorv_ui/app_color.h"
#include "zorv_ui/split_layout.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRegion>
#include <QResource>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QTransform>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace zorv {
namespace {

// A transparent strip along an edge or corner that starts a window resize. A control of
// the page that lies under the strip and carries the property `ui::kClaimsWindowEdge`
// (the split layout's open handle at the window's edge) takes the pointer there instead:
// the strip leaves that control's rectangle out of its mask, so presses, hover and the
// cursor go to the control, and it keeps the rest of the strip for resizing.
class ResizeEdge : public QWidget {
public:
    ResizeEdge(Qt::Edges edges, QWidget *content, QWidget *parent)
        : QWidget(parent), _edges(edges), _content(content) {
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        const bool h = edges & (Qt::LeftEdge | Qt::RightEdge), v = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (h && v)
            setCursor((edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
                          ? Qt::SizeFDiagCursor
                          : Qt::SizeBDiagCursor);
        else
            setCursor(h ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }
    Qt::Edges edges() const { return _edges; }

    // Called after the strip moved or resized, and whenever the claiming control did.
    void updateClaim() {
        if (!_claimer || !_claimer->isVisible() || _claimer->window() != window()) {
            if (_claimer)
                _claimer->removeEventFilter(this);
            _claimer = nullptr;
            clearMask();
            return;
        }
        const QRect claimed(mapFromGlobal(_claimer->mapToGlobal(QPoint(0, 0))), _claimer->size());
        const QRegion left = QRegion(rect()).subtracted(QRegion(claimed));
        if (left == QRegion(rect()))
            clearMask();
        else
            setMask(left.isEmpty() ? QRegion(-1, -1, 1, 1) : left);
    }

protected:
    void mouseMoveEvent(QMouseEvent *e) override {
        if (claimAt(e->position().toPoint()))
            updateClaim();
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton)
            return;
        if (QWidget *claimer = claimAt(e->position().toPoint())) {
            // A press that arrives before any movement: hand it on, with its release.
            updateClaim();
            _forwardTo = claimer;
            forward(e);
            return;
        }
        if (window()->windowHandle())
            window()->windowHandle()->startSystemResize(_edges);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (_forwardTo) {
            forward(e);
            _forwardTo = nullptr;
        }
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _claimer) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
                QMetaObject::invokeMethod(this, [this] { updateClaim(); }, Qt::QueuedConnection);
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // The claiming control under a point of the strip, remembered and watched.
    QWidget *claimAt(QPoint local) {
        const QPoint inContent = _content->mapFromGlobal(mapToGlobal(local));
        for (QWidget *w = _content->childAt(inContent); w && w != _content; w = w->parentWidget()) {
            if (!w->property(ui::kClaimsWindowEdge).toBool())
                continue;
            if (w != _claimer) {
                if (_claimer)
                    _claimer->removeEventFilter(this);
                _claimer = w;
                w->installEventFilter(this);
                connect(w, &QObject::destroyed, this,
                        [this] { QMetaObject::invokeMethod(this, [this] { updateClaim(); }, Qt::QueuedConnection); });
            }
            return w;
        }
        return nullptr;
    }
    void forward(QMouseEvent *e) {
        if (!_forwardTo)
            return;
        const QPointF global = e->globalPosition();
        QMouseEvent copy(e->type(), _forwardTo->mapFromGlobal(global), e->scenePosition(), global, e->button(),
                         e->buttons(), e->modifiers(), e->pointingDevice());
        QCoreApplication::sendEvent(_forwardTo, &copy);
    }

    Qt::Edges _edges;
    QWidget *_content;
    QPointer<QWidget> _claimer;
    QPointer<QWidget> _forwardTo;
};

// Draws the frame's 1-pixel border over the content.
class FrameBorder : public QWidget {
public:
    explicit FrameBorder(AppFrame *frame) : QWidget(frame), _frame(frame) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QColor colour;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_frame->drawsBorder())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _frame->radius(), _frame->radius());
    }

private:
    AppFrame *_frame;
};

} // namespace

const QStringList &AppWidget::supportedLocales() { return AppLocalization::supportedLocales(); }

namespace {

// The root views that exist (one in the program): finding one by window needs no walk of the
// window's widget tree.
QList<const AppWidget *> &appWidgetsAlive() {
    static QList<const AppWidget *> alive;
    return alive;
}

} // namespace

const AppWidget *AppWidget::inWindow(const QWidget *window) {
    if (!window)
        return nullptr;
    for (const AppWidget *app : std::as_const(appWidgetsAlive()))
        if (app->window() == window)
            return app;
    return nullptr;
}

ui::ToastOverlay *AppWidget::toastOverlay() const { return _toasts; }

AppWidget::AppWidget(Initialiser onInit, Router *router, QWidget *parent)
    : QWidget(parent), _onInit(std::move(onInit)), _router(router) {
    setObjectName(QStringLiteral("AppWidget"));
    // The language goes in with the root view, long before the first screen is built: the
    // toolkit's translator posts a language change to every window, and one that reached the
    // first screen after its first frame made each of its views build and paint itself again.
    AppLocalization::install(QLocale::system());
    appWidgetsAlive().append(this);
    ThemeRoot::enter(this, this);
    setAutoFillBackground(false);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto *spin = new QTimer(this);
    connect(spin, &QTimer::timeout, this, [this, spin] {
        if (_initialised) {
            spin->stop();
            return;
        }
        _spinnerAngle = (_spinnerAngle + 12) % 360;
        // Only the spinner moves: the rest of the loading screen is not painted again.
        update(loadingSpinnerRect());
    });
    spin->start(16);
    _themeAnimation = new QVariantAnimation(this);
    _themeAnimation->setDuration(kThemeAnimationMs);
    _themeAnimation->setEasingCurve(QEasingCurve::Linear);
    _themeAnimation->setStartValue(0.0);
    _themeAnimation->setEndValue(1.0);
    connect(_themeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (_from && _to)
            applyColours(ThemeColours::lerp(*_from, *_to, value.toDouble()));
    });
    connect(_themeAnimation, &QVariantAnimation::finished, this, [this] {
        if (_to)
            settleColours(*_to);
    });
    // The root view lives as long as the process: it follows the window's maximised state throughout.
    WindowManagerEvents::instance().ensureRegistered();
    _windowEvents = WindowManagerEvents::instance().listen([this](const QString &event) {
        if (event == u"maximize")
            onWindowMaximize();
        else if (event == u"unmaximize")
            onWindowUnmaximize();
    });
}

AppWidget::~AppWidget() {
    appWidgetsAlive().removeOne(this);
    ThemeRoot::leave(this);
    if (_themeListener)
        themeService().removeListener(*_themeListener);
}

void AppWidget::showEvent(QShowEvent *) {
    if (_started)
        return;
    _started = true;
    fireAndForget(initApp());
}

QCoro::Task<> AppWidget::initApp() {
    QPointer<AppWidget> self(this);
    if (_onInit)
        co_await _onInit(this);
    if (!self)
        co_return;
    _initialised = true;
    enterApp();
    update();
    Q_EMIT initialised();
}

void AppWidget::enterApp() {
    // The first screen is built before the theme is applied (below), but its kit texts measure
    // in the theme's font from the start.
    const TextBaseFontAhead themeFont(AppTheme::fontOf(themeService()));
    Router &router = _router ? *_router : Routes::webRouter();
    _frame = new AppFrame(router.view(this), this);
    _frame->setMaximised(_maximised);
    layout()->addWidget(_frame);
    _toasts = new ui::ToastOverlay(this);
    QCoreApplication::instance()->installEventFilter(this);
    _themeListener = themeService().addListener([this] { scheduleThemeRebuild(); });
    rebuildTheme();
    // The application's font and palette that the theme just set reach each window by a posted
    // event: delivered now, while the frame is hidden, they resolve its widgets' fonts and
    // palettes at once; left posted, they came after the first frame, and every widget of the
    // first screen painted itself again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    // Shown and placed now, with the theme: a widget added to a shown layout shows a turn later,
    // and the window painted a frame of its bare ground in between.
    _frame->show();
    layout()->activate();
    // Each widget shown posts itself a repaint of its whole rectangle: delivered now, they join
    // the first frame; left posted, they came after it, and the whole first screen was painted
    // a second time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    bindShortcuts();
    // Shortcuts work without a focused field. A press on a part that takes no focus (an
    // editor's toolbar) leaves the keyboard where it is rather than giving it to the window.
    setFocusPolicy(Qt::NoFocus);
    setFocus();
}

void AppWidget::scheduleThemeRebuild() {
    if (_rebuildScheduled)
        return;
    _rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildScheduled = false;
        rebuildTheme();
    });
}

void AppWidget::rebuildTheme() {
    AppTheme theme = AppTheme::build(themeService(), AppTheme::platformBrightness());
    const ThemeColours target = ThemeColours::of(theme);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setFont(theme.font());
    // The kit's text styles scale with the font size; views that follow the theme lay out again.
    setTextScale(theme.textScaleFactor);
    const QString sheet = theme.styleSheet();
    _theme = std::move(theme);
    const bool first = !_shown;
    // The first colours go in before the style sheet, which then polishes the views once with
    // them (as settling them after it would, at the cost of polishing every view twice).
    if (first) {
        _to = target;
        applyColours(target);
    }
    setThemeStyleSheet(sheet);
    if (!first) {
        // From whatever is on screen, a change in flight included.
        _themeAnimation->stop();
        _from = *_shown;
        _to = target;
        _themeAnimation->start();
    }
    Q_EMIT themeRebuilt();
}

void AppWidget::applyColours(const ThemeColours &colours) {
    ui::appColor().build(colours.appColor);
    DesktopThemeContext::instance().setTheme(colours.desktop);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setPalette(colours.palette);
    if (_frame)
        _frame->setColours(colours.background, colours.frameBorder);
    _shown = colours;
    update();
}

void AppWidget::settleColours(const ThemeColours &colours) {
    applyColours(colours);
    // Widgets under a style sheet keep the palette they were polished with, whatever the
    // application palette becomes: polished again, the grounds they fill follow the change.
    // The others follow the application's palette.
    setThemeStyleSheet(_sheet);
    repolishOwnSheets();
}

void AppWidget::repolishOwnSheets() {
    if (_sheeted.contains(this))
        return; // all of the tree was polished again with the theme's
    // The views under a sheet of their own (which names no colour of the theme, or one they set
    // again themselves), the topmost of each branch: polished again, the branch under it too.
    for (QWidget *view : findChildren<QWidget *>()) {
        if (view->styleSheet().isEmpty())
            continue;
        bool under = false;
        for (QWidget *up = view->parentWidget(); up && up != this && !under; up = up->parentWidget())
            under = !up->styleSheet().isEmpty();
        if (!under && !_sheeted.contains(view))
            view->setStyleSheet(view->styleSheet());
    }
}

bool AppWidget::takesThemeStyleSheet(const QWidget *widget) {
    if (qobject_cast<const QMenu *>(widget) || qobject_cast<const QDialog *>(widget) || qobject_cast<const QSlider *>(widget))
        return true;
    const auto *frame = qobject_cast<const QFrame *>(widget);
    return frame && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine);
}

bool AppWidget::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Polish || type == QEvent::StyleChange) && watched->isWidgetType() && !_sheet.isEmpty()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (type == QEvent::Polish) {
            // Before the widget's own polish, which then takes the sheet's rules.
            giveThemeStyleSheet(widget);
        } else if (_sheeted.contains(widget) && widget->styleSheet() != _sheet) {
            // A sheet of its own replaced the theme's: the theme's goes further up.
            _sheeted.removeAll(widget);
            giveThemeStyleSheetUnder(widget);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppWidget::giveThemeStyleSheet(QWidget *widget) {
    if (!takesThemeStyleSheet(widget) || _sheeted.contains(this))
        return;
    // Only in this view's tree, where a sheet on this view reached it, and not under a widget
    // that carries the sheet already. It goes on the nearest of the widget and its parents
    // without a sheet of their own: a sheet nearer the widget than the theme's keeps winning.
    QWidget *carrier = nullptr;
    QWidget *up = widget;
    for (; up && up != this; up = up->parentWidget()) {
        if (_sheeted.contains(up))
            return;
        if (!carrier && up->styleSheet().isEmpty())
            carrier = up;
    }
    if (up != this)
        return;
    if (!carrier)
        carrier = this;
    _sheeted.removeAll(nullptr);
    _sheeted.append(carrier);
    carrier->setStyleSheet(_sheet);
}

void AppWidget::giveThemeStyleSheetUnder(QWidget *root) {
    giveThemeStyleSheet(root);
    for (QWidget *widget : root->findChildren<QWidget *>())
        giveThemeStyleSheet(widget);
}

void AppWidget::setThemeStyleSheet(const QString &sheet) {
    const bool first = _sheet.isEmpty();
    _sheet = sheet;
    _sheeted.removeAll(nullptr);
    for (const QPointer<QWidget> &widget : QList<QPointer<QWidget>>(_sheeted))
        if (widget)
            widget->setStyleSheet(sheet); // the same sheet again polishes them again
    // Those polished before there was a sheet.
    if (first)
        giveThemeStyleSheetUnder(this);
}

void AppWidget::bindShortcuts() {
    auto bind = [this](const QKeySequence &keys, std::function<void()> action) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, std::move(action));
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_H), [] {
        if (auto &open = AppStartupHooks::instance().openGlobalSearch)
            open(Routes::currentContext());
    });
    bind(QKeySequence(Qt::ALT | Qt::Key_Left), [] {
        auto &history = GlobalRouteHistoryService::instance();
        if (history.canBack())
            history.goBack(Routes::currentContext());
    });
    bind(QKeySequence(Qt::ALT | Qt::Key_Right), [] {
        auto &history = GlobalRouteHistoryService::instance();
        if (history.canForward())
            history.goForward(Routes::currentContext());
    });
}

void AppWidget::onWindowMaximize() {
    _maximised = true;
    if (_frame)
        _frame->setMaximised(true);
}

void AppWidget::onWindowUnmaximize() {
    _maximised = false;
    if (_frame)
        _frame->setMaximised(false);
}

void AppWidget::resizeEvent(QResizeEvent *e) { QWidget::resizeEvent(e); }

void AppWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_initialised) {
        p.fillRect(rect(), _shown ? _shown->background : QColor(Qt::white));
        return;
    }
    // The loading screen: a white surface, the product logo 48 high and, 32 below it, a blue spinner.
    p.fillRect(rect(), Qt::white);
    const QRect logo = loadingLogoRect();
    if (const QImage &painted = loadingLogo(); !painted.isNull() && p.device()->devicePixelRatioF() == 1.0) {
        p.drawImage(logo.topLeft(), painted);
    } else {
        // Another pixel ratio: the banner itself, scaled as the logo view scales it.
        static const QImage banner(QStringLiteral(":/assets/logo/logo_banner_light.png"));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(logo.left(), logo.top(), kLoadingLogoWidth, kLoadingLogo), banner);
    }
    QPen pen(QColor(0xFF2196F3u), 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(loadingArcRect(), -_spinnerAngle * 16, 270 * 16);
}

const QImage &AppWidget::loadingLogo() {
    // The banner as the logo view paints it 48 high on a light surface, kept as those pixels
    // (premultiplied RGBA): decoding and scaling the 1025 x 160 banner (the image plug-ins read
    // first) took longer than the whole loading screen.
    static const QByteArray pixels = QResource(QStringLiteral(":/assets/logo/logo_banner_light_48.rgba")).uncompressedData();
    static const QImage image = pixels.size() == kLoadingLogoPixelsWide * kLoadingLogo * 4
                                    ? QImage(reinterpret_cast<const uchar *>(pixels.constData()), kLoadingLogoPixelsWide,
                                             kLoadingLogo, kLoadingLogoPixelsWide * 4, QImage::Format_RGBA8888_Premultiplied)
                                    : QImage();
    return image;
}

QRect AppWidget::loadingLogoRect() const {
    return QRect((width() - kLoadingLogoPixelsWide) / 2, loadingTop(), kLoadingLogoPixelsWide, kLoadingLogo);
}

int AppWidget::loadingTop() const { return (height() - (kLoadingLogo + kLoadingGap + kLoadingSpinner)) / 2; }

QRectF AppWidget::loadingArcRect() const {
    return QRectF(width() / 2.0 - kLoadingSpinner / 2.0, loadingTop() + kLoadingLogo + kLoadingGap, kLoadingSpinner, kLoadingSpinner);
}

QRect AppWidget::loadingSpinnerRect() const {
    // The arc and its pen's round caps.
    return loadingArcRect().toAlignedRect().adjusted(-3, -3, 3, 3);
}

// The frame.

AppFrame::AppFrame(QWidget *content, QWidget *parent) : QWidget(parent), _content(content) {
    setObjectName(QStringLiteral("AppFrame"));
    _content->setParent(this);
    _border = new FrameBorder(this);
    for (Qt::Edges e : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
                        Qt::Edges(Qt::BottomEdge), Qt::LeftEdge | Qt::TopEdge, Qt::RightEdge | Qt::TopEdge,
                        Qt::LeftEdge | Qt::BottomEdge, Qt::RightEdge | Qt::BottomEdge})
        _edges.append(new ResizeEdge(e, _content, this));
    relayout();
}

void AppFrame::setMaximised(bool maximised) {
    _maximised = maximised;
    relayout();
    update();
}

void AppFrame::setColours(const QColor &background, const QColor &border) {
    _background = background;
    _borderColour = border;
    static_cast<FrameBorder *>(_border)->colour = border;
    update();
    _border->update();
}

void AppFrame::resizeEvent(QResizeEvent *) { relayout(); }

void AppFrame::relayout() {
    const QRect r = rect();
    _content->setGeometry(r);
    if (radius() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(r), radius(), radius());
        _content->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        _content->clearMask();
    }
    _border->setGeometry(r);
    _border->raise();
    const int w = resizeEdgeWidth();
    for (QWidget *edge : _edges) {
        const Qt::Edges e = static_cast<ResizeEdge *>(edge)->edges();
        const int x = (e & Qt::RightEdge) ? r.width() - w : 0;
        const int y = (e & Qt::BottomEdge) ? r.height() - w : 0;
        const bool corner = (e & (Qt::LeftEdge | Qt::RightEdge)) && (e & (Qt::TopEdge | Qt::BottomEdge));
        if (corner)
            edge->setGeometry(x, y, w, w);
        else if (e & (Qt::LeftEdge | Qt::RightEdge))
            edge->setGeometry(x, w, w, qMax(0, r.height() - 2 * w));
        else
            edge->setGeometry(w, y, qMax(0, r.width() - 2 * w), w);
        edge->raise();
        static_cast<ResizeEdge *>(edge)->updateClaim();
    }
}

void AppFrame::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    // The rounded corners and the shadow's rings lie near the edges; away from them an opaque
    // background hides the rings, and plain fills give the same picture. The strips along the
    // edges that a repaint reaches take their pixels from the edges painted once on a small
    // frame (rounded fills over the whole frame, even clipped to a strip, cost milliseconds at
    // every repaint of the page); the rounded fills are painted for a translucent background.
    QRegion edges = event->region();
    if (_background.alpha() == 255) {
        const int band = radius() + 3;
        const QRegion inner = event->region() & rect().adjusted(band, band, -band, -band);
        for (const QRect &dirty : inner)
            p.fillRect(dirty, _background);
        edges -= inner;
    }
    const int band = radius() + 3;
    // The scale to the device's pixels (its pixel ratio; a render into a picture of its own).
    const QTransform toDevice = p.deviceTransform();
    const bool scaled = toDevice.type() <= QTransform::TxScale && toDevice.m11() == toDevice.m22();
    const QImage *tile = _background.alpha() == 255 && scaled ? edgeTile(band, toDevice.m11()) : nullptr;
    for (const QRect &strip : edges) {
        p.save();
        p.setClipRect(strip);
        if (tile)
            paintEdgesFromTile(p, *tile, band);
        else
            paintEdges(p);
        p.restore();
    }
}

AppFrame::~AppFrame() = default;

const QImage *AppFrame::edgeTile(int band, qreal ratio) {
    const int whole = int(ratio);
    if (whole < 1 || whole != ratio || width() <= 2 * band || height() <= 2 * band)
        return nullptr;
    const int side = 2 * band + 1;
    if (!_edgeTile || _edgeTileBackground != _background || _edgeTileRadius != radius() ||
        _edgeTile->devicePixelRatio() != ratio) {
        auto tile = std::make_unique<QImage>(side * whole, side * whole, QImage::Format_ARGB32_Premultiplied);
        tile->setDevicePixelRatio(ratio);
        tile->fill(Qt::transparent);
        QPainter p(tile.get());
        paintEdges(p, QRectF(0, 0, side, side));
        p.end();
        _edgeTile = std::move(tile);
        _edgeTileBackground = _background;
        _edgeTileRadius = radius();
    }
    return _edgeTile.get();
}

void AppFrame::paintEdgesFromTile(QPainter &p, const QImage &tile, int band) {
    // Source rectangles are in the tile's pixels, targets in the frame's.
    const int k = int(tile.devicePixelRatio());
    const int side = 2 * band + 1, w = width(), h = height(), far = side - band;
    auto put = [&](const QRect &target, int x, int y, int sw, int sh) {
        p.drawImage(target, tile, QRect(x * k, y * k, sw * k, sh * k));
    };
    put(QRect(0, 0, band, band), 0, 0, band, band);
    put(QRect(w - band, 0, band, band), far, 0, band, band);
    put(QRect(0, h - band, band, band), 0, far, band, band);
    put(QRect(w - band, h - band, band, band), far, far, band, band);
    // Along the sides every line across is the same: one line of the tile, stretched.
    put(QRect(band, 0, w - 2 * band, band), band, 0, 1, band);
    put(QRect(band, h - band, w - 2 * band, band), band, far, 1, band);
    put(QRect(0, band, band, h - 2 * band), 0, band, band, 1);
    put(QRect(w - band, band, band, h - 2 * band), far, band, band, 1);
}

void AppFrame::paintEdges(QPainter &p) { paintEdges(p, QRectF(rect())); }

void AppFrame::paintEdges(QPainter &p, const QRectF &r) {
    p.setRenderHint(QPainter::Antialiasing);
    // Shadow: black at 0.12, offset (0, 1), blur 3.
    if (radius() > 0) {
        for (int i = 3; i >= 1; --i) {
            QColor shadow(0, 0, 0, int(255 * 0.12 / i));
            p.setPen(Qt::NoPen);
            p.setBrush(shadow);
            p.drawRoundedRect(r.adjusted(-i * 0.5, 1 - i * 0.5, i * 0.5, 1 + i * 0.5), radius(), radius());
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(_background);
    p.drawRoundedRect(r, radius(), radius());
}

} // namespace zorv
