/*
 * Shows a rich text note as a live preview and saves that same widget as a PNG, so the picture on
 * screen is the one exported. The controller loads the note, wraps its content in a preview
 * controller and holds the options: background, padding, pattern, grid and watermark. Option
 * changes go through its update methods, which end in updateView; the view's build then picks a
 * state and copies the options back into the controls and the framed region. Export needs the
 * region that the view hands to the controller while making its frame. Replaced preview
 * controllers are retired rather than destroyed, because the preview widget holds a plain pointer
 * to the one it shows.
 */
#include "features/note/mobile/export/mobile_note_export_page.h"
#include "moc_mobile_note_export_page.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "features/note/mobile/mobile_note_kinds.h"
#include "features/note/mobile/mobile_note_page_shown.h"
#include "kit/mobile/mobile_missing_item.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "kit/theme/color_scheme.h"
#include "kit/theme/theme_service.h"
#include "features/note/ui/mixin/note_mixin.h"
#include "kit/settings/settings_controls.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/editor/drawboard/shared/zorv_line_drawboard_png_export.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"
#include "parts/editor/widget/note_editor_theme.h"
#include "parts/nav/desktop_menu_bar.h"
#include "kit/table/scheme_colors.h"
#include "zorv_mindmap/utils/mind_png_export.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/error_report.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <stdexcept>

namespace zorv {

namespace {

// Its alpha replaced by `opacity`.
QColor exportOpacity(QColor color, double opacity) {
    // The old alpha is dropped, not multiplied: a colour that already has alpha 0.4 comes out of a
    // call with 0.1 at 0.1, not at 0.04.
    color.setAlphaF(float(opacity));
    return color;
}

// fromRgba keeps the top byte as alpha, which the half-transparent grid swatches need: 0xDD000000
// becomes black with alpha 221. The QColor constructor that takes a QRgb would make it opaque.
QList<QColor> exportArgbList(std::initializer_list<QRgb> values) {
    QList<QColor> out;
    for (QRgb v : values)
        out << QColor::fromRgba(v);
    return out;
}

// The picture: the background, the pattern under the padded column.
class NoteExportRegion : public QWidget {
public:
    explicit NoteExportRegion(MobileNoteExportController *controller, QWidget *parent) : QWidget(parent), _c(controller) {
        setObjectName(QStringLiteral("MobileNoteExportRegion"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_c)
            return;
        // The editor's views fill their own grounds (a scroll area's widget, a viewport): the
        // picture's background and pattern show through them. Children paint after this.
        for (QWidget *w : findChildren<QWidget *>()) {
            // The search runs on each paint, so views that were added or rebuilt after the region
            // was made are cleared as well.
            if (w->autoFillBackground())
                w->setAutoFillBackground(false);
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w); area && area->viewport()->autoFillBackground())
                area->viewport()->setAutoFillBackground(false);
        }
        QPainter p(this);
        // This fill is what gives the PNG its ground, since the image starts out transparent.
        // White stands in until a background has been chosen.
        p.fillRect(rect(), _c->backgroundColor.value_or(Qt::white));
        if (_c->patternType) {
            PatternPainter painter;
            painter.patternType = *_c->patternType;
            painter.cellSize = _c->gridCellSize;
            // With no grid colour set, the default is worked out at paint time from the current
            // mode, so it follows a switch between dark and light.
            painter.gridColor = _c->gridColor.value_or(MobileNoteExportController::defaultGridColor(_c->isDarkMode));
            painter.paint(p, QSizeF(size()));
        }
    }

private:
    // A guarded pointer, so a paint that comes after the controller has gone draws nothing instead
    // of reading freed memory.
    QPointer<MobileNoteExportController> _c;
};

// A square of one colour; the chosen one has a thick primary border.
class ExportSwatch : public QWidget {
public:
    // The selected mark is fixed at construction. A new choice is shown by building new swatches
    // in rebuildSwatches, not by changing this one.
    ExportSwatch(QColor color, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _color(color), _selected(selected), _onTap(std::move(onTap)) {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("MobileNoteExportSwatch"));
        setProperty("selected", selected);
        setProperty("color", color);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme s = schemeOf(this);
        const double w = _selected ? 2.5 : 1;
        p.setPen(QPen(_selected ? schemeColor(s.primary) : schemeColor(s.outlineVariant), w));
        // A pen is centred on its path, so the square is inset by half the pen width. The 2.5 px
        // border of the chosen swatch is inset by 1.25 px and stays whole inside the 32 px widget.
        p.setBrush(_color);
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 4, 4);
    }
    void mouseReleaseEvent(QMouseEvent *) override {
        if (_onTap)
            _onTap();
    }

private:
    QColor _color;
    bool _selected;
    std::function<void()> _onTap;
};

// Makes a strip that scrolls sideways without showing bars. The layout inside it is handed back
// through `row`, and exportRowOf can find it again later from the returned widget alone.
QWidget *exportScrollingRow(QWidget *parent, QHBoxLayout **row) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFixedHeight(40);
    auto *body = new QWidget(scroll);
    *row = new QHBoxLayout(body);
    (*row)->setContentsMargins(0, 2, 0, 2);
    (*row)->setSpacing(8);
    scroll->setWidget(body);
    // This has to follow setWidget, because QScrollArea turns the auto fill on for the widget it
    // is given. Set earlier, it would be undone and the row would paint its own ground.
    body->setAutoFillBackground(false);
    return scroll;
}

