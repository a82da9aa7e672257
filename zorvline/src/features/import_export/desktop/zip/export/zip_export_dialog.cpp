/*
 * Lets the user choose which kinds of data go into a ZIP, starts the export and shows its progress
 * and outcome. One table of kinds drives the tiles, the chips of the chosen range and the rows of
 * the result, so their order and labels agree. The controller holds the state: build() reads it
 * and makes a whole new frame, picking the body and the footer from isExporting and isCompleted.
 * Taps and buttons only call the controller, through guarded pointers, and the widgets keep no
 * choice of their own.
 */
#include "features/import_export/desktop/zip/export/zip_export_dialog.h"
#include "moc_zip_export_dialog.cpp"

#include "parts/import/widgets/import_kit.h"
#include "parts/import/widgets/import_widgets.h"
#include "features/import_export/desktop/zip/export/zip_export_controller.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Describes one kind through pointers to members, so a single loop can read its count and flag and
// call its toggle on whichever stats and controller it is given. An entry holds no state of a
// dialog and can be shared by all of them.
struct ZipExportKind {
    QString label;
    QString icon;
    // A function of the theme, not a fixed colour: the table is built once, and a stored colour
    // would keep the theme of that moment.
    ImportColor accent;
    int DataStats::*count;
    bool ZipExportController::*flag;
    void (ZipExportController::*toggle)(bool);
};

// The order here fixes the order of the tiles, chips and result rows, and zipExportResultCount()
// relies on it by index. The list is made on the first call and lives until the program ends, so
// callers may hold references into it.
const QList<ZipExportKind> &zipExportKinds() {
    static const QList<ZipExportKind> kinds{
        {QStringLiteral("笔记"), QStringLiteral("notebook-pen"), [](const DesktopTheme &c) { return DesktopLayoutTokens::blueColor(c); },
         &DataStats::noteCount, &ZipExportController::exportNotes, &ZipExportController::toggleNotes},
        {QStringLiteral("任务"), QStringLiteral("circle-check"), [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryColor(c); },
         &DataStats::taskCount, &ZipExportController::exportTasks, &ZipExportController::toggleTasks},
        {QStringLiteral("文档"), QStringLiteral("file-text"), [](const DesktopTheme &c) { return DesktopLayoutTokens::amberColor(c); },
         &DataStats::docCount, &ZipExportController::exportDocs, &ZipExportController::toggleDocs},
        {QStringLiteral("链接"), QStringLiteral("link"), [](const DesktopTheme &c) { return DesktopLayoutTokens::violetColor(c); },
         &DataStats::linkCount, &ZipExportController::exportLinks, &ZipExportController::toggleLinks},
        {QStringLiteral("文件"), QStringLiteral("folder"), [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryStrongColor(c); },
         &DataStats::fileCount, &ZipExportController::exportFiles, &ZipExportController::toggleFiles},
    };
    return kinds;
}

// Gives the written count for the kind at the same index in zipExportKinds(): index 2 is docCount,
// shown beside "文档". The index must be 0 to 4, as it is not checked. A new kind needs its entry in
// both places, at the same position.
std::int64_t zipExportResultCount(const ZipDataStats &s, int index) {
    const std::int64_t counts[] = {s.noteCount, s.taskCount, s.docCount, s.linkCount, s.fileCount};
    return counts[index];
}

// Ink for the icon and number of a tile whose kind has nothing to export.
ImportColor zipExportFaint() {
    return [](const DesktopTheme &c) { return DesktopLayoutTokens::neutralFaintColor(c); };
}

