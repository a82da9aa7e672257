/*
 * Turns images from outside the editor into image blocks in the document. While a drag is over the
 * viewport, dragMove answers Qt and queues the highlight; drop then reads the mime data into
 * inputs at once, accepts the event and hands them to handleDropInputs. That coroutine waits for
 * prepareExternalImages, which stores the inputs in turn and merges a file with the in-memory copy
 * of the same picture, and passes the results to the controller. Moves, leaving and dropping all
 * advance one generation counter, so a queued highlight change lapses once a newer event has come.
 */
#include "widgets/external_image_drop.h"

#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/input/external_image_pixel_size.h"
#include "zorv_richtext/input/external_image_store.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace zorv::richtext {

// ---- drop formats and the app's drag payload ----

const std::vector<ExternalImageDropFileFormat> &externalImageDropFileFormats() {
    static const std::vector<ExternalImageDropFileFormat> formats{
        {QStringLiteral("image/png"), QStringLiteral("dropped-image.png")},
        {QStringLiteral("image/jpeg"), QStringLiteral("dropped-image.jpg")},
        {QStringLiteral("image/gif"), QStringLiteral("dropped-image.gif")},
        {QStringLiteral("image/webp"), QStringLiteral("dropped-image.webp")},
        {QStringLiteral("image/bmp"), QStringLiteral("dropped-image.bmp")},
    };
    return formats;
}

// The app's drag payload: a JSON list. Another program may put anything under the same
// type, so it is read as outside JSON and every field is checked.
QByteArray encodeExternalImageInputs(const std::vector<ExternalImageInput> &inputs) {
    // An entry has no field for its kind: the key path, uri or bytes tells it, and
    // decodeExternalImageInputs picks the factory by the key it finds. A further kind needs a key
    // here and a branch there.
    Json list = Json::array();
    for (const ExternalImageInput &input : inputs) {
        if (input.isRejected())
            continue;
        Json entry = Json::object();
        entry["source"] = name(input.source);
        if (input.fileName)
            entry["fileName"] = *input.fileName;
        switch (input.kind) {
        case ExternalImageInputKind::filePath:
            entry["path"] = input.location.value_or(QString());
            break;
        case ExternalImageInputKind::fileUri:
            entry["uri"] = input.uri ? input.uri->toString(QUrl::FullyEncoded) : QString();
            break;
        case ExternalImageInputKind::memory:
            // Image bytes are rarely valid UTF-8, which a JSON string must be, so they travel as
            // Base64.
            entry["bytes"] = QString::fromLatin1(input.bytes.value_or(QByteArray()).toBase64());
            if (input.mimeType)
                entry["mimeType"] = *input.mimeType;
            break;
        }
        list.push_back(std::move(entry));
    }
    return QByteArray::fromStdString(list.dump());
}

// Bad data gives fewer entries, not an error: text that does not parse or is not an array yields
// an empty list, and an entry with no string under path, uri or bytes adds nothing.
std::vector<ExternalImageInput> decodeExternalImageInputs(const QByteArray &data) {
    std::vector<ExternalImageInput> out;
    const std::optional<Json> document = tryParseOutsideJson(data, nullptr, 4);
    if (!document || !document->is_array())
        return out;
    // A field of the wrong type reads as absent. Without the type check, get would throw on a
    // number or an object.
    const auto text = [](const Json &entry, const char *key) -> std::optional<QString> {
        const auto found = entry.find(key);
        if (found == entry.end() || !found->is_string())
            return std::nullopt;
        return QString::fromStdString(found->get<std::string>());
    };
    for (const Json &entry : *document) {
        if (!entry.is_object())
            continue;
        // A missing or unknown source counts as a drop. This matters later, as only clipboard
        // neighbours are paired without comparing names.
        const ExternalImageInputSource source = text(entry, "source") == QStringLiteral("clipboard")
                                                    ? ExternalImageInputSource::clipboard
                                                    : ExternalImageInputSource::drop;
        const std::optional<QString> fileName = text(entry, "fileName");
        // The first key present decides, in the order path, uri, bytes, so an entry that holds
        // several still gives one input.
        if (const std::optional<QString> path = text(entry, "path"))
            out.push_back(ExternalImageInput::filePath(*path, source, fileName));
        else if (const std::optional<QString> uri = text(entry, "uri"))
            out.push_back(ExternalImageInput::fileUri(QUrl(*uri, QUrl::StrictMode), source, fileName));
        else if (const std::optional<QString> bytes = text(entry, "bytes"))
            out.push_back(ExternalImageInput::memory(QByteArray::fromBase64(bytes->toLatin1()), fileName, source,
                                                     text(entry, "mimeType")));
    }
    return out;
}

