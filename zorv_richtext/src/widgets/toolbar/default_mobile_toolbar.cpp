/*
 * Builds and runs an editing toolbar whose panels take the place of the on-screen keyboard. Button
 * presses go to the toolbar controller or change the panel state, and the controller's listener
 * brings the new state back to the bar and the open panel. Keyboard and focus changes arrive
 * through environmentChanged(), which first reconciles the panel state with the measured inset and
 * then refreshes controls, panel content and geometry, in that order. The platform hooks supply
 * the inset, the hiding of the keyboard and the delayed steps, so the panel logic itself makes no
 * direct input method calls. Delayed focus steps carry a generation number and do nothing once a
 * newer action has raised it.
 */
#include "zorv_richtext/widgets/default_mobile_toolbar.h"

#include "widgets/toolbar/mobile_toolbar_panels.h"
#include "widgets/toolbar/toolbar_controls.h"
#include "zorv_richtext/controller/toolbar_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/link_edit_dialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace zorv::richtext {

ZorvMobileToolbarPlatform ZorvMobileToolbarPlatform::system() {
    ZorvMobileToolbarPlatform p;
    p.environment = [](const QWidget *toolbar) {
        ZorvMobileToolbarEnvironment e;
        // Without an input method the inset keeps its default, so the code below still yields a
        // usable environment.
        if (QInputMethod *im = QGuiApplication::inputMethod())
            e.keyboardInset = im->keyboardRectangle().height();
        const QWidget *window = toolbar ? toolbar->window() : nullptr;
        const QWidget *focused = QApplication::focusWidget();
        // A hardware keyboard covers no part of the screen, so a focused widget in the same window
        // that accepts input methods also counts as a shown keyboard. The toolbar then appears
        // with an inset of 0.
        e.keyboardShown = e.keyboardInset > 0 ||
                          (focused && window && focused->window() == window && focused->testAttribute(Qt::WA_InputMethodEnabled));
        // This is the height of the toolbar's window, not of the display; effectivePanelHeight()
        // uses it to limit the panel.
        e.screenHeight = window ? window->height() : 0;
        return e;
    };
    p.hideKeyboard = [] {
        // Focus is dropped as well as the input method hidden: while a text widget in this window
        // keeps focus, environment() goes on reporting a shown keyboard.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        if (QInputMethod *im = QGuiApplication::inputMethod())
            im->hide();
    };
    p.singleShot = [](int ms, QObject *guard, std::function<void()> step) {
        // The guard is the timer's context object, so Qt drops the step if the guard is destroyed
        // before the time is up.
        QTimer::singleShot(ms, guard, std::move(step));
    };
    p.afterFrame = [](QObject *guard, std::function<void()> step) {
        // Queued even on the same thread, so the step runs after the current handler has returned
        // to the event loop, and is dropped if the guard is destroyed first.
        QMetaObject::invokeMethod(guard, std::move(step), Qt::QueuedConnection);
    };
    return p;
}

// Held by shared_ptr so that delayed steps can keep a weak_ptr to it and notice when it has gone.
struct ZorvDefaultMobileToolbar::Private {
    ZorvDefaultMobileToolbar *q = nullptr;
    Configuration config;
    ZorvMobileToolbarPlatform platform;
    quint64 toolbarListener = 0;
    quint64 registryListener = 0;
    QMetaObject::Connection focusConnection;

    // ---- panel state ----
    ZorvMobileToolbarPanel activePanel = ZorvMobileToolbarPanel::none;
    // Height an open panel copies from the keyboard, so that swapping one for the other does not
    // move the bar. 0 means unknown: the style's panel height then applies and the change is
    // animated.
    double keyboardHeight = 0;
    // Inset seen at the previous reading. synchronizeKeyboardInset() compares it with the new one
    // to tell a keyboard that is rising from one that is leaving.
    double lastKeyboardInset = 0;
    // True from opening a panel over a visible keyboard until that keyboard has gone. Falling
    // insets in this phase must not close the panel.
    bool hidingKeyboardForPanel = false;
    // Set when the keyboard is expected to take over from the open panel. The panel stays in place
    // meanwhile, and the timeout in restoreEditorFocus() closes it only if this is still set.
    bool awaitingKeyboard = false;
    bool focusRestoreTimer = false;
    // Raised by each new or cancelled focus restore. A delayed step compares the number it
    // captured with this one and stops if they differ, so no timer has to be stopped.
    quint64 focusRestoreGeneration = 0;
    ZorvMobileToolbarEnvironment environment;

    // ---- views ----
    QWidget *bar = nullptr;
    QScrollArea *rail = nullptr;
    QWidget *railRow = nullptr;
    // Bar buttons by object name. The widgets belong to their Qt parents; this map does not own
    // them.
    std::map<QString, ToolbarIconButton *> controls;
    QStringList barKeys;
    QWidget *panelArea = nullptr;
    QScrollArea *panelScroll = nullptr;
    // The kind panelScroll was built for. It can differ from activePanel until syncPanel() has
    // run, and that difference is what calls for a fresh panel.
    ZorvMobileToolbarPanel shownPanel = ZorvMobileToolbarPanel::none;
    // Brings the built panel in line with a state without rebuilding it. It belongs to the current
    // content, so it is replaced or cleared together with it.
    std::function<void(const ToolbarState &)> panelSync;
    // Height drawn now, which moves during an animation, while areaTarget is the height it is
    // heading for.
    double areaHeight = 0;
    double areaTarget = 0;
    QVariantAnimation *animation = nullptr;
    int lastAnimationDuration = 0;

