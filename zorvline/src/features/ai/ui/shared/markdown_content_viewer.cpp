#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "moc_markdown_content_viewer.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/service/ai_logger.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "core/space/space_util.h"
#include "features/ai/ui/shared/status_animations.h"
#include "kit/table/scheme_colors.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/crdt/ys_tree.h"
#include "zorv_editor/editor/utils/copy_utils.h"
#include "crdt/types/y_map.h"
#include "crdt/utils/undo_manager.h"
#include "zorv_editor/editor/edit_theme.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QDateTime>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSizeF>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorv {

struct MarkdownViewerEditor {
    std::shared_ptr<crdt::YDoc> doc;
    std::unique_ptr<ZorvWebAssetsFileManager> assets;
    std::unique_ptr<editor::YsEditController> controller;
    QString spaceId;
    // The compact JSON of each block the document holds, in order.
    std::vector<std::string> blockJson;
};

namespace {

// The progress circle of the 40-pixel box, stroke width 2.
class MarkdownViewerProgress : public QWidget {
public:
    explicit MarkdownViewerProgress(QWidget *parent) : QWidget(parent), _animation(new StatusAnimation(1000, this)) {
        setFixedHeight(MarkdownContentViewerView::kPlaceholderHeight);
        setObjectName(QStringLiteral("markdownViewerProgress"));
        connect(_animation, &StatusAnimation::frame, this, qOverload<>(&QWidget::update));
    }

protected:
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        _animation->start();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(schemeColor(schemeOf(this).primary), 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF circle(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
        p.drawArc(circle, int(-360 * 16 * _animation->value()), 270 * 16);
    }

private:
    StatusAnimation *_animation;
};

std::vector<std::string> markdownViewerBlockJson(const editor::ElementList &elements) {
    std::vector<std::string> json;
    json.reserve(elements.size());
    for (const auto &element : elements) {
        std::string one;
        if (element)
            element->appendJson(one);
        json.push_back(std::move(one));
    }
    return json;
}

// Puts the converted blocks into a shown editor: the blocks before the first changed one
// and after the last changed one stay as they are laid out (a growing reply changes its
// last blocks only). False when the editor cannot take them so (it builds anew).
bool patchMarkdownViewerEditor(MarkdownViewerEditor &editor, const editor::ElementList &elements,
                               std::vector<std::string> json, const QString &spaceId) {
    if (!editor.controller || editor.spaceId != spaceId || elements.empty())
        return false;
    editor::YsTree &tree = editor.controller->ysTree();
    const std::vector<std::string> &old = editor.blockJson;
    if (!tree.isReady || std::size_t(tree.blockCount()) != old.size())
        return false;
    for (const auto &element : elements)
        if (!element)
            return false;
    std::size_t first = 0;
    while (first < old.size() && first < json.size() && old[first] == json[first])
        ++first;
    std::size_t kept = 0;
    while (kept < old.size() - first && kept < json.size() - first &&
           old[old.size() - 1 - kept] == json[json.size() - 1 - kept])
        ++kept;
    const int removed = int(old.size() - first - kept);
    crdt::YValueList maps;
    for (std::size_t i = first; i < json.size() - kept; ++i)
        maps.push_back(crdt::YValue(elements[i]->getYMap()));
    if (removed > 0 || !maps.empty()) {
        try {
            tree.replaceYsBlock(int(first), removed, maps);
        } catch (...) {
            return false;
        }
        // Nobody undoes in a viewer: the replaced blocks are not kept for it.
        if (tree.undoManager)
            tree.undoManager->clear();
    }
    editor.blockJson = std::move(json);
    return true;
}

std::int64_t markdownViewerNow() {
    const auto &clock = MarkdownViewerController::clock();
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

} // namespace

MarkdownViewerController::Converter &MarkdownViewerController::converter() {
    static Converter convert = &MarkdownViewerController::convertChatMarkdown;
    return convert;
}

std::function<std::int64_t()> &MarkdownViewerController::clock() {
    static std::function<std::int64_t()> clock;
    return clock;
}

QCoro::Task<editor::ElementList> MarkdownViewerController::convertChatMarkdown(QString markdown, QString spaceId) {
    if (markdown.trimmed().isEmpty())
        co_return editor::ElementList();
    ZorvWebAssetsFileManager assets(spaceId);
    // A short text (a chat message, a streamed piece) is parsed at once: the worker's round
    // trip showed its row a turn before its text, and measured and painted it again then.
    editor::ElementList elements = co_await editor::parseMarkdown(
        assets, markdown, QString(), editor::MarkdownImageSources::spaceAssetsOnly, kInlineConversionLength);
    co_return elements;
}

MarkdownViewerController::MarkdownViewerController(QString content, std::optional<QColor> textColor,
                                                   std::optional<double> fontSize, bool enableStreaming,
                                                   QObject *parent)
    : ui::MvcContextController(parent), _content(std::move(content)), _textColor(textColor), _fontSize(fontSize),
      _enableStreaming(enableStreaming) {}

MarkdownViewerController::~MarkdownViewerController() = default;

editor::YsEditController *MarkdownViewerController::editor() const {
    return _editor ? _editor->controller.get() : nullptr;
}

void MarkdownViewerController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    if (!_editor)
        fireAndForget(_initEditor());
}

void MarkdownViewerController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(context, oldController);
    auto *old = dynamic_cast<MarkdownViewerController *>(oldController);
    if (!old || old == this || _editor)
        return;
    _editor = old->_editor;
    _ready = old->_ready;
    _shownDocument = old->_shownDocument;
}