// ---- preparing a batch ----

namespace {

bool isFileKind(const ExternalImageInput &input) {
    return input.kind == ExternalImageInputKind::filePath || input.kind == ExternalImageInputKind::fileUri;
}

// Holds in either order, but not for two files or two memory inputs: those stay separate images
// even when their names agree.
bool isFileAndMemoryPair(const ExternalImageInput &a, const ExternalImageInput &b) {
    return (isFileKind(a) && b.kind == ExternalImageInputKind::memory) ||
           (a.kind == ExternalImageInputKind::memory && isFileKind(b));
}

// Turns any exception from the store into an empty result, so that one failing input does not end
// the whole batch. The input is taken by value because the coroutine may outlast the caller's
// expression.
QCoro::Task<std::optional<ExternalImageBlockDescription>> prepareOne(std::shared_ptr<ExternalImageStore> store,
                                                                     ExternalImageInput input) {
    try {
        const ExternalImageStoreResult result = co_await store->prepare(std::move(input));
        co_return result.description;
    } catch (...) {
        co_return std::nullopt;
    }
}

// An absent width or height counts as 0, so both must be known and above 0.
bool hasPositiveSize(const ExternalImageBlockDescription &description) {
    return description.width.value_or(0) > 0 && description.height.value_or(0) > 0;
}

// Prepares a file together with the memory copy of the same picture. The file is preferred as the
// stored image; the memory copy supplies the dimensions when the file's are missing or have
// another shape, and replaces the file entirely when the file cannot be prepared.
QCoro::Task<std::optional<ExternalImageBlockDescription>> prepareWithMemoryFallback(
    std::shared_ptr<ExternalImageStore> store, ExternalImageInput file, ExternalImageInput memory) {
    const std::optional<ExternalImagePixelSize> pixelSize =
        externalImagePixelSizeFromBytes(memory.bytes.value_or(QByteArray()));
    std::optional<ExternalImageBlockDescription> fileDescription = co_await prepareOne(store, file);
    if (!fileDescription) {
        std::optional<ExternalImageBlockDescription> memoryOnly = co_await prepareOne(store, memory);
        co_return memoryOnly;
    }
    // Only the dimensions change here; the rest of the description still comes from the file. The
    // helper returns false without a pixel size, so the dereferences below are valid.
    if (shouldUseExternalImageFallbackPixelSize(*fileDescription, pixelSize)) {
        ExternalImageBlockDescription sized = *fileDescription;
        sized.width = pixelSize->width;
        sized.height = pixelSize->height;
        co_return sized;
    }
    // Getting past this test means that the file has no usable size and that none could be read
    // from the memory bytes either, since a readable one would have been taken above.
    if (hasPositiveSize(*fileDescription)) {
        ExternalImageBlockDescription kept = *fileDescription;
        co_return kept;
    }
    // The memory copy is stored too, for its size.
    const std::optional<ExternalImageBlockDescription> memoryDescription = co_await prepareOne(store, memory);
    ExternalImageBlockDescription out = *fileDescription;
    // If the second attempt gives no size either, the file's description is returned as it is,
    // without usable dimensions.
    if (memoryDescription && hasPositiveSize(*memoryDescription)) {
        out.width = memoryDescription->width;
        out.height = memoryDescription->height;
    }
    co_return out;
}

} // namespace

// The name used to match inputs, trimmed and in lower case. An empty name or "pasted image" gives
// nothing, because two unrelated images could share it and would be merged into one.
std::optional<QString> externalImageCandidateStem(const ExternalImageInput &input) {
    const QString stem = externalImageDisplayName(input).trimmed().toLower();
    if (stem.isEmpty() || stem == QStringLiteral("pasted image"))
        return std::nullopt;
    return stem;
}

// Decides whether two inputs are one picture. Both must come from the same source and be one file
// and one memory copy; after that, neighbours from the clipboard match at once and others need
// equal stems.
bool externalImageInputsMayDescribeSameImage(const ExternalImageInput &a, const ExternalImageInput &b, bool adjacent) {
    if (a.isRejected() || b.isRejected() || a.source != b.source || !isFileAndMemoryPair(a, b))
        return false;
    if (adjacent && a.source == ExternalImageInputSource::clipboard)
        return true;
    const std::optional<QString> stemA = externalImageCandidateStem(a);
    const std::optional<QString> stemB = externalImageCandidateStem(b);
    return stemA && stemB && *stemA == *stemB;
}