    // Registers the button under its key as well as creating it. syncControls() relies on that
    // entry, and barKeys records the order of the calls, which build() makes from left to right.
    ToolbarIconButton *button(QWidget *parent, const QString &key, const QString &icon, const QString &tooltip,
                              std::function<void()> press) {
        auto *b = new ToolbarIconButton(icon, config.theme, ToolbarIconButton::mobile(), parent);
        b->setObjectName(key);
        b->setLabel(tooltip);
        QObject::connect(b, &QAbstractButton::clicked, b, std::move(press));
        controls[key] = b;
        barKeys << key;
        return b;
    }

    void build();
    void syncControls();
    void syncPanel(bool rebuildContent);
    void relayout();
    MobilePanelContext panelContext();

    double effectivePanelHeight() const;
    void synchronizeKeyboardInset();
    void togglePanel(ZorvMobileToolbarPanel panel);
    void closePanel();
    void restoreEditorFocus();
    void clearPanelState(bool reset);
    void cancelFocusRestore();
    void hideKeyboardAndPanel();
    void showLinkDialog(QWidget *context, const ToolbarState &state);
    // A new toolbar state: the bar and the open panel follow it in place.
    void stateChanged() {
        syncControls();
        if (panelSync)
            panelSync(config.toolbarController->state());
    }
    // syncPanel() must come before relayout(), because a newly created scroll area gets its
    // geometry only there.
    void update() {
        syncControls();
        syncPanel(false);
        relayout();
    }
};