// Empties a strip for refilling. takeAt passes the layout item to the caller, who must delete it,
// while the widget in it belongs to its parent and needs its own deletion. The closing stretch is
// an item without a widget.
void exportClearRow(QWidget *scroll) {
    QWidget *body = static_cast<QScrollArea *>(scroll)->widget();
    QLayout *row = body->layout();
    while (QLayoutItem *item = row->takeAt(0)) {
        // The deletion is deferred because a refill may be set off by a tap on one of these
        // widgets, and that widget must outlive its own mouse handler.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// The casts are unchecked: `scroll` must come from exportScrollingRow, which guarantees a
// QScrollArea whose body has a QHBoxLayout.
QHBoxLayout *exportRowOf(QWidget *scroll) { return static_cast<QHBoxLayout *>(static_cast<QScrollArea *>(scroll)->widget()->layout()); }

MobileKitText *exportOptionLabel(const QString &text, QWidget *parent) {
    return new MobileKitText(text, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1, parent);
}

} // namespace

// ---- patterns ----

void PatternPainter::paint(QPainter &p, QSizeF size) const {
    // Draws one pattern over an area that starts at the painter's origin. Positions are multiples
    // of the cell size, so the pattern begins at the top left and is cut off at the right and
    // bottom edges.
    const double W = size.width(), H = size.height(), c = cellSize;
    // The cell size is a divisor below and the results are cast to int, so a zero, negative or
    // non-finite value has to stop here. Nothing is painted in that case and the plain background
    // remains.
    if (!std::isfinite(W) || !std::isfinite(H) || W <= 0 || H <= 0 || !std::isfinite(c) || c <= 0) {
        qDebug().noquote() << QStringLiteral("_PatternPainter: Invalid size or cellSize. size=%1x%2, cellSize=%3").arg(W).arg(H).arg(c);
        return;
    }
    qDebug().noquote() << QStringLiteral("_PatternPainter: Painting pattern. patternType=%1, size=%2x%3, cellSize=%4, gridColor=%5")
                              .arg(PatternTypes::name(patternType))
                              .arg(W)
                              .arg(H)
                              .arg(c)
                              .arg(gridColor.name(QColor::HexArgb));
    // Rounding up covers a partial last cell: a width of 100 with cells of 15 gives 6.67, so 7
    // columns, the last one reaching past the edge.
    const int nx = int(std::ceil(W / c)), ny = int(std::ceil(H / c));
    // The tint and the grid lines replace the alpha of the grid colour with 0.1 and 0.3. Only the
    // dots use the colour with its own alpha, so a change of alpha alone shows in the dots and not
    // in the other patterns.
    const QColor tint = exportOpacity(gridColor, 0.1);
    p.save();
    switch (patternType) {
    case PatternType::grid: {
        p.setPen(QPen(exportOpacity(gridColor, 0.3), 1.0));
        // The loop includes nx so that a width that divides evenly gets its closing line: width 90
        // with cells of 15 draws a line at x = 90. With width 100 the last step gives 105 and is
        // skipped.
        for (int i = 0; i <= nx; ++i) {
            const double x = i * c;
            if (x > W)
                continue;
            p.drawLine(QPointF(x, 0), QPointF(x, H));
        }
        for (int j = 0; j <= ny; ++j) {
            const double y = j * c;
            if (y > H)
                continue;
            p.drawLine(QPointF(0, y), QPointF(W, y));
        }
        break;
    }
    case PatternType::checkered:
        // Cells whose row and column add up to an odd number are tinted, so the top left cell
        // stays plain and its right and lower neighbours are filled.
        for (int i = 0; i < ny; ++i)
            for (int j = 0; j < nx; ++j)
                if ((i + j) % 2 == 1)
                    p.fillRect(QRectF(j * c, i * c, c, c), tint);
        break;
    case PatternType::dots:
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(gridColor);
        for (int i = 0; i < ny; ++i)
            for (int j = 0; j < nx; ++j) {
                // Dots sit in the middle of their cells: with cells of 20 they fall at 10, 30, 50
                // and so on. In a width of 65 the fourth column would be centred at 70, so it is
                // left out.
                const QPointF centre(j * c + c / 2, i * c + c / 2);
                if (centre.x() > W || centre.y() > H)
                    continue;
                p.drawEllipse(centre, 1.5, 1.5);
            }
        break;
    case PatternType::horizontalStripes:
        // Odd bands are tinted, counting from zero: the first band stays plain and the second is
        // filled. The vertical stripes follow the same rule.
        for (int i = 0; i < ny; ++i)
            if (i % 2 == 1)
                p.fillRect(QRectF(0, i * c, W, c), tint);
        break;
    case PatternType::verticalStripes:
        for (int i = 0; i < nx; ++i)
            if (i % 2 == 1)
                p.fillRect(QRectF(i * c, 0, c, H), tint);
        break;
    default:
        break;
    }
    // Gives the caller back its own pen, brush and antialiasing setting, which the cases above
    // change.
    p.restore();
}

// ---- controller ----

MobileNoteExportController::MobileNoteExportController(QString id, QObject *parent)
    : ui::MvcContextController(parent), noteId(std::move(id)) {}

// Covers a controller destroyed without onDispose having run. After onDispose the pointer has been
// moved away and is null, so the preview controller is not disposed twice.
MobileNoteExportController::~MobileNoteExportController() {
    if (previewController && !previewController->isDisposed())
        previewController->dispose();
}

// The service is looked up on first use and then kept, so the space that is current at that moment
// decides which service this controller goes on using.
NoteServiceImpl &MobileNoteExportController::noteService() {
    if (!_noteService)
        _noteService = &NoteServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_noteService;
}

bool MobileNoteExportController::hasLoadError() const { return previewController && previewController->loadError().has_value(); }

bool MobileNoteExportController::canExport() const { return previewController && previewController->canExport(); }

// The lists are built once and returned by reference. The first entry of each is the background a
// mode starts with. The two lists share no colour, and toggleDarkMode tells by that whether a
// background fits the new mode.
const QList<QColor> &MobileNoteExportController::palette(bool dark) {
    static const QList<QColor> light = exportArgbList({0xFFFFFFFF, 0xFFF8F9FA, 0xFFF0F4F8, 0xFFFFF8E1, 0xFFF3E5F5, 0xFFE8F5E9, 0xFFE3F2FD,
                                                 0xFFFBE9E7, 0xFFE8EAF6, 0xFFE0F7FA, 0xFFFFF3E0, 0xFFE8B7EF, 0xFFE1F5FE, 0xFFF1F8E9,
                                                 0xFFFCE4EC});
    static const QList<QColor> darkList = exportArgbList({0xFF121212, 0xFF1E1E1E, 0xFF2D2D2D, 0xFF263238, 0xFF1A237E, 0xFF1B5E20, 0xFF311B92,
                                                    0xFF880E4F, 0xFF004D40, 0xFF0D47A1, 0xFF4A148C, 0xFF1B5E20, 0xFF263238, 0xFF3E2723,
                                                    0xFF212121});
    return dark ? darkList : light;
}

// The alpha is part of the default. toggleDarkMode compares against this exact value to tell an
// untouched grid colour from a picked one.
QColor MobileNoteExportController::defaultGridColor(bool dark) {
    return dark ? exportOpacity(QColor::fromRgba(0xFF757575), 0.4) : exportOpacity(QColor::fromRgba(0xFFBDBDBD), 0.3);
}

QString MobileNoteExportController::patternName(PatternType type) {
    switch (type) {
    case PatternType::grid:
        return QStringLiteral("网格");
    case PatternType::checkered:
        return QStringLiteral("格子");
    case PatternType::dots:
        return QStringLiteral("点状");
    case PatternType::horizontalStripes:
        return QStringLiteral("横纹");
    case PatternType::verticalStripes:
        return QStringLiteral("竖纹");
    default:
        return PatternTypes::label(type);
    }
}

// The order here is the order of the chips on the page. A type added to the list also needs a case
// in PatternPainter::paint, or choosing it would draw nothing.
const QList<PatternType> &MobileNoteExportController::patterns() {
    static const QList<PatternType> list{PatternType::grid, PatternType::checkered, PatternType::dots,
                                         PatternType::horizontalStripes, PatternType::verticalStripes};
    return list;
}

// The last swatch is the theme's primary colour, passed in by the view, so the list can differ
// between themes while the first five stay fixed.
QList<QColor> MobileNoteExportController::gridSwatches(const QColor &primary) {
    QList<QColor> out = exportArgbList({0xFFBDBDBD, 0xFF9E9E9E, 0xFF757575, 0xDD000000, 0xB3FFFFFF});
    out << primary;
    return out;
}

// Returns a reference to the stored function, so a caller can put another one in its place, and
// exportImage then uses that. The built-in one gives 1.0 when there is no widget or no screen.
std::function<double(QWidget *)> &MobileNoteExportController::devicePixelRatio() {
    static std::function<double(QWidget *)> ratio = [](QWidget *w) {
        const QScreen *screen = w ? w->screen() : nullptr;
        return screen ? screen->devicePixelRatio() : 1.0;
    };
    return ratio;
}

bool MobileNoteExportController::mounted() const { return mobileNotePageShown(*this); }

// When the toast-and-pop call returns false, the page stays open. The reason is then kept in
// `unavailable`, and build shows it in place of the options.
void MobileNoteExportController::toastAndPop(const QString &text, MobileNotePageUnavailable stay) {
    if (!toastAndPopMobileNotePage(*this, text))
        unavailable = std::move(stay);
}

void MobileNoteExportController::onInitState(QWidget *ctx, ui::MvcView *view) {
    ui::MvcContextController::onInitState(ctx, view);
    fireAndForget(loadNote());
}

// The preview controller is disposed but kept alive in _retired, because the preview widget was
// given a plain pointer to it and may not have been deleted yet.
void MobileNoteExportController::onDispose() {
    if (previewController) {
        previewController->dispose();
        _retired.push_back(std::move(previewController));
    }
    ui::MvcContextController::onDispose();
}

// Queries the note, fetches its full content, checks its type and then sets up the preview. The
// controller can be destroyed during a wait, so `self` is tested after each one before a member is
// touched.
QCoro::Task<> MobileNoteExportController::loadNote() {
    QPointer<MobileNoteExportController> self(this);
    setIsLoading(true);
    updateView();
    std::exception_ptr failure;
    // Set once a reason for leaving has been reported, so that an exception thrown after that does
    // not bring up a second toast.
    bool closed = false;
    try {
        // The copy lives in the coroutine frame, so the id stays valid even if the controller goes
        // away while the query is waiting.
        const QString id = noteId;
        std::optional<ZorvNote> found = co_await noteService().queryNoteByUuid(id);
        if (!self)
            co_return;
        if (!found) {
            closed = true;
            toastAndPop(QStringLiteral("笔记不存在"),
                        {QStringLiteral("笔记不存在"), QStringLiteral("这条笔记可能已被删除或不再可访问。")});
        } else {
            note = found;
            auto provider = std::make_shared<ZorvNoteProvider>(*found);
            co_await provider->fetchContent();
            if (!self)
                co_return;
            // The fetched note replaces the queried one. If the fetch gives no content, the
            // queried note stays and is used for the type check and the preview.
            if (provider->content)
                note = provider->content;
            if (!isRichTextNoteTypeOrBlank(note->noteType)) {
                closed = true;
                toastAndPop(QStringLiteral("仅支持富文本笔记导出为图片"),
                            {QStringLiteral("无法导出"), QStringLiteral("仅支持富文本笔记导出为图片")});
            } else {
                co_await initializeEditor();
            }
        }
    } catch (...) {
        // Only stored here. The report waits for the check of `self` below, since the exception
        // may arrive after the page has been closed and destroyed.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && !closed)
        toastAndPop(QStringLiteral("加载失败：") + describeException(failure).text,
                    {QStringLiteral("加载失败"), describeException(failure).text});
    setIsLoading(false);
    updateView();
}

// Creates the preview controller for the loaded note and fills in colours that are not set yet.
// Failures are shown as a toast and not passed on, so loadNote carries on and clears its loading
// flag. A call made while another is in progress returns at once.
QCoro::Task<> MobileNoteExportController::initializeEditor() {
    if (isInitializing)
        co_return;
    isInitializing = true;
    updateView();
    try {
        // The old controller stays allocated while the preview widget may still point to it. This
        // also means the new one cannot land at the same address, which matters because
        // syncOptions detects a change by comparing pointers.
        if (previewController) {
            previewController->dispose();
            _retired.push_back(std::move(previewController));
        }
        previewController = std::make_unique<ZorvRichTextDocumentPreviewController>(
            note ? note->noteContent : std::nullopt, SpaceUtil::getCurrentSpaceId());
        // Before there is a context, the mode comes from a default ColorScheme rather than from
        // the app's theme.
        isDarkMode = (context ? schemeOf(context) : ColorScheme()).brightness == Brightness::dark;
        const QList<QColor> &colors = palette(isDarkMode);
        // A background already chosen survives only if it belongs to the palette of the current
        // mode.
        if (!backgroundColor || !colors.contains(*backgroundColor))
            backgroundColor = colors.first();
        if (!gridColor)
            gridColor = defaultGridColor(isDarkMode);
    } catch (...) {
        if (mounted())
            showShellToast(context, QStringLiteral("初始化编辑器失败：") + describeException(std::current_exception()).text);
    }
    isInitializing = false;
    updateView();
}

void MobileNoteExportController::updateBackgroundColor(const QColor &color) {
    backgroundColor = color;
    updateView();
}

void MobileNoteExportController::updatePadding(double value) {
    padding = value;
    updateView();
}

// An empty value means no pattern: the region paints its plain background, and the rows for grid
// size and colour are hidden.
void MobileNoteExportController::updatePatternType(std::optional<PatternType> type) {
    patternType = type;
    updateView();
}

void MobileNoteExportController::updateGridCellSize(double value) {
    gridCellSize = value;
    updateView();
}

void MobileNoteExportController::updateGridColor(std::optional<QColor> color) {
    gridColor = color;
    updateView();
}

// Cleared text is stored as no watermark, which hides the line. Text made only of spaces is not
// empty and is kept as a watermark.
void MobileNoteExportController::updateWatermark(const QString &text) {
    watermarkText = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    updateView();
}

// Switches the brightness of the app's theme as well as that of the picture. The old mode is
// remembered first, because the test on the grid colour needs the default of the mode being left.
void MobileNoteExportController::toggleDarkMode() {
    const bool wasDark = isDarkMode;
    isDarkMode = !isDarkMode;
    themeService().setBrightness(isDarkMode ? QStringLiteral("dark") : QStringLiteral("light"));
    const QList<QColor> &colors = palette(isDarkMode);
    // A background picked from the old mode's palette is not in the new one, so it gives way to
    // the first colour of the new list.
    if (!backgroundColor || !colors.contains(*backgroundColor))
        backgroundColor = colors.first();
    // An untouched default moves on to the default of the new mode, while a picked swatch such as
    // 0xFF9E9E9E is kept.
    if (!gridColor || *gridColor == defaultGridColor(wasDark))
        gridColor = defaultGridColor(isDarkMode);
    updateView();
}

// Renders the widget into an image and returns it as PNG bytes. The result is empty when the
// widget is missing, has no area or cannot be encoded, and the caller reports that as a failed
// capture. A picture for which mindExportPixelRatio gives no ratio throws instead.
QByteArray MobileNoteExportController::captureRegionPng(QWidget *region, double wanted) {
    if (!region)
        return {};
    const QSize logical = region->size();
    if (logical.isEmpty())
        return {};
    const std::optional<double> ratio = mindmap::mindExportPixelRatio(QSizeF(logical), wanted);
    if (!ratio)
        throw std::runtime_error("图片过大，无法导出");
    // Rounded up so that no part of a pixel is lost: a width of 361 at ratio 2.625 is 947.625 and
    // becomes 948 pixels.
    const QSize pixels(int(std::ceil(logical.width() * *ratio)), int(std::ceil(logical.height() * *ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before rendering, so that the widget's logical coordinates are scaled to fill the larger
    // image. Without it the widget would be drawn at its logical size in the top left corner.
    image.setDevicePixelRatio(*ratio);
    image.fill(Qt::transparent);
    // Rendering the region itself, not the scroll area around it, also takes in the parts that are
    // scrolled out of view. The flags leave out the window background, so the ground comes from
    // the region's own paintEvent.
    region->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// Captures first and asks for the file path afterwards. The bytes and the name are locals of the
// coroutine, so the file is still written if the page is closed while the path is being chosen;
// only the toast and the pop need the controller.
QCoro::Task<> MobileNoteExportController::exportImage() {
    QPointer<MobileNoteExportController> self(this);
    QPointer<QWidget> where = context;
    // A load error is tested before canExport so that unreadable content gets its own message and
    // not the one for an empty note.
    if (!previewController || previewController->loadError()) {
        if (where)
            showShellToast(where, QStringLiteral("正文格式无法解析，不能导出图片"));
        co_return;
    }
    if (!canExport()) {
        if (where)
            showShellToast(where, QStringLiteral("没有可导出的内容"));
        co_return;
    }
    QString failure;
    try {
        const double ratio = devicePixelRatio()(exportRegion);
        const QByteArray png = captureRegionPng(exportRegion, ratio);
        if (png.isEmpty()) {
            if (where)
                showShellToast(where, QStringLiteral("截图失败"));
            co_return;
        }
        const QString title = note ? note->title.value_or(QString()).trimmed() : QString();
        const QString fileName = buildDrawboardPngFileName(title.isEmpty() ? QStringLiteral("未命名") : title);
        std::optional<QString> path;
        if (const auto &saveFile = richContentControllerUi().saveFile) {
            const QStringList extensions{QStringLiteral("png")};
            path = co_await saveFile(fileName, extensions);
        }
        // No path, whether because no saveFile function is set or because it returned none, ends
        // the export quietly with the page left open.
        if (!path)
            co_return;
        if (!path->isEmpty()) {
            QFile file(*path);
            // QFile buffers its writes, so a full disk may show up only at the flush. Checking the
            // byte count and the flush keeps the success toast from appearing over a file that was
            // cut short.
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.flush())
                throw std::runtime_error(file.errorString().toStdString());
            file.close();
        }
        if (self && mounted()) {
            // The toast comes before the pop, because the pop takes away the page that `context`
            // belongs to.
            showShellToast(context, QStringLiteral("导出成功：") + *path);
            Routes::of(context).pop();
        }
    } catch (const std::exception &e) {
        // what() is read as UTF-8 to match the messages thrown above, where toStdString yields
        // UTF-8.
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty() && self && mounted())
        showShellToast(context, QStringLiteral("导出失败：") + failure);
}

// ---- view ----

MobileNoteExportView::MobileNoteExportView(MobileNoteExportController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileNoteExportView"));
}

MobileNoteExportView::~MobileNoteExportView() {
    // The previews go before the controllers they show.
    delete _options;
    _options = nullptr;
}

MobileNoteExportController *MobileNoteExportView::exportController() const {
    return static_cast<MobileNoteExportController *>(controller());
}

// Returns null while the watermark is empty. isHidden reflects an explicit hide, so the answer is
// also right before the page itself has been shown.
QWidget *MobileNoteExportView::watermarkLine() const { return _watermarkLine && !_watermarkLine->isHidden() ? _watermarkLine : nullptr; }

// Runs once, from the first build, and makes the widgets for the loading, message and options
// states together. Later builds only show, hide and refill them. The callbacks hold the view
// through a guarded pointer, as they may be called after it has gone.
void MobileNoteExportView::makeFrame() {
    _made = true;
    QPointer<MobileNoteExportView> self(this);
    QVBoxLayout *column = taskPageFrame(this, &_appBar);
    QWidget *background = column->parentWidget();
    _appBar->title()->setText(QStringLiteral("导出图片"));
    TaskPageButton::Look actionLook;
    actionLook.foreground = schemeColor(schemeOf(this).primary);
    actionLook.height = 36;
    _action = new TaskPageButton(QString(), QStringLiteral("导出"), actionLook, [self] {
        if (self && self->exportController())
            fireAndForget(self->exportController()->exportImage());
    }, _appBar);
    _action->setObjectName(QStringLiteral("MobileNoteExportAction"));
    _appBar->addAction(_action);

    _spinner = new ComposerProgressRing(32, 22, background);
    column->addWidget(_spinner, 1, Qt::AlignCenter);
    _message = new MobileKitText(QString(), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 0, background);
    _message->setAlignment(Qt::AlignCenter);
    column->addWidget(_message, 1);

    auto *scroll = new QScrollArea(background);
    scroll->setFrameShape(QFrame::NoFrame);
    makeThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    _options = scroll;
    auto *body = new QWidget(scroll);
    auto *options = new QVBoxLayout(body);
    options->setContentsMargins(16, 16, 16, 16);
    options->setSpacing(14);

    // The framed region; the frame stays out of the picture.
    auto *frame = new TaskCardBox(Qt::transparent, schemeColor(schemeOf(this).outlineVariant), 8, body);
    auto *frameBox = new QVBoxLayout(frame);
    // The 1 px margin leaves room for the card's border, so the region does not cover it.
    frameBox->setContentsMargins(1, 1, 1, 1);
    _region = new NoteExportRegion(exportController(), frame);
    _regionColumn = new QVBoxLayout(_region);
    _regionColumn->setSpacing(0);
    _watermarkLine = new MobileKitText(QString(), MobileTextStyle::caption, false, MobileKitText::Role::custom, 1, _region);
    _watermarkLine->setObjectName(QStringLiteral("MobileNoteExportWatermark"));
    _watermarkLine->setAlignment(Qt::AlignRight);
    QFont small = mobileKitFont(MobileTextStyle::caption, false);
    small.setPixelSize(scaledTextPixels(12));
    _watermarkLine->setTextFont(small);
    // syncOptions inserts the preview at index 0, above this gap, which gives the order preview,
    // gap, watermark. The gap is part of the picture even when the watermark is hidden.
    _regionColumn->addSpacing(16);
    _regionColumn->addWidget(_watermarkLine);
    frameBox->addWidget(_region);
    options->addWidget(frame);
    // exportImage captures this widget, so the controller has to receive it before an export can
    // give a picture.
    exportController()->exportRegion = _region;

    auto addRow = [&](const QString &label, QWidget *end) {
        auto *row = new QHBoxLayout;
        row->addWidget(exportOptionLabel(label, body), 1);
        if (end)
            row->addWidget(end);
        options->addLayout(row);
    };
    // 深色模式
    auto *darkEnd = new QWidget(body);
    auto *darkRow = new QHBoxLayout(darkEnd);
    darkRow->setContentsMargins(0, 0, 0, 0);
    _darkStatus = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1, darkEnd);
    darkRow->addWidget(_darkStatus);
    auto *darkSwitch = new SettingsSwitch(false, darkEnd);
    darkSwitch->setObjectName(QStringLiteral("MobileNoteExportDarkSwitch"));
    connect(darkSwitch, &QAbstractButton::clicked, this, [self] {
        if (self && !self->_syncing && self->exportController())
            self->exportController()->toggleDarkMode();
    });
    _darkSwitch = darkSwitch;
    darkRow->addWidget(darkSwitch);
    addRow(QStringLiteral("深色模式"), darkEnd);
    // 背景颜色
    QHBoxLayout *unused = nullptr;
    addRow(QStringLiteral("背景颜色"), nullptr);
    _backgroundRow = exportScrollingRow(body, &unused);
    _backgroundRow->setObjectName(QStringLiteral("MobileNoteExportBackgrounds"));
    options->addWidget(_backgroundRow);
    // 内边距
    _paddingValue = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1, body);
    addRow(QStringLiteral("内边距"), _paddingValue);
    _padding = new QSlider(Qt::Horizontal, body);
    // Nine steps of 4 px, from 0 to 32: step 3 sets a padding of 12. syncOptions divides by 4 to
    // get back to the step.
    _padding->setRange(0, 8);
    // valueChanged is also emitted when the code moves the slider, so the _syncing test is what
    // tells a user's drag from a refresh by syncOptions.
    connect(_padding, &QSlider::valueChanged, this, [self](int step) {
        if (self && !self->_syncing && self->exportController())
            self->exportController()->updatePadding(step * 4);
    });
    options->addWidget(_padding);
    // 网格纹
    addRow(QStringLiteral("网格纹"), nullptr);
    _patternRow = exportScrollingRow(body, &unused);
    _patternRow->setObjectName(QStringLiteral("MobileNoteExportPatterns"));
    options->addWidget(_patternRow);
    // The size and colour controls share one parent, so they can be hidden together when no
    // pattern is chosen.
    _gridRows = new QWidget(body);
    auto *grid = new QVBoxLayout(_gridRows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(14);
    auto *cellRow = new QHBoxLayout;
    cellRow->addWidget(exportOptionLabel(QStringLiteral("网格大小"), _gridRows), 1);
    _cellValue = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1, _gridRows);
    cellRow->addWidget(_cellValue);
    grid->addLayout(cellRow);
    _cellSize = new QSlider(Qt::Horizontal, _gridRows);
    // The steps stand for cells of 10 to 50 px: step 0 is 10, step 2 is 20 and step 8 is 50.
    _cellSize->setRange(0, 8);
    connect(_cellSize, &QSlider::valueChanged, this, [self](int step) {
        if (self && !self->_syncing && self->exportController())
            self->exportController()->updateGridCellSize(10 + step * 5);
    });
    grid->addWidget(_cellSize);
    grid->addWidget(exportOptionLabel(QStringLiteral("网格颜色"), _gridRows));
    _gridColorRow = exportScrollingRow(_gridRows, &unused);
    _gridColorRow->setObjectName(QStringLiteral("MobileNoteExportGridColors"));
    grid->addWidget(_gridColorRow);
    options->addWidget(_gridRows);
    // 水印文字
    addRow(QStringLiteral("水印文字"), nullptr);
    DesktopInputDecoration d;
    d.filled = true;
    d.radius = 10;
    d.hintText = QStringLiteral("可选，留空则不显示水印");
    d.contentPadding = QMarginsF(12, 10, 12, 10);
    _watermark = new DesktopTextField(d, body);
    _watermark->setObjectName(QStringLiteral("MobileNoteExportWatermarkField"));
    connect(_watermark, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (self && !self->_syncing && self->exportController())
            self->exportController()->updateWatermark(text);
    });
    options->addWidget(_watermark);
    TaskPageButton::Look look;
    look.background = schemeColor(schemeOf(this).primary);
    look.foreground = schemeColor(schemeOf(this).onPrimary);
    look.height = 46;
    look.radius = 12;
    _exportButton = new TaskPageButton(QStringLiteral("image-down"), QStringLiteral("导出图片"), look, [self] {
        if (self && self->exportController())
            fireAndForget(self->exportController()->exportImage());
    }, body);
    options->addWidget(_exportButton);
    options->addStretch(1);
    scroll->setWidget(body);
    // Placed after setWidget for the same reason as in exportScrollingRow: the scroll area
    // switches the auto fill on when it takes the widget.
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
}

// Picks one state from the controller's flags and shows only the widgets for it. An unavailable
// note wins over the rest, then loading, then a load error, then the options; what remains counts
// as empty.
void MobileNoteExportView::build() {
    if (!_made)
        makeFrame();
    MobileNoteExportController *c = exportController();
    if (!c)
        return;
    const ColorScheme s = schemeOf(this);
    _appBar->setColors(schemeColor(s.surface, 0.96), schemeColor(s.outlineVariant), schemeColor(s.onSurface),
                       schemeColor(s.onSurfaceVariant));
    if (c->unavailable) {
        // The message body is made on the first build that needs it and added to the column that
        // holds the spinner. Later builds find it already there and do not add a second one.
        if (!_unavailable) {
            _unavailable = mobileMissingItemBody(this, QStringLiteral("file"), c->unavailable->title, c->unavailable->message);
            if (auto *column = qobject_cast<QBoxLayout *>(_spinner->parentWidget()->layout()))
                column->addWidget(_unavailable, 1);
        }
        _state = QStringLiteral("unavailable");
        for (QWidget *w : {_spinner, static_cast<QWidget *>(_message), _options, static_cast<QWidget *>(_action)})
            w->hide();
        return;
    }
    _action->setEnabled(!c->isLoading() && c->canExport());
    // isInitializing counts as loading because initializeEditor calls updateView while its flag is
    // set, before the new preview controller is ready.
    if (c->isLoading() || c->isInitializing)
        _state = QStringLiteral("loading");
    else if (c->hasLoadError())
        _state = QStringLiteral("error");
    else if (c->canExport())
        _state = QStringLiteral("options");
    else
        _state = QStringLiteral("empty");
    _spinner->setVisible(_state == u"loading");
    _message->setVisible(_state == u"error" || _state == u"empty");
    _options->setVisible(_state == u"options");
    if (_state == u"error") {
        _message->setText(QStringLiteral("正文格式无法解析，不能导出图片"));
        _message->setColor(schemeColor(s.error));
    } else if (_state == u"empty") {
        _message->setText(QStringLiteral("没有可导出的内容"));
        _message->setColor(schemeColor(s.onSurfaceVariant));
    }
    if (_state == u"options")
        syncOptions();
}

// Copies the controller's options into the region and the controls. The preview is rebuilt only
// when its controller or the mode has changed; the other parts are refreshed on each call.
void MobileNoteExportView::syncOptions() {
    MobileNoteExportController *c = exportController();
    // Setting the sliders and the watermark field below emits their change signals. While this
    // flag is set the handlers ignore them, so a refresh does not call back into the controller
    // and start another update.
    _syncing = true;
    // A mode switch rebuilds the preview in the mode's text colours.
    if (_previewFor != c->previewController.get() || _previewDark != c->isDarkMode) {
        if (_preview)
            _preview->deleteLater();
        ZorvRichTextDocumentPreviewConfig config;
        config.controller = c->previewController.get();
        config.spaceId = SpaceUtil::getCurrentSpaceId();
        config.textStyle.fontSize = 14;
        config.textStyle.height = 1.5;
        config.sizeToContent = true;
        richtext::EditorTheme theme = noteEditorTheme(this);
        if (theme.isDark != c->isDarkMode) {
            // The app's theme follows the switch a moment later: take the mode's own colours.
            const richtext::EditorTheme mode = c->isDarkMode ? richtext::EditorTheme::dark() : richtext::EditorTheme::light();
            theme.isDark = c->isDarkMode;
            // Only the text colours come from the mode's own theme; the rest of the theme stays as
            // noteEditorTheme gave it. Otherwise dark text could end up on a dark background until
            // the app's theme catches up.
            theme.onSurface = mode.onSurface;
            theme.onSurfaceVariant = mode.onSurfaceVariant;
        }
        theme.surface = Qt::transparent;
        theme.surfaceContainer = std::nullopt;
        config.theme = theme;
        // The content lies on the picture's background and pattern, with no ground of its own.
        config.background = QColor(Qt::transparent);
        // The page reports empty and unreadable content through _message, so the preview gets
        // blank widgets for both cases.
        config.emptyBuilder = [] { return new QWidget; };
        config.errorBuilder = [](const QString &) { return new QWidget; };
        auto *preview = new ZorvRichTextDocumentPreview(config, _region);
        preview->setObjectName(QStringLiteral("MobileNoteExportPreview"));
        // The picture's background and pattern show through the editor's own grounds.
        QPalette clear = preview->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        clear.setColor(QPalette::Window, Qt::transparent);
        preview->setPalette(clear);
        _regionColumn->insertWidget(0, preview);
        _preview = preview;
        // Remembered so that the next call can tell whether this preview still fits. Without it,
        // each change of an option would build a new preview.
        _previewFor = c->previewController.get();
        _previewDark = c->isDarkMode;
    }
    const int pad = int(std::lround(c->padding));
    _regionColumn->setContentsMargins(pad, pad, pad, pad);
    const QString watermark = c->watermarkText.value_or(QString());
    _watermarkLine->setVisible(!watermark.isEmpty());
    _watermarkLine->setText(watermark);
    _watermarkLine->setColor(exportOpacity(schemeColor(schemeOf(this).onSurface), 0.5));
    _region->update();
    _darkStatus->setText(c->isDarkMode ? QStringLiteral("已启用深色模式") : QStringLiteral("已启用浅色模式"));
    static_cast<QAbstractButton *>(_darkSwitch)->setChecked(c->isDarkMode);
    // The inverse of the slider's handler: a padding of 12 gives step 3. The step is rounded, and
    // because signals are ignored here, the rounded value is not written back to the controller.
    _padding->setValue(int(std::lround(c->padding / 4)));
    _paddingValue->setText(QString::number(pad));
    // The same inverse for the cell size: 25 gives (25 - 10) / 5 = 3. A size of 22 would show as
    // step 2, while the label and the painter keep using 22.
    _cellSize->setValue(int(std::lround((c->gridCellSize - 10) / 5)));
    _cellValue->setText(QString::number(int(std::lround(c->gridCellSize))));
    _gridRows->setVisible(c->patternType.has_value());
    // The field's text and hint in the theme's colours.
    QPalette field = _watermark->edit()->palette();
    field.setColor(QPalette::Text, schemeColor(schemeOf(this).onSurface));
    field.setColor(QPalette::PlaceholderText, schemeColor(schemeOf(this).onSurfaceVariant));
    if (field != _watermark->edit()->palette())
        _watermark->edit()->setPalette(field);
    // A field with focus is left alone, since setting its text while the user types would move the
    // cursor to the end.
    if (_watermark->text() != watermark && !_watermark->edit()->hasFocus())
        _watermark->setText(watermark);
    rebuildSwatches();
    _syncing = false;
}

// Refills the three strips from scratch, because swatches and chips fix their chosen look when
// they are made. The callbacks hold the controller through a guarded pointer, so a late tap on an
// old widget does nothing once it has gone.
void MobileNoteExportView::rebuildSwatches() {
    MobileNoteExportController *c = exportController();
    QPointer<MobileNoteExportController> owner = c;
    const ColorScheme s = schemeOf(this);
    exportClearRow(_backgroundRow);
    for (const QColor &color : MobileNoteExportController::palette(c->isDarkMode)) {
        exportRowOf(_backgroundRow)->addWidget(new ExportSwatch(color, c->backgroundColor == color, [owner, color] {
            if (owner)
                owner->updateBackgroundColor(color);
        }, _backgroundRow));
    }
    // The stretch takes up the spare width and keeps the swatches packed to the left.
    // exportClearRow removes it with the rest, so it is added again on each refill.
    exportRowOf(_backgroundRow)->addStretch(1);

    exportClearRow(_patternRow);
    auto chip = [&](const QString &label, std::optional<PatternType> type) {
        // Both sides are optionals, so two empty values compare equal: with no pattern set, the
        // chip for none is the chosen one.
        const bool chosen = c->patternType == type;
        TaskPageButton::Look look;
        look.background = chosen ? schemeColor(s.primaryContainer) : schemeColor(s.surfaceContainerHighest, 0.6);
        look.foreground = chosen ? schemeColor(s.onPrimaryContainer) : schemeColor(s.onSurface);
        look.border = chosen ? schemeColor(s.primary) : schemeColor(s.outlineVariant);
        look.borderWidth = chosen ? 2 : 1;
        look.height = 32;
        look.radius = 16;
        look.fontSize = 13;
        look.semiBold = chosen;
        auto *b = new TaskPageButton(QString(), label, look, [owner, type] {
            if (owner)
                owner->updatePatternType(type);
        }, _patternRow);
        b->setProperty("chosen", chosen);
        exportRowOf(_patternRow)->addWidget(b);
    };
    chip(QStringLiteral("无"), std::nullopt);
    for (PatternType type : MobileNoteExportController::patterns())
        chip(MobileNoteExportController::patternName(type), type);
    exportRowOf(_patternRow)->addStretch(1);

    exportClearRow(_gridColorRow);
    if (c->patternType) {
        exportRowOf(_gridColorRow)->addWidget(new ExportSwatch(MobileNoteExportController::defaultGridColor(c->isDarkMode), !c->gridColor, [owner] {
            // Picking this swatch stores no colour at all, so the region falls back to the default
            // of whichever mode is current.
            if (owner)
                owner->updateGridColor(std::nullopt);
        }, _gridColorRow));
        for (const QColor &color : MobileNoteExportController::gridSwatches(schemeColor(s.primary))) {
            exportRowOf(_gridColorRow)->addWidget(new ExportSwatch(color, c->gridColor == color, [owner, color] {
                if (owner)
                    owner->updateGridColor(color);
            }, _gridColorRow));
        }
        exportRowOf(_gridColorRow)->addStretch(1);
    }
}

void installMobileNoteExportRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/note/export/:noteId"), [](QWidget *, const RouteState &state) -> QWidget * {
        auto *controller = new MobileNoteExportController(state.arguments.value(QStringLiteral("noteId")).toString());
        auto *view = new MobileNoteExportView(controller);
        // Makes the view the owner of the controller, so both end together when the page is
        // destroyed. The view's destructor deletes the options first, while the controller still
        // exists.
        controller->setParent(view);
        return view;
    });
}

} // namespace zorv
