/*
 * Turns a text into a QR code image and shows it in a fixed-size widget. Both image functions get
 * the module grid from shareQrEncode, which calls libqrencode through functions loaded on first
 * use. ShareQrCodeView keeps the text with its image, so a repaint does not encode again. A failed
 * encoding travels on as a null code and a null image, and the widget then paints plain white.
 */
#include "features/note/ui/detail/dialog/share/share_qr_code.h"
#include "moc_share_qr_code.cpp"

#include "zorvline_shared/lazy_library.h"
#include "zorvline_shared/log_util.h"

#include <qrencode.h>

#include <QPainter>

#include <algorithm>
#include <memory>

namespace zorv {

namespace {
// libqrencode is opened at the first code drawn (zorvline/deps/qrencode.cmake checks the soname).
#define ZORV_SHARE_QR_FUNCTIONS(F) F(QRcode_encodeData) F(QRcode_free)
ZORV_LAZY_FUNCTIONS(ShareQrFunctions, ZORV_SHARE_QR_FUNCTIONS)
const ShareQrFunctions &shareQrFunctions() {
    // The order matters, since the function table is filled from the library. A constructor that
    // throws leaves its static unset, so the next call tries again.
    static LazyLibrary library("libqrencode.so.4");
    static const ShareQrFunctions functions(library);
    return functions;
}

using ShareQrCode = std::unique_ptr<QRcode, decltype(&QRcode_free)>;
// No code (a null image) when the library cannot be had, as for a text too long for a code.
ShareQrCode shareQrEncode(const QString &text, QRecLevel level) {
    const QByteArray bytes = text.toUtf8();
    try {
        const ShareQrFunctions &qr = shareQrFunctions();
        // Version 0 lets libqrencode pick the smallest code that fits. The loaded QRcode_free
        // becomes the deleter; unique_ptr does not call it for a null code.
        return ShareQrCode(
            qr.QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, level),
            qr.QRcode_free);
    } catch (const LazyLibraryError &e) {
        LogUtil::error(QStringLiteral("[QR code] ") + QString::fromUtf8(e.what()));
        return ShareQrCode(nullptr, nullptr);
    }
}
} // namespace

QImage lowCorrectionQrImage(const QString &text, int side, int margin) {
    const ShareQrCode code = shareQrEncode(text, QR_ECLEVEL_L);
    const int inner = side - 2 * std::max(0, margin);
    if (!code || inner <= 0)
        return QImage();
    // Whole pixels per module keep the edges sharp; what is left widens the margin.
    const int scale = std::max(1, inner / code->width);
    const int drawn = scale * code->width;
    const int full = std::max(side, drawn + 2 * std::max(0, margin));
    const int offset = (full - drawn) / 2;
    QImage image(full, full, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                p.drawRect(offset + x * scale, offset + y * scale, scale, scale);
    p.end();
    return image;
}

QImage noteShareQrImage(const QString &text, int side) {
    const ShareQrCode code = shareQrEncode(text, QR_ECLEVEL_M);
    if (!code || side <= 0)
        return QImage();
    constexpr int quiet = 4;
    const int modules = code->width + 2 * quiet;
    // Whole pixels per module keep the edges sharp; the rest is white margin.
    const int scale = std::max(1, side / modules);
    // For a code 25 modules wide and side 200, modules is 33, scale 6, drawn 198 and offset 1.
    // With side 20 the image becomes 33 pixels square, larger than asked for.
    const int drawn = scale * modules;
    const int offset = std::max(0, (side - drawn) / 2);
    QImage image(std::max(side, drawn), std::max(side, drawn), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                p.drawRect(offset + (quiet + x) * scale, offset + (quiet + y) * scale, scale, scale);
    p.end();
    return image;
}

ShareQrCodeView::ShareQrCodeView(int side, QWidget *parent) : QWidget(parent), _side(side) {
    setObjectName(QStringLiteral("ShareQrCode"));
    setFixedSize(side, side);
}

void ShareQrCodeView::setText(const QString &text) {
    // The same text is encoded again when there is no image, so an earlier failure can be retried.
    if (text == _text && !_image.isNull())
        return;
    _text = text;
    _image = noteShareQrImage(text, _side);
    update();
}

void ShareQrCodeView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (_image.isNull()) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    // An image larger than the widget is scaled down to its square here.
    p.drawImage(QRect(0, 0, _side, _side), _image);
}

} // namespace zorv
