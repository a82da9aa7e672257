/*
 * Shows the search hits of one page as a column of rows, with the expanded state kept in the
 * controller rather than the view. build() drops the old rows and makes new ones from the
 * controller's keyword, result and expanded flag. Clicks return through a weak pointer to the
 * controller, which either flips the flag and updates the view or has the tree controller open the
 * page. When a view is given a new controller, onDidUpdateWidget carries state over from the old
 * one.
 */
#include "features/doc/desktop/group/tree/search/doc_page_search_result_widget.h"
#include "moc_doc_page_search_result_widget.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/search/search_text_highlight_widget.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <functional>

namespace zorv {

namespace {

constexpr int kSearchRowHeight = 32;

// A dense list row: the hover colour under it, a click anywhere that no child takes.
class DocSearchResultRow : public QWidget {
public:
    DocSearchResultRow(std::function<void()> onClick, QWidget *parent) : QWidget(parent), _onClick(std::move(onClick)) {
        setFixedHeight(kSearchRowHeight);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(4, 0, 4, 0);
        box->setSpacing(0);
    }
    // The cast relies on the constructor's QHBoxLayout staying the row's layout.
    QHBoxLayout *box() const { return static_cast<QHBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, DesktopLayoutTokens::neutralSurfaceHoverColor(currentDesktopTheme()));
    }
    // paintEvent reads underMouse(), so entering and leaving must each ask for a repaint or the
    // hover colour would lag behind the pointer.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The position is relative to the row, so pressing here and releasing outside it does not
        // count as a click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onClick)
            _onClick();
    }

private:
    std::function<void()> _onClick;
};

// The number of hits on a soft pill.
class DocSearchCountPill : public QWidget {
public:
    DocSearchCountPill(int count, QWidget *parent) : QWidget(parent), _text(QString::number(count)) {
        QFont f = font();
        f.setPixelSize(scaledTextPixels(12));
        setFont(f);
        // Adding 24 leaves 12 pixels on each side of the centred number, equal to the corner
        // radius in paintEvent. A number 18 pixels wide gives a pill of 42 by 24 with half-round
        // ends.
        fitToFont(this, [this] { setFixedSize(fontMetrics().horizontalAdvance(_text) + 24, 24); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, DesktopLayoutTokens::neutralSurfaceSoftColor(c));
        p.setPen(DesktopLayoutTokens::neutralMutedColor(c));
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
};

SearchTextHighlightWidget *docSearchHighlight(const QString &keyword, const QString &text, QWidget *parent) {
    const DesktopTheme &c = currentDesktopTheme();
    SearchTextHighlightWidget::Settings s;
    s.keyword = keyword;
    s.text = text;
    s.highlightColor = colorAtAlpha(DesktopLayoutTokens::primaryColor(c), 0.18);
    s.fontSize = 14;
    s.textColor = DesktopLayoutTokens::neutralTextColor(c);
    auto *w = new SearchTextHighlightWidget(s, parent);
    // Lets clicks on the text reach the row, which holds the click handler.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The width hint is ignored so that a long line cannot widen the sidebar; the stretch of 1
    // given in build() hands the text the space left over.
    w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The colours above are computed once, so they are set again when the theme changes; keep both
    // places in step. Passing w as the context ends the connection with the widget, so the
    // captured pointer is not used after that.
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, w, [w] {
        const DesktopTheme &t = currentDesktopTheme();
        w->setColours(colorAtAlpha(DesktopLayoutTokens::primaryColor(t), 0.18), DesktopLayoutTokens::neutralTextColor(t));
    });
    return w;
}

DesktopButtonStyle docSearchArrowStyle(const DesktopTheme &c) {
    DesktopButtonStyle style = DesktopLayoutTokens::iconButtonStyle(c);
    style.fixedSize = QSizeF(24, 24);
    style.radius = 40;
    style.iconSize = 18;
    return style;
}

} // namespace

// ---- controller

DocPageSearchResultController::DocPageSearchResultController(QString keyword, SearchResult result, QObject *parent)
    : ui::MvcContextController(parent), keyword(std::move(keyword)), result(std::move(result)) {}

// A tree controller assigned beforehand is kept; only a missing one is looked up from the context
// widget.
void DocPageSearchResultController::onInitState(QWidget *ctx, ui::MvcView *view) {
    ui::MvcContextController::onInitState(ctx, view);
    if (!treeController)
        treeController = ui::findController<ZorvDocTreeController>(ctx);
}

