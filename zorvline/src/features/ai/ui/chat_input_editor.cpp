/*
 * Builds the composer's editor and bottom bar and carries a send from the key press to the host's
 * answer. Enter in the text or a press of the send button reaches handleSend, which takes the
 * Markdown, puts a fresh document, controller and view in place through initEditor, and waits for
 * the host's callback with _sendRunning set. canSend joins that flag with the host's settings and
 * the editor's content, and syncBottomBar brings the answer to the buttons, so it has to run after
 * a change to one of these. Height takes its own path: the view reports its content height and
 * syncHeight clamps it to the host's limits.
 */
#include "features/ai/ui/chat_input_editor.h"
#include "moc_chat_input_editor.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/service/ai_logger.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "core/space/space_util.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/model_selector/model_selector_view.h"
#include "features/ai/ui/project_selector/project_selector_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/edit_theme.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"
#include "zorvline_shared/fire_and_forget.h"
#include "crdt/utils/y_doc.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {
namespace {

const QString kComposerLogTopic = QStringLiteral("[文件发送] ChatInputEditor: ");

// Qt reports the main key as Key_Return and the keypad's as Key_Enter; both count here.
bool composerIsEnterKey(const QKeyEvent &event) { return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter; }

} // namespace

ChatInputEditor::ChatInputEditor(ChatInputEditorSettings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("ChatInputEditor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    _editorBox = new QWidget(this);
    auto *editorLayout = new QVBoxLayout(_editorBox);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_editorBox);
    // The bar has to exist before the editor: a content change runs syncBottomBar, which uses _bar
    // and both buttons without a null check.
    buildBottomBar();
    column->addWidget(_bar);
    initEditor();
    syncBottomBar();
    // The view holds a computed copy of the colours and font size, so a theme change has to build
    // that copy again. The values match those of composerEditTheme, which a new view gets; change
    // both together, or the look would differ after the next send.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        if (_view)
            _view->setTheme(editor::EditTheme::forBrightness(currentDesktopTheme().isDark())
                                .copyWith(editor::EditTheme::forBrightness(currentDesktopTheme().isDark()).codeBgColor,
                                          DesktopLayoutTokens::primaryColor(currentDesktopTheme()),
                                          DesktopLayoutTokens::primarySoft(currentDesktopTheme(), 0.22),
                                          editor::EditTheme::forBrightness(currentDesktopTheme().isDark()).textStyle,
                                          editor::EditTheme::forBrightness(currentDesktopTheme().isDark()).fontSize * textScale()));
        syncBottomBar();
        update();
    });
}

ChatInputEditor::~ChatInputEditor() {
    // The view goes before the controller it shows.
    delete _view.data();
    // Left to the default order, the members would go first and the view later, as a child of the
    // box, with its controller already destroyed. The assets and the document follow by
    // themselves, in reverse order of declaration.
    _controller.reset();
}

void ChatInputEditor::setSettings(ChatInputEditorSettings settings) {
    _settings = std::move(settings);
    // The flags, callbacks and selector controllers show in the bar, the height limits in the
    // editor box, so new settings need both syncs.
    syncBottomBar();
    syncHeight();
}

// Keeps the base theme's code background and text style, puts the primary colour and a soft form
// of it in two other places, and scales the font: a base size of 15 at a text scale of 1.2 gives
// 18.
static editor::EditTheme composerEditTheme() {
    const DesktopTheme &c = currentDesktopTheme();
    const editor::EditTheme &base = editor::EditTheme::forBrightness(c.isDark());
    return base.copyWith(base.codeBgColor, DesktopLayoutTokens::primaryColor(c), DesktopLayoutTokens::primarySoft(c, 0.22),
                         base.textStyle, base.fontSize * textScale());
}