void ZorvDefaultMobileToolbar::Private::build() {
    bar = new QWidget(q);
    bar->setObjectName(QStringLiteral("zorv-mobile-toolbar-bar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 1, 4, 0);
    row->setSpacing(0);
    Private *self = this;
    row->addWidget(button(bar, QStringLiteral("zorv-mobile-toolbar-insert-toggle"), QStringLiteral("plus"),
                          QStringLiteral("打开插入面板"), [self] { self->togglePanel(ZorvMobileToolbarPanel::insert); }));
    rail = new QScrollArea(bar);
    rail->setFrameShape(QFrame::NoFrame);
    rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rail->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rail->viewport()->setAutoFillBackground(false);
    railRow = new QWidget;
    railRow->setObjectName(QStringLiteral("zorv-mobile-toolbar-rail"));
    auto *railLayout = new QHBoxLayout(railRow);
    railLayout->setContentsMargins(4, 0, 4, 0);
    railLayout->setSpacing(4);
    // Holds the row at its size hint, so on a narrow bar the buttons scroll sideways instead of
    // being squeezed.
    railLayout->setSizeConstraint(QLayout::SetFixedSize);
    ToolbarController *tc = config.toolbarController;
    const auto railButton = [&](const QString &key, const QString &icon, const QString &tip, std::function<void()> press) {
        railLayout->addWidget(button(railRow, key, icon, tip, std::move(press)));
    };
    railButton(QStringLiteral("zorv-mobile-toolbar-bold"), QStringLiteral("bold"), QStringLiteral("加粗"),
               [tc] { tc->toggleMark(TextMark::bold); });
    railButton(QStringLiteral("zorv-mobile-toolbar-italic"), QStringLiteral("italic"), QStringLiteral("斜体"),
               [tc] { tc->toggleMark(TextMark::italic); });
    railButton(QStringLiteral("zorv-mobile-toolbar-underline"), QStringLiteral("underline"), QStringLiteral("下划线"),
               [tc] { tc->toggleMark(TextMark::underline); });
    railButton(QStringLiteral("zorv-mobile-toolbar-strikethrough"), QStringLiteral("strikethrough"),
               QStringLiteral("删除线"), [tc] { tc->toggleMark(TextMark::lineThrough); });
    railButton(QStringLiteral("zorv-mobile-toolbar-todo"), QStringLiteral("list-checks"), QStringLiteral("任务列表"),
               [tc] { tc->setTodo(); });
    railButton(QStringLiteral("zorv-mobile-toolbar-ordered-list"), QStringLiteral("list-ordered"),
               QStringLiteral("有序列表"), [tc] { tc->setOrderedList(); });
    railButton(QStringLiteral("zorv-mobile-toolbar-bullet-list"), QStringLiteral("list"), QStringLiteral("无序列表"),
               [tc] { tc->setUnorderedList(); });
    railButton(QStringLiteral("zorv-mobile-toolbar-undo"), QStringLiteral("undo-2"), QStringLiteral("撤销"),
               [tc] { tc->undo(); });
    railButton(QStringLiteral("zorv-mobile-toolbar-redo"), QStringLiteral("redo-2"), QStringLiteral("重做"),
               [tc] { tc->redo(); });
    railButton(QStringLiteral("zorv-mobile-toolbar-format-toggle"), QStringLiteral("palette"),
               QStringLiteral("打开格式面板"), [self] { self->togglePanel(ZorvMobileToolbarPanel::format); });
    rail->setWidget(railRow);
    // QScrollArea::setWidget() turns background filling on for the widget it receives, so it is
    // switched off after that call; otherwise the row would cover the toolbar's own surface.
    railRow->setAutoFillBackground(false);
    rail->setFixedHeight(40);
    row->addWidget(rail, 1, Qt::AlignVCenter);
    row->addWidget(button(bar, QStringLiteral("zorv-mobile-toolbar-hide-keyboard"), QStringLiteral("arrow-down"),
                          QStringLiteral("收起键盘"), [self] { self->hideKeyboardAndPanel(); }));

    panelArea = new QWidget(q);
    panelArea->setObjectName(QStringLiteral("zorv-mobile-toolbar-panel-area"));
    // Starts hidden; relayout() shows it once its rounded height is above 0.
    panelArea->hide();
    animation = new QVariantAnimation(q);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step goes through relayout(), so the toolbar's fixed height, the bar and the
    // area move together.
    QObject::connect(animation, &QVariantAnimation::valueChanged, q, [self](const QVariant &value) {
        self->areaHeight = value.toDouble();
        self->relayout();
    });
}

void ZorvDefaultMobileToolbar::Private::syncControls() {
    const ToolbarState &s = config.toolbarController->state();
    const auto sync = [this](const char *key, bool enabled, bool active) {
        // operator[] would add a null entry for an unknown key and the next line would dereference
        // it, so each key used here must match one registered by build().
        ToolbarIconButton *b = controls[QString::fromLatin1(key)];
        b->setEnabled(enabled);
        b->setActive(active);
    };
    const bool insertOpen = activePanel == ZorvMobileToolbarPanel::insert;
    const bool formatOpen = activePanel == ZorvMobileToolbarPanel::format;
    // The panel toggles and the hide button stay enabled whatever the editing state, since they
    // act on the toolbar and not on the text.
    sync("zorv-mobile-toolbar-insert-toggle", true, insertOpen);
    controls[QStringLiteral("zorv-mobile-toolbar-insert-toggle")]->setLabel(insertOpen ? QStringLiteral("收起插入面板")
                                                                                         : QStringLiteral("打开插入面板"));
    sync("zorv-mobile-toolbar-bold", s.canToggleMarks, s.bold);
    sync("zorv-mobile-toolbar-italic", s.canToggleMarks, s.italic);
    sync("zorv-mobile-toolbar-underline", s.canToggleMarks, s.underline);
    sync("zorv-mobile-toolbar-strikethrough", s.canToggleMarks, s.lineThrough);
    sync("zorv-mobile-toolbar-todo", s.canSetBlockType, s.isTodo());
    sync("zorv-mobile-toolbar-ordered-list", s.canSetBlockType, s.isOrderedList());
    // A list item without a list type is shown as a bullet item.
    sync("zorv-mobile-toolbar-bullet-list", s.canSetBlockType, s.blockType == BlockType::listItem && !s.listType);
    sync("zorv-mobile-toolbar-undo", s.canUndo, false);
    sync("zorv-mobile-toolbar-redo", s.canRedo, false);
    sync("zorv-mobile-toolbar-format-toggle", true, formatOpen);
    controls[QStringLiteral("zorv-mobile-toolbar-format-toggle")]->setLabel(formatOpen ? QStringLiteral("收起格式面板")
                                                                                         : QStringLiteral("打开格式面板"));
    sync("zorv-mobile-toolbar-hide-keyboard", true, false);
}

// Collects what a panel needs from the present configuration. A built panel keeps working with
// these values, which is why setConfiguration() and setTheme() ask syncPanel() for a rebuild.
MobilePanelContext ZorvDefaultMobileToolbar::Private::panelContext() {
    MobilePanelContext c;
    c.controller = config.controller;
    c.toolbarController = config.toolbarController;
    c.state = config.toolbarController->state();
    c.theme = config.theme;
    c.actions = config.actions;
    c.items = q->effectiveToolbarItems();
    ZorvDefaultMobileToolbar *toolbar = q;
    c.actionContext = [toolbar](QWidget *context) { return toolbar->actionContext(context); };
    // The link callback is handed to panel content, so it checks that the toolbar still exists
    // before reaching into its private data.
    QPointer<ZorvDefaultMobileToolbar> guard(q);
    c.showLinkDialog = [guard](QWidget *context, const ToolbarState &state) {
        if (guard)
            guard->d->showLinkDialog(context, state);
    };
    return c;
}

// Makes the panel's widgets match activePanel. Content is built when the kind changes or when the
// caller asks; a rebuild of the same kind keeps the scroll area and its position, while update()
// passes false and leaves such a panel alone.
void ZorvDefaultMobileToolbar::Private::syncPanel(bool rebuildContent) {
    if (activePanel == ZorvMobileToolbarPanel::none) {
        if (panelScroll) {
            panelScroll->hide();
            // Deletion waits for the event loop, so a handler still running in one of the panel's
            // widgets can finish. Hiding it first takes it off the screen at once.
            panelScroll->deleteLater();
            panelScroll = nullptr;
        }
        panelSync = nullptr;
        shownPanel = ZorvMobileToolbarPanel::none;
        return;
    }
    // A panel of another kind is a fresh one, scrolled to its top.
    const bool fresh = !panelScroll || shownPanel != activePanel;
    int scrolled = 0;
    if (fresh) {
        if (panelScroll) {
            panelScroll->hide();
            panelScroll->deleteLater();
        }
        panelScroll = new QScrollArea(panelArea);
        panelScroll->setObjectName(activePanel == ZorvMobileToolbarPanel::format
                                       ? QStringLiteral("zorv-mobile-toolbar-format-panel")
                                       : QStringLiteral("zorv-mobile-toolbar-insert-panel"));
        panelScroll->setFrameShape(QFrame::NoFrame);
        panelScroll->setWidgetResizable(true);
        panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        panelScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        panelScroll->viewport()->setAutoFillBackground(false);
        panelScroll->show();
        shownPanel = activePanel;
        // A new scroll area is empty, so its content is built even if the caller did not ask for
        // it.
        rebuildContent = true;
    } else {
        scrolled = panelScroll->verticalScrollBar()->value();
    }
    if (!rebuildContent)
        return;
    const MobilePanelContext context = panelContext();
    MobilePanel panel = activePanel == ZorvMobileToolbarPanel::format ? buildMobileFormatPanel(context)
                                                                       : buildMobileInsertPanel(context);
    QWidget *content = panel.widget;
    panelSync = panel.sync;
    auto *padded = new QWidget;
    padded->setAutoFillBackground(false);
    auto *v = new QVBoxLayout(padded);
    // The bottom margin is rounded up to keep the last row clear of the bottom padding: a padding
    // of 20.3 gives 26.3 and so 27 pixels.
    v->setContentsMargins(8, 6, 8, int(std::ceil(6 + environment.bottomPadding)));
    v->addWidget(content);
    // setWidget() would delete the previous content immediately. Taking it out first passes
    // ownership here, so its deletion can be deferred.
    QWidget *old = panelScroll->takeWidget();
    if (old)
        old->deleteLater();
    panelScroll->setWidget(padded);
    // Repeated because setWidget() has just switched background filling on.
    padded->setAutoFillBackground(false);
    // The scroll bar clamps the value to its range, so shorter content ends up at its last
    // position instead of beyond it.
    panelScroll->verticalScrollBar()->setValue(scrolled);
}

// Picks the height of an open panel within the space left under the top padding and the bar. With
// a window of 800, a padding of 40 and a bar of 48, 712 is available: a known keyboard height of
// 300 gives 300, while with none known a style height of 80 is raised to 120.
double ZorvDefaultMobileToolbar::Private::effectivePanelHeight() const {
    const double available = environment.screenHeight - environment.topPadding - config.style.barHeight;
    if (available <= 0)
        return 0;
    if (keyboardHeight > 0)
        return std::clamp(keyboardHeight, 0.0, available);
    // std::clamp needs a lower bound no greater than the upper one, so the minimum of 120 applies
    // only where it fits. With 100 available the panel takes all 100.
    if (available >= 120)
        return std::clamp(config.style.panelHeight, 120.0, available);
    return available;
}

// Turns state into geometry. The height is bar, panel area and keyboard inset, and an open panel
// replaces the inset: with a bar of 48 and a keyboard of 300, the total is 348 both before and
// after the panel takes over, so the bar stays put.
void ZorvDefaultMobileToolbar::Private::relayout() {
    const double inset = environment.keyboardInset;
    const bool open = activePanel != ZorvMobileToolbarPanel::none;
    const double target = open ? effectivePanelHeight() : 0;
    // Only a new target starts or stops an animation. Calls made by the running animation find the
    // target unchanged and just apply the current height.
    if (target != areaTarget) {
        // The area grows or shrinks from its top centre; at once with a known keyboard height.
        const int duration = keyboardHeight > 0 ? 0 : config.style.panelAnimationDuration;
        lastAnimationDuration = duration;
        // Stored before the animation starts, because its valueChanged signal leads back into this
        // function, which must not see a new target again.
        areaTarget = target;
        animation->stop();
        if (duration <= 0) {
            areaHeight = target;
        } else {
            animation->setDuration(duration);
            // Starts from the height drawn now, so a panel reversed halfway, say at 120 on its way
            // to 300, shrinks from 120 without a jump.
            animation->setStartValue(areaHeight);
            animation->setEndValue(target);
            animation->start();
        }
    }
    // Waiting for areaHeight to reach 0 lets the closing animation finish before the toolbar
    // disappears.
    if (inset <= 0 && !environment.keyboardShown && !open && areaHeight <= 0) {
        bar->hide();
        panelArea->hide();
        q->setFixedHeight(0);
        return;
    }
    const int barHeight = int(std::round(config.style.barHeight));
    const int area = int(std::round(areaHeight));
    const int bottom = open ? 0 : int(std::round(std::max(0.0, inset)));
    q->setFixedHeight(barHeight + area + bottom);
    bar->setGeometry(0, 0, q->width(), barHeight);
    bar->show();
    panelArea->setGeometry(0, barHeight, q->width(), area);
    panelArea->setVisible(area > 0);
    if (panelScroll) {
        // The panel is exactly its height; the area shows what fits while it animates.
        panelScroll->setGeometry(0, 1, q->width(), std::max(0, int(std::round(target)) - 1));
    }
    q->update();
}

// Reads the environment and works out what a changed inset means for the panel. Opened over a
// keyboard of 300, a panel sees insets such as 200 and 0: at 200 the remembered height stays 300,
// and at 0 the hiding phase ends with the panel still open. A later rise to 50 closes the panel,
// because the keyboard is back.
void ZorvDefaultMobileToolbar::Private::synchronizeKeyboardInset() {
    environment = platform.environment ? platform.environment(q) : ZorvMobileToolbarEnvironment{};
    const double inset = environment.keyboardInset;
    const double last = lastKeyboardInset;
    if (inset <= 0) {
        if (last > 0 && !hidingKeyboardForPanel) {
            // Dismissed from elsewhere.
            cancelFocusRestore();
            activePanel = ZorvMobileToolbarPanel::none;
            keyboardHeight = 0;
        }
        // Reaching 0 from a positive inset ends the hiding phase. A reading of 0 after 0 changes
        // nothing, so a panel opened without an on-screen keyboard stays open.
        if (last > 0)
            hidingKeyboardForPanel = false;
    } else if (activePanel == ZorvMobileToolbarPanel::none) {
        cancelFocusRestore();
        keyboardHeight = inset;
    } else if (hidingKeyboardForPanel) {
        // The inset is growing again, so the keyboard is returning while it was meant to hide. The
        // margin of 0.5 ignores tiny fluctuations. The panel stays for this reading; the next
        // positive one takes the branch below and closes it.
        if (inset > last + 0.5) {
            hidingKeyboardForPanel = false;
            awaitingKeyboard = true;
        } else {
            // The maximum keeps the full keyboard height while the inset falls, so the panel does
            // not shrink along with the departing keyboard.
            keyboardHeight = std::max(keyboardHeight, inset);
        }
    } else {
        // The keyboard has replaced the panel.
        cancelFocusRestore();
        activePanel = ZorvMobileToolbarPanel::none;
        keyboardHeight = inset;
    }
    // Stored last, since the branches above compare against the previous value.
    lastKeyboardInset = inset;
}

// Opens the given panel, switches to it from another, or closes it if it is already open.
void ZorvDefaultMobileToolbar::Private::togglePanel(ZorvMobileToolbarPanel panel) {
    if (panel == activePanel) {
        closePanel();
        return;
    }
    // Read afresh, because the stored environment may predate the latest keyboard movement and
    // this inset becomes the panel's height.
    const ZorvMobileToolbarEnvironment now = platform.environment ? platform.environment(q) : environment;
    const double inset = now.keyboardInset;
    cancelFocusRestore();
    if (inset > 0)
        keyboardHeight = inset;
    lastKeyboardInset = inset;
    activePanel = panel;
    // Must be set before hideKeyboard() below: an inset of 0 arriving without this flag would
    // count as a dismissal and close the new panel.
    hidingKeyboardForPanel = inset > 0;
    update();
    if (platform.hideKeyboard)
        platform.hideKeyboard();
}

// Does not close the panel itself. It stays open while focus goes back to the editor, so the
// returning keyboard can take its place without a gap; synchronizeKeyboardInset() or the timeout
// then clears activePanel.
void ZorvDefaultMobileToolbar::Private::closePanel() {
    if (activePanel != ZorvMobileToolbarPanel::none) {
        hidingKeyboardForPanel = false;
        awaitingKeyboard = true;
        update();
    }
    restoreEditorFocus();
}

void ZorvDefaultMobileToolbar::Private::restoreEditorFocus() {
    // Raised directly and not through cancelFocusRestore(), which would also clear the
    // awaitingKeyboard flag that closePanel() has just set.
    const quint64 generation = ++focusRestoreGeneration;
    focusRestoreTimer = false;
    // The delayed steps hold only a weak reference, so waiting for them does not keep the private
    // data alive.
    std::weak_ptr<Private> weak = q->d;
    platform.afterFrame(q, [weak, generation] {
        const std::shared_ptr<Private> self = weak.lock();
        if (!self || self->focusRestoreGeneration != generation)
            return;
        if (self->config.controller->requestFocus()) {
            self->focusRestoreTimer = true;
            self->platform.singleShot(420, self->q, [weak, generation] {
                const std::shared_ptr<Private> s = weak.lock();
                if (!s || s->focusRestoreGeneration != generation)
                    return;
                s->focusRestoreTimer = false;
                // A keyboard that arrived in the meantime has already closed the panel and cleared
                // the flag.
                if (!s->awaitingKeyboard)
                    return;
                // No keyboard has taken over within 420 ms, so the panel is closed here. A last
                // inset of 0 also forgets the keyboard height, while one of 260 makes 260 the
                // remembered height.
                s->clearPanelState(s->lastKeyboardInset == 0);
            });
        } else {
            // No focus node: the keyboard cannot come back.
            self->clearPanelState(true);
        }
    });
}

// Closes the panel for good and abandons any pending restore. Without a reset and with no positive
// last inset, the remembered height is left as it was.
void ZorvDefaultMobileToolbar::Private::clearPanelState(bool reset) {
    cancelFocusRestore();
    activePanel = ZorvMobileToolbarPanel::none;
    hidingKeyboardForPanel = false;
    if (reset)
        keyboardHeight = 0;
    else if (lastKeyboardInset > 0)
        keyboardHeight = lastKeyboardInset;
    update();
}

// The new generation disarms steps already queued: they still run, but return at their first
// check.
void ZorvDefaultMobileToolbar::Private::cancelFocusRestore() {
    ++focusRestoreGeneration;
    focusRestoreTimer = false;
    awaitingKeyboard = false;
}

void ZorvDefaultMobileToolbar::Private::hideKeyboardAndPanel() {
    cancelFocusRestore();
    // Skips the refresh when there is no panel state to clear. The keyboard is asked to hide in
    // either case.
    if (activePanel != ZorvMobileToolbarPanel::none || keyboardHeight != 0 || hidingKeyboardForPanel) {
        activePanel = ZorvMobileToolbarPanel::none;
        keyboardHeight = 0;
        hidingKeyboardForPanel = false;
        update();
    }
    if (platform.hideKeyboard)
        platform.hideKeyboard();
}

// The dialog's result has three cases: no value leaves the link alone, an empty string is passed
// on as nullopt, and other text is passed on as the new link.
void ZorvDefaultMobileToolbar::Private::showLinkDialog(QWidget *context, const ToolbarState &state) {
    QPointer<ZorvDefaultMobileToolbar> guard(q);
    ToolbarController *tc = config.toolbarController;
    showZorvLinkEditDialog(
        context, state.linkUrl.value_or(QString()), state.linkUrl.has_value(),
        [guard, tc](const std::optional<QString> &result) {
            // Dismissed, or finished after the toolbar went: nothing changes.
            if (!guard || !result)
                return;
            tc->setLink(result->isEmpty() ? std::nullopt : result);
        },
        config.theme);
}

ZorvDefaultMobileToolbar::ZorvDefaultMobileToolbar(Configuration configuration, ZorvMobileToolbarPlatform platform,
                                                   QWidget *parent)
    : QWidget(parent), d(std::make_shared<Private>()) {
    // Both controllers are required. Q_ASSERT checks this in debug builds only, and the code below
    // uses the toolbar controller without a further test.
    Q_ASSERT(configuration.controller && configuration.toolbarController);
    setObjectName(QStringLiteral("zorv-default-mobile-toolbar"));
    d->q = this;
    d->config = std::move(configuration);
    d->platform = std::move(platform);
    // The environment and timing hooks fall back to the system ones, since they are called without
    // a usable alternative. hideKeyboard is not filled in: left empty, it means that no keyboard
    // gets hidden.
    ZorvMobileToolbarPlatform defaults = ZorvMobileToolbarPlatform::system();
    if (!d->platform.environment)
        d->platform.environment = defaults.environment;
    if (!d->platform.singleShot)
        d->platform.singleShot = defaults.singleShot;
    if (!d->platform.afterFrame)
        d->platform.afterFrame = defaults.afterFrame;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Needs q and the configuration in place, as the widgets take their parent and theme from
    // them. It must also come before the listeners, which update controls created here.
    d->build();
    d->toolbarListener = d->config.toolbarController->addListener([this] { d->stateChanged(); });
    if (d->config.registry)
        d->registryListener = d->config.registry->addListener([this] {
            // A changed registry can change the items offered, so an open panel is rebuilt and not
            // merely synchronised.
            d->syncControls();
            d->syncPanel(true);
        });
    if (QInputMethod *im = QGuiApplication::inputMethod())
        connect(im, &QInputMethod::keyboardRectangleChanged, this, [this] { environmentChanged(); });
    // Where the keyboard is the hardware one, it comes and goes with the text field's focus
    // (read once the change is done: the signal may come before the focus widget is updated).
    d->focusConnection =
        connect(qApp, &QApplication::focusChanged, this, [this] { environmentChanged(); }, Qt::QueuedConnection);
    // The first set-up: a keyboard already up gives its height at once.
    d->synchronizeKeyboardInset();
    d->update();
}

ZorvDefaultMobileToolbar::~ZorvDefaultMobileToolbar() {
    // The buttons going below clear their focus: the toolbar no longer hears of it.
    disconnect(d->focusConnection);
    d->cancelFocusRestore();
    d->animation->stop();
    // The listener number doubles as a flag, with 0 meaning none is registered. The controller
    // object must still exist here, because it is asked whether it has been disposed.
    if (d->toolbarListener && !d->config.toolbarController->isDisposed())
        d->config.toolbarController->removeListener(d->toolbarListener);
    if (d->registryListener && d->config.registry)
        d->config.registry->removeListener(d->registryListener);
    d->q = nullptr;
}

const ZorvDefaultMobileToolbar::Configuration &ZorvDefaultMobileToolbar::configuration() const { return d->config; }

// Listeners move from the old objects to the new ones before the configuration is replaced, while
// both are still at hand. Panel state is reset only if a controller changed; a new style, theme or
// item list leaves an open panel open.
void ZorvDefaultMobileToolbar::setConfiguration(Configuration configuration) {
    const bool same = configuration.controller == d->config.controller &&
                      configuration.toolbarController == d->config.toolbarController;
    if (!same) {
        if (d->toolbarListener && !d->config.toolbarController->isDisposed())
            d->config.toolbarController->removeListener(d->toolbarListener);
        d->toolbarListener = configuration.toolbarController->addListener([this] { d->stateChanged(); });
        d->cancelFocusRestore();
        d->activePanel = ZorvMobileToolbarPanel::none;
        d->keyboardHeight = 0;
        // Starts from the present inset, so the next reading is not compared with one taken under
        // the previous controllers.
        d->lastKeyboardInset = d->platform.environment ? d->platform.environment(this).keyboardInset : 0;
        d->hidingKeyboardForPanel = false;
    }
    if (configuration.registry != d->config.registry) {
        if (d->registryListener && d->config.registry)
            d->config.registry->removeListener(d->registryListener);
        d->registryListener = 0;
        if (configuration.registry)
            d->registryListener = configuration.registry->addListener([this] {
                d->syncControls();
                d->syncPanel(true);
            });
    }
    d->config = std::move(configuration);
    d->syncControls();
    // Rebuilt even for the same controllers, since the panel's content was made from the previous
    // configuration.
    d->syncPanel(true);
    d->relayout();
}

void ZorvDefaultMobileToolbar::setTheme(const EditorTheme &theme) {
    if (theme == d->config.theme)
        return;
    d->config.theme = theme;
    for (auto &[key, button] : d->controls)
        button->setTheme(theme);
    d->syncPanel(true);
    // This is QWidget::update(), a repaint of the surface and hairlines; the private update() is
    // not involved, as a theme changes no geometry here.
    update();
}

std::vector<ZorvToolbarItem> ZorvDefaultMobileToolbar::effectiveToolbarItems() const {
    return effectiveToolbarItemsOf(d->config.registry, d->config.items);
}

ZorvDefaultDesktopToolbarActionContext ZorvDefaultMobileToolbar::actionContext(QWidget *context) const {
    return {context, d->config.controller, d->config.toolbarController};
}

// The state must be reconciled with the new inset before the refresh, or the layout would still
// follow the old panel and keyboard height.
void ZorvDefaultMobileToolbar::environmentChanged() {
    d->synchronizeKeyboardInset();
    d->update();
}

ZorvMobileToolbarPanel ZorvDefaultMobileToolbar::activePanel() const { return d->activePanel; }
double ZorvDefaultMobileToolbar::keyboardHeight() const { return d->keyboardHeight; }
double ZorvDefaultMobileToolbar::lastKeyboardInset() const { return d->lastKeyboardInset; }
bool ZorvDefaultMobileToolbar::isHidingKeyboardForPanel() const { return d->hidingKeyboardForPanel; }
bool ZorvDefaultMobileToolbar::isAwaitingKeyboard() const { return d->awaitingKeyboard; }
bool ZorvDefaultMobileToolbar::hasPendingFocusRestore() const { return d->focusRestoreTimer; }
double ZorvDefaultMobileToolbar::effectivePanelHeight() const { return d->effectivePanelHeight(); }
int ZorvDefaultMobileToolbar::panelAnimationDuration() const {
    return d->keyboardHeight > 0 ? 0 : d->config.style.panelAnimationDuration;
}

// Judged by state and not by drawn height, so it can already be true while a closing panel is
// still shrinking.
bool ZorvDefaultMobileToolbar::isCollapsed() const {
    return d->environment.keyboardInset <= 0 && !d->environment.keyboardShown &&
           d->activePanel == ZorvMobileToolbarPanel::none;
}

// Space kept free below the bar for the keyboard. With an inset of 300 it is 300 without a panel
// and 0 with one, since the panel then fills that space.
double ZorvDefaultMobileToolbar::bottomPadding() const {
    if (isCollapsed())
        return 0;
    return d->activePanel == ZorvMobileToolbarPanel::none ? d->environment.keyboardInset : 0;
}

void ZorvDefaultMobileToolbar::togglePanel(ZorvMobileToolbarPanel panel) { d->togglePanel(panel); }
void ZorvDefaultMobileToolbar::closePanel() { d->closePanel(); }
void ZorvDefaultMobileToolbar::hideKeyboardAndPanel() { d->hideKeyboardAndPanel(); }

// Looks among the bar's buttons first and then through the open panel, so a bar key wins over an
// equal name in the panel. Returns null if the key is unknown or its panel is not open.
QAbstractButton *ZorvDefaultMobileToolbar::control(const QString &key) const {
    auto it = d->controls.find(key);
    if (it != d->controls.end())
        return it->second;
    if (!d->panelScroll)
        return nullptr;
    for (QAbstractButton *b : d->panelScroll->findChildren<QAbstractButton *>())
        if (b->objectName() == key)
            return b;
    return nullptr;
}

QStringList ZorvDefaultMobileToolbar::barKeys() const { return d->barKeys; }

QWidget *ZorvDefaultMobileToolbar::panelView() const { return d->panelScroll; }

QStringList ZorvDefaultMobileToolbar::panelSections() const {
    QStringList out;
    if (!d->panelScroll || !d->panelScroll->widget())
        return out;
    // Sections share one object name, and the title is read from a property on each of them.
    for (QWidget *w : d->panelScroll->widget()->findChildren<QWidget *>(QStringLiteral("zorv-mobile-panel-section")))
        out << w->property("sectionTitle").toString();
    return out;
}

QStringList ZorvDefaultMobileToolbar::panelRowKeys(const QString &row) const {
    QStringList out;
    if (!d->panelScroll || !d->panelScroll->widget())
        return out;
    QWidget *rowWidget = d->panelScroll->widget()->findChild<QWidget *>(QStringLiteral("zorv-mobile-panel-row-") + row);
    if (!rowWidget || !rowWidget->layout())
        return out;
    for (int i = 0; i < rowWidget->layout()->count(); ++i)
        if (QWidget *w = rowWidget->layout()->itemAt(i)->widget())
            out << w->objectName();
    return out;
}

int ZorvDefaultMobileToolbar::paletteColumns() const {
    if (!d->panelScroll)
        return 0;
    // The name alone is not enough: columns() exists only on the palette type, so a widget of
    // another type is passed over. Without a palette the result is 0.
    for (QWidget *w : d->panelScroll->findChildren<QWidget *>(QStringLiteral("zorv-mobile-panel-text-palette")))
        if (auto *palette = dynamic_cast<MobileTextColorPalette *>(w))
            return palette->columns();
    return 0;
}

// The height is the one relayout() has fixed, so the hint follows the toolbar as it opens and
// collapses.
QSize ZorvDefaultMobileToolbar::sizeHint() const { return QSize(360, height()); }

// Only widths are adapted here. The heights belong to relayout(), which fixes the toolbar's own
// height, and are kept so that a resize does not disturb a running animation.
void ZorvDefaultMobileToolbar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int barHeight = int(std::round(d->config.style.barHeight));
    d->bar->setGeometry(0, 0, width(), barHeight);
    d->panelArea->setGeometry(0, barHeight, width(), d->panelArea->height());
    if (d->panelScroll)
        d->panelScroll->setGeometry(0, 1, width(), d->panelScroll->height());
}

void ZorvDefaultMobileToolbar::paintEvent(QPaintEvent *) {
    if (height() <= 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), d->config.theme.surface);
    // Hairlines at the top of the bar and of the panel.
    const QColor hairline = toolbarOutlineVariant(d->config.theme);
    painter.fillRect(QRectF(0, 0, width(), 1), hairline);
    // Drawn by the toolbar itself in the row that relayout() leaves free above the panel's scroll
    // area.
    if (d->panelArea->isVisible())
        painter.fillRect(QRectF(0, d->config.style.barHeight, width(), 1), hairline);
}

