/*
 * Encodes text as a QR code with qrencode and paints it into a square white image, either plain or
 * for the share widget. Both image functions encode first, then choose a whole number of pixels
 * per module and centre the result. The widget keeps the last image made by noteShareQrImage and
 * only draws it when painting, so encoding happens when its text changes.
 */
#include "features/note/desktop/detail/dialog/share/share_qr_code.h"
#include "moc_share_qr_code.cpp"

#include <qrencode.h>

#include <QPainter>

#include <algorithm>
#include <memory>

namespace zorv {

namespace {
using ShareQrCode = std::unique_ptr<QRcode, decltype(&QRcode_free)>;
// Version 0 lets qrencode choose the smallest symbol that fits the UTF-8 bytes. The pointer is
// null when encoding fails, which callers must check before reading width or data.
ShareQrCode shareQrEncode(const QString &text, QRecLevel level) {
    const QByteArray bytes = text.toUtf8();
    return ShareQrCode(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, level),
        &QRcode_free);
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
    // With side 200, margin 10 and 25 modules, inner is 180, scale 7, drawn 175 and offset 12. If
    // one pixel per module is already too wide, the image grows past side instead of losing
    // modules.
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
    // Four light modules on each edge count towards the scale: 33 modules at side 200 give 41 in
    // all, scale 4, drawn 164 and offset 18.
    const int modules = code->width + 2 * quiet;
    // Whole pixels per module keep the edges sharp; the rest is white margin.
    const int scale = std::max(1, side / modules);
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
    // A failed encoding leaves a null image, so the same text is tried again on the next call.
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
    // An image that had to grow beyond the side is scaled down into the widget here.
    p.drawImage(QRect(0, 0, _side, _side), _image);
}

} // namespace zorv