// Keyword and result stay those of the new controller. The tree controller is taken over only if
// this one has none, and nothing is carried over when the old controller is null or of another
// type.
void DocPageSearchResultController::onDidUpdateWidget(QWidget *ctx, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(ctx, oldController);
    auto *old = dynamic_cast<DocPageSearchResultController *>(oldController);
    if (!old)
        return;
    if (!treeController)
        treeController = old->treeController;
    // The collapsed state belongs to the page shown: a view given another page's
    // result (a new search) shows that result, expanded.
    if (old->result.docNode.uuid == result.docNode.uuid)
        expanded = old->expanded;
}

// Does nothing without a tree controller. The head row passes no searchItem, so the page opens
// without a hit to jump to; the opening task is started and not awaited.
void DocPageSearchResultController::openDocNode(const ZorvDocNode &node, std::optional<SearchItem> searchItem) {
    if (!treeController)
        return;
    fireAndForget(treeController->openDocNode(node, true, std::move(searchItem)));
}

void DocPageSearchResultController::toggleExpanded() {
    // Must change before updateView(), since build() reads it to pick the arrow icon and to decide
    // whether hit rows exist.
    expanded = !expanded;
    updateView();
}

// ---- view

DocPageSearchResultWidget::DocPageSearchResultWidget(DocPageSearchResultController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    _rows = new QVBoxLayout(this);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
}

DocPageSearchResultController *DocPageSearchResultWidget::resultController() const {
    return qobject_cast<DocPageSearchResultController *>(controller());
}

int DocPageSearchResultWidget::rowCount() const { return int(_rowWidgets.size()); }

// Gives null for an index out of range and for a row that has been deleted.
QWidget *DocPageSearchResultWidget::row(int index) const {
    return index >= 0 && index < _rowWidgets.size() ? _rowWidgets[index].data() : nullptr;
}

void DocPageSearchResultWidget::build() {
    for (const QPointer<QWidget> &w : std::as_const(_rowWidgets))
        if (w) {
            // Leaves the layout at once, so that a row still waiting for deletion takes no space
            // beside the new ones.
            _rows->removeWidget(w);
            // Deferred because a rebuild can start from the arrow's own press handler, and the
            // arrow is a child of a row being dropped.
            w->deleteLater();
        }
    // Cleared before the controller check, so rowCount() is 0 when there is no controller.
    _rowWidgets.clear();
    DocPageSearchResultController *c = resultController();
    if (!c)
        return;
    QPointer<DocPageSearchResultController> owner(c);
    // The click handlers keep their own copy of the page and do not depend on the controller's
    // result staying the same.
    const ZorvDocNode node = c->result.docNode;

    auto *head = new DocSearchResultRow([owner, node] {
        if (owner)
            owner->openDocNode(node);
    }, this);
    auto *arrow = new DesktopButton({.icon = c->expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                                     .style = docSearchArrowStyle,
                                     .onPressed = [owner] {
                                         if (owner)
                                             owner->toggleExpanded();
                                     }},
                                    head);
    arrow->setObjectName(QStringLiteral("DocSearchResultArrow"));
    head->box()->addWidget(arrow);
    head->box()->addSpacing(4);
    head->box()->addWidget(docSearchHighlight(c->keyword, node.title.value_or(QString()), head), 1);
    // Counts the hits in the result, not the rows shown, so the number stays while collapsed.
    head->box()->addWidget(new DocSearchCountPill(int(c->result.items.size()), head));
    head->box()->addSpacing(8);
    _rows->addWidget(head);
    _rowWidgets.append(head);

    if (!c->expanded)
        return;
    for (const SearchItem &item : c->result.items) {
        auto *hit = new DocSearchResultRow([owner, node, item] {
            if (owner)
                owner->openDocNode(node, item);
        }, this);
        // Indents hits past the title: after the same 4 pixel margin, the title starts at 4 + 24 +
        // 4 = 32 and a hit at 4 + 40 = 44.
        hit->box()->addSpacing(40);
        hit->box()->addWidget(docSearchHighlight(c->keyword, item.text, hit), 1);
        _rows->addWidget(hit);
        _rowWidgets.append(hit);
    }
}

} // namespace zorv
