#pragma once
// The pictures and videos a note card previews, gathered from a note's content
// whatever its JSON shape (rich-text document, block editor or other) and
// whatever key names it uses for them.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorv {

// A note card's video.
struct NoteCardVideoResource {
    NoteCardVideoResource(QString blockId, QString assetId, QString localPath, QString url, QString title,
                          std::optional<double> aspectRatio)
        : blockId(std::move(blockId)), assetId(std::move(assetId)), localPath(std::move(localPath)),
          url(std::move(url)), title(std::move(title)), aspectRatio(aspectRatio) {}

    QString blockId;
    QString assetId;
    QString localPath;
    QString url;
    QString title;
    std::optional<double> aspectRatio; // positive when set

    // The first of assetId, localPath, url, blockId, title that is not blank, trimmed.
    QString identityKey() const;
    // Whether the asset id, path or address is not blank.
    bool hasPreviewSource() const;
};

class NoteCardMediaResources {
public:
    // Every picture reference and previewable video of the content, each once, in
    // the order met. Blank content, content that is no JSON and any failure give
    // the empty value.
    static NoteCardMediaResources fromNoteContent(const QString &content);
    static const NoteCardMediaResources &empty();

    const QStringList &imageSources() const { return _imageSources; }
    const QList<NoteCardVideoResource> &videos() const { return _videos; }
    bool isEmpty() const { return _imageSources.isEmpty() && _videos.isEmpty(); }

private:
    NoteCardMediaResources() = default;
    QStringList _imageSources;
    QList<NoteCardVideoResource> _videos;
};

} // namespace zorv
