#pragma once
// The QR code of a share link: dark modules on white with a quiet zone, so that it reads
// in either brightness.
#include <QImage>
#include <QWidget>

namespace zorv {

// The code of the text (UTF-8, error correction M) drawn `side` pixels square with a
// quiet zone of four modules; a null image when the text does not fit a QR code.
QImage noteShareQrImage(const QString &text, int side);

// The code of the text (UTF-8) drawn `side` pixels square: error correction L, the modules
// inside a white margin of `margin` pixels; a null image when the text does not fit.
QImage lowCorrectionQrImage(const QString &text, int side, int margin);

class ShareQrCodeView : public QWidget {
    Q_OBJECT
public:
    explicit ShareQrCodeView(int side, QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return _text; }
    const QImage &image() const { return _image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _side;
    QString _text;
    QImage _image;
};

} // namespace zorv
