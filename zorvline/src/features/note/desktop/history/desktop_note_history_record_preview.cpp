/*
 * Builds the read-only pane for one stored version of a note. The constructor works out the change
 * summary, lays out the fixed upper part, picks a preview by note kind in setupPreview and lets
 * rebuildContent put one content widget into the host below. Mind maps and large rich-text
 * documents are finished by coroutines, which hold a weak pointer and a generation number and call
 * rebuildContent again at their end. The mode, the loading flags and the fallback notice are the
 * state these steps share, so they have to be set before rebuildContent reads them. Content that
 * cannot be shown in its own form appears as text.
 */
#include "features/note/desktop/history/desktop_note_history_record_preview.h"
#include "moc_desktop_note_history_record_preview.cpp"
#include "kit/theme/text_scale.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/note/ui/card/desktop_note_colors.h"
#include "features/note/desktop/history/desktop_note_history_widgets.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"
#include "parts/editor/widget/note_editor_theme.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/mind_map_state_holder.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorv_mindmap/widgets/mind_canvas_theme.h"
#include "zorv_mindmap/widgets/mind_map.h"
#include "zorv_richtext/codec/json_auto_decode.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zorv {

// The static is made on the first call and shared by all panes. A pane reads the slots while it is
// being constructed, so a slot filled later has an effect on panes made after that.
DesktopNoteHistorySlots &DesktopNoteHistorySlots::instance() {
    static DesktopNoteHistorySlots slots;
    return slots;
}

