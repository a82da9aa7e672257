#pragma once
// The video of a note card in the note lists: a transient video block shown through a media
// resolver of the card's own (entry "card-video"), with its inline preview or placeholder.
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace zorv::richtext {
class BlockRenderNode;
}

namespace zorv {

class ZorvLineRichTextVideoCardPreview : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString blockId;
        QString assetId;
        QString file;
        QString playbackUrl;
        QString title;
        std::optional<double> aspectRatio;
        QString spaceId;
    };
    // How the card makes its resolver for a space (tests give their folders and factories).
    using ResolverOptions = std::function<ZorvLineRichTextMediaResolver::Options(const QString &spaceId)>;

    explicit ZorvLineRichTextVideoCardPreview(Fields fields, QWidget *parent = nullptr);
    ZorvLineRichTextVideoCardPreview(Fields fields, ResolverOptions resolverOptions, QWidget *parent = nullptr);
    ~ZorvLineRichTextVideoCardPreview() override;

    // A new configuration; another space gets a new resolver (the old one is disposed).
    void setFields(Fields fields);
    const Fields &fields() const { return _fields; }
    // The trimmed block id, or "card-video-" and at most five hexadecimal digits made from the
    // first of the asset id, file, playback URL and title that is not blank ("video" if none).
    static QString effectiveBlockId(const Fields &fields);
    ZorvLineRichTextMediaResolver *resolver() const { return _resolver.get(); }
    richtext::BlockRenderNode *node() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    class Host;
    void createResolver();
    void rebuild();

    Fields _fields;
    ResolverOptions _resolverOptions;
    std::unique_ptr<ZorvLineRichTextMediaResolver> _resolver;
    std::unique_ptr<Host> _host;
};

} // namespace zorv