// One kind: icon and tick box, label and count; a tap toggles an enabled tile.
class ZipExportTile : public QWidget {
public:
    // A kind with no records is neither enabled nor ticked, whatever the controller's flag says:
    // count 0 with selected true gives _enabled false and _ticked false. The look starts from that
    // corrected value, so such a tile is not drawn as chosen.
    ZipExportTile(const ZipExportKind &kind, int count, bool selected, std::function<void(bool)> onToggle)
        : _accent(kind.accent), _enabled(count > 0), _ticked(selected && count > 0),
          _look(this, QStringLiteral("zip-export:") + kind.label, _ticked), _onToggle(std::move(onToggle)) {
        setObjectName(QStringLiteral("ZipExportTile"));
        setCursor(_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Tab reaches the tile (its tick box is part of it); Space or Enter toggles it as a click
        // does, and the keyboard stays on it as the dialog is made again.
        setProperty("importFocusKey", QStringLiteral("zip-export:") + kind.label);
        // Made tappable only when enabled, so an empty kind gets no keyboard action from here. The
        // handler asks for the opposite of the state the tile was built with.
        if (_enabled)
            makeKeyboardTappable(this, [this] { _onToggle(!_ticked); }, 10);
        const ImportColor ink = _enabled ? kind.accent : zipExportFaint();
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(14, 12, 14, 12);
        box->setSpacing(6);
        auto *top = new QHBoxLayout;
        top->addWidget(importIcon(kind.icon, 20, ink));
        top->addStretch(1);
        _check = new ImportCheckBox(kind.accent);
        _check->setChecked(_ticked);
        _check->setInteractive(_enabled);
        // The tile is the Tab stop; a box that took focus as well would give each kind two stops.
        _check->setFocusPolicy(Qt::NoFocus);
        // The box reports the state it wants, while a tap on the tile works it out from _ticked.
        // Both end in the same callback with the wanted state, not with a bare "toggle".
        if (_enabled)
            _check->onToggle = [this](bool wanted) { _onToggle(wanted); };
        top->addWidget(_check);
        box->addLayout(top);
        box->addWidget(importText(kind.label, 13, 500, {}));
        box->addWidget(importText(QString::number(count), 22, 700, ink));
        // The colours are looked up while painting, so a repaint is enough to follow a new theme.
        // With the tile as the context object, the connection ends when the tile is destroyed,
        // which matters because the theme context outlives it.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
    }
    bool isTicked() const { return _ticked; }
    bool isTileEnabled() const { return _enabled; }

protected:
    // Draws the background between two looks, weighted by k. With k = 0 it has the neutral fill
    // and a border 1 wide; with k = 1 it has the accent at 8% opacity as fill and at 60% as a
    // border 1.5 wide. Halfway, the border is 1.25 wide.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &theme = currentDesktopTheme();
        QColor accent = _accent(theme);
        QColor chosenFill = accent;
        chosenFill.setAlphaF(0.08);
        QColor chosenBorder = accent;
        chosenBorder.setAlphaF(0.6);
        const double k = _look.value();
        p.setPen(QPen(importMixColor(DesktopLayoutTokens::neutralLineColor(theme, 0.12), chosenBorder, k), 1 + 0.5 * k));
        p.setBrush(importMixColor(DesktopLayoutTokens::neutralSurfaceSoftColor(theme), chosenFill, k));
        // The pen is centred on the outline, so at its widest it reaches 0.75 outwards. The inset
        // of 1 keeps the rounded border from being clipped at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
    // Acts on release, and only inside the tile: Qt still sends the release to the widget that was
    // pressed, so dragging off before letting go leaves the choice as it was. _ticked is not
    // changed here; the callback passes the wish on.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (_enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            event->accept();
            _onToggle(!_ticked);
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    ImportColor _accent;
    bool _enabled;
    // Set once in the constructor and never updated. A changed choice appears when build() makes
    // new tiles from the controller's flags.
    bool _ticked;
    // Must stay declared after _ticked: members are initialised in declaration order, and the look
    // is constructed from that value.
    ImportSelectionLook _look;
    std::function<void(bool)> _onToggle;
    ImportCheckBox *_check = nullptr;
};

// The widget is returned without a parent; the layout it is added to gives it one.
QWidget *zipExportSectionTitle(const QString &title, const QString &subtitle) {
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 4, 0, 0);
    box->setSpacing(2);
    box->addWidget(importText(title, 14, 600, {}));
    box->addWidget(importMutedText(subtitle, 12));
    return w;
}

