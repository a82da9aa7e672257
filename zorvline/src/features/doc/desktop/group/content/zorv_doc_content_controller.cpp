/*
 * Turns document nodes into tab items and passes them to the layout controller, which manages the
 * panes. An item carries a builder that makes the rich text, mind map or drawing editor by the
 * node's type when the tab needs its page. A title stored in an editor is announced as a
 * notification from its view, and onUpdateTitle() brings it to the tab and saves the layout state.
 * When one controller replaces another, the layout controller moves to the new one, so the open
 * tabs live on.
 */
#include "features/doc/desktop/group/content/zorv_doc_content_controller.h"
#include "moc_zorv_doc_content_controller.cpp"

#include "features/doc/desktop/doc_title_display_text.h"
#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_controller.h"
#include "features/doc/desktop/update_title_notification.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/base/zorv_note_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"
#include "zorv_ui/mvc_view.h"
#include "zorv_ui/reorderable_tab_controller.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

QString openPositionText(OpenPosition position) {
    return position == OpenPosition::left ? QStringLiteral("OpenPosition.left") : QStringLiteral("OpenPosition.right");
}

namespace {

// Stands in for an editor. It is a plain widget and no MvcView, so updateTabTitle() passes over
// it.
QWidget *docContentMessage(const QString &text, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    auto *label = new DesktopText(text, [](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 14;
        s.color = DesktopLayoutTokens::neutralMutedColor(c);
        return s;
    });
    label->setObjectName(QStringLiteral("DocContentMessage"));
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label, 0, Qt::AlignCenter);
    return box;
}

// Raises the title notification of an editor's page from its view after the editor stored a new title.
template <class Controller>
void docContentForwardTitles(Controller *controller, QWidget *view, const ZorvDocNode &node) {
    QPointer<QWidget> from(view);
    // The queued connection runs this after the code that emitted the signal has returned. The
    // node is a copy from when the editor was built, so only its title is renewed here. The
    // controller is captured as a plain pointer, which relies on buildContentView() making it a
    // child of the view.
    QObject::connect(controller, &Controller::titleUpdated, view, [from, controller, node] {
        if (!from)
            return;
        UpdateTitleNotification n;
        n.docNode = node;
        n.docNode->title = controller->noteTitle();
        dispatchUpdateTitleNotification(from, n);
    }, Qt::QueuedConnection);
}

} // namespace

// The back pointer lets the layout controller reach this object; onReplace() has to set it again
// when the layout controller changes hands.
ZorvDocContentController::ZorvDocContentController(QObject *parent) : ui::MvcController(parent) {
    layoutController = new ZorvDocContentLayoutController(this);
    layoutController->contentController = this;
}

ZorvDocContentController::~ZorvDocContentController() = default;

// One static hook serves every controller. It is returned by reference so that callers can assign
// it, and an empty function leaves the normal editors in place.
ZorvDocContentController::ContentViewOverride &ZorvDocContentController::contentViewOverride() {
    static ContentViewOverride hook;
    return hook;
}

// Searches for parts of the name, and the order of the tests matters: "MindMap" gives "mind", but
// a type such as "mindtext" would give "rich" because "text" is tried earlier. A node without a
// type counts as rich text.
QString ZorvDocContentController::editorKindForType(const std::optional<QString> &docNodeType) {
    const QString type = docNodeType ? docNodeType->toLower() : QStringLiteral("richtext");
    if (type.contains(u"rich") || type.contains(u"text"))
        return QStringLiteral("rich");
    if (type.contains(u"mind"))
        return QStringLiteral("mind");
    if (type.contains(u"draw"))
        return QStringLiteral("draw");
    return QString();
}

// Unlike editorKindForType() this compares whole names, so a type that merely contains "mind" gets
// the mind map editor with the "file-text" icon. A missing type gets that icon too.
QString ZorvDocContentController::iconForType(const std::optional<QString> &docNodeType) {
    const QString type = docNodeType ? docNodeType->toLower() : QString();
    if (type == u"mindmap" || type == u"mind")
        return QStringLiteral("git-branch");
    if (type == u"drawboard" || type == u"draw")
        return QStringLiteral("brush");
    return QStringLiteral("file-text");
}