namespace {

// The preview's mind map neither reads nor keeps the view state stored for the note.
class HistoryNoopMindMapStateHolder : public mindmap::MindMapStateHolder {
public:
    // Both overrides finish at once and leave the document untouched, so the controller gets a
    // holder it can call without anything being stored.
    QCoro::Task<> readState(std::shared_ptr<mindmap::MindDocument>) override { co_return; }
    QCoro::Task<> writeState(std::shared_ptr<mindmap::MindDocument>) override { co_return; }
};

// These wrappers have the form ColorFn asks for. A widget can keep the function and resolve the
// colour against the theme it is handed, where a stored QColor would stay at the old brightness.
QColor historyPreviewRose(const DesktopTheme &t) { return DesktopLayoutTokens::roseColor(t); }
QColor historyPreviewBlue(const DesktopTheme &t) { return DesktopLayoutTokens::blueColor(t); }
QColor historyPreviewAmber(const DesktopTheme &t) { return DesktopLayoutTokens::amberColor(t); }
QColor historyPreviewSoft(const DesktopTheme &t) { return DesktopLayoutTokens::neutralSurfaceSoftColor(t); }
QColor historyPreviewLine(const DesktopTheme &t) { return DesktopLayoutTokens::line(t); }

// The builder looks up the current theme each time it is called, so the icon holds a rule for its
// colour and not a fixed one. The icon is returned without a parent; the layout it is added to
// gives it one.
LucideIcon *historyPreviewIcon(const QString &name, double size, notehistory::ColorFn color) {
    auto *icon = new LucideIcon(name, size);
    icon->setColorBuilder([color] { return color(currentDesktopTheme()); });
    return icon;
}

// An icon on a tinted square.
QWidget *historyPreviewIconTile(const QString &icon, double size, notehistory::ColorFn color) {
    // The square takes the icon's own colour at alpha 0.12, and the icon gets half the side: a
    // tile of 40 holds an icon of 20, a tile of 30 one of 15.
    auto *tile = new notehistory::HistoryBox([color](const DesktopTheme &t) { return colorAtAlpha(color(t), 0.12); }, {}, 8);
    tile->setFixedSize(int(size), int(size));
    auto *box = new QHBoxLayout(tile);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(historyPreviewIcon(icon, size * 0.5, color), 0, Qt::AlignCenter);
    return tile;
}

// Icon and one-line label.
QWidget *historyCompareNode(const QString &icon, const QString &label, notehistory::ColorFn iconColor) {
    auto *node = new QWidget;
    auto *row = new QHBoxLayout(node);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(historyPreviewIcon(icon, 15, iconColor));
    // The label takes the stretch, so the icon keeps its place at the left and the text gets the
    // rest of the width.
    row->addWidget(notehistory::historyText(label, 13, 500, notehistory::historyTextColor), 1);
    return node;
}

// One fact of the version, with icon and label above and the value in bold below. The fixed height
// of 70 keeps cells that share a row equally tall, whatever their text.
QWidget *historyMetaCell(const QString &icon, const QString &label, const QString &value) {
    auto *cell = new notehistory::HistoryBox(historyPreviewSoft, historyPreviewLine, 8);
    cell->setObjectName(QStringLiteral("HistoryMetaCell"));
    cell->setFixedHeight(70);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(historyPreviewIcon(icon, 14, notehistory::historyMutedColor));
    top->addWidget(notehistory::historyText(label, 12, 400, notehistory::historyMutedColor), 1);
    column->addLayout(top);
    auto *v = notehistory::historyText(value, 15, 700, notehistory::historyTextColor);
    v->setObjectName(QStringLiteral("HistoryMetaValue"));
    column->addWidget(v);
    return cell;
}

// One figure of the change summary: the tile at the left, the label over the value at the right.
// The value arrives as finished text, sign included, so the caller decides how a zero or a
// negative number looks.
QWidget *historyDiffMetric(const QString &icon, const QString &label, const QString &value, notehistory::ColorFn color) {
    auto *metric = new QWidget;
    metric->setObjectName(QStringLiteral("HistoryDiffMetric"));
    auto *row = new QHBoxLayout(metric);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(historyPreviewIconTile(icon, 30, color));
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(notehistory::historyText(label, 11, 400, notehistory::historyMutedColor));
    auto *v = notehistory::historyText(value, 15, 700, notehistory::historyTextColor);
    v->setObjectName(QStringLiteral("HistoryDiffValue"));
    column->addWidget(v);
    row->addLayout(column, 1);
    return metric;
}

// The version's tags as pills at most 180 wide, wrapped with 6 between pills and rows.
class HistoryTagPanel : public QWidget {
public:
    explicit HistoryTagPanel(QStringList tags) : _tags(std::move(tags)) {
        setObjectName(QStringLiteral("HistoryTagPanel"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Pills wrap, so the height depends on the width. The policy and the overrides below make
        // the parent layout ask heightForWidth instead of settling on one height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    const QStringList &tags() const { return _tags; }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and painting both go through layoutFor, so the height reported for a width fits
    // the rows that paintEvent draws at that width. A change to the wrapping belongs there and not
    // in one of the callers.
    int heightForWidth(int width) const override { return int(std::ceil(layoutFor(width).height)); }
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        // Without tags layoutFor gives no rectangles but still a height of 24, which leaves room
        // for this one line.
        if (_tags.isEmpty()) {
            p.setFont(labelFont());
            p.setPen(notehistory::historyMutedColor(t));
            p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("暂无标签"));
            return;
        }
        const Layout l = layoutFor(width());
        const QColor accent = notehistory::historyAccentColor(t);
        p.setFont(labelFont());
        const QFontMetricsF m(p.font());
        // layoutFor makes one rectangle per tag in the order of the tags, so one index serves both
        // lists.
        for (qsizetype i = 0; i < _tags.size(); ++i) {
            const QRectF r = l.rects[i];
            p.setPen(Qt::NoPen);
            p.setBrush(colorAtAlpha(accent, 0.1));
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
            p.setPen(accent);
            // The text keeps 10 clear at each side. These are the same 20 that layoutFor adds to
            // the text width, so a label is shortened with an ellipsis when its pill was capped.
            p.drawText(r.adjusted(10, 0, -10, 0), Qt::AlignCenter,
                       m.elidedText(QStringLiteral("#") + _tags[i], Qt::ElideRight, r.width() - 20));
        }
    }

private:
    struct Layout {
        QList<QRectF> rects;
        double height = 0;
    };
    QFont labelFont() const {
        QFont f = font();
        f.setPixelSize(scaledTextPixels(12));
        return f;
    }
    // Fills rows from left to right. With a width of 200 and pills of 90, 90 and 60, the first two
    // start at 0 and 96. The third would run from 192 to 252, so it opens a row at y = 30, and the
    // height becomes 54.
    Layout layoutFor(int width) const {
        Layout l;
        if (_tags.isEmpty()) {
            l.height = 24;
            return l;
        }
        const QFontMetricsF m(labelFont());
        const double rowHeight = 24, gap = 6;
        double x = 0, y = 0;
        for (const QString &tag : _tags) {
            // The pill is as wide as its text plus padding, but no wider than 180 or the panel.
            // The floor of 40 keeps that last limit from reaching zero while the panel has little
            // or no width.
            const double w = std::min({180.0, m.horizontalAdvance(QStringLiteral("#") + tag) + 20, double(std::max(width, 40))});
            // The test for x > 0 leaves the first pill of a row where it is, even when it is wider
            // than the panel. Without it such a pill would first open an empty row.
            if (x > 0 && x + w > width) {
                x = 0;
                y += rowHeight + gap;
            }
            l.rects << QRectF(x, y, w, rowHeight);
            x += w + gap;
        }
        l.height = y + rowHeight;
        return l;
    }
    QStringList _tags;
};

// The least width of a fact or difference cell: its label and value stay whole.
constexpr int kHistoryCellMinWidth = 118;

// Key of the summary cache. A note saved again gets a new time and with it a new key, so an old
// summary is not found for it. Equality and qHash cover the same three fields, as QHash needs
// equal keys to hash alike; a field added here has to go into both.
struct HistoryDiffKey {
    QString record;
    QString note;
    std::int64_t noteTime = 0;
    bool operator==(const HistoryDiffKey &) const = default;
};
size_t qHash(const HistoryDiffKey &k, size_t seed = 0) { return qHashMulti(seed, k.record, k.note, k.noteTime); }

} // namespace

// Answers from a static cache shared by all panes and calls estimate on a miss. The cache has no
// lock, so calls have to stay on one thread, which here is the one that builds the widgets.
DesktopNoteHistoryDiffSummary DesktopNoteHistoryRecordPreview::cachedDiffSummary(const std::optional<ZorvNote> &note,
                                                                                 const ZorvNoteRecord &record) {
    if (!note)
        return {};
    // The records of a version never change; the note is taken as of its update time.
    static QHash<HistoryDiffKey, DesktopNoteHistoryDiffSummary> cache;
    // The creation time stands in for a missing update time. With neither, -1 fills the key, but
    // such a key is used neither for the lookup nor for the insert.
    const std::optional<Moment> time = note->updateTime ? note->updateTime : note->createTime;
    const HistoryDiffKey key{record.uuid, note->uuid, time ? time->microsecondsSinceEpoch() : -1};
    // A version without an id or a note without a time cannot be told apart from others by its
    // key, so these pairs are estimated anew on each call.
    if (!record.uuid.isEmpty() && time)
        if (auto it = cache.constFind(key); it != cache.constEnd())
            return *it;
    const DesktopNoteHistoryDiffSummary summary = DesktopNoteHistoryDiffSummary::estimate(note, record);
    if (!record.uuid.isEmpty() && time) {
        // At 256 entries the whole cache is emptied before the next insert. That bounds its size
        // without tracking use, at the price of a few fresh estimates.
        if (cache.size() >= 256)
            cache.clear();
        cache.insert(key, summary);
    }
    return summary;
}

DesktopNoteHistoryRecordPreview::DesktopNoteHistoryRecordPreview(ZorvNoteRecord record, std::optional<ZorvNote> note,
                                                                 QString spaceId, QWidget *parent)
    : QWidget(parent), _record(std::move(record)), _note(std::move(note)), _spaceId(std::move(spaceId)) {
    setObjectName(QStringLiteral("DesktopNoteHistoryRecordPreview"));
    // The order of these four steps matters. buildLayout reads _diff to choose the summary panel
    // and makes _contentHost. setupPreview comes after it because a coroutine started there can
    // fail before its first suspension and then calls rebuildContent at once, which needs the
    // host.
    _diff = cachedDiffSummary(_note, _record);
    buildLayout();
    setupPreview();
    rebuildContent();
    // The previews take their colours when they are made: a new brightness makes them again.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        // While content is loading the pane shows a waiting view, and the coroutine rebuilds at
        // its end with the theme of that moment, so nothing needs to be made again here.
        if (!isContentLoading())
            rebuildContent();
    });
}

