#pragma once
// Pictures of image nodes, read from the space's asset store by asset id and kept
// decoded. An image reference that is a path (older documents) is read only when it
// lies inside the space's asset folder.
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace zorv::editor {
class ZorvAssetsFileManager;
}

namespace zorv::mindmap {

class MindImageStore : public QObject {
    Q_OBJECT
public:
    explicit MindImageStore(editor::ZorvAssetsFileManager *assets = nullptr, QObject *parent = nullptr);

    editor::ZorvAssetsFileManager *assets() const { return _assets; }
    void setAssets(editor::ZorvAssetsFileManager *assets);

    // The decoded picture when it has been read; none while unread or unreadable.
    const QImage *image(const QString &reference) const;
    // The file the reference names, when it has been resolved.
    std::optional<QString> filePath(const QString &reference) const;
    // Starts reading the picture once; `loaded` follows.
    void request(const QString &reference);
    // Reads the picture (once); completes when it is known whether there is one.
    QCoro::Task<> load(QString reference);
    // The local file of a reference inside the asset folder; none for anything else.
    QCoro::Task<std::optional<QString>> resolve(QString reference);

Q_SIGNALS:
    void loaded(const QString &reference);

private:
    editor::ZorvAssetsFileManager *_assets = nullptr;
    QHash<QString, QImage> _images;
    QHash<QString, QString> _paths;
    QSet<QString> _started;
};

} // namespace zorv::mindmap