QWidget *ZorvDocContentController::buildContentView(QWidget *context, ui::TabItem &tab) {
    // A set hook takes over before the tab's data is looked at, so it also receives tabs that
    // carry no content item.
    if (const ContentViewOverride &hook = contentViewOverride())
        return hook(context, tab);
    const ZorvContentItem *item = tab.dataAs<ZorvContentItem>();
    if (!item)
        return docContentMessage(QStringLiteral("暂不支持此文档类型"), context);
    auto provider = std::make_shared<ZorvDocNoteProvider>(item->data);
    const QString kind = editorKindForType(item->data.docNodeType);
    if (kind == u"rich") {
        ZorvRichContentController::Options options;
        if (item->searchItem)
            options.searchItem = RichContentSearchItem{item->searchItem->type, item->searchItem->text,
                                                       item->searchItem->line() > 0
                                                           ? std::optional<int>(item->searchItem->line())
                                                           : std::nullopt};
        auto *controller = new ZorvRichContentController(provider, options);
        auto *view = new ZorvRichContentView(controller, context);
        // The view needs the controller in its constructor, so the controller is made first
        // without a parent. Afterwards the view owns it, and deleting the view frees both. The
        // other two editors follow the same order.
        controller->setParent(view);
        docContentForwardTitles(controller, view, item->data);
        return view;
    }
    if (kind == u"mind") {
        std::optional<MindContentSearchItem> hit;
        if (item->searchItem)
            hit = MindContentSearchItem{item->searchItem->type, item->searchItem->text, std::nullopt,
                                        item->searchItem->line() > 0 ? std::optional<int>(item->searchItem->line())
                                                                     : std::nullopt};
        auto *controller = new ZorvMindContentController(provider, hit);
        auto *view = new ZorvMindContentView(controller, context);
        controller->setParent(view);
        docContentForwardTitles(controller, view, item->data);
        return view;
    }
    if (kind == u"draw") {
        // The drawing editor is given no search hit, so a hit in a drawing just opens the page.
        auto *controller = new ZorvDrawContentController(provider);
        auto *view = new ZorvDrawContentView(controller, context);
        controller->setParent(view);
        docContentForwardTitles(controller, view, item->data);
        return view;
    }
    return docContentMessage(QStringLiteral("暂不支持此文档类型"), context);
}

// The tab id is the node's uuid, so one page has the same id wherever it is opened. The item's
// title is the display text, while the node in its data keeps the title as stored.
ZorvContentItem ZorvDocContentController::createContentItem(const ZorvDocNode &node,
                                                           std::optional<OpenPosition> position,
                                                           std::optional<SearchItem> searchItem) const {
    ZorvContentItem item;
    item.id = node.uuid;
    item.title = _docTitleDisplayText(node.title);
    item.data = node;
    item.openPosition = position;
    item.searchItem = std::move(searchItem);
    item.builder = &ZorvDocContentController::buildContentView;
    return item;
}

void ZorvDocContentController::openDocNode(const std::optional<ZorvDocNode> &node,
                                           std::optional<OpenPosition> position,
                                           std::optional<SearchItem> searchItem) {
    if (!node)
        return;
    layoutController->openContentView(createContentItem(*node, position, std::move(searchItem)));
}

// The display text goes into both the tab and the copy of the node it carries. A notification
// without a node changes no tab, but the layout state is still saved.
void ZorvDocContentController::onUpdateTitle(const UpdateTitleNotification &notification) {
    if (notification.docNode) {
        ZorvDocNode node = *notification.docNode;
        const QString title = _docTitleDisplayText(node.title);
        node.title = title;
        layoutController->setTabTitle(node.uuid, title, node);
    }
    layoutController->saveLayoutState();
}

// Pushes a title into an editor that already exists. A tab whose page is not in the cache yields a
// null pointer and is skipped, as is a page whose controller is not a ZorvNoteController.
void ZorvDocContentController::updateTabTitle(ui::ReorderableTabController *pane, const QString &tabId,
                                              const QString &title) {
    if (!pane)
        return;
    auto *view = qobject_cast<ui::MvcView *>(pane->pageCache.value(tabId).data());
    if (!view || !view->controller())
        return;
    if (auto *note = dynamic_cast<ZorvNoteController *>(view->controller())) {
        note->syncTitleController(title);
        view->controller()->updateView();
    }
}

std::optional<ZorvDocNode> ZorvDocContentController::findOpenDocNode(const QString &id) const {
    return layoutController->findOpenDocNode(id);
}

std::optional<ZorvDocNode> ZorvDocContentController::selectedDocNode() const {
    return layoutController->getSelectedDocNode();
}

void ZorvDocContentController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<ZorvDocContentController *>(previous);
    if (!old || old->layoutController == layoutController)
        return;
    // The layout controller made by this object's constructor holds nothing worth keeping and
    // gives way to the old one. Taking over the parent and clearing the old pointer matter
    // equally: the previous controller can then be deleted without taking the open tabs along.
    delete layoutController;
    layoutController = old->layoutController;
    layoutController->setParent(this);
    layoutController->contentController = this;
    old->layoutController = nullptr;
}

} // namespace zorv