// Raising the generation first makes a coroutine that still runs take itself for stale. The
// content view goes before the controllers, because the rich-text and mind-map views were given
// plain pointers to them; left to the QWidget destructor, the view would outlive what it points
// to.
DesktopNoteHistoryRecordPreview::~DesktopNoteHistoryRecordPreview() {
    ++_setupGeneration;
    delete _contentView.data();
    disposePreviewControllers();
}

// The change summary reads the version through the same helper, so the text shown in text mode is
// also the text whose characters and paragraphs were counted.
QString DesktopNoteHistoryRecordPreview::previewText() const { return notehistory::recordPreviewText(_record); }

// Lays out what follows from the record and the summary, which stay the same for the life of the
// pane. Later changes go into _contentHost alone.
void DesktopNoteHistoryRecordPreview::buildLayout() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(historyPreviewIconTile(QStringLiteral("history"), 40, notehistory::historyAccentColor));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = notehistory::historyText(notehistory::recordTitle(_record), 16, 700, notehistory::historyTextColor);
    title->setObjectName(QStringLiteral("HistoryPreviewTitle"));
    titles->addWidget(title);
    titles->addWidget(notehistory::historyText(QStringLiteral("保存于 ") + notehistory::recordTimeText(_record), 12, 400, notehistory::historyMutedColor));
    header->addLayout(titles, 1);
    column->addLayout(header);

    // Current version against this version.
    auto *compare = new notehistory::HistoryBox(historyPreviewSoft, historyPreviewLine, 8);
    compare->setObjectName(QStringLiteral("HistoryCompareSelector"));
    auto *compareRow = new QHBoxLayout(compare);
    compareRow->setContentsMargins(12, 9, 12, 9);
    compareRow->setSpacing(10);
    QWidget *current = historyCompareNode(QStringLiteral("pen-line"), QStringLiteral("当前版本"), notehistory::historyAccentColor);
    // This side has the same short label for every version, so it is capped at 180 and the
    // version's title gets the stretch.
    current->setMaximumWidth(180);
    compareRow->addWidget(current);
    compareRow->addWidget(historyPreviewIcon(QStringLiteral("arrow-up-down"), 15, notehistory::historyMutedColor));
    compareRow->addWidget(historyCompareNode(QStringLiteral("history"), notehistory::recordTitle(_record), notehistory::historyMutedColor), 1);
    column->addWidget(compare);

    // Facts and tags.
    auto *grid = new notehistory::HistoryFlowGrid(
        {historyMetaCell(QStringLiteral("layers"), QStringLiteral("笔记类型"), notehistory::recordPreviewTypeText(_record)),
         historyMetaCell(QStringLiteral("type"), QStringLiteral("内容大小"), notehistory::recordContentSizeText(_record)),
         historyMetaCell(QStringLiteral("image"), QStringLiteral("资源"),
                         QString::number(notehistory::resourceCount(_record)) + QStringLiteral(" 个"))},
        kHistoryCellMinWidth, 10);
    grid->setObjectName(QStringLiteral("HistoryMetaGrid"));
    auto *facts = new QVBoxLayout;
    facts->setSpacing(8);
    facts->addWidget(grid);
    // The tags field may be a JSON array or a comma-separated list. A missing or blank field gives
    // an empty list, and the panel then draws its line for no tags.
    facts->addWidget(new HistoryTagPanel(notehistory::parseDelimitedField(_record.tags)));
    column->addLayout(facts);

    // The change summary.
    if (_diff.hasComparableContent) {
        auto *panel = new notehistory::HistoryBox(historyPreviewSoft, historyPreviewLine, 8);
        panel->setObjectName(QStringLiteral("HistoryDiffSummaryPanel"));
        auto *row = new QVBoxLayout(panel);
        row->setContentsMargins(12, 10, 12, 10);
        // The figures run from the version to the current note: added is what the note has and the
        // version lacks. With "abc" in the version and "abXc" in the note, the panel shows +1 and
        // -0.
        auto *metrics = new notehistory::HistoryFlowGrid(
            {historyDiffMetric(QStringLiteral("plus"), QStringLiteral("新增字数"),
                               QStringLiteral("+") + QString::number(_diff.addedChars), notehistory::historyAccentColor),
             historyDiffMetric(QStringLiteral("minus"), QStringLiteral("删除字数"),
                               QStringLiteral("-") + QString::number(_diff.removedChars), historyPreviewRose),
             historyDiffMetric(QStringLiteral("file-text"), QStringLiteral("段落变化"),
                               notehistory::signedValue(_diff.paragraphDelta), historyPreviewBlue),
             historyDiffMetric(QStringLiteral("image"), QStringLiteral("资源变化"),
                               notehistory::signedValue(_diff.resourceDelta), historyPreviewAmber)},
            kHistoryCellMinWidth, 10);
        metrics->setObjectName(QStringLiteral("HistoryDiffGrid"));
        row->addWidget(metrics);
        column->addWidget(panel);
    } else {
        auto *panel = new notehistory::HistoryInfoPanel(QStringLiteral("git-branch"), QStringLiteral("暂无差异信息"),
                                           QStringLiteral("当前版本或历史版本缺少可比较的文本内容。"), false);
        panel->setObjectName(QStringLiteral("HistoryDiffSummaryPanel"));
        column->addWidget(panel);
    }

    // The host stays in place while rebuildContent replaces its one child, so the upper part is
    // not laid out anew by hand. The stretch gives it the height the other parts leave.
    _contentHost = new QWidget(this);
    _contentHost->setObjectName(QStringLiteral("HistoryPreviewContentHost"));
    // In a short pane the facts scroll away above a content view that stays usable.
    _contentHost->setMinimumHeight(kContentMinHeight);
    auto *hostLayout = new QVBoxLayout(_contentHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_contentHost, 1);
}