// Finds the input to merge with the one at index, or nothing when the index is out of range, the
// input is rejected or no free match exists. Indices in used already belong to an image and are
// passed over.
std::optional<int> relatedExternalImageInputIndex(const std::vector<ExternalImageInput> &inputs, int index,
                                                  const std::set<int> &used) {
    const int count = int(inputs.size());
    if (index < 0 || index >= count || inputs[size_t(index)].isRejected())
        return std::nullopt;
    const ExternalImageInput &input = inputs[size_t(index)];
    const int next = index + 1;
    // The following input is tried before the scan, so it wins over a match elsewhere in the list.
    // With clipboard inputs file, memory, file, the first takes index 1 and the last is left on
    // its own.
    if (next < count && !used.count(next) && externalImageInputsMayDescribeSameImage(input, inputs[size_t(next)], true))
        return next;
    for (int j = 0; j < count; ++j) {
        if (j == index || used.count(j))
            continue;
        const bool adjacent = j == index - 1 || j == index + 1;
        if (externalImageInputsMayDescribeSameImage(input, inputs[size_t(j)], adjacent))
            return j;
    }
    return std::nullopt;
}

// True when the pixel size should replace the description's: either the description has no usable
// size or the two shapes differ.
bool shouldUseExternalImageFallbackPixelSize(const ExternalImageBlockDescription &description,
                                             const std::optional<ExternalImagePixelSize> &pixelSize) {
    if (!pixelSize)
        return false;
    if (!hasPositiveSize(description))
        return true;
    // Shapes are compared, not sizes, so a scaled size is kept. 800 by 600 against 1600 by 1200
    // pixels gives 1.333 for both and changes nothing; against 600 by 800 the ratios are 1.333 and
    // 0.75, and the pixel size is taken.
    const double own = double(*description.width) / double(*description.height);
    const double pixels = double(pixelSize->width) / double(pixelSize->height);
    return std::abs(own - pixels) > 0.001;
}

QCoro::Task<std::vector<ExternalImageBlockDescription>> prepareExternalImages(
    std::shared_ptr<ExternalImageStore> store, std::vector<ExternalImageInput> inputs) {
    std::vector<ExternalImageBlockDescription> out;
    if (inputs.empty() || !store)
        co_return out;
    // Every index below i is in this set by the time i is reached, so a partner always lies
    // further on and the merged image takes the place of the pair's first member.
    std::set<int> used;
    for (int i = 0; i < int(inputs.size()); ++i) {
        if (used.count(i))
            continue;
        const std::optional<int> partner = relatedExternalImageInputIndex(inputs, i, used);
        std::optional<ExternalImageBlockDescription> description;
        if (!partner) {
            description = co_await prepareOne(store, inputs[size_t(i)]);
        } else {
            // These references stay valid across the co_await because inputs is a by-value
            // parameter, kept in the coroutine's frame and not changed by the loop.
            const ExternalImageInput &a = inputs[size_t(i)];
            const ExternalImageInput &b = inputs[size_t(*partner)];
            const bool aIsFile = isFileKind(a);
            description = co_await prepareWithMemoryFallback(store, aIsFile ? a : b, aIsFile ? b : a);
        }
        // An input that could not be prepared leaves no gap, so the result can be shorter than the
        // input and its positions need not match.
        if (description)
            out.push_back(*description);
        used.insert(i);
        if (partner)
            used.insert(*partner);
    }
    co_return out;
}

// ---- the drop target ----

