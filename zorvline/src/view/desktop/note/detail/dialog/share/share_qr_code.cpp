/*
 * Encodes text as a QR code, draws it into an image and shows that image in a fixed square widget.
 * The widget keeps the image, so a repaint does not encode again.
 */
#include "view/desktop/note/detail/dialog/share/share_qr_code.h"

#include <qrencode.h>

#include <QPainter>

#include <memory>

namespace zorv {

QImage noteShareQrImage(const QString &text, int side) {
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library pick the symbol size. It returns null on failure, such as too
    // much text, and the caller then gets a null image.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || side <= 0)
        return QImage();
    constexpr int quiet = 4;
    // A code 21 modules wide becomes 29 with its margins. For side 200 the scale is 6, 174 pixels
    // are drawn and the offset is 13.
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
    // The lowest bit of each byte marks a dark module.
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
    p.drawImage(QRect(0, 0, _side, _side), _image);
}

} // namespace zorv