// ---- setup ----

void DesktopNoteHistoryRecordPreview::setupPreview() {
    ++_setupGeneration;
    _fallbackNotice.reset();
    _mode = Mode::text;
    switch (notehistory::previewKindOf(_record.noteType)) {
    case notehistory::PreviewKind::richText: setupRichText(); break;
    case notehistory::PreviewKind::mindMap:
        // Mode and flag are set before the coroutine starts, because it runs on this call stack up
        // to its first suspension and may already fail there and reset them. Set afterwards, they
        // would leave the pane waiting for good.
        _mode = Mode::mindMap;
        _isMindMapLoading = true;
        fireAndForget(initMindMapPreview(QPointer<DesktopNoteHistoryRecordPreview>(this), _setupGeneration));
        break;
    case notehistory::PreviewKind::drawboard: setupDrawboard(); break;
    case notehistory::PreviewKind::text: break;
    }
}

// Sorts the content by its first character: a list goes to the block-editor slot, an object to the
// document controller, either here or on a worker. Content that cannot be read sets the notice,
// while an unfilled slot is just logged; both leave the mode at text.
void DesktopNoteHistoryRecordPreview::setupRichText() {
    const QString content = _record.noteContent.value_or(QString()).trimmed();
    // An empty version (a note's first, "[]") shows as text: its own, else "暂无可预览内容".
    if (content.isEmpty() || notehistory::isEmptyDocument(content))
        return;
    // Block-editor lists keep the block editor; documents in the current format (an
    // object) go through the rich-text loader. Anything else is no document.
    const bool list = content.startsWith(u'[');
    // Plain words such as hello are neither list nor object and fall back here, as does a broken
    // list such as [1, with no end. An object is not parsed at this point, because its loader
    // finds the error itself.
    if ((!list && !content.startsWith(u'{')) || (list && !tryParseOutsideJson(content.toUtf8()).has_value())) {
        _fallbackNotice = QStringLiteral("富文本内容解析失败，已回退为文本预览。");
        return;
    }
    if (list) {
        const auto &slot = DesktopNoteHistorySlots::instance().blockEditorPreview;
        if (!slot) {
            LogUtil::print(QStringLiteral("[NoteHistory] block editor preview: not available"));
            return;
        }
        // The view is made without a parent and belongs to this pane: rebuildContent places it in
        // the card, and disposePreviewControllers deletes it if no card has done so. Null counts
        // as content that cannot be shown.
        _blockEditorView = slot(content, _spaceId, nullptr);
        if (_blockEditorView)
            _mode = Mode::richText;
        else
            _fallbackNotice = QStringLiteral("富文本内容解析失败，已回退为文本预览。");
        return;
    }
    // The limit is 256 * 1024 = 262144 units: content of exactly that size goes to the worker, and
    // one unit less is decoded here.
    if (content.size() >= kBackgroundDecodeLength) {
        // A large document is read on a worker: the pane shows at once and the reading
        // does not hold up the window.
        _mode = Mode::richText;
        _isRichTextLoading = true;
        // The content is passed by value, so the coroutine has its own copy, which outlasts this
        // function and, if need be, the pane.
        fireAndForget(initRichTextPreview(QPointer<DesktopNoteHistoryRecordPreview>(this), _setupGeneration, content));
        return;
    }
    auto controller = std::make_unique<ZorvRichTextDocumentPreviewController>(content, _spaceId);
    if (controller->loadError() || !controller->canRender()) {
        // A rejected controller is disposed before the unique_ptr frees it, the order
        // disposePreviewControllers keeps too.
        controller->dispose();
        _fallbackNotice = QStringLiteral("富文本内容解析失败，已回退为文本预览。");
        return;
    }
    _richTextController = std::move(controller);
    _mode = Mode::richText;
}