namespace {

// The drop highlight: the primary colour faintly over the whole editor, with a border.
class DropHighlight final : public QWidget {
public:
    DropHighlight(QColor colour, QWidget *parent) : QWidget(parent), _colour(colour) {
        setObjectName(ExternalImageDropTarget::overlayName);
        // Lets pointer events through to the editor, which the overlay covers completely.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setColour(QColor colour) {
        _colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QColor fill = _colour;
        fill.setAlpha(24);
        painter.fillRect(rect(), fill);
        QColor border = _colour;
        border.setAlpha(180);
        painter.setPen(QPen(border, 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the line, so moving the rectangle in by 1 keeps the
        // whole border inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QColor _colour;
};

} // namespace

ExternalImageDropTarget::ExternalImageDropTarget(ZorvRichTextEditor::Private &p) : p(p) {}

// The overlay is a child of the editor and may already have gone with it. The QPointer is null
// then, and deleting null does nothing.
ExternalImageDropTarget::~ExternalImageDropTarget() { delete _overlay.data(); }

// Without a configured store, all editors share one fallback, created on first use and kept until
// the program ends.
std::shared_ptr<ExternalImageStore> ExternalImageDropTarget::store() const {
    if (p.settings.externalImageStore)
        return p.settings.externalImageStore;
    static const std::shared_ptr<ExternalImageStore> fallback = std::make_shared<ExternalImageIoStore>();
    return fallback;
}

// The controller is dereferenced without a test, so it must be set whenever images are enabled and
// the editor is not read-only.
bool ExternalImageDropTarget::canAcceptDrop() const {
    return p.settings.externalImagesEnabled && !p.settings.readOnly &&
           p.settings.controller->permission() == ZorvEditorPermission::edit;
}

void ExternalImageDropTarget::sync() {
    // Touch surfaces take no drops; a desktop editor does while drops are accepted.
    p.q.viewport()->setAcceptDrops(canAcceptDrop());
    if (!canAcceptDrop())
        clearActive();
}

void ExternalImageDropTarget::pasteExternalImages(const std::vector<ExternalImageBlockDescription> &images,
                                                  std::optional<DocumentSelection> selection) {
    if (p.settings.readOnly)
        return;
    const ExternalImagePasteResult result = p.settings.controller->pasteExternalImages(images, std::move(selection));
    if (result.status == ExternalImagePasteStatus::inserted)
        p.effectiveFocusNode()->requestFocus();
}

// Gives a caret, not a range, at the point in global coordinates. It is empty where drops are
// refused, in an excluded area, or where no document position is found.
std::optional<DocumentSelection> ExternalImageDropTarget::selectionForGlobalOffset(const QPointF &global) const {
    if (!canAcceptDrop() || p.registry.isSelectionExcluded(global))
        return std::nullopt;
    const std::optional<DocumentPosition> position = p.registry.positionFromGlobalOffset(global);
    if (!position)
        return std::nullopt;
    return DocumentSelection::collapsed(*position);
}

QCoro::Task<> ExternalImageDropTarget::handleDropInputs(std::vector<ExternalImageInput> inputs,
                                                        DocumentSelection selection) {
    std::vector<ExternalImageInput> usable;
    for (ExternalImageInput &input : inputs)
        if (isUsableExternalImageInput(input))
            usable.push_back(std::move(input));
    if (!canAcceptDrop() || usable.empty())
        co_return;
    // Preparing can outlast the editor, so what is needed afterwards is held in locals: a QPointer
    // that turns null with the view, and the state's address.
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    const std::vector<ExternalImageBlockDescription> images = co_await prepareExternalImages(store(), usable);
    // The view has to be tested first, as the state may be read only while the view exists. Going
    // through state->drop also avoids using this after the wait.
    if (!view || state->disposed || images.empty())
        co_return;
    state->drop->pasteExternalImages(images, selection);
}

// The app's own payload, when present, is the sole source, even if it decodes to nothing.
// Otherwise URLs are read in order, and the image bytes fill the place of the first unusable one.
std::vector<ExternalImageInput> ExternalImageDropTarget::readDropInputs(const QMimeData &data) {
    std::vector<ExternalImageInput> out;
    if (data.hasFormat(kExternalImageInputsMimeType))
        return decodeExternalImageInputs(data.data(kExternalImageInputsMimeType));
    // The data's own image bytes stand in for one item whose file cannot be used.
    const auto readFile = [&data]() -> std::optional<ExternalImageInput> {
        for (const ExternalImageDropFileFormat &format : externalImageDropFileFormats()) {
            if (!data.hasFormat(format.mimeType))
                continue;
            const QByteArray bytes = data.data(format.mimeType);
            // A format can be announced and still deliver no data; the next format in the list is
            // then tried.
            if (bytes.isEmpty())
                continue;
            return ExternalImageInput::memory(bytes, format.fallbackFileName, ExternalImageInputSource::drop,
                                              format.mimeType);
        }
        return std::nullopt;
    };
    bool fileContentsUsed = false;
    // The mime data carries one picture's bytes, so they are used once. Two unusable URLs beside a
    // PNG give one memory input, not two. The flag is set before reading, so a failed read is not
    // repeated.
    const auto fallBack = [&] {
        if (fileContentsUsed)
            return;
        fileContentsUsed = true;
        if (std::optional<ExternalImageInput> file = readFile(); file && isUsableExternalImageInput(*file))
            out.push_back(std::move(*file));
    };
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls()) {
            ExternalImageInput input = ExternalImageInput::fileUri(url, ExternalImageInputSource::drop);
            if (isUsableExternalImageInput(input))
                out.push_back(std::move(input));
            else
                fallBack();
        }
    } else {
        fallBack();
    }
    return out;
}

// A light check for use during the drag: for foreign data it looks at the formats and URLs but
// does not read the image bytes. A yes can therefore still end in an empty list at the drop.
bool ExternalImageDropTarget::dataCanProvideImage(const QMimeData &data) const {
    if (data.hasFormat(kExternalImageInputsMimeType)) {
        for (const ExternalImageInput &input : decodeExternalImageInputs(data.data(kExternalImageInputsMimeType)))
            if (isUsableExternalImageInput(input))
                return true;
        return false;
    }
    for (const ExternalImageDropFileFormat &format : externalImageDropFileFormats())
        if (data.hasFormat(format.mimeType))
            return true;
    if (data.hasUrls())
        for (const QUrl &url : data.urls())
            if (isUsableExternalImageInput(ExternalImageInput::fileUri(url, ExternalImageInputSource::drop)))
                return true;
    return false;
}

bool ExternalImageDropTarget::dragMove(QDragMoveEvent &event) {
    const int generation = ++_generation;
    const QPointF global = p.q.viewport()->mapToGlobal(event.position());
    const bool allowsCopy = event.possibleActions().testFlag(Qt::CopyAction);
    const bool dataFits = canAcceptDrop() && allowsCopy && event.mimeData() && dataCanProvideImage(*event.mimeData());
    const bool copy = dataFits && selectionForGlobalOffset(global).has_value();
    if (copy || (dataFits && event.type() == QEvent::DragEnter)) {
        // An entry over a drag handle is taken all the same: Qt sends the moves that follow
        // only to a widget that took the entry.
        event.setDropAction(copy ? Qt::CopyAction : Qt::IgnoreAction);
        event.accept();
    } else {
        event.ignore();
    }
    // The highlight follows once the check's answer is still the latest.
    QPointer<ZorvRichTextEditor> view(&p.q);
    // Any later move or clearActive changes the counter, which voids this callback. If a move gets
    // generation 5 and the drag leaves at once, the counter is 6 when the callback runs, and the
    // highlight stays off.
    QTimer::singleShot(0, &p.q, [this, view, generation, copy] {
        if (view && !p.disposed && generation == _generation)
            setActive(copy);
    });
    return true;
}

void ExternalImageDropTarget::dragLeave() { clearActive(); }

bool ExternalImageDropTarget::drop(QDropEvent &event) {
    const QPointF global = p.q.viewport()->mapToGlobal(event.position());
    const std::optional<DocumentSelection> selection = selectionForGlobalOffset(global);
    // Also advances the generation, so a callback still queued from the last move cannot bring the
    // highlight back after the drop.
    clearActive();
    if (!selection || !event.mimeData()) {
        event.ignore();
        return true;
    }
    // The mime data belongs to the drag, so everything is copied out of it before the asynchronous
    // part starts.
    std::vector<ExternalImageInput> inputs = readDropInputs(*event.mimeData());
    event.setDropAction(Qt::CopyAction);
    event.accept();
    fireAndForget(handleDropInputs(std::move(inputs), *selection));
    return true;
}

// Asks canAcceptDrop again, so a request to turn the highlight on has no effect where drops are
// refused. Unchanged states return early; the overlay's colour and geometry are set only on the
// change to active.
void ExternalImageDropTarget::setActive(bool active) {
    const bool value = active && canAcceptDrop();
    if (value == _active)
        return;
    _active = value;
    if (_active) {
        // Over the whole editor, its scroll bar included.
        if (!_overlay)
            _overlay = new DropHighlight(p.settings.theme.primary, &p.q);
        // The overlay is kept hidden between drags, so it takes the current theme colour each
        // time. The cast holds because only a DropHighlight is ever assigned to _overlay.
        static_cast<DropHighlight *>(_overlay.data())->setColour(p.settings.theme.primary);
        _overlay->setGeometry(p.q.rect());
        _overlay->show();
        _overlay->raise();
    } else if (_overlay) {
        _overlay->hide();
    }
}

// The counter advances even when the highlight is already off, because a callback that would turn
// it on may be waiting.
void ExternalImageDropTarget::clearActive() {
    ++_generation;
    setActive(false);
}

} // namespace zorv::richtext

namespace zorv::richtext {

void ZorvRichTextEditor::setExternalImageDropHighlight(bool on) { d->drop->setActive(on); }

} // namespace zorv::richtext
