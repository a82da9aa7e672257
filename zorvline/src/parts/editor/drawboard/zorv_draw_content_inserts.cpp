// The editing operations of the drawboard controller: tools, inserts at the centre of what
// the user sees, the two side panels that keep that centre, and renaming.
#include "parts/editor/drawboard/drawboard_editor_slots.h"
#include "parts/editor/drawboard/drawboard_note_picker.h"
#include "parts/editor/drawboard/drawboard_persistence.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/drawboard/zorv_draw_note_card_data.h"

#include "core/utils/running_task.h"
#include "parts/editor/provider/note_item_provider.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/layers/auto_layering.h"
#include "zorv_draw/layers/layer_manager.h"
#include "zorv_draw/mindmap/mindmap_actions.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorv_ui/file_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>

namespace zorv {

namespace {

// Microseconds since the epoch, never twice the same within the process.
QString drawboardInsertStamp() {
    static qint64 last = 0;
    qint64 now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (now <= last)
        now = last + 1;
    last = now;
    return QString::number(now);
}

draw::ShapeLabel drawboardDefaultLabel() {
    draw::ShapeLabel label;
    label.label.reset();
    label.labelStyle = draw::TextStyle::withDefaults(16);
    label.labelAlign = draw::TextAlign::center;
    label.labelPadding = draw::EdgeInsets::all(8);
    return label;
}

QCoro::Task<std::optional<DrawboardPickedImage>> drawboardDefaultPickImage(QWidget *context) {
    const QString path = ui::openFileName(context, QString(), QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    if (path.isEmpty())
        co_return std::nullopt;
    QFile file(path);
    DrawboardPickedImage picked;
    picked.name = QFileInfo(path).fileName();
    if (file.open(QIODevice::ReadOnly))
        picked.bytes = file.readAll();
    co_return picked;
}

QCoro::Task<std::optional<ZorvNote>> drawboardPickNote(QWidget *context) {
    co_return co_await showDrawboardNotePicker(context);
}

} // namespace

DrawboardEditorSlots &DrawboardEditorSlots::instance() {
    // Pickers open once no phone drawboard sheet is open.
    static DrawboardEditorSlots slots{drawboardDefaultPickImage, drawboardPickNote, waitForMobileDrawboardSheetToClose};
    return slots;
}

// ---------------------------------------------------------------- tools

bool ZorvDrawContentController::isShapeToolId(const QString &toolId) {
    return toolId == QLatin1String("rect") || toolId == QLatin1String("ellipse") || toolId.startsWith(QLatin1String("shape:"));
}

void ZorvDrawContentController::setCanvasTool(const QString &toolId) {
    if (!canEdit() || !_canvasController)
        return;
    draw::CanvasTool *tool = _canvasController->currentTool();
    const QString current = tool ? tool->id() : QString();
    const bool panWithSelection = toolId == QLatin1String("pan") && !_canvasController->state().selectedIds.isEmpty();
    if (current != toolId || panWithSelection)
        runWithoutAutoSave([&] { _canvasController->setTool(toolId); });
}

void ZorvDrawContentController::openShapeLibraryFromToolbar() {
    if (!canEdit() || !_canvasController)
        return;
    draw::CanvasTool *tool = _canvasController->currentTool();
    if (!tool || !isShapeToolId(tool->id()))
        setCanvasTool(QStringLiteral("rect"));
    setLeftPanelVisible(true);
}

qint64 ZorvDrawContentController::nextElementZIndex() const {
    qint64 largest = 0;
    if (_canvasController) {
        for (const draw::ElementPtr &e : _canvasController->elements())
            largest = std::max(largest, e->zIndex());
    }
    return largest + 1;
}

QPointF ZorvDrawContentController::visibleCenter() const {
    return _viewController ? _viewController->visibleWorldRect().center() : QPointF();
}

// ---------------------------------------------------------------- inserts

void ZorvDrawContentController::insertShapeFromLibrary(const QString &shapeKey) {
    if (!canEdit() || !_canvasController || shapeKey.trimmed().isEmpty())
        return;
    draw::DrawioShapeElement::Fields fields;
    fields.shapeKey = shapeKey;
    fields.rect = draw::Rect::fromCenter(visibleCenter(), 120, 90);
    // No colour of its own: drawn in the theme's foreground.
    fields.strokeStyle = draw::PaintStyle{};
    fields.strokeStyle.strokeWidth = 2.0;
    fields.fillStyle.reset();
    fields.properties = std::make_shared<const Json>(Json::object());
    fields.label = drawboardDefaultLabel();
    draw::ElementCommon common;
    common.zIndex = nextElementZIndex();
    _canvasController->addElement(
        draw::DrawioShapeElement::create(QStringLiteral("shape-") + drawboardInsertStamp(), std::move(fields), common));
}

void ZorvDrawContentController::insertStickyNote() {
    if (!canEdit() || !_canvasController)
        return;
    draw::RectElement::Fields fields;
    fields.rect = draw::Rect::fromCenter(visibleCenter(), 160, 120);
    fields.borderRadius = 8;
    fields.strokeStyle.color = 0xFFE2C960;
    fields.strokeStyle.strokeWidth = 1.0;
    draw::PaintStyle fill;
    fill.color = 0xFFFFEFA8;
    fill.paintingStyle = draw::PaintingStyle::fill;
    fields.fillStyle = fill;
    fields.label = drawboardDefaultLabel();
    draw::ElementCommon common;
    common.zIndex = nextElementZIndex();
    _canvasController->addElement(
        draw::RectElement::create(QStringLiteral("sticky-") + drawboardInsertStamp(), std::move(fields), common));
}

QCoro::Task<> ZorvDrawContentController::insertImageFromPicker() {
    if (_isPickingImage || !canEdit())
        co_return;
    QPointer<ZorvDrawContentController> self(this);
    _isPickingImage = true;
    QString failure;
    try {
        std::function<QCoro::Task<>()> wait = DrawboardEditorSlots::instance().waitForSheetToClose;
        if (wait)
            co_await wait();
        if (self && self->canEdit()) {
            std::function<QCoro::Task<std::optional<DrawboardPickedImage>>(QWidget *)> pick =
                DrawboardEditorSlots::instance().pickImage;
            QWidget *where = self->context;
            std::optional<DrawboardPickedImage> picked = co_await pick(where);
            if (self && self->canEdit() && picked) {
                if (picked->bytes.isEmpty()) {
                    self->toast(QStringLiteral("无法读取所选图片"));
                } else {
                    draw::ImageElement::Fields fields;
                    fields.rect = draw::Rect::fromCenter(self->visibleCenter(), 240, 180);
                    fields.imageData = QString::fromLatin1(picked->bytes.toBase64());
                    fields.fit = draw::BoxFit::contain;
                    draw::ElementCommon common;
                    common.zIndex = self->nextElementZIndex();
                    self->_canvasController->addElement(draw::ImageElement::create(
                        QStringLiteral("image-") + drawboardInsertStamp(), std::move(fields), common));
                }
            }
        }
    } catch (...) {
        failure = drawboardErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    self->_isPickingImage = false;
    if (!failure.isEmpty() && self->canEdit())
        self->toast(QStringLiteral("插入图片失败：") + failure);
}

QCoro::Task<> ZorvDrawContentController::insertNoteCardFromPicker() {
    if (_isPickingNote || !canEdit())
        co_return;
    QPointer<ZorvDrawContentController> self(this);
    _isPickingNote = true;
    QString failure;
    try {
        std::function<QCoro::Task<>()> wait = DrawboardEditorSlots::instance().waitForSheetToClose;
        if (wait)
            co_await wait();
        if (self && self->canEdit()) {
            if (!self->context || !self->isActive)
                throw std::runtime_error("no view context");
            std::function<QCoro::Task<std::optional<ZorvNote>>(QWidget *)> pick = DrawboardEditorSlots::instance().pickNote;
            QWidget *where = self->context;
            std::optional<ZorvNote> chosen = co_await pick(where);
            if (self && self->canEdit() && chosen && !chosen->deleted)
                self->insertNoteCard(*chosen);
        }
    } catch (...) {
        failure = drawboardErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    self->_isPickingNote = false;
    if (!failure.isEmpty() && self->canEdit())
        self->toast(QStringLiteral("打开笔记选择器失败：") + failure);
}

QString ZorvDrawContentController::compactNoteCardText(const QString &text) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString compact = QString(text).replace(spaces, QStringLiteral(" ")).trimmed();
    if (compact.size() > kNoteCardExcerptLength)
        compact = compact.left(kNoteCardExcerptLength) + QStringLiteral("...");
    return compact;
}

QString ZorvDrawContentController::notePreviewForCard(const ZorvNote &note) {
    QString text = note.previewContent.value_or(QString()).trimmed();
    if (text.isEmpty())
        text = note.textContent.value_or(QString()).trimmed();
    if (text.isEmpty())
        return text;
    return compactNoteCardText(text);
}

void ZorvDrawContentController::insertNoteCard(const ZorvNote &note) {
    if (!canEdit() || !_canvasController || note.uuid.isEmpty() || note.deleted)
        return;
    draw::CanvasTool *before = _canvasController->currentTool();
    const QString previousTool = before ? before->id() : QString();
    const std::optional<Moment> time = note.updateTime ? note.updateTime : note.createTime;
    _canvasController->addElement(createZorvDrawNoteCardElement(
        visibleCenter(), QStringLiteral("note-card-") + note.uuid + u'-' + drawboardInsertStamp(),
        note.noteType.value_or(QString()), note.uuid, notePreviewForCard(note), note.title.value_or(QString()), time,
        nextElementZIndex()));
    draw::CanvasTool *after = _canvasController->currentTool();
    if (!previousTool.isEmpty() && (!after || after->id() != previousTool))
        runWithoutAutoSave([&] { _canvasController->setTool(previousTool); });
}

void ZorvDrawContentController::addMindmap() {
    if (!canEdit() || !_canvasController)
        return;
    try {
        ensureMindmapSyncAttached();
        const QList<draw::ElementPtr> nodes = draw::createMindmapNodeElements(visibleCenter());
        if (nodes.isEmpty())
            return;
        // The map is laid out on a scratch board first, so that inserting it is one step.
        draw::CanvasController scratch;
        const qint64 z = nextElementZIndex();
        QList<draw::ElementPtr> numbered;
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            draw::CommonChanges changes;
            changes.zIndex = z + i;
            numbered.append(nodes[i]->copyWithCommon(changes));
        }
        scratch.replaceElements(numbered);
        draw::MindmapActions::attach(&scratch)->relayout(numbered.first()->id());
        QList<draw::ElementPtr> laidOut;
        for (const draw::ElementPtr &node : numbered) {
            if (draw::ElementPtr placed = scratch.elementById(node->id()))
                laidOut.append(placed);
        }
        draw::MindmapActions::detach(&scratch);
        QList<draw::CanvasCommandPtr> adds;
        QList<draw::ElementPtr> current = _canvasController->elements();
        const QString layer = _canvasController->activeLayerId();
        for (const draw::ElementPtr &node : laidOut) {
            const draw::ElementPtr placed = draw::AutoLayeringResolver::resolve(layer, false, node, current);
            current.append(placed);
            adds.append(std::make_shared<draw::AddElementCommand>(placed));
        }
        _canvasController->history().execute(
            std::make_shared<draw::BatchCommand>(adds, QStringLiteral("Add mind map")), *_canvasController);
    } catch (...) {
        if (canEdit())
            toast(QStringLiteral("插入思维导图失败：") + drawboardErrorText(std::current_exception()));
    }
}

// ---------------------------------------------------------------- panels

double ZorvDrawContentController::clampLeftPanelWidth(double width) {
    return std::clamp(width, kLeftPanelMinWidth, kLeftPanelMaxWidth);
}

double ZorvDrawContentController::clampRightPanelWidth(double width) {
    return std::clamp(width, kRightPanelMinWidth, kRightPanelMaxWidth);
}

void ZorvDrawContentController::changePanel(bool &field, bool value) {
    if (field == value)
        return;
    captureViewportCenterForNextLayout();
    field = value;
    updateView();
}

void ZorvDrawContentController::changePanel(double &field, double value) {
    if (field == value)
        return;
    captureViewportCenterForNextLayout();
    field = value;
    updateView();
}

void ZorvDrawContentController::setLeftPanelVisible(bool visible) { changePanel(_isLeftPanelVisible, visible); }
void ZorvDrawContentController::setRightPanelVisible(bool visible) { changePanel(_isRightPanelVisible, visible); }
void ZorvDrawContentController::setLeftPanelWidth(double width) { changePanel(_leftPanelWidth, clampLeftPanelWidth(width)); }
void ZorvDrawContentController::setRightPanelWidth(double width) { changePanel(_rightPanelWidth, clampRightPanelWidth(width)); }

void ZorvDrawContentController::captureViewportCenterForNextLayout() {
    if (_viewController && _viewController->hasViewportSize())
        _pendingViewportCenter = _viewController->visibleWorldRect().center();
}

void ZorvDrawContentController::restorePendingViewportCenterAfterLayout(QSizeF size) {
    if (size.width() <= 0 || size.height() <= 0 || !_pendingViewportCenter)
        return;
    // Layouts within one turn report the size as it settles: the restore takes the last.
    _pendingRestoreSize = size;
    if (_viewportRestoreScheduled)
        return;
    _viewportRestoreScheduled = true;
    QPointer<ZorvDrawContentController> self(this);
    QPointer<draw::InfiniteCanvasController> view = _viewController;
    QTimer::singleShot(0, this, [self, view] {
        if (!self)
            return;
        self->_viewportRestoreScheduled = false;
        const QSizeF size = self->_pendingRestoreSize;
        if (!self->_isCanvasReady || !view || self->_viewController != view || !self->_pendingViewportCenter ||
            size.width() <= 0 || size.height() <= 0)
            return;
        const QPointF center = *self->_pendingViewportCenter;
        view->setViewportSize(size);
        view->centerOnWorld(center);
        if (self->_pendingViewportCenter == center)
            self->_pendingViewportCenter.reset();
    });
}

// ---------------------------------------------------------------- title

QCoro::Task<> ZorvDrawContentController::updateTitle(QString title) {
    const int epoch = _persistence->epoch;
    if (!isCurrentPersistence(epoch))
        co_return;
    QPointer<ZorvDrawContentController> self(this);
    std::optional<ZorvNotePersistenceSnapshot> snapshot = capturePersistenceSnapshot();
    std::shared_ptr<DrawboardPersistence> persistence = _persistence;
    auto job = queueDrawboardWrite(_persistence, _cacheWriteChain, epoch,
                                   [snapshot, title](NoteItemProvider &provider, std::int64_t generation) -> QCoro::Task<> {
                                       const ZorvNotePersistenceSnapshot *given = snapshot ? &*snapshot : nullptr;
                                       co_await provider.updateTitleForPersistenceGeneration(title, generation, given);
                                   });
    _cacheWriteChain = job;
    _latestCacheWrite = job;
    co_await RunningTask::wait(job);
    if (self && persistence->isCurrent(epoch))
        Q_EMIT self->titleUpdated();
}

} // namespace zorv
