#pragma once
// The picture of a note that the image export captures: the title and the blocks on a
// background colour with a padding, laid out for one width and painted by our code, so that
// the whole picture can be drawn at any height into an image, not only what a view shows.
#include "features/files/service/file/zorvline_path_utils.h"
#include "features/note/ui/detail/pdf/note_export_block.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace zorv::richtext {
class ZorvRichTextMediaResolver;
}

namespace zorv {


// Draws a block-editor block at a width: answers its height, and paints it when given a
// painter (its top-left at the origin). Installed by the block views; without it such
// blocks show nothing and one line is logged.
using ZorvBlockExportPainter = std::function<double(const editor::ZovElement &block, double width, QPainter *painter)>;

class RichTextExportPicture : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 720;

    // What one laid-out piece shows, for hosts and tests.
    struct ItemInfo {
        QString kind;  // "title", "text", "item", "quote", "code", "table", "image", "placeholder",
                       // "callout", "divider", "empty", "zorv"
        QRectF rect;   // in the picture, padding included
        QString icon;  // placeholders: the Lucide name
        QString title; // placeholders: the title; images: the label of a fallback
        QString state; // images: "resolver", "loading", "image", "placeholder"
    };

    RichTextExportPicture(std::vector<NoteExportBlock> blocks, std::optional<QString> title,
                          std::shared_ptr<richtext::ZorvRichTextMediaResolver> mediaResolver, QWidget *parent = nullptr);
    ~RichTextExportPicture() override;

    static void setZorvBlockPainter(ZorvBlockExportPainter painter);

    // The folders local pictures may come from (none: local pictures are not read).
    void setAssetFolders(std::optional<SpaceAssetFolders> folders);
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return _background; }
    void setPadding(double padding);
    double padding() const { return _padding; }
    void setPictureWidth(double width);
    double pictureWidth() const { return _width; }
    // Black at 87 % on a light background (relative luminance 0.35 or more), white otherwise.
    static QColor textColorFor(const QColor &background);
    QColor textColor() const { return textColorFor(_background); }

    // The picture's height at its width.
    double pictureHeight();
    QList<ItemInfo> items();
    // Paints the whole picture with its top-left at the origin.
    void paintPicture(QPainter &painter);
    // The whole picture at the pixel ratio. Throws std::runtime_error ("图片过大，无法导出" and the
    // size) when it cannot be drawn within 16,384 pixels a side and 2^28 pixels even at 0.25.
    QImage render(double devicePixelRatio);
    // render() as PNG bytes.
    QByteArray renderPng(double devicePixelRatio);

    QSize sizeHint() const override;

    struct Private; // the layout and its items

Q_SIGNALS:
    // The picture changed (a picture loaded): views repaint.
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<Private> d;
    QColor _background = Qt::white;
    double _padding = 16;
    double _width = kMaxWidth;
    void invalidate();
};

} // namespace zorv