// onPressed may be empty: buildFooter() passes an empty function while canExport() is false.
DesktopButton *zipExportButton(const QString &label, const QString &icon, DesktopButton::StyleBuilder style,
                               std::function<void()> onPressed) {
    auto *b = new DesktopButton({.icon = icon, .label = label, .style = std::move(style), .onPressed = std::move(onPressed)});
    return b;
}

} // namespace

// The dialog becomes the controller's parent and so deletes it with itself. The controller must
// therefore be non-null, allocated with new and not deleted through another owner.
ZipExportDialog::ZipExportDialog(ZipExportController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZipExportDialog"));
    controller->setParent(this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

// The cast is unchecked and rests on the constructor, which accepts no other controller type. A
// null controller stays null, which build() tests for.
ZipExportController *ZipExportDialog::exportController() const { return static_cast<ZipExportController *>(controller()); }

QCoro::Task<> ZipExportDialog::show(QWidget *context) {
    co_await importShowDialog<ZipExportDialog, ZipExportController>(context, false);
}

// Rebuilds only when the width crosses the column limit, not on every resize. 40 is taken off the
// width before comparing: 660 leaves 620 and gives 3 columns, 659 leaves 619 and gives 2.
void ZipExportDialog::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    const int columns = width() - 40 >= threeColumnWidth ? 3 : 2;
    // _columns starts at 0 and so differs from both results; the test of _frame keeps an early
    // resize from building before the first regular build(). As build() stores the new count, a
    // further resize on the same side of the limit does nothing.
    if (columns != _columns && _frame && isMounted())
        build();
}

void ZipExportDialog::build() {
    ZipExportController *c = exportController();
    if (!c)
        return;
    // Must be set before buildContent(): buildConfigView() divides by _columns, which is 0 until
    // this line has run. The formula has to match the one in resizeEvent().
    _columns = width() - 40 >= threeColumnWidth ? 3 : 2;
    QPointer<ZipExportDialog> self(this);
    // Header: the archive tile, the title and the message under it.
    auto *title = new QWidget;
    auto *titleBox = new QVBoxLayout(title);
    titleBox->setContentsMargins(0, 0, 0, 0);
    titleBox->setSpacing(2);
    titleBox->addWidget(importText(QStringLiteral("导出 ZIP"), 16, 600, {}));
    // While an export runs the message is left out here, because the progress view shows it under
    // the ring. Otherwise a message counts as good only after a completed, successful result; any
    // other is drawn in the error colour.
    if (!c->statusMessage.isEmpty() && !c->isExporting) {
        const bool good = c->isCompleted && c->result && c->result->success;
        auto *message = importText(c->statusMessage, 12, 400,
                                   good ? ImportColor([](const DesktopTheme &t) { return DesktopLayoutTokens::primaryStrongColor(t); })
                                        : ImportColor([](const DesktopTheme &t) { return t.error; }),
                                   2);
        message->setObjectName(QStringLiteral("ZipExportHeaderMessage"));
        titleBox->addWidget(message);
    }
    DesktopDialogFrameSettings s;
    s.titleView = title;
    s.icon = QStringLiteral("archive");
    s.content = buildContent();
    s.actions = buildFooter();
    s.width = dialogWidth;
    s.scrollable = true;
    s.maxHeight = 620;
    // During an export the frame has no close button; the way out is the cancel button in the
    // progress view.
    s.closeButton = !c->isExporting;
    s.onClose = [self] {
        if (self)
            closeDesktopDialog(self);
    };
    auto *frame = new DesktopDialogFrame(std::move(s));
    importReplaceFrame(this, _frame, frame);
}

// isExporting is tested first, so a running export shows its progress whatever isCompleted holds.
QWidget *ZipExportDialog::buildContent() {
    ZipExportController *c = exportController();
    if (c->isExporting)
        return buildProgressView();
    if (c->isCompleted)
        return buildCompleteView();
    return buildConfigView();
}

// Shows all five kinds as tiles, then repeats the chosen ones as chips. It is a snapshot of the
// controller: a toggle becomes visible in both through a new build.
QWidget *ZipExportDialog::buildConfigView() {
    ZipExportController *c = exportController();
    QPointer<ZipExportController> guard(c);
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("ZipExportConfigView"));
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    box->addWidget(new ImportNoteBox(QStringLiteral("info"),
                                     QStringLiteral("选择要导出的数据类型。数据将以 ZIP 格式导出，可用于备份或数据迁移。"),
                                     [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); },
                                     [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); }));
    box->addWidget(zipExportSectionTitle(QStringLiteral("数据类型"), QStringLiteral("选择需要打包进 ZIP 的内容")));
    auto *grid = new QWidget;
    auto *gridBox = new QGridLayout(grid);
    gridBox->setContentsMargins(0, 0, 0, 0);
    gridBox->setSpacing(10);
    const QList<ZipExportKind> &kinds = zipExportKinds();
    for (int i = 0; i < kinds.size(); ++i) {
        const ZipExportKind &kind = kinds[i];
        // Without stats every count is 0, so all tiles are disabled until the controller has them.
        const int count = c->dataStats ? (*c->dataStats).*kind.count : 0;
        // Copied so that the callback holds the member pointer by value. Together with the guard
        // it needs neither the loop variables nor a controller that is still alive.
        auto toggle = kind.toggle;
        auto *tile = new ZipExportTile(kind, count, c->*kind.flag, [guard, toggle](bool wanted) {
            if (guard)
                (guard.data()->*toggle)(wanted);
        });
        tile->setProperty("kind", kind.label);
        // Fills the grid row by row: the fifth tile, i = 4, lands in row 1, column 1 with 3
        // columns, and in row 2, column 0 with 2.
        gridBox->addWidget(tile, i / _columns, i % _columns);
    }
    // Equal stretch shares the width evenly; otherwise the columns would follow the size hints of
    // their tiles.
    for (int col = 0; col < _columns; ++col)
        gridBox->setColumnStretch(col, 1);
    box->addWidget(grid);
    box->addWidget(zipExportSectionTitle(QStringLiteral("导出内容"), QStringLiteral("当前已选择的数据范围")));
    auto *chips = new QWidget;
    auto *flow = new ImportFlowLayout(chips, 8);
    int shown = 0;
    if (c->dataStats) {
        for (const ZipExportKind &kind : kinds) {
            const int count = (*c->dataStats).*kind.count;
            // The same rule as a tile's tick: a flag that is set for a kind with no records gives
            // no chip, so chips and ticked tiles agree.
            if (!(c->*kind.flag) || count <= 0)
                continue;
            auto *chip = new QWidget;
            auto *row = new QHBoxLayout(chip);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            row->addWidget(importIcon(kind.icon, 14, kind.accent));
            row->addWidget(importText(kind.label + QStringLiteral(": ") + QString::number(count), 13, 600, {}));
            flow->addWidget(new ImportNoteBox(chip, kind.accent, 0.1));
            ++shown;
        }
    }
    // Covers both cases with no chip: the stats are absent, or no kind with records is chosen.
    if (shown == 0)
        flow->addWidget(importMutedText(QStringLiteral("未选择任何数据"), 13));
    box->addWidget(new ImportPanel(chips));
    return view;
}

