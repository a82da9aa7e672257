/*
 * Pays first-use costs early: warmFont draws a sample into a throwaway image, and runWhenIdle
 * spreads such steps over event-loop turns with a zero-interval timer.
 */
#include "kit/theme/font_warmup.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace zorv {

void warmFont(const FontSample &sample) {
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QFontMetricsF metrics(sample.font);
    const QSizeF size = metrics.size(Qt::TextSingleLine, sample.text);
    QImage image(QSize(int(std::ceil(size.width() * ratio)) + 2, int(std::ceil(size.height() * ratio)) + 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(sample.font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(0, metrics.ascent()), sample.text);
}

void runWhenIdle(QList<std::function<void()>> steps, std::function<void()> done) {
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(0); // runs when the events waiting have been handled
    timer->callOnTimeout([timer, steps = std::move(steps), done = std::move(done)]() mutable {
        // One step per timeout leaves waiting events their turn; with an empty list the first
        // timeout goes straight on to done.
        if (!steps.isEmpty())
            steps.takeFirst()();
        if (!steps.isEmpty())
            return;
        // The delete is deferred because this lambda, which the timer owns, is still running and
        // done is yet to be called from it.
        timer->stop();
        timer->deleteLater();
        if (done)
            done();
    });
    timer->start();
}

} // namespace zorv
