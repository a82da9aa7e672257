#pragma once
// Images from outside the note: preparing a batch (a file and its in-memory pixels that
// describe one image become one block), inserting it, and the editor's drop target for
// dragged image files, image data and the app's own image drags.
#include "zorv_richtext/input/external_image_block_description.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace zorv::richtext {

class ExternalImageStore;

// The MIME type of the app's own drags of image inputs.
inline const QString kExternalImageInputsMimeType = QStringLiteral("application/x-zorv-external-image-inputs");
// The app's drag payload of image inputs, and back; rejected or unreadable entries are skipped.
QByteArray encodeExternalImageInputs(const std::vector<ExternalImageInput> &inputs);
std::vector<ExternalImageInput> decodeExternalImageInputs(const QByteArray &data);

struct ExternalImageDropFileFormat {
    QString mimeType;
    QString fallbackFileName;
};
// PNG, JPEG, GIF, WebP and BMP, in that order.
const std::vector<ExternalImageDropFileFormat> &externalImageDropFileFormats();

// ---- preparing a batch ----
std::optional<QString> externalImageCandidateStem(const ExternalImageInput &input);
bool externalImageInputsMayDescribeSameImage(const ExternalImageInput &a, const ExternalImageInput &b, bool adjacent);
std::optional<int> relatedExternalImageInputIndex(const std::vector<ExternalImageInput> &inputs, int index,
                                                  const std::set<int> &used);
bool shouldUseExternalImageFallbackPixelSize(const ExternalImageBlockDescription &description,
                                             const std::optional<ExternalImagePixelSize> &pixelSize);
// Stores every input (pairs as one image), one after another; the result keeps input order.
QCoro::Task<std::vector<ExternalImageBlockDescription>> prepareExternalImages(
    std::shared_ptr<ExternalImageStore> store, std::vector<ExternalImageInput> inputs);

// The image drop target of one editor view, and the view's image insertion.
class ExternalImageDropTarget {
public:
    static inline const QString overlayName = QStringLiteral("zorv-richtext-external-image-drop-overlay");

    explicit ExternalImageDropTarget(ZorvRichTextEditor::Private &p);
    ~ExternalImageDropTarget();

    std::shared_ptr<ExternalImageStore> store() const;
    bool canAcceptDrop() const;
    // Turns the viewport's drops on or off as the settings and the permission allow.
    void sync();
    // Inserts the descriptions at the selection (the current one when none); focus moves
    // into the editor when something was inserted. Nothing in a read-only editor.
    void pasteExternalImages(const std::vector<ExternalImageBlockDescription> &images,
                             std::optional<DocumentSelection> selection);
    std::optional<DocumentSelection> selectionForGlobalOffset(const QPointF &global) const;
    QCoro::Task<> handleDropInputs(std::vector<ExternalImageInput> inputs, DocumentSelection selection);
    // What a drop of this data gives, without the drag: file URIs first, then file contents.
    static std::vector<ExternalImageInput> readDropInputs(const QMimeData &data);

    // ---- Qt drag events on the viewport; each answers whether the event was taken ----
    bool dragMove(QDragMoveEvent &event);
    void dragLeave();
    bool drop(QDropEvent &event);

    bool isActive() const { return _active; }
    int generation() const { return _generation; }
    void setActive(bool active);
    void clearActive();

private:
    bool dataCanProvideImage(const QMimeData &data) const;

    ZorvRichTextEditor::Private &p;
    bool _active = false;
    int _generation = 0;
    QPointer<QWidget> _overlay;
};

} // namespace zorv::richtext
