#pragma once
// Pictures of the settings pages (wallpapers, file cards): decoded on a worker at the
// size they are shown, never larger than a decoder may allocate; a file whose header
// claims more pixels than that (40000 × 40000) is not decoded at all and shows its
// placeholder. Decoded pictures are kept per file, size and modification time.
#include "kit/settings/settings_controls.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

namespace zorv {

struct SettingsThumbnails {
    // The most pixels a picture may have to be decoded (8000 × 8000).
    static constexpr qint64 maxPixels = 64'000'000;
    // The picture scaled to cover `box` (device pixels); null when the file is missing,
    // unreadable or too large.
    static QCoro::Task<QImage> load(QString path, QSize box);
    // The same, synchronously (the worker's part).
    static QImage decode(const QString &path, const QSize &box);
    // How many pictures were decoded (tests).
    static int decodeCount();
};

// A picture from a file, covering its box with rounded corners, or a placeholder icon
// while it loads and when it cannot be shown.
class SettingsImageView : public SettingsPainted {
    Q_OBJECT
public:
    SettingsImageView(QString path, QString placeholderIcon = QStringLiteral("image-off"), double placeholderSize = 24,
                      double radius = 7, QWidget *parent = nullptr);
    const QString &path() const { return _path; }
    void setPath(const QString &path);
    bool isLoaded() const { return !_image.isNull(); }
    // The file could not be shown (missing, unreadable, too large).
    bool failed() const { return _failed; }
    void setPlaceholderColors(SettingsColor background, SettingsColor icon);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void request();
    QString _path;
    QString _placeholder;
    double _placeholderSize;
    double _radius;
    QImage _image;
    QSize _requested;
    bool _failed = false;
    int _ticket = 0;
    SettingsColor _background;
    SettingsColor _icon;
};

} // namespace zorv