void ChatInputEditor::initEditor() {
    // The previous pair goes once its view has finished the event it may be handling (a send
    // runs from the view's own Enter).
    if (_view) {
        editor::ZorvEditWidget *old = _view;
        // From here the old view's keys no longer reach the composer, though the view itself lives
        // until the event loop deletes it.
        old->removeEventFilter(this);
        old->hide();
        _editorBox->layout()->removeWidget(old);
        std::shared_ptr<editor::YsEditController> keep = std::move(_controller);
        std::shared_ptr<ZorvWebAssetsFileManager> keepAssets = std::move(_assets);
        std::shared_ptr<crdt::YDoc> keepDoc = std::move(_doc);
        // The lambda's captures keep the controller, assets and document alive until the old view
        // is destroyed. The controller is released first because it was built over the other two
        // and holds the assets by raw pointer.
        connect(old, &QObject::destroyed, [keep, keepAssets, keepDoc]() mutable {
            keep.reset();
            keepAssets.reset();
            keepDoc.reset();
        });
        old->deleteLater();
    }
    _doc = std::make_shared<crdt::YDoc>();
    _assets = std::make_shared<ZorvWebAssetsFileManager>(SpaceUtil::getCurrentSpaceId());
    editor::EditOptions options;
    options.enterReject = true;
    options.showTextLength = false;
    QPointer<ChatInputEditor> self(this);
    // A replaced controller lives on until its old view is destroyed, and its options with it, so
    // the callback checks that the composer is still there.
    options.onContentChanged = [self] {
        if (self)
            self->onContentChanged();
    };
    _controller = std::make_shared<editor::YsEditController>(&editor::CopyService::instance(), _doc, _assets.get(),
                                                             QMarginsF(2, 4, 2, 4), std::move(options));
    _view = new editor::ZorvEditWidget(_controller.get(), composerEditTheme(), QStringLiteral("输入消息…"), _editorBox);
    _view->setObjectName(QStringLiteral("ChatInputEditorView"));
    _view->setFrameShape(QFrame::NoFrame);
    _view->installEventFilter(this);
    _editorBox->layout()->addWidget(_view);
    // The last message's height must not carry over: at 0 the clamp gives the minimum height until
    // the new view reports its own.
    _naturalHeight = 0;
    connect(_view, &editor::ZorvEditWidget::contentHeightChanged, this, [this](double height) {
        _naturalHeight = height;
        syncHeight();
    });
    _view->show();
    syncHeight();
}

bool ChatInputEditor::isEditorEmpty() const { return !_controller || _controller->isEmpty(); }

// An empty text with a file attached can be sent; a full text cannot while the host is busy or
// this composer's own send still waits.
bool ChatInputEditor::canSend() const {
    return (!isEditorEmpty() || _settings.hasAttachment) && !_settings.isSending && !_sendRunning;
}

// Typing the first character or deleting the last one changes canSend, so the button follows the
// content here.
void ChatInputEditor::onContentChanged() { syncBottomBar(); }

QCoro::Task<> ChatInputEditor::handleSend() {
    // Until the host's onSend returns, a second Enter or click would hand the same pending
    // files to it again.
    if (_settings.isSending || _sendRunning || !_controller)
        co_return;
    // Read before initEditor, which replaces the controller and with it the text.
    const QString markdown = _controller->getMarkdown();
    // canSend asks the controller whether it is empty, while this looks at the trimmed Markdown,
    // so a message of nothing but blanks ends here with its text left in place.
    if (markdown.trimmed().isEmpty() && !_settings.hasAttachment) {
        AILogger::warning(kComposerLogTopic + QStringLiteral("内容为空且无附件，不触发发送"));
        co_return;
    }
    Json extra = Json::object();
    extra["contentLength"] = markdown.size();
    extra["hasAttachment"] = _settings.hasAttachment;
    AILogger::info(kComposerLogTopic + QStringLiteral("准备调用 onSend"), extra);
    // The new document shows empty at once; its one empty block keeps a caret for the next message
    // (an empty block list would leave nothing to type into).
    initEditor();
    syncBottomBar();
    AILogger::info(kComposerLogTopic + QStringLiteral("开始调用 onSend"));
    // A copy, because setSettings may replace _settings while the send waits, and the callback
    // being run has to outlive that.
    const std::function<QCoro::Task<>(QString)> onSend = _settings.onSend;
    QPointer<ChatInputEditor> self(this);
    _sendRunning = true;
    syncBottomBar();
    // Clears the flag however the coroutine ends, also when onSend throws; otherwise canSend would
    // stay false for good. The composer may be gone by then, hence the guarded pointer.
    struct SendRunning {
        QPointer<ChatInputEditor> self;
        ~SendRunning() {
            if (self) {
                self->_sendRunning = false;
                self->syncBottomBar();
            }
        }
    } running{self};
    if (onSend)
        co_await onSend(markdown);
    if (!self)
        co_return;
    AILogger::info(kComposerLogTopic + QStringLiteral("onSend 调用完成"));
    // Focus is set from the event loop, after this coroutine has ended and the flag is cleared.
    // With the composer as context, the timer is dropped if the composer is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (_view) {
            _view->setFocus(Qt::OtherFocusReason);
            if (_controller)
                _controller->requestFocus();
        }
    });
}