// A static function with a QPointer, because the pane can be deleted while the worker reads. After
// the await nothing of the pane may be touched until stale() has answered false.
QCoro::Task<> DesktopNoteHistoryRecordPreview::initRichTextPreview(QPointer<DesktopNoteHistoryRecordPreview> self,
                                                                   int generation, QString content) {
    // A null pointer means the pane is gone; another generation means it was set up again or is
    // being destroyed. The result is dropped in both cases.
    auto stale = [self, generation] { return !self || self->_setupGeneration != generation; };
    std::shared_ptr<const richtext::RichTextDocument> document;
    try {
        // The closure holds the content and nothing of the pane, so the worker can finish after
        // the pane has been closed.
        std::function<std::shared_ptr<const richtext::RichTextDocument>()> decode = [content] {
            return richtext::decodeRichTextJsonAuto(content).document;
        };
        document = co_await onWorker(std::move(decode));
    } catch (...) {
        // An exception and a decoder that yields no document end alike: the null pointer leads to
        // the text fallback below, once the pane is known to be there.
        document.reset();
    }
    if (stale())
        co_return;
    // Cleared on success and failure alike, or rebuildContent would put up the waiting view again.
    self->_isRichTextLoading = false;
    std::unique_ptr<ZorvRichTextDocumentPreviewController> controller;
    if (document) {
        // An empty instance takes the document read on the worker, as its loader would.
        controller = std::make_unique<ZorvRichTextDocumentPreviewController>(std::nullopt, self->_spaceId);
        // The decoded document can be handed over just when a bootstrap exists. Otherwise the
        // controller is dropped, and the null pointer selects the fallback.
        if (controller->canRender() && controller->bootstrap())
            controller->bootstrap()->controller().replaceDocument(document);
        else
            controller.reset();
    }
    if (controller) {
        self->_richTextController = std::move(controller);
    } else {
        self->_fallbackNotice = QStringLiteral("富文本内容解析失败，已回退为文本预览。");
        // setupRichText raised the mode before the reading began, so a failure has to take it
        // back, or the mode would name a preview that does not exist.
        self->_mode = Mode::text;
    }
    self->rebuildContent();
}

