#pragma once
// The two dialogs of image blocks, shown as routes of the editor's overlay layer: the enlarged
// image (pan and zoom between 0.5 and 4, closed by a press outside it) and the editor of the
// visible caption and the alternative text.
#include "widgets/media/media_block_renderers.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace zorv::richtext {

class EditorOverlayHost;
class RenderNodeWidget;

inline const QString kImagePreviewRouteName = QStringLiteral("zorv-richtext-image-preview");
inline const QString kImageDescriptionRouteName = QStringLiteral("zorv-richtext-image-description");

// The pan-and-zoom viewer of the preview: the wheel zooms about the pointer, a drag pans.
class ImagePreviewViewer final : public QWidget {
public:
    static constexpr double minScale = 0.5;
    static constexpr double maxScale = 4;
    ImagePreviewViewer(std::unique_ptr<BlockRenderNode> media, QSizeF mediaSize, QString accessibleLabel,
                       QWidget *parent = nullptr);
    double scale() const { return _scale; }
    QPointF pan() const { return _pan; }
    void zoomBy(double factor, const QPointF &around);
    RenderNodeWidget *mediaWidget() const { return _media; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void apply();
    RenderNodeWidget *_media = nullptr;
    QSizeF _mediaSize;
    double _scale = 1;
    QPointF _pan;
    std::optional<QPointF> _dragFrom;
};

// Opens the preview of the media on the host's window; returns the route id.
quint64 showImagePreviewDialog(EditorOverlayHost &host, std::unique_ptr<BlockRenderNode> media, double aspectRatio,
                               const QString &accessibleLabel, const EditorTheme &theme);

class ImageDescriptionEditDialog final : public QWidget {
public:
    ImageDescriptionEditDialog(const QString &initialCaption, const QString &initialAltText, const EditorTheme &theme,
                               QWidget *parent = nullptr);
    QPlainTextEdit *captionField() const { return _caption; }
    QPlainTextEdit *altTextField() const { return _altText; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *saveButton() const { return _save; }
    // Told once: the texts on "保存", none on "取消".
    std::function<void(std::optional<ImageDescriptionEditResult>)> onDone;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EditorTheme _theme;
    QPlainTextEdit *_caption = nullptr;
    QPlainTextEdit *_altText = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_save = nullptr;
};

// Shows the dialog as a route; the answer comes once the route is gone (none when it was
// dismissed without saving).
quint64 showImageDescriptionEditDialog(EditorOverlayHost &host, const QString &caption, const QString &altText,
                                       const EditorTheme &theme,
                                       std::function<void(std::optional<ImageDescriptionEditResult>)> done);

} // namespace zorv::richtext