// ---- the bootstrap's builder ----

ZorvDefaultMobileToolbar *ZorvEditorBootstrap::buildDefaultMobileToolbar(const ZorvDefaultMobileToolbarActions &actions,
                                                                         const EditorTheme &theme,
                                                                         QWidget *parent) const {
    // The configuration takes plain pointers from the bootstrap, and the toolbar's destructor
    // still calls the toolbar controller, so that controller has to exist until the toolbar is
    // gone.
    ToolbarController &toolbarController = requireToolbarController(ZorvDefaultToolbarKind::mobile);
    ZorvDefaultMobileToolbar::Configuration configuration;
    configuration.controller = _controller.get();
    configuration.toolbarController = &toolbarController;
    configuration.registry = _toolbarItems.get();
    configuration.actions = actions;
    configuration.style = ZorvMobileToolbarStyle{};
    configuration.showsCustomItems = true;
    configuration.theme = theme;
    // Owned by the parent under Qt's rules; without a parent the caller has to delete it.
    return new ZorvDefaultMobileToolbar(std::move(configuration), ZorvMobileToolbarPlatform::system(), parent);
}

ZorvDefaultMobileToolbar *ZorvEditorBootstrap::buildDefaultMobileToolbar(const ZorvDefaultMobileToolbarActions &actions,
                                                                         QWidget *parent) const {
    return buildDefaultMobileToolbar(actions, EditorTheme::light(), parent);
}

} // namespace zorv::richtext