// Content must be a JSON object; empty content gets the notice as well, unlike in a mind map,
// where it is read as an empty object. The parse is a check, and the slot receives the text
// itself.
void DesktopNoteHistoryRecordPreview::setupDrawboard() {
    const QString content = _record.noteContent.value_or(QString()).trimmed();
    const std::optional<Json> parsed = content.isEmpty() ? std::nullopt : tryParseOutsideJson(content.toUtf8());
    if (!parsed || !parsed->is_object()) {
        _fallbackNotice = QStringLiteral("画板内容解析失败，已回退为文本预览。");
        return;
    }
    const auto &slot = DesktopNoteHistorySlots::instance().drawboardPreview;
    if (!slot) {
        // A slot that is not filled says nothing about the content, so the pane shows text with no
        // notice.
        LogUtil::print(QStringLiteral("[NoteHistory] drawboard preview: not available"));
        return;
    }
    _drawboardView = slot(content, _spaceId, nullptr);
    if (!_drawboardView) {
        _fallbackNotice = QStringLiteral("画板内容解析失败，已回退为文本预览。");
        return;
    }
    // Set last, when there is a view to show, so each return above leaves text mode.
    _mode = Mode::drawboard;
}

// Parses the map on the calling thread, waits for the asset directory and then builds the
// controller. Before the await self is used without a check, because the coroutine starts while
// setupPreview is still running; after it the pane may be gone.
QCoro::Task<> DesktopNoteHistoryRecordPreview::initMindMapPreview(QPointer<DesktopNoteHistoryRecordPreview> self,
                                                                  int generation) {
    auto stale = [self, generation] { return !self || self->_setupGeneration != generation; };
    // The stale test sits inside, so the catch block after the await can call this without knowing
    // whether the pane still exists. The state is changed before rebuildContent, which reads it.
    auto fail = [self, stale] {
        if (stale())
            return;
        self->_fallbackNotice = QStringLiteral("思维导图内容解析失败，已回退为文本预览。");
        self->_mode = Mode::text;
        self->_isMindMapLoading = false;
        self->rebuildContent();
    };
    const QString stored = self->_record.noteContent.value_or(QString()).trimmed();
    // Copied before the await, so the directory lookup needs nothing of the pane.
    const QString spaceId = self->_spaceId;
    std::shared_ptr<mindmap::MindDocument> document;
    try {
        // An empty version is read as {}. Valid JSON of another kind, such as [1], is thrown into
        // the same catch as a parse error and so gets the same notice.
        const Json map = parseOutsideJson(stored.isEmpty() ? QStringLiteral("{}") : stored);
        if (!map.is_object())
            throw std::runtime_error("the mind map is not an object");
        document = mindmap::MindDocument::fromJson(map);
    } catch (...) {
        fail();
        co_return;
    }
    QString rootDir;
    try {
        // The manager lives in the coroutine frame, so it is still there while getRootDir is
        // suspended.
        ZorvWebAssetsFileManager assets(spaceId);
        rootDir = co_await assets.getRootDir();
    } catch (...) {
        fail();
        co_return;
    }
    if (stale())
        co_return;
    // The focus object and the controller have the pane as parent, so Qt deletes them with it at
    // the latest.
    auto *focus = new QObject(self);
    // Clipboard callbacks for a map that is not edited: copy drops the nodes, and paste answers
    // with an empty list instead of no value.
    auto copy = [](mindmap::MindNodeList) -> QCoro::Task<> { co_return; };
    auto paste = []() -> QCoro::Task<std::optional<mindmap::MindNodeList>> {
        co_return std::optional<mindmap::MindNodeList>(mindmap::MindNodeList{});
    };
    auto *controller = new mindmap::DMindMapController(rootDir, focus, [] {}, copy, false, paste, self);
    try {
        controller->setContent(document, std::make_shared<HistoryNoopMindMapStateHolder>(), true);
    } catch (...) {
        // The controller goes first because it was given the focus object;
        // disposePreviewControllers keeps the same order.
        delete controller;
        delete focus;
        fail();
        co_return;
    }
    if (stale()) {
        delete controller;
        delete focus;
        co_return;
    }
    // The members are filled after setContent has succeeded, since rebuildContent takes a
    // controller that is not null as ready to be drawn.
    self->_mindMapFocusNode = focus;
    self->_mindMapController = controller;
    self->_isMindMapLoading = false;
    self->rebuildContent();
}