QCoro::Task<> MarkdownViewerController::_initEditor() {
    if (_disposed)
        co_return;
    const Converted wanted{_content, SpaceUtil::getCurrentSpaceId()};
    // The conversion reads the text and the space alone (colour and size reach the editor
    // through its theme): a change of the other inputs keeps the document it gave, and the
    // newest conversion still running gives the one asked for now.
    if (_converting && _converting == wanted && _convertingGeneration == _generation)
        co_return;
    const std::uint64_t generation = ++_generation;
    _measuredAtBuild = false;
    if (_editor && _ready && _shownDocument == wanted) {
        _converting.reset();
        ++_documentBuilds;
        updateView();
        co_return;
    }
    _lastBuildMs = markdownViewerNow();
    const QString spaceId = wanted.spaceId;
    const QString content = wanted.content;
    _converting = wanted;
    _convertingGeneration = generation;
    ++_conversions;
    QPointer<MarkdownViewerController> self(this);
    editor::ElementList elements;
    std::vector<std::string> json;
    bool jsonMade = false;
    bool converted = true;
    try {
        elements = co_await converter()(content, spaceId);
        if (content.size() > kInlineConversionLength && !elements.empty()) {
            // The blocks' JSON of a long text is made on a worker, as its parse was; nothing
            // else touches the elements meanwhile.
            const editor::ElementList *list = &elements;
            std::function<std::shared_ptr<std::vector<std::string>>()> make = [list] {
                return std::make_shared<std::vector<std::string>>(markdownViewerBlockJson(*list));
            };
            std::shared_ptr<std::vector<std::string>> made = co_await zorv::onWorker(make);
            json = std::move(*made);
            jsonMade = true;
        }
    } catch (const std::exception &e) {
        converted = false;
        AILogger::debug(QStringLiteral("Markdown 转换失败: ") + QString::fromUtf8(e.what()));
    }
    // A newer content was stored meanwhile, or the controller went: this result is stale.
    if (!self || _disposed || generation != _generation)
        co_return;
    _converting.reset();
    // A failed conversion is tried again at the next change.
    _shownDocument = converted ? std::optional<Converted>(wanted) : std::nullopt;
    if (!jsonMade)
        json = markdownViewerBlockJson(elements);
    if (_editor && _ready && patchMarkdownViewerEditor(*_editor, elements, json, spaceId)) {
        // Only the changed blocks are laid out to measure the new height; measured so, the
        // document needs no measurement after the frame.
        ++_documentBuilds;
        _measuredAtBuild = measure();
        Q_EMIT readingPut();
        updateView();
        co_return;
    }
    auto holder = std::make_shared<MarkdownViewerEditor>();
    holder->spaceId = spaceId;
    holder->blockJson = std::move(json);
    holder->doc = elements.empty() ? editor::jsonToYDoc(std::string_view("[]")) : editor::elementsToYDoc(elements);
    holder->assets = std::make_unique<ZorvWebAssetsFileManager>(spaceId);
    editor::EditOptions options;
    options.editable = false;
    options.showTextLength = false;
    holder->controller = std::make_unique<editor::YsEditController>(&editor::CopyService::instance(), holder->doc,
                                                                    holder->assets.get(), QMarginsF(12, 12, 12, 12),
                                                                    options);
    _editor = std::move(holder);
    _contentHeight.reset();
    _ready = true;
    ++_documentBuilds;
    updateView();
}

