/*
 * Shows the open pages as tab panes inside a split, or a centred message while neither pane has a
 * tab. A rebuild reads both tab controllers, keeps a pane view whose controller is unchanged, and
 * remakes the split only when a view or the choice of shown panes differs. The split position is
 * the width of the right pane and lives in the split controller, so it outlasts the split widget.
 * Resizing scales that position and then raises it to the right pane's minimum; sizing that needs
 * a real width waits for the next turn of the event loop.
 */
#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_view.h"
#include "moc_zorv_doc_content_layout_view.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_controller.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "zorv_ui/reorderable_tab_bar.h"
#include "zorv_ui/reorderable_tab_view.h"
#include "zorv_ui/split_layout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The right pane is drawn at least this wide, so a divider closer to the edge would push part
// of it past the area: 300, or half an area narrower than two of them.
double docContentRightPaneMinimum(int areaWidth) { return std::min(300.0, std::max(0, areaWidth) / 2.0); }

} // namespace

namespace {

// A plain surface in a theme colour.
class DocLayoutSurface : public QWidget {
public:
    using Colour = QColor (*)(const DesktopTheme &);
    // Holds a function instead of a colour: each paint asks it again with the current theme, so a
    // theme change needs no more than update().
    explicit DocLayoutSurface(Colour colour, QWidget *parent = nullptr) : QWidget(parent), _colour(colour) {
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _colour(currentDesktopTheme()));
    }

private:
    Colour _colour;
};

QColor docStripBackground(const DesktopTheme &c) { return DesktopLayoutTokens::neutralSurfaceMixColor(c, 0.96); }
QColor docStripDivider(const DesktopTheme &c) { return DesktopLayoutTokens::neutralLineColor(c, 0.06); }

} // namespace

ZorvDocContentLayoutView::ZorvDocContentLayoutView(ZorvDocContentLayoutController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvDocContentLayoutView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
}

ZorvDocContentLayoutView::~ZorvDocContentLayoutView() = default;

// This and the two pane getters give null while the message is shown, because build() has deleted
// the widgets and the QPointers cleared themselves.
ui::SplitLayout *ZorvDocContentLayoutView::split() const { return _split; }
ui::ReorderableTabView *ZorvDocContentLayoutView::leftPane() const { return _left; }
ui::ReorderableTabView *ZorvDocContentLayoutView::rightPane() const { return _right; }
QString ZorvDocContentLayoutView::state() const { return _split ? QStringLiteral("panes") : QStringLiteral("empty"); }

ZorvDocContentLayoutController *ZorvDocContentLayoutView::layoutController() const {
    return static_cast<ZorvDocContentLayoutController *>(controller());
}

// Reuses the view that already shows this pane's controller. Otherwise it deletes the old view,
// which also clears the caller's QPointer member, so build() finds the new view different from the
// member and remakes the split.
ui::ReorderableTabView *ZorvDocContentLayoutView::paneView(ui::ReorderableTabController *pane,
                                                           ui::ReorderableTabView *current) {
    if (current && current->controller() == pane)
        return current;
    delete current;
    ui::ReorderableTabView::Settings s;
    s.tabBarBuilder = [](QWidget *, ui::ReorderableTabBar *bar) -> QWidget * {
        auto *band = new DocLayoutSurface(&docStripBackground);
        band->setObjectName(QStringLiteral("DocTabStrip"));
        band->setFixedHeight(36);
        auto *row = new QHBoxLayout(band);
        row->setContentsMargins(0, 0, 8, 0);
        row->setSpacing(0);
        row->addWidget(bar);
        return band;
    };
    auto *divider = new DocLayoutSurface(&docStripDivider);
    divider->setFixedHeight(1);
    s.divider = divider;
    // The view has no parent yet; build() hands it to the split through the split's settings.
    auto *view = new ui::ReorderableTabView(pane, s);
    view->setObjectName(QStringLiteral("DocContentPane"));
    return view;
}

// Detaches the panes before the split is deleted, because a deleted widget takes its children with
// it and build() may put the same panes into the next split.
void ZorvDocContentLayoutView::dropSplit() {
    if (_left)
        _left->setParent(nullptr);
    if (_right)
        _right->setParent(nullptr);
    if (_split) {
        layout()->removeWidget(_split);
        delete _split.data();
    }
}

