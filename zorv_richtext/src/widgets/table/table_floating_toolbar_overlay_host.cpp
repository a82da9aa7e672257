/*
 * Keeps one toolbar widget in the editor's overlay in step with the controller's request. The
 * listener registered at construction calls sync, which creates the blocker entry on first use,
 * builds a new surface when the build key differs, places it and queues a measurement. That
 * measurement runs later from the event loop and places the toolbar again if the size has changed.
 * The state sits in a shared Private so that the queued call can tell whether the host still
 * exists. The controller must outlive the host, whose destructor unregisters from it.
 */
#include "widgets/table/table_floating_toolbar_overlay_host.h"

#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/table/table_floating_toolbar.h"
#include "widgets/table/table_floating_toolbar_overlay_controller.h"
#include "widgets/table/table_toolbar_actions.h"
#include "zorv_richtext/block_node.h"

#include <QPointer>
#include <QWidget>

#include <cmath>

namespace zorv::richtext {

namespace {
// What a built toolbar shows; another value builds it again.
struct TableToolbarBuildKey {
    ObjectBlockToolbarOwner owner;
    QString blockId;
    int blockIndex = 0;
    TableCellRange range;
    // Part of the key so that an edit which changes what the buttons offer, such as a merge,
    // rebuilds the toolbar even though the range stays the same. Empty when the request carries no
    // table.
    std::optional<TableToolbarState> state;
    friend bool operator==(const TableToolbarBuildKey &, const TableToolbarBuildKey &) = default;
};
} // namespace

// The widgets are held by QPointer because Qt's parent ownership can delete them together with the
// window; test them before use.
struct TableFloatingToolbarOverlayHost::Private {
    TableFloatingToolbarOverlayController *controller = nullptr;
    QPointer<QWidget> editor;
    quint64 listener = 0;
    QPointer<QWidget> blocker; // the entry in the overlay
    quint64 entryId = 0;
    QPointer<QWidget> surface;
    std::optional<TableToolbarBuildKey> built;
    std::optional<QSizeF> measured;
    std::optional<QRectF> placed;
    bool measureScheduled = false;
    int builds = 0;

    // Later: the toolbar may be in the middle of a click of its own.
    void dropSurface() {
        if (!surface)
            return;
        surface->hide();
        surface->deleteLater();
        surface = nullptr;
    }

    // Clearing the build key makes the next sync build afresh, and clearing the measured size
    // makes that toolbar start from the estimate again.
    void hide() {
        if (blocker)
            blocker->hide();
        dropSurface();
        built.reset();
        measured.reset();
        placed.reset();
    }

    QWidget *window() const { return editor ? editor->window() : nullptr; }

    void place(const TableFloatingToolbarOverlayRequest &request) {
        QWidget *w = window();
        if (!w || !blocker || !surface)
            return;
        placed = tableFloatingToolbarPlacement(request, w->width(), measured);
        // Out of the band only the blocker is hidden. Surface and key stay, so scrolling the table
        // back into view shows the same toolbar without another build.
        if (!placed) {
            blocker->hide();
            return;
        }
        const int margin = MinimalFloatingToolbarSurface::shadowMargin;
        const QRect shape(int(std::lround(placed->left())), int(std::lround(placed->top())),
                          int(std::lround(placed->width())), int(std::lround(placed->height())));
        // The placement describes the visible shape; the widget is larger by the shadow margin on
        // all four sides. The surface is a child of the blocker, so it starts at 0,0 there.
        blocker->setGeometry(shape.adjusted(-margin, -margin, margin, margin));
        surface->setGeometry(QRect(QPoint(0, 0), blocker->size()));
        blocker->show();
        blocker->raise();
    }