QCoro::Task<> MarkdownViewerController::updateContent(std::optional<double> fontSize, QString content,
                                                      std::optional<QColor> textColor, bool enableStreaming) {
    if (_content == content && _enableStreaming == enableStreaming && _textColor == textColor &&
        _fontSize == fontSize)
        co_return;
    const bool streamingEnded = _enableStreaming && !enableStreaming;
    _content = std::move(content);
    _enableStreaming = enableStreaming;
    _textColor = textColor;
    _fontSize = fontSize;
    // While the text streams in, the document is built at most every 100 ms; the end of
    // the stream builds it at once.
    const std::int64_t now = markdownViewerNow();
    if (enableStreaming && !streamingEnded && _lastBuildMs >= 0 && now - _lastBuildMs < kStreamingRebuildMs) {
        if (!_throttle) {
            _throttle = new QTimer(this);
            _throttle->setSingleShot(true);
            connect(_throttle, &QTimer::timeout, this, [this] {
                fireAndForget([](QPointer<MarkdownViewerController> self) -> QCoro::Task<> {
                    if (!self)
                        co_return;
                    co_await self->_initEditor();
                    if (self && !self->_measuredAtBuild)
                        self->layoutContentSize();
                }(QPointer<MarkdownViewerController>(this)));
            });
        }
        if (!_throttle->isActive())
            _throttle->start(int(kStreamingRebuildMs - (now - _lastBuildMs)));
        co_return;
    }
    if (_throttle)
        _throttle->stop();
    QPointer<MarkdownViewerController> self(this);
    co_await _initEditor();
    if (self && !self->_measuredAtBuild)
        self->layoutContentSize();
}

void MarkdownViewerController::layoutContentSize() {
    if (!_editor)
        return;
    // One measurement waits per editor after its next frame; a replaced editor's callback never
    // comes. The same turn of the event loop also measures once the editor has a width, so a
    // frame that never comes (an editor off screen) cannot hold the height back.
    if (_measureQueued.lock() != _editor) {
        _measureQueued = _editor;
        const std::weak_ptr<MarkdownViewerEditor> weak = _editor;
        QPointer<MarkdownViewerController> self(this);
        _editor->controller->addPostFrameCallback([self, weak] {
            if (self && weak.lock() == self->_editor)
                self->measureQueued();
        });
    }
    if (!_measureSoon) {
        _measureSoon = new QTimer(this);
        _measureSoon->setSingleShot(true);
        _measureSoon->setInterval(0);
        connect(_measureSoon, &QTimer::timeout, this, [this] { measureQueued(); });
    }
    _measureSoon->start();
}

void MarkdownViewerController::measureQueued() {
    const std::shared_ptr<MarkdownViewerEditor> editor = _measureQueued.lock();
    if (!editor || editor != _editor || editor->controller->viewWidth <= 0)
        return;
    _measureQueued.reset();
    measure();
}

bool MarkdownViewerController::measure() {
    editor::YsEditController *edit = editor();
    if (!edit || edit->blockManager.isEmpty())
        return false;
    // The view's width is known before the editor view's first layout pass (which comes with its
    // first paint): the document is laid out at it now, as that pass would, and the view takes
    // its height before anything of it is painted.
    if (_lastWidth && *_lastWidth > 0) {
        const double content = std::min(edit->maxEditWidth, *_lastWidth);
        if (edit->viewWidth != content) {
            const double height = edit->viewHeight > 0 ? edit->viewHeight : MarkdownContentViewerView::kPlaceholderHeight;
            edit->onLayoutBuild(QSizeF(*_lastWidth, height), QSizeF(content, height));
        }
    }
    if (edit->viewWidth <= 0)
        return false;
    // layoutNext lays out the blocks after the window's first one, and a block replaced in
    // place has not been laid out yet: measured as it came it had its default height.
    const int first = edit->getWindowFirstBlockIndex();
    edit->layoutBlock(first, first);
    edit->layoutNext(kMeasureLimit);
    const double height = edit->blockManager.height() + 24;
    _measureQueued.reset();
    if (_contentHeight && qFuzzyCompare(*_contentHeight, height))
        return true;
    _contentHeight = height;
    Q_EMIT contentHeightMeasured();
    updateView();
    return true;
}

