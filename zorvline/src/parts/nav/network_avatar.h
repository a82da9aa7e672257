#pragma once
// A round avatar from an image address, fetched by the network stack (never on
// the UI thread's time); until it arrives, and when it cannot be loaded, the
// placeholder ("user-round" on a soft disc) is shown in its place. Only http and
// https addresses are fetched, and a body beyond kMaxBodyBytes is given up.
#include <QImage>
#include <QPointer>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace zorv {

class NetworkAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBodyBytes = 5 * 1024 * 1024;
    static constexpr int kMaxImageSide = 4096;
    // diameter: of the image; placeholderDiameter: of the placeholder disc (0: the same).
    NetworkAvatar(QString url, double diameter, double placeholderDiameter = 0, double placeholderIconSize = 20,
                  QWidget *parent = nullptr);
    ~NetworkAvatar() override;
    const QString &url() const { return _url; }
    bool showsImage() const { return !_image.isNull(); }
    bool loadFailed() const { return _failed; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void loaded(bool ok);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void get(const QUrl &address);
    void finish(QNetworkReply *reply);
    QString _url;
    double _diameter, _placeholderDiameter, _iconSize;
    QImage _image;
    bool _failed = false;
    QNetworkAccessManager *_network = nullptr;
};

} // namespace zorv