    // The size the toolbar takes: at least the minimum width, at most the overlay's.
    std::optional<QSizeF> measure(const TableFloatingToolbarOverlayRequest &request) const {
        QWidget *w = window();
        if (!surface || !w)
            return std::nullopt;
        const int margin = MinimalFloatingToolbarSurface::shadowMargin;
        const double available = std::max(0, w->width());
        // The size hint includes the shadow margin on both sides, which the placement must not
        // count.
        const QSize natural = surface->sizeHint() - QSize(2 * margin, 2 * margin);
        // With a minimum of 304 and a natural width of 250, an overlay of 800 gives 304 and an
        // overlay of 200 gives 200; a natural width of 900 in 800 gives 800.
        const double width =
            std::clamp(std::max<double>(natural.width(), std::min(request.minToolbarWidth, available)), 0.0, available);
        double height = natural.height();
        // The toolbar's height depends on its width, so it is asked for the height at the clamped
        // width less the insets.
        if (TableFloatingToolbar *bar = tableFloatingToolbarOf(surface)) {
            const int inner = int(width) - 2 * MinimalFloatingToolbarSurface::horizontalInset;
            height = bar->heightForWidth(std::max(0, inner)) + 2 * MinimalFloatingToolbarSurface::verticalInset;
        }
        return QSizeF(width, height);
    }
};

TableFloatingToolbarOverlayHost::TableFloatingToolbarOverlayHost(TableFloatingToolbarOverlayController &controller,
                                                                 QWidget *editor)
    : d(std::make_shared<Private>()) {
    // Registration does not sync by itself: a request made earlier shows at the next notification
    // or an explicit sync.
    d->controller = &controller;
    d->editor = editor;
    d->listener = controller.addListener([this] { sync(); });
}

TableFloatingToolbarOverlayHost::~TableFloatingToolbarOverlayHost() {
    // First, because the listener captures this and must not run once destruction has begun.
    d->controller->removeListener(d->listener);
    d->hide();
    if (d->entryId && d->editor)
        if (EditorOverlayHost *host = EditorOverlayHost::existingFor(d->editor))
            host->removeEntry(d->entryId);
    if (d->blocker)
        d->blocker->deleteLater();
}

QWidget *TableFloatingToolbarOverlayHost::surface() const {
    return d->surface && d->blocker && d->blocker->isVisible() ? d->surface.data() : nullptr;
}

TableFloatingToolbar *TableFloatingToolbarOverlayHost::toolbar() const { return tableFloatingToolbarOf(surface()); }

// The box leaves out the shadow margin that the blocker's geometry includes.
std::optional<QRectF> TableFloatingToolbarOverlayHost::toolbarRect() const {
    return surface() ? d->placed : std::nullopt;
}

std::optional<QSizeF> TableFloatingToolbarOverlayHost::measuredSize() const { return d->measured; }

int TableFloatingToolbarOverlayHost::builds() const { return d->builds; }

void TableFloatingToolbarOverlayHost::sync() {
    Private &p = *d;
    const std::optional<TableFloatingToolbarOverlayRequest> &request = p.controller->request();
    if (!request || !request->toolbarBuilder || !p.editor) {
        p.hide();
        return;
    }
    if (!p.blocker) {
        EditorOverlayHost *host = EditorOverlayHost::of(p.editor);
        // Nothing is recorded here, so the next sync tries again.
        if (!host)
            return;
        auto *blocker = new QWidget;
        blocker->setObjectName(QStringLiteral("table-floating-toolbar-hit-test-blocker"));
        blocker->setAttribute(Qt::WA_TranslucentBackground);
        blocker->hide();
        p.blocker = blocker;
        p.entryId = host->insertEntry(blocker);
        blocker->hide();
    }
    TableToolbarBuildKey key{request->owner, request->blockId, request->blockIndex, request->range, std::nullopt};
    if (request->table)
        key.state = TableToolbarState::resolve(*request->table, request->range);
    if (!p.surface || !p.built || !(*p.built == key)) {
        // The measured size survives a rebuild and serves the new toolbar until its own
        // measurement arrives.
        p.dropSurface();
        QWidget *surface = request->toolbarBuilder();
        if (!surface) {
            p.hide();
            return;
        }
        surface->setParent(p.blocker);
        // Reparenting hides a widget in Qt, so it has to be shown again inside the blocker.
        surface->show();
        p.surface = surface;
        p.built = key;
        ++p.builds;
    }
    p.place(*request);
    // Several syncs in one pass of the event loop share a single pending measurement.
    if (p.measureScheduled)
        return;
    p.measureScheduled = true;
    const std::weak_ptr<Private> weak = d;
    // Measured after the frame; the next placement uses the real size.
    QMetaObject::invokeMethod(
        p.blocker.data(),
        [weak] {
            const std::shared_ptr<Private> s = weak.lock();
            if (!s)
                return;
            // Cleared before the early returns below, or no later sync could schedule a
            // measurement.
            s->measureScheduled = false;
            // Read again, since the request may have changed or gone while the call was queued.
            const std::optional<TableFloatingToolbarOverlayRequest> &current = s->controller->request();
            if (!current || !s->surface)
                return;
            const std::optional<QSizeF> size = s->measure(*current);
            if (!size)
                return;
            // Differences under half a pixel in both directions are ignored: 304 to 304.3 keeps
            // the old placement.
            if (s->measured && std::abs(s->measured->width() - size->width()) < 0.5 &&
                std::abs(s->measured->height() - size->height()) < 0.5)
                return;
            s->measured = size;
            s->place(*current);
        },
        Qt::QueuedConnection);
}

} // namespace zorv::richtext