// Views built on these controllers have to be gone before this runs, as the destructor sees to.
// Pointers are set to null after the delete, so a second call finds nothing left to free.
void DesktopNoteHistoryRecordPreview::disposePreviewControllers() {
    if (_richTextController) {
        _richTextController->dispose();
        _richTextController.reset();
    }
    delete _mindMapController;
    _mindMapController = nullptr;
    delete _mindMapFocusNode;
    _mindMapFocusNode = nullptr;
    // A slot-made view inside the card was deleted with it, and its QPointer is null by now, so
    // nothing is freed twice. One that stands outside a card has no parent and is freed here.
    delete _drawboardView.data();
    delete _blockEditorView.data();
    _isMindMapLoading = false;
    _isRichTextLoading = false;
}

// ---- content ----

void DesktopNoteHistoryRecordPreview::rebuildContent() {
    // The old view is kept until the new one is complete, because a slot-made view may sit inside
    // it and has to move over first.
    QWidget *old = _contentView;
    QWidget *view = nullptr;
    // Loading is asked before the mode, because the mode is raised before its controller exists
    // and would otherwise lead to the text branch.
    if (isContentLoading()) {
        view = new notehistory::HistoryStateView({}, QStringLiteral("正在加载预览"));
    } else {
        auto *card = new notehistory::HistoryBox([](const DesktopTheme &t) { return DesktopLayoutTokens::neutralSurfaceColor(t); },
                                    historyPreviewLine, 10);
        card->setObjectName(QStringLiteral("HistoryPreviewCard"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        auto *head = new QHBoxLayout;
        head->setContentsMargins(12, 9, 12, 9);
        head->setSpacing(6);
        head->addWidget(historyPreviewIcon(QStringLiteral("external-link"), 14, notehistory::historyMutedColor));
        head->addWidget(notehistory::historyText(QStringLiteral("只读预览"), 12, 600, notehistory::historyMutedColor), 1);
        column->addLayout(head);
        if (_fallbackNotice) {
            auto *noticeBox = new QVBoxLayout;
            noticeBox->setContentsMargins(12, 0, 12, 8);
            auto *notice = new notehistory::HistoryInfoPanel(QStringLiteral("triangle-alert"), *_fallbackNotice, {}, true,
                                                historyPreviewAmber);
            notice->setObjectName(QStringLiteral("HistoryFallbackNotice"));
            noticeBox->addWidget(notice);
            column->addLayout(noticeBox);
        }
        QWidget *body = nullptr;
        // Each branch asks for its controller or view besides the mode. If a slot-made view has
        // been deleted elsewhere, its QPointer is null and the text branch takes over, so body is
        // not null in any case.
        if (_mode == Mode::richText && _richTextController) {
            ZorvRichTextDocumentPreviewConfig config;
            config.controller = _richTextController.get();
            config.spaceId = _spaceId;
            config.padding = QMarginsF(18, 18, 18, 18);
            config.textStyle.fontSize = 14;
            config.theme = noteEditorTheme(this);
            config.emptyBuilder = [] { return new QWidget; };
            body = new ZorvRichTextDocumentPreview(config);
            body->setObjectName(QStringLiteral("HistoryRichTextPreview"));
        } else if (_mode == Mode::richText && _blockEditorView) {
            body = _blockEditorView;
        } else if (_mode == Mode::mindMap && _mindMapController) {
            // Each rebuild makes a new map view over the same controller, so a change of
            // brightness does not parse the map again.
            auto *map = new mindmap::MindMap(_mindMapController);
            map->setObjectName(QStringLiteral("HistoryMindMapPreview"));
            map->setMindStyle(&mindmap::MindLevelStyle::instance());
            map->setTheme(noteMindCanvasTheme(this));
            body = map;
        } else if (_mode == Mode::drawboard && _drawboardView) {
            body = _drawboardView;
        } else {
            // Reached in text mode and whenever the preview of the mode is not there. An empty
            // text gets a label in place of a blank editor.
            const QString text = previewText();
            if (text.isEmpty()) {
                auto *empty = new QWidget;
                auto *box = new QVBoxLayout(empty);
                box->setContentsMargins(18, 18, 18, 18);
                auto *label = notehistory::historyText(QStringLiteral("暂无可预览内容"), 13, 400, notehistory::historyMutedColor);
                label->setObjectName(QStringLiteral("HistoryPreviewEmptyText"));
                box->addWidget(label);
                box->addStretch(1);
                body = empty;
            } else {
                auto *edit = new QPlainTextEdit;
                edit->setObjectName(QStringLiteral("HistoryPreviewText"));
                edit->setReadOnly(true);
                edit->setFrameShape(QFrame::NoFrame);
                const DesktopTheme &t = currentDesktopTheme();
                // The palette gets fixed colours, so a new theme reaches this editor by a rebuild
                // and not by a repaint.
                QPalette pal = edit->palette();
                pal.setColor(QPalette::Base, historyPreviewSoft(t));
                pal.setColor(QPalette::Text, notehistory::historyTextColor(t));
                edit->setPalette(pal);
                QFont f = edit->font();
                f.setPixelSize(scaledTextPixels(14));
                edit->setFont(f);
                edit->document()->setDocumentMargin(14);
                // setPlainText shows markup in the stored text as typed and does not interpret it.
                edit->setPlainText(text);
                body = edit;
            }
        }
        makeThinScrollBarsWithin(body);
        auto *bodyBox = new QVBoxLayout;
        bodyBox->setContentsMargins(8, 0, 8, 8);
        bodyBox->addWidget(body, 1);
        column->addLayout(bodyBox, 1);
        view = card;
    }
    // Views made by the slots live on with their preview: take them out of the old card first.
    if (old) {
        // A view already placed in the new card is no longer below the old one and is left alone.
        // One that the new content does not use, as while loading, is detached here, since
        // deleting the old card would take it along.
        for (QWidget *kept : {_drawboardView.data(), _blockEditorView.data()})
            if (kept && old->isAncestorOf(kept))
                kept->setParent(nullptr);
        delete old;
    }
    // Deleting the old view has also removed it from the host's layout, so the host holds one view
    // again after the next line.
    _contentView = view;
    _contentHost->layout()->addWidget(view);
}

} // namespace zorv
