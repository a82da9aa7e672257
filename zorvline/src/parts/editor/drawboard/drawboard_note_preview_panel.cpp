/*
 * Shows a read-only preview of a note in a panel, and opens that panel as a dialog or a sheet. A
 * load starts from the values the card already has, fetches the current note, prepares a preview
 * that suits its type and then rebuilds header and body from the panel's state. Content that can't
 * be drawn in its own form falls back to text under a notice. Two counters keep late results out,
 * one for note loads and one for the mind map's separate preparation. The panel owns the preview
 * controllers while the body's views borrow them, so the body has to be deleted before they are.
 */
#include "parts/editor/drawboard/drawboard_note_preview_panel.h"
#include "moc_drawboard_note_preview_panel.cpp"
#include "kit/theme/text_scale.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_type_converter.h"
#include "core/space/space_util.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/note/ui/card/desktop_note_colors.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview_controller.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"
#include "parts/editor/widget/note_editor_theme.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/mind_map_state_holder.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorv_mindmap/widgets/mind_canvas_theme.h"
#include "zorv_mindmap/widgets/mind_map.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The preview's mind map neither reads nor keeps the view state stored for the note.
class PreviewNoopMindMapStateHolder : public mindmap::MindMapStateHolder {
public:
    QCoro::Task<> readState(std::shared_ptr<mindmap::MindDocument>) override { co_return; }
    QCoro::Task<> writeState(std::shared_ptr<mindmap::MindDocument>) override { co_return; }
};

// Blank values are passed over and the winner is trimmed: {"  ", " Plan "} gives "Plan". None is
// returned if nothing is left.
std::optional<QString> previewFirstNonEmpty(std::initializer_list<std::optional<QString>> values) {
    for (const std::optional<QString> &v : values)
        if (v && !v->trimmed().isEmpty())
            return v->trimmed();
    return std::nullopt;
}

std::optional<Moment> previewFirstDate(std::initializer_list<std::optional<Moment>> values) {
    for (const std::optional<Moment> &v : values)
        if (v)
            return v;
    return std::nullopt;
}

QColor previewStateColor(DrawboardPreviewLoadState state) {
    const DesktopTheme &t = currentDesktopTheme();
    switch (state) {
    case DrawboardPreviewLoadState::loading: return DesktopLayoutTokens::primaryColor(t);
    case DrawboardPreviewLoadState::loaded: return QColor::fromRgb(0x157F3B);
    case DrawboardPreviewLoadState::missing: return DesktopLayoutTokens::neutralMutedColor(t);
    case DrawboardPreviewLoadState::deleted:
    case DrawboardPreviewLoadState::error: return t.error;
    }
    // The switch has no default label, which lets a compiler warn about a state added later; this
    // return serves a value outside the listed ones.
    return DesktopLayoutTokens::neutralMutedColor(t);
}

QString previewStateIcon(DrawboardPreviewLoadState state) {
    switch (state) {
    case DrawboardPreviewLoadState::loading: return QStringLiteral("refresh-cw");
    case DrawboardPreviewLoadState::loaded: return QStringLiteral("eye");
    case DrawboardPreviewLoadState::missing: return QStringLiteral("unlink");
    case DrawboardPreviewLoadState::deleted: return QStringLiteral("trash-2");
    case DrawboardPreviewLoadState::error: return QStringLiteral("circle-alert");
    }
    return QString();
}

