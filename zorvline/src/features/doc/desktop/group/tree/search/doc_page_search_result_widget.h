#pragma once
// One page of the sidebar's search results: a header row with the page title
// (keyword highlighted) and the number of hits, and below it, while expanded,
// one row per matching line. Clicking the header opens the page; clicking a
// line opens it and jumps to that line.
//
// The tree view makes a new controller per result on every build; a view that
// is kept and given the new controller (setController) keeps the previous
// one's collapsed state when it still shows the same page.
#include "features/doc/desktop/group/tree/search/doc_search_helper.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>

#include <optional>

class QVBoxLayout;

namespace zorv {

class ZorvDocTreeController;

class DocPageSearchResultController : public ui::MvcContextController {
    Q_OBJECT
public:
    DocPageSearchResultController(QString keyword, SearchResult result, QObject *parent = nullptr);

    QString keyword;
    SearchResult result;
    bool expanded = true;
    QPointer<ZorvDocTreeController> treeController;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    // Opens the page through the tree controller (revealed in the tree), with the hit to jump to.
    void openDocNode(const ZorvDocNode &node, std::optional<SearchItem> searchItem = std::nullopt);
    void toggleExpanded();
};

class DocPageSearchResultWidget : public ui::MvcView {
    Q_OBJECT
public:
    explicit DocPageSearchResultWidget(DocPageSearchResultController *controller, QWidget *parent = nullptr);
    DocPageSearchResultController *resultController() const;
    // 1 while collapsed, 1 + hits while expanded.
    int rowCount() const;
    // Row 0 is the page, row i the i-th hit.
    QWidget *row(int index) const;

protected:
    void build() override;

private:
    QVBoxLayout *_rows = nullptr;
    QList<QPointer<QWidget>> _rowWidgets;
};

} // namespace zorv
