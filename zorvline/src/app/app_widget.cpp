/*
 * Paints the loading screen while the initialiser given to the widget runs. The first show event
 * starts initApp and a timer turns the spinner; once the initialiser has finished, _initialised
 * ends both the timer and the arc, and the initialised signal goes out.
 */
#include "app/app_widget.h"

#include "zorvline_shared/fire_and_forget.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace zorv {

AppWidget::AppWidget(Initialiser onInit, QWidget *parent) : QWidget(parent), _onInit(std::move(onInit)) {
    setAutoFillBackground(false);
    auto *spin = new QTimer(this);
    connect(spin, &QTimer::timeout, this, [this, spin] {
        if (_initialised) {
            spin->stop();
            return;
        }
        // 12 degrees every 16 ms make a full turn in 30 ticks, about half a second.
        _spinnerAngle = (_spinnerAngle + 12) % 360;
        update();
    });
    spin->start(16);
}

void AppWidget::showEvent(QShowEvent *) {
    // A widget gets a show event each time it is shown again; the flag keeps the initialiser to
    // one run.
    if (_started)
        return;
    _started = true;
    fireAndForget(initApp());
}

QCoro::Task<> AppWidget::initApp() {
    QPointer<AppWidget> self(this);
    if (_onInit)
        co_await _onInit(this);
    // The widget may have been deleted during the wait, so its members are left alone until this
    // check has passed.
    if (!self)
        co_return;
    _initialised = true;
    update();
    Q_EMIT initialised();
}

void AppWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    // Product logo, 48 high, with a blue circular progress indicator 32 below it.
    const int logo = 48, gap = 32, spinner = 36;
    const int top = (height() - (logo + gap + spinner)) / 2;
    QRectF mark(width() / 2.0 - 70, top, logo, logo);
    QPainterPath path;
    path.addRoundedRect(mark, 12, 12);
    p.fillPath(path, QColor(0xFF2196F3u));
    QFont f = font();
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(mark, Qt::AlignCenter, QStringLiteral("Z"));
    f.setPixelSize(26);
    p.setFont(f);
    p.setPen(QColor(0xFF1F2329u));
    p.drawText(QRectF(mark.right() + 10, top, 140, logo), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("zorvline"));
    if (!_initialised) {
        QPen pen(QColor(0xFF2196F3u), 4, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        QRectF arc(width() / 2.0 - spinner / 2.0, top + logo + gap, spinner, spinner);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
        // makes the three-quarter arc turn clockwise.
        p.drawArc(arc, -_spinnerAngle * 16, 270 * 16);
    }
}

} // namespace zorv