QLabel *previewLabel(const QString &text, double size, int weight, const QColor &colour, QWidget *parent = nullptr) {
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(scaledTextPixels(size));
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    // A label otherwise detects markup by itself, and a note title such as "<b>x</b>" would lose
    // its tags.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A tinted chip: an icon and one line of at most 220, cut with an ellipsis.
QWidget *previewMetaChip(const QString &icon, const QString &text, const QColor &colour) {
    auto *chip = new QWidget;
    chip->setObjectName(QStringLiteral("DrawboardPreviewChip"));
    QColor tint = colour;
    tint.setAlphaF(0.1);
    chip->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background to the chip itself; a bare rule would pass on to the
    // icon and the label inside it.
    chip->setStyleSheet(QStringLiteral("#DrawboardPreviewChip { background: %1; border-radius: 11px; }").arg(tint.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 3, 9, 3);
    row->setSpacing(5);
    row->addWidget(new LucideIcon(icon, 13, colour, std::nullopt, chip));
    auto *label = previewLabel(QString(), 12, 600, colour, chip);
    // The label is made empty first because the cut has to be measured in its final font. The full
    // text stays available in the tool tip and the chipText property.
    label->setText(QFontMetricsF(label->font()).elidedText(text, Qt::ElideRight, 220));
    label->setToolTip(text);
    label->setProperty("chipText", text);
    row->addWidget(label);
    return chip;
}

// Widgets laid out left to right, wrapping to new rows (gaps 8).
class PreviewWrapRow : public QWidget {
public:
    // Takes the items over as children. They are in no layout: place sets their positions.
    explicit PreviewWrapRow(QList<QWidget *> items, QWidget *parent = nullptr) : QWidget(parent), _items(std::move(items)) {
        for (QWidget *w : _items)
            w->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // Asks place for the height without moving anything, so a parent layout can try several
    // widths.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return QSize(400, place(400, false)); }
    // A width of 0 lets the row become narrower than its items, which then wrap. The height is the
    // one needed at the current width, taken as at least 1.
    QSize minimumSizeHint() const override { return QSize(0, place(std::max(width(), 1), false)); }

protected:
    void resizeEvent(QResizeEvent *) override {
        place(width(), true);
        // A new width can change the number of rows. The parent is asked for another layout pass
        // only while the height is wrong, which ends the cycle once it fits.
        if (height() != place(width(), false))
            updateGeometry();
    }

private:
    // Walks through the items and returns the height used, moving them only if apply is set. With
    // a width of 300 and items 120, 130 and 100 wide and 20 high, the first two sit at x 0 and
    // 128; the third would reach 366, so it goes to y 28 and the height is 48.
    int place(int width, bool apply) const {
        int x = 0, y = 0, line = 0;
        for (QWidget *w : _items) {
            const QSize s = w->sizeHint();
            const int wide = std::min(s.width(), std::max(1, width));
            // With x at 0 there is no wrap, so an item too wide for the row doesn't leave an empty
            // row above it; it has been narrowed to the row instead.
            if (x > 0 && x + wide > width) {
                x = 0;
                y += line + 8;
                line = 0;
            }
            if (apply)
                w->setGeometry(x, y, wide, s.height());
            x += wide + 8;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    QList<QWidget *> _items;
};

// Holds the rich-text view with a text column of at most 960 in the middle.
class PreviewRichTextColumn : public QWidget {
public:
    explicit PreviewRichTextColumn(QWidget *view, QWidget *parent = nullptr) : QWidget(parent), _view(view) {
        view->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        // The view pads 20 on each side itself; the rest is this side margin.
        const QMarginsF pad = drawboardPreviewRichTextPadding(width());
        // At a width of 1200 the padding is 120, so the view starts at 100 and is 1000 wide; its
        // own 20 on each side leaves a text column of 960. Up to a width of 1000 the margin is 0.
        const int side = int(std::lround(pad.left() - 20));
        _view->setGeometry(side, 0, std::max(0, width() - 2 * side), height());
    }

private:
    QWidget *_view;
};

} // namespace

// ---- values ----

QString DrawboardNotePreviewSeed::displayTitle() const {
    const QString t = title.trimmed();
    return t.isEmpty() ? QStringLiteral("未命名笔记") : t;
}

// The note's own values win and the card's seed fills the gaps. Title and type count as missing
// when blank, and the update time goes before the creation time.
DrawboardPreviewSnapshot DrawboardPreviewSnapshot::fromNote(const ZorvNote &note, const DrawboardNotePreviewSeed &seed) {
    DrawboardPreviewSnapshot s;
    s.title = previewFirstNonEmpty({note.title, seed.title}).value_or(QStringLiteral("未命名笔记"));
    s.noteType = previewFirstNonEmpty({note.noteType, seed.noteType}).value_or(QString());
    s.updatedAt = previewFirstDate({note.updateTime, note.createTime, seed.updateTime});
    s.content = note.noteContent.value_or(QString()).trimmed();
    // Here presence decides: a preview that is set but blank stays blank, and the seed's text is
    // used only if the note has none at all.
    s.preview = note.previewContent ? note.previewContent->trimmed() : seed.displayPreview();
    s.plainText = note.textContent.value_or(QString()).trimmed();
    return s;
}

// Content and plain text stay empty, since the card knows only an excerpt. It fills the header
// while there is no loaded snapshot.
DrawboardPreviewSnapshot DrawboardPreviewSnapshot::fromSeed(const DrawboardNotePreviewSeed &seed) {
    DrawboardPreviewSnapshot s;
    s.title = seed.displayTitle();
    s.noteType = seed.noteType;
    s.updatedAt = seed.updateTime;
    s.preview = seed.previewContent.trimmed();
    return s;
}

// Readable text goes first, then the excerpt, and the raw stored content only as a last resort.
QString DrawboardPreviewSnapshot::fallbackText() const {
    return previewFirstNonEmpty({plainText, preview, content}).value_or(QString());
}

// More than a caption: setupContentPreview compares this result with "图文笔记" to choose the
// rich-text preview. Changing that label here alone would send such notes to the plain text body.
QString DrawboardNotePreviewTexts::noteTypeLabel(const QString &type) {
    const QString t = type.trimmed();
    if (t.isEmpty())
        return QStringLiteral("笔记");
    if (NoteTypeConverter::isDrawBoardNote(t))
        return QStringLiteral("画板");
    if (NoteTypeConverter::isMindMapNote(t))
        return QStringLiteral("思维导图");
    const QString lower = t.toLower();
    if (lower == u"rich" || lower.contains(QLatin1String("richtext")) || lower.contains(QLatin1String("text")))
        return QStringLiteral("图文笔记");
    return QStringLiteral("笔记");
}

QString DrawboardNotePreviewTexts::noteTypeIcon(const QString &type) {
    const QString t = type.trimmed();
    if (NoteTypeConverter::isDrawBoardNote(t))
        return QStringLiteral("presentation");
    if (NoteTypeConverter::isMindMapNote(t))
        return QStringLiteral("network");
    return QStringLiteral("file-text");
}

QColor DrawboardNotePreviewTexts::noteTypeColor(const QString &type) {
    const QString t = type.trimmed();
    if (NoteTypeConverter::isDrawBoardNote(t))
        return QColor::fromRgb(0xB85C00);
    if (NoteTypeConverter::isMindMapNote(t))
        return QColor::fromRgb(0x6D5BD0);
    return DesktopLayoutTokens::primaryColor(currentDesktopTheme());
}

QString DrawboardNotePreviewTexts::updatedAtLabel(const std::optional<Moment> &time) {
    if (!time)
        return QStringLiteral("未记录更新时间");
    const QString text = ZorvDateUtils::formatDateTime(time).trimmed();
    // The formatter's "-" and a blank result are treated like a missing time, so the prefix never
    // stands before a bare dash.
    if (text.isEmpty() || text == u"-")
        return QStringLiteral("未记录更新时间");
    return QStringLiteral("更新 ") + text;
}

// A blank message, which the panel also stores for an exception of unknown type, becomes a general
// hint. A text of 300 characters is cut to 260 plus three dots.
QString DrawboardNotePreviewTexts::errorMessage(const std::optional<QString> &failure) {
    const QString text = failure.value_or(QString()).trimmed();
    if (text.isEmpty())
        return QStringLiteral("请稍后重试。");
    if (text.size() > 260)
        return text.left(260) + QStringLiteral("...");
    return text;
}

QString DrawboardNotePreviewTexts::stateChipText(DrawboardPreviewLoadState state) {
    switch (state) {
    case DrawboardPreviewLoadState::loading: return QStringLiteral("加载中");
    case DrawboardPreviewLoadState::loaded: return QStringLiteral("最新内容");
    case DrawboardPreviewLoadState::missing: return QStringLiteral("不可用");
    case DrawboardPreviewLoadState::deleted: return QStringLiteral("已删除");
    case DrawboardPreviewLoadState::error: return QStringLiteral("加载失败");
    }
    return QString();
}

// Centres the text once there is room to spare: a width of 1400 gives 200 + 20 = 220 on each side
// and 960 for the text, while 800 gives 20 and 760. A negative width counts as 0.
QMarginsF drawboardPreviewRichTextPadding(double availableWidth) {
    const double w = std::max(0.0, availableWidth);
    const double side = std::max(0.0, w - 1000) / 2 + 20;
    return QMarginsF(side, 18, side, 36);
}

// Leaves a margin around the dialog but keeps each side between 360 and 720. A 760 by 420 window
// gives 696 by 360, because 420 - 96 = 324 is raised to the lower limit.
QSizeF drawboardNotePreviewDialogSize(QSizeF window) {
    const double w = std::clamp(std::min(window.width() - 64, 720.0), 360.0, 720.0);
    const double h = std::clamp(std::min(window.height() - 96, 720.0), 360.0, 720.0);
    return QSizeF(w, h);
}

// ---- panel ----

DrawboardNotePreviewPanel::DrawboardNotePreviewPanel(DrawboardNotePreviewSeed seed, QString spaceId, Query query,
                                                     QWidget *parent)
    : QWidget(parent), _seed(std::move(seed)), _spaceId(std::move(spaceId)), _query(std::move(query)) {
    setObjectName(QStringLiteral("DrawboardNotePreviewPanel"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // Colours are taken when the views are made: a new theme makes them again once it settled.
    _themeRebuild = new QTimer(this);
    _themeRebuild->setSingleShot(true);
    _themeRebuild->setInterval(120);
    connect(_themeRebuild, &QTimer::timeout, this, [this] { rebuild(); });
    // Each theme signal restarts the timer, so a burst of them leads to one rebuild, 120 ms after
    // the last. qOverload picks the start that takes no interval.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, _themeRebuild, qOverload<>(&QTimer::start));
    // Last in the constructor, because it rebuilds at once and needs the column.
    loadLatestNote();
}

// The previews are taken down here, while the members still exist. Left to the base class, the
// body would be deleted after the rich-text controller that its view borrows.
DrawboardNotePreviewPanel::~DrawboardNotePreviewPanel() {
    ++_loadGeneration;
    disposeContentPreview();
}

void DrawboardNotePreviewPanel::setInputs(DrawboardNotePreviewSeed seed, QString spaceId, Query query) {
    // Compared before the moves below overwrite the old values. Another note or space needs a new
    // load; a changed title or excerpt of the same note just redraws.
    const bool reloadNeeded = seed.noteUuid != _seed.noteUuid || spaceId != _spaceId;
    _seed = std::move(seed);
    _spaceId = std::move(spaceId);
    // An empty query keeps the one in use. A new query alone doesn't start a load; it serves the
    // next one.
    if (query)
        _query = std::move(query);
    if (reloadNeeded)
        loadLatestNote();
    else
        rebuild();
}

void DrawboardNotePreviewPanel::reload() { loadLatestNote(); }

bool DrawboardNotePreviewPanel::holdsContentPreview() const { return _richText || _mindMap || _drawboard; }

QString DrawboardNotePreviewPanel::headerTitle() const { return _headerTitle; }
QStringList DrawboardNotePreviewPanel::chipTexts() const { return _chips; }

// Starts from a clean state and takes a new generation, so an answer still under way for an
// earlier note is ignored. The old preview goes first, then the loading view is drawn from the
// seed.
void DrawboardNotePreviewPanel::loadLatestNote() {
    const int generation = ++_loadGeneration;
    const QString uuid = _seed.noteUuid.trimmed();
    disposeContentPreview();
    _loadState = DrawboardPreviewLoadState::loading;
    _snapshot.reset();
    _error.reset();
    _fallbackMessage.reset();
    // Without an id there is nothing to ask for, so the note counts as missing and no query runs.
    // The generation has already moved on, which also shuts out an earlier load.
    if (uuid.isEmpty()) {
        _loadState = DrawboardPreviewLoadState::missing;
        rebuild();
        return;
    }
    rebuild();
    Query query = _query;
    if (!query) {
        const QString spaceId = _spaceId;
        // The default query keeps its own copy of the space id, because it may run on after the
        // panel has been given another space.
        query = [spaceId](QString id) -> QCoro::Task<std::optional<ZorvNote>> {
            co_return co_await NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(id);
        };
    }
    fireAndForget(runLoad(QPointer<DrawboardNotePreviewPanel>(this), generation, std::move(query), uuid));
}

// Static, with its arguments by value, so that it can outlive the panel during the wait. Its
// outcomes are missing, deleted, loaded or error, and each of them ends in a rebuild unless the
// result has become stale.
QCoro::Task<> DrawboardNotePreviewPanel::runLoad(QPointer<DrawboardNotePreviewPanel> self, int generation, Query query,
                                                 QString uuid) {
    std::optional<ZorvNote> note;
    std::optional<QString> failure;
    try {
        note = co_await query(uuid);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        // An empty text still counts as a failure, because the optional is set; errorMessage turns
        // it into the general hint.
        failure = QString();
    }
    // Closed or overtaken by a newer load: the result is dropped.
    if (!self || self->_loadGeneration != generation)
        co_return;
    if (!failure) {
        if (!note) {
            self->_loadState = DrawboardPreviewLoadState::missing;
            self->rebuild();
            co_return;
        }
        // A deleted note is still returned by the query but is not previewed; the header goes on
        // showing the seed's values.
        if (note->deleted) {
            self->_loadState = DrawboardPreviewLoadState::deleted;
            self->rebuild();
            co_return;
        }
        try {
            const DrawboardPreviewSnapshot snapshot = DrawboardPreviewSnapshot::fromNote(*note, self->_seed);
            // Inside the try, so an exception while the preview is prepared shows the error view
            // too. An empty mind map may already fall back to text during this call; the rebuild
            // below then draws the result in the loaded state.
            self->setupContentPreview(snapshot);
            self->_snapshot = snapshot;
            self->_loadState = DrawboardPreviewLoadState::loaded;
            self->rebuild();
            co_return;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QString();
        }
    }
    // Removes what a failed setup may have left and makes a mind map still being prepared stale.
    self->disposeContentPreview();
    self->_loadState = DrawboardPreviewLoadState::error;
    self->_error = failure;
    self->rebuild();
}

// Chooses the preview by note type, with text as the starting point. A setup method changes the
// mode only if it has something to show or, for a mind map, to wait for; otherwise it leaves a
// notice for the text body. A blank or unknown type gets plain text without a notice.
void DrawboardNotePreviewPanel::setupContentPreview(const DrawboardPreviewSnapshot &snapshot) {
    disposeContentPreview();
    ++_contentGeneration;
    _fallbackMessage.reset();
    _contentMode = DrawboardPreviewContentMode::text;
    _mindMapLoading = false;
    const QString type = snapshot.noteType.trimmed();
    if (type.isEmpty())
        return;
    if (NoteTypeConverter::isDrawBoardNote(type))
        setupDrawboardPreview(snapshot);
    else if (NoteTypeConverter::isMindMapNote(type))
        setupMindMapPreview(snapshot);
    else if (DrawboardNotePreviewTexts::noteTypeLabel(type) == u"图文笔记")
        setupRichTextPreview(snapshot);
}

void DrawboardNotePreviewPanel::setupDrawboardPreview(const DrawboardPreviewSnapshot &snapshot) {
    auto controller = std::make_shared<ZorvLineDrawboardPreviewController>(snapshot.content);
    // A board that parses but has nothing to draw is treated like one that fails, since an empty
    // canvas would tell the reader less than the text.
    if (controller->failed() || controller->renderableElementCount() < 1) {
        const QString reason = controller->errorMessage().value_or(QStringLiteral("画板内容为空或无法解析"));
        // disposeContentPreview reaches only a controller that was kept, so a rejected one is
        // disposed here, after its message has been read.
        controller->dispose();
        _fallbackMessage = reason + QStringLiteral("，已回退为文本预览。");
        return;
    }
    _drawboard = std::move(controller);
    _contentMode = DrawboardPreviewContentMode::drawboard;
}

void DrawboardNotePreviewPanel::setupMindMapPreview(const DrawboardPreviewSnapshot &snapshot) {
    // Mode and flag are set before the coroutine starts: with empty content it can finish inside
    // the call, and setting them afterwards would undo its fallback and leave the loading view up.
    _contentMode = DrawboardPreviewContentMode::mindMap;
    _mindMapLoading = true;
    fireAndForget(initMindMapPreview(QPointer<DrawboardNotePreviewPanel>(this), _contentGeneration, snapshot.content.trimmed(),
                                     _spaceId));
}

// Parses the document, waits for the asset folder and then builds the controller. The content
// generation, separate from the load generation, tells it whether its preview is still wanted. The
// views are redrawn at the end, since the panel has meanwhile been showing the loading state.
QCoro::Task<> DrawboardNotePreviewPanel::initMindMapPreview(QPointer<DrawboardNotePreviewPanel> self, int generation,
                                                            QString content, QString spaceId) {
    auto stale = [self, generation] { return !self || self->_contentGeneration != generation; };
    // Uses the panel without a check, so it may be called only right after stale() has returned
    // false.
    auto fallBack = [self](const QString &message) {
        self->_fallbackMessage = message;
        self->_contentMode = DrawboardPreviewContentMode::text;
        self->_mindMapLoading = false;
        self->rebuild();
    };
    if (content.isEmpty()) {
        if (!stale())
            fallBack(QStringLiteral("思维导图内容为空，已回退为文本预览。"));
        co_return;
    }
    bool failed = false;
    std::shared_ptr<mindmap::MindDocument> document;
    try {
        const Json map = parseOutsideJson(content);
        // Valid JSON such as a list or a number is no mind map; it is thrown into the same failure
        // path as text that can't be parsed.
        if (!map.is_object())
            throw std::runtime_error("the mind map is not an object");
        document = mindmap::MindDocument::fromJson(map);
    } catch (...) {
        failed = true;
    }
    QString rootDir;
    if (!failed) {
        try {
            ZorvWebAssetsFileManager assets(spaceId);
            rootDir = co_await assets.getRootDir();
        } catch (...) {
            failed = true;
        }
    }
    // During the wait the panel may have closed or moved on to another note. This has to be known
    // before the panel is used as a parent below.
    if (stale())
        co_return;
    if (!failed) {
        auto *focus = new QObject(self);
        auto copy = [](mindmap::MindNodeList) -> QCoro::Task<> { co_return; };
        // Copy does nothing and paste yields an empty list, so the preview's map neither fills the
        // clipboard nor takes anything from it.
        auto paste = []() -> QCoro::Task<std::optional<mindmap::MindNodeList>> {
            co_return std::optional<mindmap::MindNodeList>(mindmap::MindNodeList{});
        };
        auto *controller = new mindmap::DMindMapController(rootDir, focus, [] {}, copy, false, paste, self);
        try {
            controller->setContent(document, std::make_shared<PreviewNoopMindMapStateHolder>(), false);
        } catch (...) {
            failed = true;
        }
        // Checked again after setContent. The controller goes before the focus object that it was
        // given.
        if (failed || stale()) {
            delete controller;
            delete focus;
        } else {
            // From here on disposeContentPreview deletes both. The flag is cleared before the
            // rebuild, which would otherwise draw the loading view again.
            self->_mindMap = controller;
            self->_mindMapFocus = focus;
            self->_mindMapLoading = false;
            self->rebuild();
            co_return;
        }
    }
    if (!stale())
        fallBack(QStringLiteral("思维导图内容解析失败，已回退为文本预览。"));
}

void DrawboardNotePreviewPanel::setupRichTextPreview(const DrawboardPreviewSnapshot &snapshot) {
    const QString content = snapshot.content.trimmed();
    if (content.isEmpty()) {
        _fallbackMessage = QStringLiteral("富文本内容为空，已回退为文本预览。");
        return;
    }
    // Held locally until it has proved usable, so _richText is set only for content that can be
    // drawn. An exception, a load error and a document that can't render all end in the same
    // notice.
    std::unique_ptr<ZorvRichTextDocumentPreviewController> controller;
    try {
        controller = std::make_unique<ZorvRichTextDocumentPreviewController>(content, _spaceId);
    } catch (...) {
        controller.reset();
    }
    if (!controller || controller->loadError() || !controller->canRender()) {
        if (controller)
            controller->dispose();
        _fallbackMessage = QStringLiteral("富文本内容解析失败，已回退为文本预览。");
        return;
    }
    _richText = std::move(controller);
    _contentMode = DrawboardPreviewContentMode::richText;
}

// Takes down the view and whichever preview exists, and may be called when there is none. The new
// generation makes a mind map still being prepared give up. The content mode stays as it is; the
// next setup resets it.
void DrawboardNotePreviewPanel::disposeContentPreview() {
    ++_contentGeneration;
    // The views over the previews go first.
    delete _body;
    // rebuild deletes _body again, so it must not keep the old address.
    _body = nullptr;
    if (_richText) {
        _richText->dispose();
        _richText.reset();
    }
    // The controller goes before its focus object. Both are children of the panel, but waiting for
    // the panel's end would let them pile up from load to load.
    delete _mindMap;
    _mindMap = nullptr;
    delete _mindMapFocus;
    _mindMapFocus = nullptr;
    if (_drawboard) {
        _drawboard->dispose();
        _drawboard.reset();
    }
    _mindMapLoading = false;
}

// ---- views ----

void DrawboardNotePreviewPanel::rebuild() {
    // The seed's title, type and time fill the header as long as no note has been loaded, and also
    // in the missing, deleted and error states.
    const DrawboardPreviewSnapshot snapshot = _snapshot.value_or(DrawboardPreviewSnapshot::fromSeed(_seed));
    // Deleted at once, not later, so the column is empty when the new header and body are added in
    // that order. Code running inside one of these widgets therefore must not call this directly.
    delete _header;
    delete _body;
    _header = buildHeader(snapshot);
    _column->addWidget(_header);
    _body = buildBody(snapshot);
    _column->addWidget(_body, 1);
}

QWidget *DrawboardNotePreviewPanel::buildHeader(const DrawboardPreviewSnapshot &snapshot) {
    const DesktopTheme &theme = currentDesktopTheme();
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("DrawboardPreviewHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(20, 16, 14, 14);
    column->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    const QColor typeColour = DrawboardNotePreviewTexts::noteTypeColor(snapshot.noteType);
    auto *tile = new QWidget(header);
    tile->setObjectName(QStringLiteral("DrawboardPreviewTypeTile"));
    tile->setFixedSize(40, 40);
    QColor tint = typeColour;
    tint.setAlphaF(0.12);
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("#DrawboardPreviewTypeTile { background: %1; border-radius: 10px; }").arg(tint.name(QColor::HexArgb)));
    auto *tileIcon = new LucideIcon(DrawboardNotePreviewTexts::noteTypeIcon(snapshot.noteType), 20, typeColour, std::nullopt, tile);
    tileIcon->move(10, 10);
    row->addWidget(tile, 0, Qt::AlignTop);
    _headerTitle = snapshot.title;
    auto *title = previewLabel(snapshot.title, 18, 800, DesktopLayoutTokens::neutralTextColor(theme), header);
    title->setObjectName(QStringLiteral("DrawboardPreviewTitle"));
    title->setWordWrap(true);
    // Lets the title wrap in a narrow panel; its own minimum width could otherwise push the panel
    // wider.
    title->setMinimumWidth(1);
    // Room for two lines; the 2 extra pixels keep the lower edge of the second line from being
    // cut.
    title->setMaximumHeight(int(std::ceil(QFontMetricsF(title->font()).lineSpacing() * 2)) + 2);
    row->addWidget(title, 1);
    QPointer<DrawboardNotePreviewPanel> self(this);
    auto *close = new DesktopButton({.icon = QStringLiteral("x"),
                                     .tooltip = QStringLiteral("关闭"),
                                     .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                                     .onPressed = [self] {
                                         if (self)
                                             Q_EMIT self->closeRequested();
                                     }},
                                    header);
    close->setObjectName(QStringLiteral("DrawboardPreviewClose"));
    row->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(row);
    const QString typeLabel = DrawboardNotePreviewTexts::noteTypeLabel(snapshot.noteType);
    const QString timeLabel = DrawboardNotePreviewTexts::updatedAtLabel(snapshot.updatedAt);
    const QString stateLabel = DrawboardNotePreviewTexts::stateChipText(_loadState);
    // Kept for chipTexts, uncut, whereas the chips may show a shortened form.
    _chips = {typeLabel, timeLabel, stateLabel};
    column->addWidget(new PreviewWrapRow({previewMetaChip(DrawboardNotePreviewTexts::noteTypeIcon(snapshot.noteType), typeLabel, typeColour),
                                          previewMetaChip(QStringLiteral("clock"), timeLabel, DesktopLayoutTokens::neutralMutedColor(theme)),
                                          previewMetaChip(previewStateIcon(_loadState), stateLabel, previewStateColor(_loadState))},
                                         header));
    auto *line = new QWidget(header);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, DesktopLayoutTokens::line(theme));
    line->setPalette(pal);
    // The header has side margins of its own; this outer box has none, so the dividing line runs
    // from edge to edge.
    auto *wrap = new QWidget(this);
    auto *wrapColumn = new QVBoxLayout(wrap);
    wrapColumn->setContentsMargins(0, 0, 0, 0);
    wrapColumn->setSpacing(0);
    wrapColumn->addWidget(header);
    wrapColumn->addWidget(line);
    return wrap;
}

// Builds the centred message shared by the missing, deleted, error, empty and mind-map-loading
// cases. It sits in a scroll area so that a low panel can still reach all of it. The result has no
// parent yet; the caller has to give it one or add it to a layout.
QWidget *DrawboardNotePreviewPanel::stateView(const QString &icon, const QString &title, const QString &detail, QWidget *action,
                                              bool busy) {
    const DesktopTheme &theme = currentDesktopTheme();
    _bodyTitle = title;
    _bodyDetail = detail;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("DrawboardPreviewState"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *box = new QWidget;
    box->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new LucideIcon(icon, 44, DesktopLayoutTokens::neutralMutedColor(theme), std::nullopt, box), 0, Qt::AlignHCenter);
    auto *t = previewLabel(title, 15, 700, DesktopLayoutTokens::neutralTextColor(theme), box);
    t->setObjectName(QStringLiteral("DrawboardPreviewStateTitle"));
    t->setAlignment(Qt::AlignCenter);
    t->setWordWrap(true);
    column->addWidget(t);
    if (!detail.trimmed().isEmpty()) {
        auto *d = previewLabel(detail, 13, 400, DesktopLayoutTokens::neutralMutedColor(theme), box);
        d->setObjectName(QStringLiteral("DrawboardPreviewStateDetail"));
        d->setAlignment(Qt::AlignCenter);
        d->setWordWrap(true);
        // At most five lines of detail are shown, which matters for long error messages.
        d->setMaximumHeight(int(std::ceil(QFontMetricsF(d->font()).lineSpacing() * 5)) + 2);
        column->addWidget(d);
    }
    if (busy) {
        auto *progress = new QProgressBar(box);
        // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(24, 24);
        column->addWidget(progress, 0, Qt::AlignHCenter);
    }
    if (action) {
        action->setParent(box);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    scroll->setWidget(box);
    return scroll;
}

QWidget *DrawboardNotePreviewPanel::textBody(const DrawboardPreviewSnapshot &snapshot) {
    const QString text = snapshot.fallbackText();
    // Reached when a loaded note has no plain text, excerpt or raw content; the message says so
    // instead of leaving a blank page.
    if (text.isEmpty())
        return stateView(QStringLiteral("sticky-note"), QStringLiteral("暂无可预览内容"),
                         QStringLiteral("目标笔记已加载，但当前没有文本、摘要或原始内容。"), nullptr, false);
    _bodyTitle.clear();
    _bodyDetail = text;
    const DesktopTheme &theme = currentDesktopTheme();
    auto *edit = new QTextEdit;
    edit->setObjectName(QStringLiteral("DrawboardPreviewText"));
    edit->setReadOnly(true);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setAcceptRichText(false);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, DesktopLayoutTokens::neutralTextColor(theme));
    edit->setPalette(pal);
    edit->viewport()->setAutoFillBackground(false);
    QFont f = edit->font();
    f.setPixelSize(scaledTextPixels(14));
    edit->setFont(f);
    edit->document()->setDocumentMargin(20);
    // Set as plain text, so raw content with markup in it appears literally.
    edit->setPlainText(text);
    QTextCursor cursor(edit->document());
    // The line height belongs to the text blocks, so it is applied after the text is in place and
    // over the whole document: 158 percent of the normal line.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(158, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
    // A stop only while the text is longer than the view: the arrows scroll it then.
    makeKeyboardScrollView(edit);
    return edit;
}

// Makes a new body for the current load state, with the panel as its parent, and records the title
// and detail it shows.
QWidget *DrawboardNotePreviewPanel::buildBody(const DrawboardPreviewSnapshot &snapshot) {
    const DesktopTheme &theme = currentDesktopTheme();
    switch (_loadState) {
    case DrawboardPreviewLoadState::loading: {
        _bodyTitle = QStringLiteral("正在加载最新笔记内容");
        // While loading, the card's excerpt stands in for the content, so the panel has something
        // to read at once.
        const QString excerpt = _seed.previewContent.trimmed();
        _bodyDetail = excerpt.isEmpty() ? QStringLiteral("卡片没有可用摘要，加载完成后会显示目标笔记内容。") : excerpt;
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("DrawboardPreviewLoading"));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *bar = new QProgressBar(box);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(2);
        column->addWidget(bar);
        auto *scroll = new QScrollArea(box);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        auto *inner = new QWidget;
        inner->setAutoFillBackground(false);
        auto *texts = new QVBoxLayout(inner);
        texts->setContentsMargins(20, 18, 20, 18);
        texts->setSpacing(8);
        texts->addWidget(previewLabel(_bodyTitle, 15, 700, DesktopLayoutTokens::neutralTextColor(theme), inner));
        auto *detail = previewLabel(_bodyDetail, 14, 400, DesktopLayoutTokens::neutralMutedColor(theme), inner);
        detail->setWordWrap(true);
        texts->addWidget(detail);
        texts->addStretch(1);
        scroll->setWidget(inner);
        column->addWidget(scroll, 1);
        return box;
    }
    case DrawboardPreviewLoadState::loaded: {
        QWidget *body = buildLoadedBody(snapshot);
        body->setParent(this);
        return body;
    }
    case DrawboardPreviewLoadState::missing: {
        QWidget *v = stateView(QStringLiteral("unlink"), QStringLiteral("目标笔记不可用"),
                               QStringLiteral("这条笔记不存在、无权访问，或已不在当前空间。"), nullptr, false);
        v->setParent(this);
        return v;
    }
    case DrawboardPreviewLoadState::deleted: {
        QWidget *v = stateView(QStringLiteral("trash-2"), QStringLiteral("目标笔记已删除"),
                               QStringLiteral("已删除的笔记不能在白板卡片中预览。"), nullptr, false);
        v->setParent(this);
        return v;
    }
    case DrawboardPreviewLoadState::error: {
        QPointer<DrawboardNotePreviewPanel> self(this);
        auto *retry = new DesktopButton({.icon = QStringLiteral("refresh-cw"),
                                         .label = QStringLiteral("重试"),
                                         .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::secondaryButtonStyle(c); },
                                         .onPressed = [self] {
                                             if (self)
                                                 QMetaObject::invokeMethod(self, [self] {
                                                     // Checked once more, because the panel may have
                                                     // closed between the click and the queued call.
                                                     if (self)
                                                         self->reload();
                                                 }, Qt::QueuedConnection);
                                         }});
        retry->setObjectName(QStringLiteral("DrawboardPreviewRetry"));
        QWidget *v = stateView(QStringLiteral("circle-alert"), QStringLiteral("笔记加载失败"),
                               DrawboardNotePreviewTexts::errorMessage(_error), retry, false);
        v->setParent(this);
        return v;
    }
    }
    return new QWidget(this);
}

// Picks the view for the prepared preview and sets it in a shell that can carry a notice. A mode
// counts only together with its controller; if either is missing the text body is used.
QWidget *DrawboardNotePreviewPanel::buildLoadedBody(const DrawboardPreviewSnapshot &snapshot) {
    // Returns without the shell: a map in preparation has no notice, and one that fails rebuilds
    // the body as text.
    if (_contentMode == DrawboardPreviewContentMode::mindMap && _mindMapLoading)
        return stateView(QStringLiteral("network"), QStringLiteral("正在加载思维导图"), QStringLiteral("正在准备只读导图预览。"),
                         nullptr, true);
    _bodyTitle.clear();
    _bodyDetail.clear();
    QWidget *content = nullptr;
    const DesktopTheme &theme = currentDesktopTheme();
    if (_contentMode == DrawboardPreviewContentMode::richText && _richText) {
        ZorvRichTextDocumentPreviewConfig config;
        // A borrowed pointer: the panel keeps the controller, so this view has to be deleted
        // before _richText is.
        config.controller = _richText.get();
        config.spaceId = _spaceId;
        // The 20 on each side is the amount PreviewRichTextColumn subtracts from its margin;
        // change both together or the text column loses its width.
        config.padding = QMarginsF(20, 18, 20, 36);
        config.textStyle.fontSize = 14;
        config.textStyle.height = 1.55;
        config.theme = noteEditorTheme(this);
        config.emptyBuilder = [] {
            auto *empty = new QLabel(QStringLiteral("暂无正文"));
            empty->setObjectName(QStringLiteral("DrawboardPreviewNoBody"));
            empty->setAlignment(Qt::AlignCenter);
            // Clicks on the placeholder go to the widget beneath it.
            empty->setAttribute(Qt::WA_TransparentForMouseEvents);
            QPalette pal = empty->palette();
            pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()));
            empty->setPalette(pal);
            return empty;
        };
        auto *view = new ZorvRichTextDocumentPreview(config);
        view->setObjectName(QStringLiteral("DrawboardPreviewRichText"));
        view->setCursor(Qt::IBeamCursor);
        content = new PreviewRichTextColumn(view);
    } else if (_contentMode == DrawboardPreviewContentMode::mindMap && _mindMap) {
        auto *map = new mindmap::MindMap(_mindMap);
        map->setObjectName(QStringLiteral("DrawboardPreviewMindMap"));
        map->setMindStyle(&mindmap::MindLevelStyle::instance());
        map->setTheme(noteMindCanvasTheme(this));
        // Mouse input goes past the map, so it can't be dragged or edited here with the mouse.
        map->setAttribute(Qt::WA_TransparentForMouseEvents);
        content = map;
    } else if (_contentMode == DrawboardPreviewContentMode::drawboard && _drawboard) {
        ZorvLineDrawboardPreview::Options options;
        options.backgroundColor = DesktopLayoutTokens::drawboardCanvasBackgroundColor(theme);
        options.inkColor = DesktopLayoutTokens::textColor(theme);
        options.showGrid = true;
        options.useSavedViewport = true;
        options.fitPadding = 48;
        auto *board = new ZorvLineDrawboardPreview(_drawboard, options);
        board->setObjectName(QStringLiteral("DrawboardPreviewBoard"));
        content = board;
    } else {
        content = textBody(snapshot);
    }
    // The shell: the notice strip above a body that stands in for a richer one.
    auto *shell = new QWidget;
    shell->setObjectName(QStringLiteral("DrawboardPreviewContent"));
    auto *column = new QVBoxLayout(shell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Shown only when a setup method gave up on the richer preview and left its reason.
    if (_fallbackMessage && !_fallbackMessage->trimmed().isEmpty()) {
        auto *strip = new QWidget(shell);
        strip->setObjectName(QStringLiteral("DrawboardPreviewNotice"));
        QColor ground = theme.error;
        // The error colour is adapted to the theme: darker(260) divides its brightness by 2.6,
        // lighter(185) multiplies it by 1.85. The alpha then softens it further.
        ground = theme.isDark() ? ground.darker(260) : ground.lighter(185);
        ground.setAlphaF(0.35);
        strip->setAttribute(Qt::WA_StyledBackground);
        strip->setStyleSheet(QStringLiteral("#DrawboardPreviewNotice { background: %1; border-bottom: 1px solid %2; }")
                                 .arg(ground.name(QColor::HexArgb), DesktopLayoutTokens::line(theme).name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(8);
        row->addWidget(new LucideIcon(QStringLiteral("info"), 16, theme.error, std::nullopt, strip), 0, Qt::AlignTop);
        auto *text = previewLabel(*_fallbackMessage, 13, 500, DesktopLayoutTokens::neutralTextColor(theme), strip);
        text->setObjectName(QStringLiteral("DrawboardPreviewNoticeText"));
        text->setWordWrap(true);
        text->setMaximumHeight(int(std::ceil(QFontMetricsF(text->font()).lineSpacing() * 2)) + 2);
        row->addWidget(text, 1);
        column->addWidget(strip);
    }
    column->addWidget(content, 1);
    return shell;
}

// ---- frame and opening ----

DrawboardNotePreviewFrame::DrawboardNotePreviewFrame(DrawboardNotePreviewSeed seed, QString spaceId, bool sheet,
                                                     DrawboardNotePreviewPanel::Query query, QWidget *parent)
    : QWidget(parent), _sheet(sheet) {
    setObjectName(QStringLiteral("DrawboardNotePreviewFrame"));
    auto *column = new QVBoxLayout(this);
    // The dialog's rounded bottom corners stay clear of the body.
    column->setContentsMargins(0, 0, 0, sheet ? 0 : 12);
    column->setSpacing(0);
    if (sheet)
        column->addWidget(new DrawboardSheetHandle(this));
    _panel = new DrawboardNotePreviewPanel(std::move(seed), std::move(spaceId), std::move(query), this);
    column->addWidget(_panel, 1);
    // The panel only asks to be closed; the frame, as the widget handed to the dialog or sheet,
    // does it.
    connect(_panel, &DrawboardNotePreviewPanel::closeRequested, this, [this] { closeDesktopDialog(this); });
}

void DrawboardNotePreviewFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // For a sheet the shape reaches 20 below the widget, more than the radius of 16, so the lower
    // curves fall outside and the bottom edge looks straight.
    const QRectF r(rect());
    // A sheet is rounded only at the top.
    path.addRoundedRect(_sheet ? r.adjusted(0, 0, 0, 20) : r, 16, 16);
    p.fillPath(path, DesktopLayoutTokens::neutralSurfaceColor(currentDesktopTheme()));
}

// Suspends until the preview has closed and returns nothing. A null context opens nothing.
QCoro::Task<> showDrawboardNotePreviewDialog(QWidget *context, DrawboardNotePreviewSeed seed,
                                             DrawboardNotePreviewPanel::Query query) {
    if (!context)
        co_return;
    // Read once on opening, so the panel stays with this space if the current one changes later.
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    QWidget *window = context->window();
    const QSizeF windowSize = window ? QSizeF(window->size()) : QSizeF(1200, 800);
    QPointer<QWidget> where = context;
    if (windowSize.width() >= kDrawboardNotePreviewDialogWidth) {
        // The builder holds copies of its inputs, so it doesn't depend on this function's
        // variables when the dialog calls it.
        std::function<QWidget *()> builder = [seed, spaceId, query, windowSize]() -> QWidget * {
            auto *frame = new DrawboardNotePreviewFrame(seed, spaceId, false, query);
            frame->setFixedSize(drawboardNotePreviewDialogSize(windowSize).toSize());
            return frame;
        };
        co_await showDesktopDialog(where, builder);
        co_return;
    }
    // No size is set here, unlike for the dialog: the frame takes what the sheet gives it and adds
    // a handle at the top.
    std::function<QWidget *()> builder = [seed, spaceId, query]() -> QWidget * {
        return new DrawboardNotePreviewFrame(seed, spaceId, true, query);
    };
    co_await showDrawboardBottomSheet(where, builder, 0.88, true);
}

} // namespace zorv
