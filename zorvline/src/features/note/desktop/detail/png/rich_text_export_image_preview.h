#pragma once
// The image export preview of a note: the picture (title and blocks) on a background colour
// and padding the user picks; "导出" draws the whole picture as PNG bytes and hands them to
// the caller, who saves them.
//
//   co_await RichTextExportImagePreview::show(blocks, context, [](QByteArray png) { ... }, resolver, title);
#include "features/note/ui/detail/pdf/note_export_block.h"

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSlider;

namespace zorv::richtext {
class ZorvRichTextMediaResolver;
}

namespace zorv {

class DesktopButton;
class DesktopDialogFrame;
class DesktopText;
class RichTextExportPicture;

class RichTextExportImagePreview : public QWidget {
    Q_OBJECT
public:
    using OnSave = std::function<void(QByteArray png)>;

    static constexpr double dialogWidth = 800;
    static const QList<QColor> &lightPresets();
    static const QList<QColor> &darkPresets();

    RichTextExportImagePreview(std::vector<NoteExportBlock> blocks, OnSave onSave,
                               std::shared_ptr<richtext::ZorvRichTextMediaResolver> mediaResolver = {},
                               std::optional<QString> title = std::nullopt, QWidget *parent = nullptr);
    ~RichTextExportImagePreview() override;

    // Opens the preview as a modal dialog over the context (a click outside closes it) and
    // completes when it has closed. onSave runs at most once, after "导出" captured the picture.
    static QCoro::Task<> show(std::vector<NoteExportBlock> blocks, QWidget *context, OnSave onSave,
                              std::shared_ptr<richtext::ZorvRichTextMediaResolver> mediaResolver = {},
                              std::optional<QString> title = std::nullopt);

    QColor backgroundColor() const { return _background; }
    double padding() const { return _padding; }
    void chooseBackground(const QColor &color);
    void setPadding(double padding);
    // "导出": the whole picture as PNG at the window's pixel ratio, handed to onSave, and the
    // dialog closes; a picture too large to draw shows "导出失败：" and the reason.
    void exportPicture();
    // Sizes the dialog for a window: the content at most 80 % of its height, the picture
    // 80 % of its width (at most 720).
    void fitToWindow(QSize window);

    RichTextExportPicture *picture() const { return _picture; }
    DesktopDialogFrame *frame() const { return _frame; }
    QList<QWidget *> swatches() const { return _swatches; }
    QSlider *paddingSlider() const { return _slider; }
    DesktopText *paddingValue() const { return _paddingValue; }
    DesktopButton *cancelButton() const { return _cancel; }
    DesktopButton *exportButton() const { return _export; }
    QWidget *previewArea() const { return _previewArea; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void choosePresetForTheme();
    void syncControls();
    void placePicture();

    OnSave _onSave;
    bool _saved = false;
    QSize _windowSize;
    QColor _background;
    bool _chosen = false;
    double _padding = 16;
    RichTextExportPicture *_picture = nullptr;
    DesktopDialogFrame *_frame = nullptr;
    QWidget *_previewArea = nullptr;
    QWidget *_swatchRow = nullptr;
    QList<QWidget *> _swatches;
    QSlider *_slider = nullptr;
    DesktopText *_paddingValue = nullptr;
    DesktopButton *_cancel = nullptr;
    DesktopButton *_export = nullptr;
};

} // namespace zorv