void ZorvDocContentLayoutView::build() {
    ZorvDocContentLayoutController *c = layoutController();
    if (!c)
        return;
    const bool leftEmpty = c->primaryTabController->tabs.isEmpty();
    const bool rightEmpty = c->secondaryTabController->tabs.isEmpty();
    if (leftEmpty && rightEmpty) {
        dropSplit();
        // The panes were detached by dropSplit(), so nothing else deletes them and they must be
        // deleted here.
        delete _left.data();
        delete _right.data();
        // No shown arrangement has the value -1, so the next build with tabs cannot match the old
        // mode.
        _paneMode = -1;
        if (!_empty) {
            _empty = new DocLayoutSurface(&DesktopLayoutTokens::neutralSurfaceColor);
            _empty->setObjectName(QStringLiteral("DocContentEmpty"));
            auto *column = new QVBoxLayout(_empty);
            column->setAlignment(Qt::AlignCenter);
            auto *text = new DesktopText(QStringLiteral("请选择文档"), [](const DesktopTheme &t) {
                DesktopTextStyle s;
                s.size = 14;
                s.color = DesktopLayoutTokens::neutralMutedColor(t);
                return s;
            });
            column->addWidget(text, 0, Qt::AlignCenter);
            layout()->addWidget(_empty);
        }
        return;
    }
    delete _empty.data();
    // Left pane empty: only the right one; right pane empty: only the left one.
    const int mode = leftEmpty ? 1 : rightEmpty ? 2 : 0;
    // Both views are made even if one pane has no tabs; the mode decides which of them the split
    // shows. With no tabs on the left and two on the right the mode is 1, and only the right pane
    // appears.
    ui::ReorderableTabView *left = paneView(c->primaryTabController, _left);
    ui::ReorderableTabView *right = paneView(c->secondaryTabController, _right);
    const bool sameViews = left == _left && right == _right;
    // Rebuilds that change neither the views nor the mode stop here, which leaves the split widget
    // and its divider alone.
    if (_split && sameViews && mode == _paneMode)
        return;
    dropSplit();
    _left = left;
    _right = right;
    _paneMode = mode;
    ui::SplitLayout::Settings s;
    // The right pane is the primary one, so every position and minimum below is measured as its
    // width.
    s.primary = right;
    s.secondary = left;
    s.primaryPosition = ui::PrimaryPosition::right;
    ui::SplitLayoutController *split = c->splitLayoutController;
    // The split keeps its position across rebuilds; half the width the first time.
    s.primarySize = c->splitSized ? split->position : std::max(0, width()) / 2.0;
    s.primaryMinSize = docContentRightPaneMinimum(width());
    s.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
    // Scaled with the area here (resizeEvent), not by the split: a new split's first
    // passes may see no width.
    s.keepRatio = false;
    if (mode == 1)
        s.pane = ui::Pane::primary;
    else if (mode == 2)
        s.pane = ui::Pane::secondary;
    _split = new ui::SplitLayout(split, s, this);
    _split->setObjectName(QStringLiteral("DocContentSplit"));
    // Gives the split the size of this view at once, before the layout has had a chance to run.
    _split->resize(size());
    layout()->addWidget(_split);
    // At width 0 the starting size above was only 0, so the flag stays false and sizeSplitLater()
    // picks the half once there is a width.
    if (width() > 0)
        c->splitSized = true;
    sizeSplitLater();
}

void ZorvDocContentLayoutView::sizeSplitLater() {
    QPointer<ZorvDocContentLayoutView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->layoutController())
            return;
        ZorvDocContentLayoutController *c = self->layoutController();
        // A pending fraction takes precedence over the default half. Without one, a first real
        // width of 1000 puts the position at 500.
        if (!c->splitSized && self->width() > 0 && !c->pendingSplitFraction) {
            c->splitSized = true;
            c->splitLayoutController->updatePosition(self->width() / 2.0);
        }
        c->applyPendingSplit();
        // Comes last, since both steps above can leave the right pane narrower than its minimum.
        self->fitRightPane();
    });
}

// Renews the minimum for the present width and raises a smaller position to it. At width 500 the
// minimum is 250, so 200 becomes 250; at width 800 it is 300. A position of 0 or less is left as
// it is.
void ZorvDocContentLayoutView::fitRightPane() {
    ZorvDocContentLayoutController *c = layoutController();
    if (!c || !_split || width() <= 0)
        return;
    const double minimum = docContentRightPaneMinimum(width());
    _split->setPrimaryMinSize(minimum);
    ui::SplitLayoutController *split = c->splitLayoutController;
    if (split->position > 0 && split->position < minimum) {
        split->position = minimum;
        if (_split->isMounted())
            _split->layoutNow();
    }
}

void ZorvDocContentLayoutView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    // The first resize of a widget reports an old width of -1, which the test for a positive width
    // below filters out.
    const int before = event->oldSize().width();
    const int now = event->size().width();
    ZorvDocContentLayoutController *c = layoutController();
    // The right pane keeps its share of the area.
    if (c && _split && c->splitSized && before > 0 && now > 0 && before != now) {
        // A position of 400 in an area going from 1000 to 800 becomes 320. The cast keeps the
        // ratio from being cut to a whole number.
        c->splitLayoutController->position *= double(now) / before;
        fitRightPane();
        if (_split->isMounted())
            _split->layoutNow();
    }
    if (_split)
        sizeSplitLater();
}

} // namespace zorv
