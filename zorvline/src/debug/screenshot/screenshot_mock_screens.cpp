#include "debug/screenshot/screenshot_mock_screens.h"
#include "moc_screenshot_mock_screens.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "debug/screenshot/screenshot_components.h"
#include "debug/screenshot/screenshot_redesign_auth.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_task_redesign.h"
#include "debug/screenshot/screenshot_verify_page.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/log_util.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {
namespace {

// What a mock's colours depend on: the brightness and the scheme's main roles.
QString mockPageThemeKey(const ColorScheme &s) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(int(s.brightness))
        .arg(s.surface.toArgb32())
        .arg(s.onSurface.toArgb32())
        .arg(s.primary.toArgb32());
}

} // namespace

void ScreenshotMockScreens::registerComponents() {
    ScreenshotComponents::registerDefaults();
    ScreenshotVerifyPage::registerComponent();
    registerRedesignedAuthPages();
    registerTaskDetailRedesigns();
}

void ScreenshotMockScreens::registerAll() {
    registerComponents();
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightnessRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        return new ScreenshotMockPage(state.pathParameters.value(QStringLiteral("name")), QString());
    });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new ScreenshotMockPage(state.pathParameters.value(QStringLiteral("name")),
                                      state.pathParameters.value(QStringLiteral("brightness")));
    });
}

ScreenshotMockPage::ScreenshotMockPage(QString name, const QString &brightness, QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _brightness(brightness) {
    setObjectName(QStringLiteral("ScreenshotMockPage"));
    // The capture waits until the mock stands in the asked brightness.
    _hold = AutoScreenshotRunner::holdCapture();
    _debugBrightness = std::make_unique<DebugBrightness>(brightness);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        if (_rebuildQueued)
            return;
        _rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            _rebuildQueued = false;
            rebuild();
        });
    });
}

ScreenshotMockPage::~ScreenshotMockPage() = default;

void ScreenshotMockPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    rebuild();
}

void ScreenshotMockPage::rebuild() {
    const ColorScheme scheme = schemeOf(this);
    const QString key = mockPageThemeKey(scheme);
    if (_mock && key == _builtFor)
        return;
    const bool wanted = (_brightness != u"dark" && _brightness != u"light") ||
                        (scheme.brightness == Brightness::dark) == (_brightness == u"dark");
    delete _mock;
    _mock = nullptr;
    const std::optional<ScreenshotComponentBuilder> builder = ScreenshotRegistry::getBuilder(_name);
    if (builder && builder->build) {
        _mock = builder->build(this);
    } else {
        auto *missing = new QLabel(QStringLiteral("[ScreenshotService] 组件未注册: ") + _name);
        missing->setAlignment(Qt::AlignCenter);
        _mock = missing;
    }
    _mock->setParent(this);
    _builtFor = key;
    _ready = wanted;
    place();
    _mock->show();
    if (wanted)
        _hold.reset();
}

void ScreenshotMockPage::place() {
    if (!_mock)
        return;
    const std::optional<ScreenshotComponentBuilder> builder = ScreenshotRegistry::getBuilder(_name);
    const QSize wanted = builder ? QSize(int(std::lround(builder->defaultWidth)), int(std::lround(builder->defaultHeight)))
                                 : size();
    const QSize shown = wanted.boundedTo(size()).expandedTo(QSize(1, 1));
    _mock->setFixedSize(shown);
    _mock->move((width() - shown.width()) / 2, (height() - shown.height()) / 2);
    if (!_ready)
        return;
    // Where the mock stands in the window, for whoever checks the capture.
    const QPoint at = _mock->mapTo(window(), QPoint(0, 0));
    LogUtil::print(QStringLiteral("[ScreenshotMockPage] %1 %2 at %3,%4,%5,%6")
                       .arg(_name, _brightness.isEmpty() ? QStringLiteral("default") : _brightness)
                       .arg(at.x())
                       .arg(at.y())
                       .arg(shown.width())
                       .arg(shown.height()));
}

void ScreenshotMockPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void ScreenshotMockPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), schemeColor(schemeOf(this).surfaceContainer));
}

} // namespace zorv