bool ChatInputEditor::eventFilter(QObject *watched, QEvent *event) {
    // The type first: the edit view being destroyed sends its close events through here, when
    // it is no longer an edit view to compare with.
    if (event->type() == QEvent::KeyPress && watched == _view) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The text keeps Tab to indent: Ctrl+Tab goes on to the bottom bar's selectors and
        // buttons (Ctrl+Shift+Tab to its last one), as in the dialogs' editors.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // The key is consumed even when the bar has no stop to go to, so Ctrl+Tab never reaches
        // the text. Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift, and both go
        // backwards.
        if (tab && (key->modifiers() & Qt::ControlModifier)) {
            const QList<QWidget *> stops = barStops();
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            if (!stops.isEmpty())
                (back ? stops.last() : stops.first())->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return true;
        }
        if (composerIsEnterKey(*key)) {
            // With a modifier the key is the editor's (Control or Command: a new block; Shift and
            // Alt: nothing), and while an input method composes, Enter is the input method's.
            const Qt::KeyboardModifiers mods =
                key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
            // The mask leaves out the keypad flag, so the keypad's Enter counts as unmodified and
            // sends too. Returning false hands the key on to the edit view.
            if (mods != Qt::NoModifier || (_controller && _controller->inputManager.hasComposing()))
                return false;
            // A held Enter sends once, as its repeats are ignored. The key is consumed even when
            // nothing can be sent, so a plain Enter adds no line.
            if (canSend() && !key->isAutoRepeat())
                fireAndForget(handleSend());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QList<QWidget *> ChatInputEditor::barStops() const {
    QList<QWidget *> stops;
    // The search goes through all depths of the bar. Hidden controls drop out, so of send and stop
    // only the one shown can be a stop; a widget with a focus proxy is left out because focus
    // given to it would land on the proxy.
    for (QWidget *w : _bar->findChildren<QWidget *>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            stops.append(w);
    // Positions are mapped to the bar, since the controls may sit in different parents whose own x
    // values cannot be compared.
    std::stable_sort(stops.begin(), stops.end(), [this](const QWidget *a, const QWidget *b) {
        return a->mapTo(_bar, QPoint(0, 0)).x() < b->mapTo(_bar, QPoint(0, 0)).x();
    });
    return stops;
}

bool ChatInputEditor::focusNextPrevChild(bool next) {
    // Tab goes along the bottom bar from left to right (its selectors are made again as they
    // load, out of the window's order); Shift+Tab from its first control goes back to the text.
    QWidget *focused = QApplication::focusWidget();
    // A child's default Tab handling asks its parent, which is how a Tab pressed in the bar's
    // controls arrives here.
    if (focused && _bar->isAncestorOf(focused)) {
        const QList<QWidget *> stops = barStops();
        qsizetype at = -1;
        // The focused widget may be an inner part of a control and no stop itself, so the walk
        // goes up to the nearest parent that is one.
        for (QWidget *w = focused; w && w != _bar && at < 0; w = w->parentWidget())
            at = stops.indexOf(w);
        if (at >= 0) {
            // With three stops and focus on the middle one, at is 1: Tab goes to 2 and Shift+Tab
            // to 0. From 2, Tab falls through to the window's own order; from 0, Shift+Tab goes to
            // the text.
            if (next && at + 1 < stops.size()) {
                stops[at + 1]->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (!next && at > 0) {
                stops[at - 1]->setFocus(Qt::BacktabFocusReason);
                return true;
            }
            if (!next && _view) {
                _view->setFocus(Qt::BacktabFocusReason);
                return true;
            }
        }
    }
    return QWidget::focusNextPrevChild(next);
}

double ChatInputEditor::editorAreaHeight() const {
    const double lo = _settings.minHeight.value_or(defaultMinHeight);
    // std::clamp needs lo <= hi. A host minimum of 150 with no maximum raises hi from 118 to 150.
    const double hi = std::max(lo, _settings.maxHeight.value_or(defaultMaxHeight));
    // A height set by the host replaces the content's height but still obeys the limits. Without
    // one and with the default limits, a content of 80 gives 80, 200 gives 118 and 0 gives 52.
    if (_settings.editorHeight)
        return std::clamp(*_settings.editorHeight, lo, hi);
    return std::clamp(_naturalHeight, lo, hi);
}

void ChatInputEditor::syncHeight() {
    if (_editorBox)
        _editorBox->setFixedHeight(int(std::round(editorAreaHeight())));
}

void ChatInputEditor::buildBottomBar() {
    _bar = new QWidget(this);
    _bar->setObjectName(QStringLiteral("ChatInputEditorBottomBar"));
    auto *row = new QHBoxLayout(_bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(0);
    // Slots 0 and 2 hold the selectors, 1 the small gap between them, 3 the flexible gap.
    row->addStretch(1);
    _send = new DesktopButton({.icon = QStringLiteral("send"),
                               .label = QStringLiteral("发送"),
                               .style = [this](const DesktopTheme &c) {
                                   DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(c);
                                   // Read when the style function runs, so the muted colours
                                   // follow canSend only if the button is refreshed after a
                                   // change; syncBottomBar does that.
                                   if (!canSend()) {
                                       s.backgroundColor = stateColorAll(DesktopLayoutTokens::neutralSurfaceSoftColor(c));
                                       s.foregroundColor = stateColorAll(DesktopLayoutTokens::neutralMutedColor(c));
                                       s.iconColor = s.foregroundColor;
                                   }
                                   s.minimumSize = QSizeF(64, 30);
                                   // A fixed size from the shared style would cut the label;
                                   // without it, 64 by 30 is only the lower bound.
                                   s.fixedSize.reset();
                                   s.padding = QMarginsF(12, 0, 12, 0);
                                   s.iconSize = 15;
                                   return s;
                               },
                               .iconSize = 15,
                               .iconGap = 6},
                              _bar);
    _send->setObjectName(QStringLiteral("ChatInputEditorSend"));
    _stop = new DesktopButton({.icon = QStringLiteral("circle-stop"),
                               .tooltip = QStringLiteral("停止生成"),
                               .style = [](const DesktopTheme &c) {
                                   DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(c);
                                   const QColor container = colorAtAlpha(c.error, c.isDark() ? 0.26 : 0.12);
                                   // The colour functions are kept in the returned style and run
                                   // later, so they hold copies of the theme and colour, not the
                                   // reference passed in.
                                   s.backgroundColor = [container, c](ControlStates st) -> std::optional<QColor> {
                                       if (st.testFlag(ControlState::disabled))
                                           return DesktopLayoutTokens::neutralSurfaceSoftColor(c);
                                       return container;
                                   };
                                   s.iconColor = [c](ControlStates st) -> std::optional<QColor> {
                                       if (st.testFlag(ControlState::disabled))
                                           return DesktopLayoutTokens::neutralFaintColor(c);
                                       return c.error;
                                   };
                                   s.fixedSize = QSizeF(30, 30);
                                   s.iconSize = 16;
                                   return s;
                               },
                               .iconSize = 16},
                              _bar);
    _stop->setObjectName(QStringLiteral("ChatInputEditorStop"));
    row->addWidget(_send);
    row->addWidget(_stop);
}

void ChatInputEditor::syncBottomBar() {
    auto *row = static_cast<QHBoxLayout *>(_bar->layout());
    // This runs on every content change, so a selector is made again only when its controller
    // changes or its view is gone; rebuilding each time would drop its focus and state while the
    // user types.
    if (_shownModelController != _settings.modelSelectorController || (_settings.modelSelectorController && !_modelView)) {
        delete _modelView.data();
        _shownModelController = _settings.modelSelectorController;
        if (_shownModelController) {
            _modelView = new ModelSelectorView(_shownModelController, _bar);
            row->insertWidget(0, _modelView);
        }
    }
    if (_shownProjectController != _settings.projectSelectorController || (_settings.projectSelectorController && !_projectView)) {
        delete _projectView.data();
        _shownProjectController = _settings.projectSelectorController;
        if (_shownProjectController) {
            _projectView = new ProjectSelectorView(_shownProjectController, _bar);
            row->insertWidget(0, _projectView);
        }
    }
    // The small gap between the two selectors.
    row->setSpacing(0);
    if (_projectView && _modelView)
        _projectView->setContentsMargins(0, 0, 6, 0);
    const bool sending = _settings.isSending;
    // Exactly one of the two buttons is shown, chosen by the host's flag alone; during the
    // composer's own send the send button stays, but without a handler.
    _send->setVisible(!sending);
    _stop->setVisible(sending);
    QPointer<ChatInputEditor> self(this);
    if (canSend())
        _send->setOnPressed([self] {
            if (self)
                fireAndForget(self->handleSend());
        });
    else
        _send->setOnPressed({});
    if (_settings.onStop) {
        const std::function<void()> onStop = _settings.onStop;
        _stop->setOnPressed(onStop);
    } else {
        _stop->setOnPressed({});
    }
    // The button keeps its whole label in a narrow bar; the selectors give way.
    _send->setMinimumWidth(_send->sizeHint().width());
    // The style depends on canSend, which the button knows nothing about, so the repaint is asked
    // for here.
    _send->update();
}

void ChatInputEditor::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // No loop follows from setting a height during a resize: setting a fixed height that already
    // holds changes nothing.
    syncHeight();
}

} // namespace zorv