void MarkdownViewerController::onSizeChanged(double maxWidth) {
    if (_lastWidth && qFuzzyCompare(*_lastWidth, maxWidth))
        return;
    _lastWidth = maxWidth;
    if (!measure())
        layoutContentSize();
}

editor::EditTheme MarkdownViewerController::getEditTheme(const QWidget *context) const {
    const ColorScheme s = schemeOf(context);
    const bool dark = s.brightness == Brightness::dark;
    const QColor primary = schemeColor(s.primary);
    QColor soft = primary;
    soft.setAlphaF(0.4f);
    editor::EditTextStyle style;
    style.fontSize = _fontSize.value_or(14) * textScale();
    style.color = _textColor.value_or(schemeColor(s.onSurface));
    const editor::EditTheme &base = editor::EditTheme::forBrightness(dark);
    // The code background keeps the editor's own; the primary tint marks the selection.
    return base.copyWith(base.codeBgColor, primary, soft, style, *style.fontSize);
}

QCoro::Task<> MarkdownViewerController::copyAsRichText(QWidget *context) {
    editor::YsEditController *edit = editor();
    if (!edit)
        co_return;
    if (!edit->ysTree().isReady) {
        editor::ViewContext view;
        view.theme = getEditTheme(context);
        view.devicePixelRatio = context ? context->devicePixelRatioF() : 1;
        edit->viewContext = view;
        edit->ysTree().init();
    }
    co_await editor::CopyUtils::copyAll(*edit, false);
    // The block editor's whole-document copy puts a line feed before every block; a reply's
    // text starts with its first line.
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    if (!copied || !copied->text().startsWith(u'\n'))
        co_return;
    const std::optional<QString> html = copied->hasHtml() ? std::optional<QString>(copied->html()) : std::nullopt;
    const QString text = copied->text().mid(1);
    editor::CopyUtils::writeClipboard(html, text);
}

void MarkdownViewerController::dispose() {
    _disposed = true;
    ++_generation;
    if (_throttle)
        _throttle->stop();
    _editor.reset();
    _ready = false;
    _converting.reset();
    _shownDocument.reset();
}

// ---- the view ----

