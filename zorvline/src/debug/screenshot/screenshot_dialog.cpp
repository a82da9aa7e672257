#include "debug/screenshot/screenshot_dialog.h"

#include <QBuffer>
#include "core/screenshot/screenshot_wait.h"
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace zorv {
namespace {
using namespace std::chrono_literals;

// The style sheet in effect at a widget: its own or the nearest ancestor's.
QString effectiveStyleSheet(const QWidget *w) {
    for (; w; w = w->parentWidget())
        if (!w->styleSheet().isEmpty())
            return w->styleSheet();
    return {};
}

bool isPositiveCaptureValue(double v) { return std::isfinite(v) && v > 0; }
} // namespace

QByteArray ScreenshotDialog::capture(QWidget *view, double pixelRatio) {
    if (!view || !isPositiveCaptureValue(pixelRatio))
        throw std::invalid_argument("no view or no valid pixel ratio to capture");
    const double pixelWidth = std::round(view->width() * pixelRatio), pixelHeight = std::round(view->height() * pixelRatio);
    // The service refuses larger captures with its own message; this guards any other caller.
    if (pixelWidth > 16384 || pixelHeight > 16384)
        throw std::invalid_argument("the capture would exceed 16384 pixels a side");
    const QSize pixels{int(pixelWidth), int(pixelHeight)};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw std::runtime_error("cannot make an image of the requested size");
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("PNG encoding failed");
    return bytes;
}

QCoro::Task<std::optional<QByteArray>> ScreenshotDialog::showAndCapture(QWidget *context, QWidget *view, double width,
                                                                        double height, double pixelRatio) {
    QPointer<QWidget> owned(view);
    if (!context || !view || !isPositiveCaptureValue(width) || !isPositiveCaptureValue(height) || !isPositiveCaptureValue(pixelRatio)) {
        delete owned.data();
        co_return std::nullopt;
    }
    QWidget *window = context->window();
    // The dialog cannot grow beyond the window; reduced before rounding, so a huge size stays defined.
    const int w = std::max(1, int(std::lround(std::min(width, double(window->width())))));
    const int h = std::max(1, int(std::lround(std::min(height, double(window->height())))));

    QPointer<QDialog> dialog = new QDialog(window, Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setObjectName(QStringLiteral("ScreenshotDialog"));
    // The caller's theme.
    dialog->setPalette(context->palette());
    dialog->setFont(context->font());
    dialog->setStyleSheet(effectiveStyleSheet(context));
    dialog->setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));

    // At the top-left, the surface-coloured box; inside it the capture area with the view,
    // forced to exactly that size. The box's fill is not part of the image.
    auto *surface = new QWidget(dialog);
    surface->setGeometry(0, 0, w, h);
    surface->setAutoFillBackground(true);
    QPalette fill = surface->palette();
    fill.setColor(QPalette::Window, context->palette().color(QPalette::Base));
    surface->setPalette(fill);
    auto *area = new QWidget(surface);
    area->setObjectName(QStringLiteral("ScreenshotCaptureArea"));
    area->setGeometry(0, 0, w, h);
    view->setParent(area);
    view->setFixedSize(w, h);
    view->move(0, 0);
    view->show();
    dialog->show();

    // After the first frame of the page, and a moment for the view to settle.
    co_await screenshotWait(0ms);
    co_await screenshotWait(300ms);
    std::optional<QByteArray> bytes;
    if (dialog && owned) {
        try {
            bytes = capture(owned, pixelRatio);
        } catch (...) {
            bytes.reset();
        }
    }
    if (dialog)
        dialog->close();
    co_return bytes;
}

} // namespace zorv