QWidget *ZipExportDialog::buildProgressView() {
    ZipExportController *c = exportController();
    QPointer<ZipExportController> guard(c);
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("ZipExportProgressView"));
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 24, 0, 24);
    box->setSpacing(16);
    auto *ring = new ImportProgressRing(96, 8, [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); },
                                        [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralLineColor(t, 0.12); });
    ring->setValue(c->progress);
    ring->setCentreText(ZipExportController::percentText(c->progress));
    box->addWidget(ring, 0, Qt::AlignHCenter);
    auto *status = importText(c->statusMessage, 13, 400, {}, 2);
    status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(status);
    // Only passes the request to the controller. The view itself stays until the controller's
    // state changes and the dialog is built again.
    auto *cancel = zipExportButton(QStringLiteral("取消导出"), QStringLiteral("x"),
                                   [](const DesktopTheme &t) { return DesktopLayoutTokens::dangerButtonStyle(t); },
                                   [guard] {
                                       if (guard)
                                           guard->cancelExport();
                                   });
    box->addWidget(cancel, 0, Qt::AlignHCenter);
    return view;
}

QWidget *ZipExportDialog::buildCompleteView() {
    ZipExportController *c = exportController();
    // A missing result counts as a failure, so the cross and the error colour also cover an export
    // that ended without one.
    const bool good = c->result && c->result->success;
    const ImportColor ink = good ? ImportColor([](const DesktopTheme &t) { return DesktopLayoutTokens::primaryStrongColor(t); })
                                 : ImportColor([](const DesktopTheme &t) { return t.error; });
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("ZipExportCompleteView"));
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 12, 0, 12);
    box->setSpacing(12);
    auto *badge = new ImportNoteBox(importIcon(good ? QStringLiteral("check") : QStringLiteral("x"), 32, ink), ink, 0.12);
    box->addWidget(badge, 0, Qt::AlignHCenter);
    auto *status = importText(c->statusMessage, 14, 600, ink, 0);
    status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(status);
    // good already implies that result is set, so it is dereferenced without another test. A
    // warning is shown only beside a success.
    if (good && c->result->warningMessage)
        box->addWidget(new ImportNoteBox(QStringLiteral("triangle-alert"), *c->result->warningMessage,
                                         [](const DesktopTheme &t) { return importOrange(t); }));
    // The records that were exported, counted as the tiles counted them before (the archive's
    // entry counts hold a task's items and a document's repository and group too).
    if (good && c->result->exportedRecords.isNotEmpty()) {
        auto *stats = new QWidget;
        auto *list = new QVBoxLayout(stats);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(8);
        list->addWidget(importText(QStringLiteral("导出统计"), 14, 600, {}));
        const QList<ZipExportKind> &kinds = zipExportKinds();
        for (int i = 0; i < kinds.size(); ++i) {
            // i indexes both the table and the counts, so label and number belong together. Kinds
            // with nothing written get no row.
            const std::int64_t count = zipExportResultCount(c->result->exportedRecords, i);
            if (count <= 0)
                continue;
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(importIcon(kinds[i].icon, 16, kinds[i].accent));
            row->addWidget(importText(kinds[i].label, 13, 400, {}), 1);
            row->addWidget(importText(QString::number(count), 13, 600, {}));
            list->addLayout(row);
        }
        box->addWidget(new ImportPanel(stats));
    }
    return view;
}

// Returns one button or none: close after completion, nothing while exporting, as cancel sits in
// the content, and otherwise the export button.
QList<QWidget *> ZipExportDialog::buildFooter() {
    ZipExportController *c = exportController();
    QPointer<ZipExportDialog> self(this);
    QPointer<ZipExportController> guard(c);
    if (c->isCompleted)
        return {zipExportButton(QStringLiteral("关闭"), QString(),
                                [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                [self] {
                                    if (self)
                                        closeDesktopDialog(self);
                                })};
    if (c->isExporting)
        return {};
    // Stays empty unless canExport() holds at build time, so the button then has no action to run.
    // The state is read once here; a change needs a new build.
    std::function<void()> press;
    if (c->canExport())
        press = [guard] {
            if (guard)
                fireAndForget(guard->selectPathAndExport());
        };
    return {zipExportButton(QStringLiteral("导出"), QStringLiteral("download"),
                            [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); }, press)};
}

} // namespace zorv
