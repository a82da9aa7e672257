#pragma once
// The round avatar of the account screens and the cache behind it. A picture
// is fetched once per address (http and https only, a body of at most 5 MB),
// decoded on a worker under Qt's allocation limit and refused when its header
// announces more than 4096 px a side, and kept scaled down to 256 px; later views of the same address
// paint it at once. Until it is there, and when it cannot be had, the view
// shows a person icon on a soft disc.
#include <QHash>
#include <QList>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QUrl;

namespace zorv {

class AccountAvatarCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBodyBytes = 5 * 1024 * 1024;
    static constexpr int kMaxImageSide = 4096;
    static constexpr int kKeptSide = 256;
    // Pictures kept at most; the one kept longest goes first.
    static constexpr int kKeptImages = 64;

    static AccountAvatarCache &instance();

    // The picture of the address when it is there; otherwise a fetch starts (once).
    std::optional<QImage> image(const QString &url);
    bool hasFailed(const QString &url) const { return _failed.contains(url); }
    bool isLoading(const QString &url) const { return _loading.contains(url); }
    // Puts a picture in (pictures the program made itself).
    void put(const QString &url, const QImage &image);
    void clear();

    // A picture from untrusted bytes, scaled down to at most `keptSide`: none when it is not
    // one, announces more than kMaxImageSide a side, or needs more memory than the allocation limit.
    static QImage decode(const QByteArray &bytes, int keptSide = kKeptSide);

Q_SIGNALS:
    void finished(const QString &url, bool ok);

private:
    AccountAvatarCache();
    void fetch(const QString &url);
    void get(const QString &url, const QUrl &address);
    void settle(const QString &url, const QImage &image);

    // Made by newHttpClient: the application's end deletes it, and stops its thread, before the
    // application tears itself down (this cache lives until the process exits).
    QPointer<QNetworkAccessManager> _network;
    void keep(const QString &url, const QImage &image);
    QHash<QString, QImage> _images;
    QList<QString> _order; // oldest first
    QSet<QString> _loading;
    QSet<QString> _failed;
};

class AccountAvatar : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        double diameter = 40;
        double iconSize = 20;
        // The colour of the person icon; the muted colour when none.
        std::function<QColor()> iconColor;
        // A hairline around the disc; none when none.
        std::function<QColor()> borderColor;
        // Makes the avatar clickable.
        std::function<void()> onClick;
    };
    explicit AccountAvatar(Settings settings, QWidget *parent = nullptr);

    // Shows the picture at the address (empty: the icon).
    void setUrl(const QString &url);
    // Shows these bytes (a newly chosen picture) instead of any address.
    void setImage(const QImage &image);
    const QString &url() const { return _url; }
    bool showsImage() const { return !_image.isNull(); }
    bool loadFailed() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();
    Settings _settings;
    QString _url;
    QImage _image;
    // The picture cut to the circle at the device's pixels, made once per picture and size.
    QPixmap _scaled;
    bool _own = false; // the image was set directly
};

} // namespace zorv