MarkdownContentViewerView::MarkdownContentViewerView(MarkdownViewerController *controller, QString key,
                                                     QWidget *parent)
    : ui::MvcView(controller, parent), _key(std::move(key)) {
    setObjectName(QStringLiteral("markdownContentViewer"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kPlaceholderHeight);
    followHeightOf(controller);
}

MarkdownContentViewerView::MarkdownContentViewerView(std::shared_ptr<MarkdownViewerController> controller, QString key,
                                                     QWidget *parent)
    : MarkdownContentViewerView(controller.get(), std::move(key), parent) {
    _kept = std::move(controller);
}

void MarkdownContentViewerView::setSharedController(std::shared_ptr<MarkdownViewerController> controller) {
    std::shared_ptr<MarkdownViewerController> previous = std::move(_kept);
    _kept = controller;
    setController(controller.get()); // the previous one is still alive while the new one takes over
    followHeightOf(controller.get());
}

void MarkdownContentViewerView::followHeightOf(MarkdownViewerController *controller) {
    disconnect(_heightFollowed);
    disconnect(_readingFollowed);
    if (!controller)
        return;
    _heightFollowed = connect(controller, &MarkdownViewerController::contentHeightMeasured, this,
                              &MarkdownContentViewerView::takeMeasuredHeight);
    _readingFollowed =
        connect(controller, &MarkdownViewerController::readingPut, this, &MarkdownContentViewerView::settleReading);
}

void MarkdownContentViewerView::takeMeasuredHeight() {
    // Only the height of the editor shown here; a new editor waits for the rebuild that shows it.
    MarkdownViewerController *c = viewerController();
    if (!c || !c->ready() || !_edit || _shown != c->editorHolder() || !c->contentHeight())
        return;
    const int height = int(std::ceil(*c->contentHeight()));
    if (height == _height)
        return;
    _height = height;
    setFixedHeight(_height);
}

void MarkdownContentViewerView::settleReading() {
    // A new reading was put into the shown editor outside any layout or paint. The holders'
    // layouts place its height now and the editor lays it out and places its block views now, so
    // that the frame showing it is painted once, where it ends up (a list that follows its end
    // scrolls first), and not again for the move or for the views placed during the paint.
    MarkdownViewerController *c = viewerController();
    if (!c || !_edit || _shown != c->editorHolder() || !isVisible())
        return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
    if (_edit)
        _edit->layoutPassIfDirty();
}

MarkdownContentViewerView::~MarkdownContentViewerView() {
    // The editor view goes before the editor it shows, and the controller hears of the end
    // while it is still alive. It is let go of first: the events its children send while it is
    // destroyed reach this view's filter, which must not treat it as an editor any more.
    const QPointer<editor::ZorvEditWidget> edit = std::exchange(_edit, nullptr);
    delete edit.data();
    dispose();
    _shown.reset();
}

MarkdownViewerController *MarkdownContentViewerView::viewerController() const {
    return static_cast<MarkdownViewerController *>(controller());
}

QSize MarkdownContentViewerView::sizeHint() const { return QSize(QWidget::sizeHint().width(), _height); }

void MarkdownContentViewerView::build() {
    MarkdownViewerController *c = viewerController();
    if (!c)
        return;
    const std::shared_ptr<MarkdownViewerEditor> &holder = c->editorHolder();
    if (!c->ready() || !holder) {
        if (_edit) {
            delete _edit.data();
            _shown.reset();
        }
        if (!_progress) {
            _progress = new MarkdownViewerProgress(this);
            layout()->addWidget(_progress);
            _progress->show();
        }
        _height = kPlaceholderHeight;
        setFixedHeight(_height);
        return;
    }
    if (_progress)
        delete _progress.data();
    if (_shown != holder) {
        // A new editor gets a new editor view.
        delete _edit.data();
        _shown = holder;
        _edit = new editor::ZorvEditWidget(holder->controller.get(), c->getEditTheme(this), QString(), this);
        _edit->setObjectName(QStringLiteral("markdownViewerEditor"));
        _edit->setFrameShape(QFrame::NoFrame);
        _edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A click selects and copies; Tab passes by the text, which shows nothing while it has
        // the keyboard and has nothing of its own to scroll (it is as tall as its content).
        _edit->setFocusPolicy(Qt::ClickFocus);
        _edit->viewport()->installEventFilter(this);
        _edit->installEventFilter(this);
        for (QWidget *child : _edit->findChildren<QWidget *>())
            child->installEventFilter(this);
        QPointer<MarkdownViewerController> controller(c);
        connect(_edit, &editor::ZorvEditWidget::contentRead, this, [controller] {
            if (controller)
                controller->layoutContentSize();
        });
        // A measurement made before the editor's first layout pass found no width: the pass
        // that gives it one measures again.
        connect(_edit, &editor::ZorvEditWidget::contentHeightChanged, this, [controller] {
            if (controller)
                controller->layoutContentSize();
        });
        layout()->addWidget(_edit);
        _edit->show();
    } else if (editor::EditTheme theme = c->getEditTheme(this); !(_edit->theme() == theme)) {
        // Setting a theme lays the editor out again: only a changed one is set.
        _edit->setTheme(std::move(theme));
    }
    _height = int(std::ceil(c->contentHeight().value_or(kPlaceholderHeight)));
    setFixedHeight(_height);
    if (!c->contentHeight())
        c->layoutContentSize();
}

void MarkdownContentViewerView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    if (MarkdownViewerController *c = viewerController(); c && c->ready())
        c->onSizeChanged(event->size().width());
}

bool MarkdownContentViewerView::eventFilter(QObject *watched, QEvent *event) {
    // As high as its document, the viewer never scrolls: while a growing text waits for its
    // new height the editor's own bar stays hidden.
    if (event->type() == QEvent::Show && _edit && watched == _edit->scrollBar()) {
        _edit->scrollBar()->hide();
        return false;
    }
    const bool insideEditor = _edit && watched->isWidgetType() &&
                              (watched == _edit || _edit->isAncestorOf(static_cast<QWidget *>(watched)));
    // The viewer is as high as its document: the wheel scrolls whatever holds it.
    if (event->type() == QEvent::Wheel && insideEditor) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QWidget *target = parentWidget();
        if (target) {
            QWheelEvent copy(target->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                             wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                             wheel->phase(), wheel->inverted(), wheel->source());
            QCoreApplication::sendEvent(target, &copy);
        }
        return true;
    }
    return ui::MvcView::eventFilter(watched, event);
}

} // namespace zorv
