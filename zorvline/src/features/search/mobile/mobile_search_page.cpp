/*
 * Runs the phone search: a page with a keyword field, type tabs and result cards, a filter drawer
 * that slides over it, and the controllers behind both. The search controller holds keyword, type,
 * tag, date and results; the filter controller adds the tag list and passes each choice on to it.
 * Taps change a controller, and build() then brings the widgets in line with the new state. The
 * page is made once and adjusted in build(), while the drawer is emptied and filled again each
 * time. At the end the route "/mobile/search" turns its arguments into a controller and a page.
 */
#include "features/search/mobile/mobile_search_page.h"
#include "moc_mobile_search_page.cpp"
#include "kit/theme/text_scale.h"

#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "core/utils/zorv_date_utils.h"
#include "parts/note_previews/mind_map_card.h"
#include "parts/note_previews/mind_map_card_controller.h"
#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "parts/tags/tag_popup_controller.h"
#include "kit/settings/settings_controls.h"
#include "kit/mobile/mobile_drawer_layer.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_day_picker.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/search/search_text_highlight_widget.h"
#include "kit/table/scheme_colors.h"
#include "zorv_ui/drop_menu.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

// ---- search controller ----

MobileSearchController::MobileSearchController(std::optional<QString> keyword, std::optional<QString> tag,
                                               std::optional<QString> type, std::optional<QDate> date, QObject *parent)
    : GlobalSearchController(std::move(tag), std::move(type),
                             date && date->isValid() ? std::optional<Moment>(Moment::local(date->year(), date->month(), date->day()))
                                                     : std::nullopt,
                             parent) {
    // The text is in place before the page binds its field, so a keyword given by the route
    // already shows when the page is made and the clear icon starts visible. Outer blanks go: "
    // abc " becomes "abc".
    if (keyword)
        keywordController()->setText(keyword->trimmed());
}

// The filter is a moment in time, so it must be read in local time to give back the day that was
// picked. At UTC+8, midnight of 5 March is 16:00 of 4 March in UTC; without toLocal() the day
// could come out one too early.
std::optional<QDate> MobileSearchController::date() const {
    if (!dateFilter)
        return std::nullopt;
    const Moment local = dateFilter->toLocal();
    return QDate(local.year(), local.month(), local.day());
}

// Turns a calendar day into local midnight, the form the base controller filters by. An absent or
// invalid day clears the filter. The qualified name matters: with nullopt, a plain
// updateDateFilter call could resolve to this method again and recurse.
void MobileSearchController::updateDateFilter(const std::optional<QDate> &day) {
    if (day && day->isValid())
        GlobalSearchController::updateDateFilter(Moment::local(day->year(), day->month(), day->day()));
    else
        GlobalSearchController::updateDateFilter(std::nullopt);
}

void MobileSearchController::removeFocus() {
    if (focusTarget && focusTarget->hasFocus())
        focusTarget->clearFocus();
    // isAncestorOf() is false for the widget itself, so the target was handled above and this
    // covers a child of it that holds the focus. A focus elsewhere in the application is left
    // alone.
    if (QWidget *focused = QApplication::focusWidget(); focused && focusTarget && focusTarget->isAncestorOf(focused))
        focused->clearFocus();
}

QString MobileSearchController::placeholder() const {
    return hasTagFilter() ? QStringLiteral("可输入关键字以缩小范围") : QStringLiteral("请输入搜索关键词");
}

// The date leads the line and the tag is added to it, so a tag filter without a date gives an
// empty text. build() relies on the same rule: it shows the strip just when a date is set.
QString MobileSearchController::filterLine() const {
    if (!dateFilter)
        return QString();
    QString line = QStringLiteral("日期：") + dayText();
    if (hasTagFilter())
        line += QStringLiteral(" · ") + QStringLiteral("标签：") + *tag;
    return line;
}

// Each kind of result has its own target and its own id to check; a result whose id is empty opens
// nothing. It is static and takes the widget to navigate from, so a card can call it with its page
// and needs no controller of its own.
void MobileSearchController::openResult(QWidget *context, const search::SearchResultPtr &result) {
    if (!result || !context)
        return;
    if (auto *n = dynamic_cast<const search::NoteSearchResult *>(result.get())) {
        NavigationHelper::navigateToMobileNoteDetail(context, n->note().uuid);
    } else if (auto *d = dynamic_cast<const search::DocSearchResult *>(result.get())) {
        const ZorvDocNodeContent &content = d->docContent();
        // The group id is part of the route's path, so without one there is no page to push. The
        // node id is just an argument: when it is absent an empty string goes along and the group
        // is still opened.
        if (content.docGroupId && !content.docGroupId->isEmpty())
            Routes::of(context).push(QStringLiteral("/mobile/doc/group/") + *content.docGroupId,
                                     QVariantMap{{QStringLiteral("docNodeId"), content.docNodeId.value_or(QString())}});
    } else if (auto *t = dynamic_cast<const search::TaskSearchResult *>(result.get())) {
        if (!t->data().uuid.isEmpty())
            NavigationHelper::navigateToTaskDetail(context, t->data().uuid, true);
    } else if (auto *i = dynamic_cast<const search::TaskNodeSearchResult *>(result.get())) {
        // A task item has no page of its own here: it opens the task it belongs to, by the item's
        // taskId and not by an id of the item.
        const ZorvTaskNode &node = i->taskNode();
        if (node.taskId && !node.taskId->isEmpty())
            NavigationHelper::navigateToTaskDetail(context, *node.taskId, true);
    }
}

// Called with the controller this one replaces; another type of controller, or this one itself, is
// ignored. The focus target has to be carried over because buildSearchBar() sets it once, when the
// page is made, so a later controller would have nothing for removeFocus() to work on.
void MobileSearchController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<MobileSearchController *>(previous);
    if (!old || old == this)
        return;
    takeOver(*old);
    focusTarget = old->focusTarget;
    updateView();
}

// Nothing to do for this page: the task is complete as soon as it is awaited.
QCoro::Task<> MobileSearchController::syncAll() { co_return; }

// ---- filter controller ----

MobileSearchFilterController::MobileSearchFilterController(MobileSearchController *search, QObject *parent)
    : ui::MvcController(parent), searchController(search), _tagController(new TagPopupController(nullptr, std::nullopt, this)) {
    // Loading is on from the start, so a drawer built before the first load has begun shows the
    // progress ring and not the "暂无标签" text. The tag controller made above has no kind yet; the
    // first initTagsIfNeeded() puts one with a kind in its place.
    setIsLoading(true);
}

// Maps the selected tab to the kind name the tag list is loaded by. Whatever is neither doc nor
// task, and also a search controller that is gone, counts as "note".
QString MobileSearchFilterController::currentTagType() const {
    const QString type = searchController ? searchController->selectedType : search::SearchTypeLabel::note;
    if (type == search::SearchTypeLabel::doc)
        return QStringLiteral("doc");
    if (type == search::SearchTypeLabel::task)
        return QStringLiteral("task");
    return QStringLiteral("note");
}

void MobileSearchFilterController::syncSelectedTags() {
    _tagController->setSelectTags(searchController && searchController->tag ? *searchController->tag : QString());
}

// Gives the load of the current kind's tags, starting one if needed. An unforced call for the kind
// already tracked returns the same load, running or done, and just refreshes the marks. A change
// of kind, or force, starts over: after a switch from notes to docs, "note" no longer equals
// "doc", so a new tag controller and a new load are made.
std::shared_ptr<MobileSearchTagLoad> MobileSearchFilterController::initTagsIfNeeded(bool force) {
    const QString kind = currentTagType();
    if (!force && _tagLoad && _tagLoadType == kind) {
        _tagController->type = kind;
        syncSelectedTags();
        return _tagLoad;
    }
    if (force || _tagLoadType != kind) {
        // A new kind gets a new controller. The refresh already running for the old kind works on
        // the old object, so tags that arrive late cannot end up in the list of the new kind.
        _tagController->deleteLater();
        _tagController = new TagPopupController(nullptr, kind, this);
    } else {
        _tagController->type = kind;
    }
    syncSelectedTags();
    _tagLoadType = kind;
    setIsLoading(true);
    updateView();
    auto load = std::make_shared<MobileSearchTagLoad>();
    _tagLoad = load;
    // Watched before the refresh starts: a refresh that completes without suspending calls
    // finish() during fireAndForget, and the signal has to find its listener by then.
    watch(load, kind);
    // The load ends the tracking whether it worked or not.
    QPointer<TagPopupController> tags(_tagController);
    fireAndForget([tags, load]() -> QCoro::Task<> {
        // A failed refresh is swallowed so that finish() still runs; otherwise the loading state
        // would last for good. The drawer then shows whatever tags the controller has, or "暂无标签"
        // when there are none.
        try {
            if (tags)
                co_await tags->refresh();
        } catch (...) {
        }
        load->finish();
    });
    return load;
}

void MobileSearchFilterController::watch(const std::shared_ptr<MobileSearchTagLoad> &load, const QString &kind) {
    // Held weakly, because the callback is stored in a connection of the load itself: a shared
    // pointer in it would keep a load that does not finish alive through its own connection.
    const std::weak_ptr<MobileSearchTagLoad> weak = load;
    auto end = [this, weak, kind] {
        // Only the tracked load of the kind still shown ends the loading state.
        const std::shared_ptr<MobileSearchTagLoad> l = weak.lock();
        // Example: the kind changes from note to doc while the note tags load. _tagLoad is then
        // the doc load, so when the note load finishes it is not the tracked one, and the ring
        // stays until the doc tags are there.
        if (!l || l != _tagLoad || _tagLoadType != kind)
            return;
        setIsLoading(false);
        updateView();
    };
    // A load that is already done sends no further signal, so its end is handled at once. This
    // matters when onReplace() takes over a load from another controller.
    if (load->done) {
        end();
        return;
    }
    // The controller is the connection's context, so a controller that is destroyed first is not
    // called back.
    connect(load.get(), &MobileSearchTagLoad::finished, this, end, Qt::SingleShotConnection);
}

// The search filters by one tag while the tag controller holds a list, so after the toggle the
// list is cut down to its first entry. An empty list gives no filter at all. A blank tag, or a
// search controller that is gone, changes nothing.
void MobileSearchFilterController::selectTag(const QString &raw) {
    const QString tag = raw.trimmed();
    if (tag.isEmpty() || !searchController)
        return;
    _tagController->toggleTag(tag);
    const QStringList picked = _tagController->selectTags;
    const std::optional<QString> first = picked.isEmpty() ? std::nullopt : std::optional<QString>(picked.first());
    _tagController->setSelectTags(first.value_or(QString()));
    searchController->updateTagFilter(first);
    // Reads the tag back from the search controller, so that the chip marked in the drawer is the
    // tag the search really filters by.
    syncSelectedTags();
    updateView();
}

void MobileSearchFilterController::clearTagFilter() {
    _tagController->setSelectTags(QString());
    if (searchController)
        searchController->updateTagFilter(std::nullopt);
    updateView();
}

// The search controller decides what the day means, so an absent or invalid one clears the filter
// there. The view is updated even without a search controller.
void MobileSearchFilterController::updateDateFilter(const std::optional<QDate> &day) {
    if (searchController)
        searchController->updateDateFilter(day);
    updateView();
}

void MobileSearchFilterController::setTaskSearchMode(const QString &mode) {
    if (searchController)
        searchController->setTaskSearchMode(mode);
    updateView();
}

void MobileSearchFilterController::onInit(QWidget *, ui::MvcView *) { initTagsIfNeeded(); }

// Takes the tag list and a running load from the controller being replaced, so that the drawer
// neither empties nor loads the same tags twice. That holds while the kind is unchanged; otherwise
// the tags are loaded anew.
void MobileSearchFilterController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<MobileSearchFilterController *>(previous);
    if (!old || old == this)
        return;
    setIsLoading(old->isLoading());
    _tagController->deleteLater();
    _tagController = old->_tagController;
    // The order of these steps settles ownership: this controller's own tag controller is dropped,
    // the old one's is adopted so that it does not die with its former parent, and the old
    // controller gets a new one so that its pointer does not refer to the object given away.
    _tagController->setParent(this);
    old->_tagController = new TagPopupController(nullptr, std::nullopt, old);
    _tagLoad = old->_tagLoad;
    _tagLoadType = old->_tagLoadType;
    syncSelectedTags();
    if (_tagLoadType == currentTagType()) {
        updateView();
        // The old controller's callback is bound to the old controller and would clear the loading
        // state there, so a load still running has to be watched again from here.
        if (isLoading() && _tagLoad)
            watch(_tagLoad, *_tagLoadType);
    } else {
        // The type tab changed: the drawer lists the tags of the searched kind.
        initTagsIfNeeded(true);
    }
}

// ---- pieces ----

namespace {

QColor searchColor(const ArgbColor &c, std::optional<double> alpha = std::nullopt) { return schemeColor(c, alpha); }

// Starts from the application's font, so the family stays the user's and just size and weight are
// replaced. Callers give the unscaled size; the text scale is applied here.
QFont searchFont(double size, QFont::Weight weight = QFont::Normal) {
    QFont f = QApplication::font();
    f.setPixelSize(scaledTextPixels(size));
    f.setWeight(weight);
    return f;
}

MobileKitText *searchText(const QString &text, double size, QFont::Weight weight, const QColor &color, int lines = 1) {
    auto *t = new MobileKitText(text, MobileTextStyle::bodyMedium, false, MobileKitText::Role::custom, lines);
    t->setTextFont(searchFont(size, weight));
    t->setColor(color);
    return t;
}

// A rounded, tappable box of one colour (chips, tabs, buttons of the page).
class MobileSearchBox : public QWidget {
public:
    MobileSearchBox(QColor fill, double radius, std::function<void()> onTap, QColor border = Qt::transparent)
        : _fill(fill), _border(border), _radius(radius), _onTap(std::move(onTap)) {
        // Without a callback the box is plain decoration: no hand cursor, and its presses and
        // releases go on to the parent through QWidget's handlers, which ignore them. The
        // description box of a result card depends on this, so that a tap on it opens the card.
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }
    void setFill(QColor fill) {
        _fill = fill;
        update();
    }
    QColor fill() const { return _fill; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Drawn half a pixel inside, as a 1 pixel pen is centred on the path: from 0.5 it covers 0
        // to 1, one full pixel. On the bare rectangle, half of the border would be cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
        p.fillPath(path, _fill);
        if (_border.alpha() > 0) {
            p.setPen(QPen(_border, 1));
            p.drawPath(path);
        }
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (!_onTap)
            return QWidget::mousePressEvent(e);
        // Just the left button arms the box. With a callback set the press is accepted here
        // whatever the button, so the card below a tag chip does not see it and is not opened
        // along with the chip's action.
        _pressed = e->button() == Qt::LeftButton;
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The flag is cleared before anything else, so one press gives at most one call. A release
        // outside the box cancels the tap.
        if (!std::exchange(_pressed, false))
            return QWidget::mouseReleaseEvent(e);
        if (rect().contains(e->position().toPoint()) && _onTap) {
            // Called through a copy: the callback may lead to this box being destroyed, and the
            // function with its captures must live until it returns. No member is touched after
            // the call.
            const std::function<void()> call = _onTap;
            call();
        }
    }

private:
    QColor _fill, _border;
    double _radius;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// An icon that takes taps.
QWidget *searchIconButton(const QString &icon, const QColor &color, double size, std::function<void()> onTap,
                          const QString &tooltip = QString()) {
    auto *box = new MobileSearchBox(Qt::transparent, size, std::move(onTap));
    // 8 pixels of margin on each side are added to the icon, so that the area to tap is larger
    // than what is drawn: a 20 pixel icon gives a box of 36 by 36.
    box->setFixedSize(int(size + 16), int(size + 16));
    if (!tooltip.isEmpty())
        box->setToolTip(tooltip);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(mobileAdaptiveIcon(icon, color, size));
    return box;
}

// Empties a layout together with the layouts nested in it. Deleting a layout leaves its widgets
// alive under their parent, so each widget has to be deleted by itself. deleteLater() is used
// because a tap on one of these very widgets can be what led here.
void clearSearchLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *inner = item->layout())
            clearSearchLayout(inner);
        delete item;
    }
}

} // namespace

// ---- result card ----

std::optional<QString> MobileSearchResultCard::mindMapPreviewData(const search::SearchResult &result) {
    auto isMind = [](const std::optional<QString> &type) {
        return type && (*type == QStringLiteral("mindmap") || *type == QStringLiteral("mind"));
    };
    if (auto *n = dynamic_cast<const search::NoteSearchResult *>(&result)) {
        if (!isMind(n->note().noteType))
            return std::nullopt;
        return n->note().previewContent.value_or(QStringLiteral("{}"));
    }
    if (auto *d = dynamic_cast<const search::DocSearchResult *>(&result)) {
        const ZorvDocNodeContent &c = d->docContent();
        if (!isMind(c.docNodeType))
            return std::nullopt;
        // A stored preview goes first, even when it is empty; the full node content is used just
        // when there is no preview value at all.
        if (c.previewContent)
            return *c.previewContent;
        return c.docNodeContent.value_or(QStringLiteral("{}"));
    }
    return std::nullopt;
}

// Builds all the card's widgets once from the result and the page's current keyword. There is no
// way to show another result in the same card: the page makes new cards when the results or the
// keyword change.
MobileSearchResultCard::MobileSearchResultCard(search::SearchResultPtr result, MobileSearchPage *page, QWidget *parent)
    : QWidget(parent), _result(std::move(result)), _page(page) {
    setObjectName(QStringLiteral("MobileSearchResultCard"));
    setCursor(Qt::PointingHandCursor);
    // The colours are taken through the page because the page makes its cards without a parent, so
    // at this point the card is not yet part of its widget tree.
    const ColorScheme s = schemeOf(page);
    const search::SearchResult &r = *_result;
    const bool task = r.kind() == search::SearchResult::Kind::task || r.kind() == search::SearchResult::Kind::taskNode;
    const std::optional<QString> mindData = mindMapPreviewData(r);
    const bool mind = mindData.has_value();
    const bool note = r.kind() == search::SearchResult::Kind::note;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 6, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    // The kind icon.
    QColor iconColor = searchColor(s.secondary);
    QString icon = QStringLiteral("file");
    // The order decides: a mind-map note is both a mind map and a note, and testing the map first
    // gives it "git-fork" and not "file-text". A document that is no mind map keeps the "file"
    // icon set above.
    if (task) {
        icon = QStringLiteral("list-checks");
        iconColor = searchColor(s.tertiary);
    } else if (mind) {
        icon = QStringLiteral("git-fork");
        iconColor = searchColor(s.secondary);
    } else if (note) {
        icon = QStringLiteral("file-text");
        iconColor = searchColor(s.primary);
    }
    MobileIconBox::Settings box;
    box.icon = icon;
    box.iconColor = iconColor;
    box.size = 36;
    box.iconSize = 20;
    header->addWidget(new MobileIconBox(box), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto *name = searchText(r.title().isEmpty() ? QStringLiteral("未命名") : r.title(), 15, QFont::DemiBold, searchColor(s.onSurface));
    name->setObjectName(QStringLiteral("MobileSearchResultName"));
    // The title's own width is ignored, so a long title takes what the row has left and does not
    // push the pill and the menu button out of the card.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameRow->addWidget(name, 1);
    const QString label = r.typeLabel();
    QColor chipColor = searchColor(s.primary);
    if (label == search::SearchTypeLabel::doc)
        chipColor = searchColor(s.secondary);
    else if (label == search::SearchTypeLabel::task || label == search::SearchTypeLabel::taskNode)
        chipColor = searchColor(s.tertiary);
    MobileStatusPill::Settings pill;
    pill.label = label;
    pill.color = chipColor;
    nameRow->addWidget(new MobileStatusPill(std::move(pill)), 0, Qt::AlignVCenter);
    texts->addLayout(nameRow);
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(4);
    const QColor muted = searchColor(s.onSurfaceVariant);
    timeRow->addWidget(mobileAdaptiveIcon(QStringLiteral("clock"), muted, 13));
    timeRow->addWidget(searchText(r.createTime() ? ZorvDateUtils::formatDateTime(r.createTime()) : QStringLiteral("--"), 12,
                                  QFont::Normal, muted));
    if (task) {
        const bool done = r.isCompleted();
        const QColor mark = done ? QColor(0xFF2E7D32) : QColor(0xFFD32F2F);
        timeRow->addSpacing(8);
        timeRow->addWidget(mobileAdaptiveIcon(done ? QStringLiteral("circle-check") : QStringLiteral("circle"), mark, 13));
        auto *state = searchText(done ? QStringLiteral("已完成") : QStringLiteral("未完成"), 12, QFont::Normal, mark);
        state->setObjectName(QStringLiteral("MobileSearchCompletion"));
        timeRow->addWidget(state);
    }
    timeRow->addStretch(1);
    texts->addLayout(timeRow);
    header->addLayout(texts, 1);
    QPointer<MobileSearchResultCard> self(this);
    _more = searchIconButton(QStringLiteral("ellipsis-vertical"), muted, 18, [self] {
        if (self)
            fireAndForget(self->openMenu());
    });
    _more->setObjectName(QStringLiteral("MobileSearchMore"));
    header->addWidget(_more, 0, Qt::AlignTop);
    column->addLayout(header);

    if (mind) {
        // A mind map never shows the description; an empty preview shows nothing.
        if (!mindData->isEmpty()) {
            std::optional<Moment> updated;
            if (auto *n = dynamic_cast<const search::NoteSearchResult *>(&r))
                updated = n->note().updateTime;
            else if (auto *d = dynamic_cast<const search::DocSearchResult *>(&r))
                updated = d->docContent().updateTime;
            auto *controller = new MindMapCardController(*mindData, r.title(), updated);
            auto *card = new MindMapCard(controller, 180);
            // The controller is made without a parent because the card needs it first; handing it
            // to the card afterwards makes both go together when this result card is deleted.
            controller->setParent(card);
            card->setObjectName(QStringLiteral("MobileSearchMindMap"));
            card->setMaximumHeight(180);
            card->setMinimumHeight(120);
            _preview = card;
            column->addWidget(card);
        }
    } else {
        // The empty callback makes this a passive box: taps on the description reach the card and
        // open the result.
        auto *holder = new MobileSearchBox(searchColor(s.surfaceContainerHighest, 0.45), 8, {});
        holder->setObjectName(QStringLiteral("MobileSearchDescription"));
        auto *holderRow = new QVBoxLayout(holder);
        holderRow->setContentsMargins(10, 8, 10, 8);
        const QString keyword = page && page->searchController() ? page->searchController()->keyword() : QString();
        const QString description = r.description();
        // The text is kept as a property because three different widgets may show it: the
        // placeholder, the highlighted text or the plain text. descriptionText() reads it from
        // here whichever was made.
        holder->setProperty("text", description.isEmpty() ? QStringLiteral("暂无描述") : description);
        if (description.isEmpty()) {
            holderRow->addWidget(searchText(QStringLiteral("暂无描述"), 12, QFont::Normal, searchColor(s.onSurface, 0.5)));
        } else if (!keyword.isEmpty()) {
            SearchTextHighlightWidget::Settings h;
            h.keyword = keyword;
            h.text = description;
            h.highlightColor = searchColor(s.primary, 0.3);
            h.textColor = searchColor(s.onSurface);
            h.fontSize = 14;
            h.maxLines = 4;
            h.leadInLength = 50;
            holderRow->addWidget(new SearchTextHighlightWidget(std::move(h)));
        } else {
            holderRow->addWidget(searchText(description, 12, QFont::Normal, searchColor(s.onSurface, 0.7), 4));
        }
        _description = holder;
        column->addWidget(holder);
    }

    const QStringList tags = r.tags();
    if (!tags.isEmpty()) {
        auto *chips = new QWidget;
        auto *wrap = new SettingsWrapLayout(chips, 6, 6);
        wrap->setContentsMargins(0, 0, 8, 0);
        for (const QString &t : tags) {
            // The chip holds the page weakly and owns its tag text, so it does not depend on the
            // card or the list it was made from. A tap narrows the search to that tag.
            QPointer<MobileSearchPage> owner(page);
            auto *chip = new MobileSearchBox(searchColor(s.primary, 0.1), 10, [owner, t] {
                if (owner && owner->searchController())
                    owner->searchController()->updateTagFilter(t);
            });
            chip->setObjectName(QStringLiteral("MobileSearchResultTag"));
            chip->setProperty("tag", t);
            auto *chipRow = new QHBoxLayout(chip);
            chipRow->setContentsMargins(8, 3, 8, 3);
            auto *text = searchText(QStringLiteral("#") + t, 11, QFont::Normal, searchColor(s.primary));
            text->setMaximumWidth(200);
            chipRow->addWidget(text);
            wrap->addWidget(chip);
            _tagChips << chip;
        }
        column->addWidget(chips);
    }
}

// Empty for a mind map, which has no description box; "暂无描述" for another result without a
// description.
QString MobileSearchResultCard::descriptionText() const {
    return _description ? _description->property("text").toString() : QString();
}

// These texts are both what the menu shows and what runMenuEntry() compares with, so an entry
// changed here has to be changed there too, or its tap does nothing. Sending to an employee is
// offered for notes alone.
QStringList MobileSearchResultCard::menuEntries() const {
    QStringList out{QStringLiteral("打开详情"), QStringLiteral("复制标题")};
    if (_result->kind() == search::SearchResult::Kind::note)
        out << QStringLiteral("发送到AI员工");
    return out;
}

void MobileSearchResultCard::runMenuEntry(const QString &entry) {
    if (!_page)
        return;
    if (entry == QStringLiteral("打开详情")) {
        MobileSearchController::openResult(_page, _result);
    } else if (entry == QStringLiteral("复制标题")) {
        QApplication::clipboard()->setText(_result->title());
        SettingsToast::show(_page, QStringLiteral("标题已复制"));
    } else if (entry == QStringLiteral("发送到AI员工")) {
        auto *n = dynamic_cast<const search::NoteSearchResult *>(_result.get());
        if (!n)
            return;
        // The whole note: the search's record holds only the start of its texts.
        QPointer<MobileSearchPage> page(_page);
        QPointer<MobileSearchController> owner(_page->searchController());
        // Copied out of the result: the card may be replaced by newer results while the whole note
        // is being fetched.
        const ZorvNote found = n->note();
        fireAndForget([page, owner, found]() -> QCoro::Task<> {
            if (!owner)
                co_return;
            const ZorvNote note = co_await owner->wholeNote(found);
            // Looked at again after the wait: if the page was closed while the note was fetched,
            // no dialog opens.
            if (page)
                co_await SendToEmployeeDialog::show(page, note);
        });
    }
}

QCoro::Task<> MobileSearchResultCard::openMenu() {
    QPointer<MobileSearchResultCard> self(this);
    QList<ui::DropMenu> items;
    for (const QString &entry : menuEntries())
        items << ui::DropMenu::text(entry, [self, entry](QWidget *row) {
            // The menu is closed before the entry runs, since the entry may open another page or a
            // dialog. The card is checked after that, as new results can remove it while its menu
            // is open.
            ui::hideDropMenu(row);
            if (self)
                self->runMenuEntry(entry);
        });
    ui::DropMenuOptions options;
    options.modal = true;
    options.offset = QPointF(-8, -56);
    QPointer<QWidget> anchor(_more);
    co_await ui::showDropMenu(anchor, items, editor::Alignment::bottomRight, 48, 180, options);
}

void MobileSearchResultCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme s = schemeOf(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, _pressed ? searchColor(s.surfaceContainerHighest) : searchColor(s.surface, 0.96));
    p.setPen(QPen(searchColor(s.outlineVariant, 0.6), 1));
    p.drawPath(path);
}

void MobileSearchResultCard::mousePressEvent(QMouseEvent *e) {
    _pressed = e->button() == Qt::LeftButton;
    update();
}

void MobileSearchResultCard::mouseReleaseEvent(QMouseEvent *e) {
    // A tap counts when the left button went down on this card and came up inside it. The flag is
    // cleared before the repaint, so the card goes back to its normal colour even when the finger
    // was moved away and nothing is opened.
    if (!std::exchange(_pressed, false))
        return;
    update();
    if (rect().contains(e->position().toPoint()) && _page)
        MobileSearchController::openResult(_page, _result);
}

// ---- filter drawer ----

MobileSearchFilterDrawer::MobileSearchFilterDrawer(MobileSearchFilterController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileSearchFilterDrawer"));
    // This outer layout stays for the drawer's whole life: build() clears it and adds to it
    // through layout(), so it has to exist before the first build.
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

MobileSearchFilterController *MobileSearchFilterDrawer::filterController() const {
    return qobject_cast<MobileSearchFilterController *>(controller());
}

// Gives the chip for a tag, or null when the tag is not listed. The widget belongs to the current
// build; the next one replaces it.
QWidget *MobileSearchFilterDrawer::chip(const QString &tag) const {
    for (const auto &c : _chips)
        if (c.first == tag)
            return c.second;
    return nullptr;
}

QStringList MobileSearchFilterDrawer::chipTexts() const {
    QStringList out;
    for (const auto &c : _chips)
        out << c.first;
    return out;
}

void MobileSearchFilterDrawer::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), searchColor(schemeOf(this).surface)); }

void MobileSearchFilterDrawer::build() {
    MobileSearchFilterController *c = filterController();
    if (!c)
        return;
    MobileSearchController *search = c->searchController;
    const ColorScheme s = schemeOf(this);
    // Every build starts from nothing, so the pointers and flags of the last one are reset
    // together with its widgets. Pointers left over would refer to widgets that are about to be
    // deleted, such as a clear button for a date no longer set.
    clearSearchLayout(layout());
    _chips.clear();
    _modes.clear();
    _clearDate = _clearTag = nullptr;
    _spinner = _noTags = false;
    QPointer<MobileSearchFilterController> owner(c);
    QPointer<MobileSearchFilterDrawer> self(this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(searchText(QStringLiteral("筛选"), 18, QFont::DemiBold, searchColor(s.onSurface)), 1);
    header->addWidget(searchIconButton(QStringLiteral("x"), searchColor(s.onSurfaceVariant), 20, [self] {
        if (self && self->onClose)
            self->onClose();
    }));
    column->addLayout(header);

    // The date.
    column->addWidget(searchText(QStringLiteral("日期"), 14, QFont::DemiBold, searchColor(s.onSurface)));
    auto *dateRow = new QHBoxLayout;
    dateRow->setSpacing(8);
    _dateText = search && search->hasDateFilter() ? search->dayText() : QStringLiteral("选择日期");
    auto *date = new MobileSearchBox(searchColor(s.surfaceContainerHighest, 0.6), 10, [self] {
        if (self && self->onPickDate)
            self->onPickDate();
    });
    date->setObjectName(QStringLiteral("MobileSearchDateButton"));
    auto *dateInner = new QHBoxLayout(date);
    dateInner->setContentsMargins(12, 10, 12, 10);
    dateInner->setSpacing(8);
    dateInner->addWidget(mobileAdaptiveIcon(QStringLiteral("calendar"), searchColor(s.primary), 18));
    dateInner->addWidget(searchText(_dateText, 14, QFont::Normal, searchColor(s.onSurface)), 1);
    _date = date;
    dateRow->addWidget(date, 1);
    if (search && search->hasDateFilter()) {
        _clearDate = searchIconButton(QStringLiteral("x"), searchColor(s.onSurfaceVariant), 16, [owner] {
            if (owner)
                owner->clearDateFilter();
        }, QStringLiteral("清除日期"));
        _clearDate->setObjectName(QStringLiteral("MobileSearchClearDate"));
        dateRow->addWidget(_clearDate);
    }
    column->addLayout(dateRow);

    // The tags.
    auto *tagHeader = new QHBoxLayout;
    tagHeader->addWidget(searchText(QStringLiteral("标签"), 14, QFont::DemiBold, searchColor(s.onSurface)), 1);
    if (c->hasTagFilter()) {
        auto *clear = new MobileSearchBox(Qt::transparent, 6, [owner] {
            if (owner)
                owner->clearTagFilter();
        });
        auto *clearRow = new QHBoxLayout(clear);
        clearRow->setContentsMargins(6, 2, 6, 2);
        clearRow->addWidget(searchText(QStringLiteral("清除"), 13, QFont::Normal, searchColor(s.primary)));
        clear->setObjectName(QStringLiteral("MobileSearchClearTag"));
        _clearTag = clear;
        tagHeader->addWidget(clear);
    }
    column->addLayout(tagHeader);
    TagPopupController *tags = c->tagController();
    // The ring shows just while there is nothing to list. Loading with 0 tags gives the ring,
    // loading with 5 tags shows those 5, and 0 tags after the load give "暂无标签".
    if (c->isLoading() && tags->filteredTags.isEmpty()) {
        _spinner = true;
        column->addWidget(new ComposerProgressRing(28, 20), 0, Qt::AlignLeft);
    } else if (tags->filteredTags.isEmpty()) {
        _noTags = true;
        column->addWidget(searchText(QStringLiteral("暂无标签"), 13, QFont::Normal, searchColor(s.onSurfaceVariant)));
    } else {
        auto *chips = new QWidget;
        auto *wrap = new SettingsWrapLayout(chips, 8, 8);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (const QString &t : tags->filteredTags) {
            // The mark comes from the tag controller, which syncSelectedTags() sets to the
            // search's tag; a chip does not keep a state of its own.
            const bool selected = tags->isSelected(t);
            auto *chip = new MobileSearchBox(selected ? searchColor(s.secondaryContainer) : searchColor(s.surfaceContainerHighest, 0.6), 14,
                                             [owner, t] {
                                                 if (owner)
                                                     owner->selectTag(t);
                                             },
                                             selected ? searchColor(s.primary, 0.5) : QColor(Qt::transparent));
            chip->setObjectName(QStringLiteral("MobileSearchFilterTag"));
            chip->setProperty("tag", t);
            chip->setProperty("selected", selected);
            auto *row = new QHBoxLayout(chip);
            row->setContentsMargins(12, 6, 12, 6);
            row->setSpacing(4);
            if (selected)
                row->addWidget(mobileAdaptiveIcon(QStringLiteral("check"), searchColor(s.onSecondaryContainer), 14));
            auto *text = searchText(t, 13, QFont::Normal, selected ? searchColor(s.onSecondaryContainer) : searchColor(s.onSurface));
            text->setMaximumWidth(220);
            row->addWidget(text);
            wrap->addWidget(chip);
            _chips << qMakePair(t, static_cast<QWidget *>(chip));
        }
        column->addWidget(chips);
    }

    // The task search mode.
    if (search && search->selectedType == search::SearchTypeLabel::task) {
        column->addWidget(searchText(QStringLiteral("搜索模式"), 14, QFont::DemiBold, searchColor(s.onSurface)));
        auto *modes = new QHBoxLayout;
        modes->setSpacing(16);
        for (const auto &[label, value] :
             {std::pair{QStringLiteral("任务"), GlobalSearchController::taskMode}, std::pair{QStringLiteral("任务项"), GlobalSearchController::taskNodeMode}}) {
            const bool on = search->taskSearchMode == value;
            // A copy for the callback, which is used long after the list this loop runs over is
            // gone.
            const QString mode = value;
            auto *choice = new MobileSearchBox(Qt::transparent, 6, [owner, mode] {
                if (owner)
                    owner->setTaskSearchMode(mode);
            });
            choice->setObjectName(QStringLiteral("MobileSearchMode"));
            choice->setProperty("mode", value);
            choice->setProperty("selected", on);
            auto *row = new QHBoxLayout(choice);
            row->setContentsMargins(2, 4, 6, 4);
            row->setSpacing(6);
            row->addWidget(mobileAdaptiveIcon(on ? QStringLiteral("circle-dot") : QStringLiteral("circle"),
                                              on ? searchColor(s.primary) : searchColor(s.onSurfaceVariant), 18));
            row->addWidget(searchText(label, 14, QFont::Normal, searchColor(s.onSurface)));
            modes->addWidget(choice);
            _modes << choice;
        }
        modes->addStretch(1);
        column->addLayout(modes);
    }
    // Takes the height that is left, so that the sections stay together at the top when they are
    // shorter than the drawer.
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidget(content);
    layout()->addWidget(scroll);
}

// ---- page ----

MobileSearchPage::DatePicker &MobileSearchPage::datePicker() {
    static DatePicker picker = [](QWidget *context, QDate initial, QDate first, QDate last) {
        return showDesktopDayPicker(context, first, last, initial, QStringLiteral("MobileSearchDayDialog"));
    };
    return picker;
}

// The controller must not be null: the search bar and the type bar read their hint, keyword field
// and types from it while they are built. Everything build() changes later is made here, once, so
// the field keeps its text and focus through updates.
MobileSearchPage::MobileSearchPage(MobileSearchController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileSearchPage"));
    _filterController = new MobileSearchFilterController(controller, this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildSearchBar());
    column->addWidget(buildTypeBar());
    _strip = new QWidget;
    _strip->setObjectName(QStringLiteral("MobileSearchFilterStrip"));
    auto *stripRow = new QHBoxLayout(_strip);
    stripRow->setContentsMargins(16, 6, 16, 6);
    stripRow->setSpacing(6);
    stripRow->addWidget(mobileAdaptiveIcon(QStringLiteral("filter"), MobileKitColors::of(this).primary, 14));
    _stripText = searchText(QString(), 12, QFont::Normal, MobileKitColors::of(this).onSurfaceVariant);
    // The line may be wider than the page when the tag is long; with its width ignored it is
    // fitted to the row and does not widen the page.
    _stripText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stripRow->addWidget(_stripText, 1);
    _strip->hide();
    column->addWidget(_strip);
    column->addWidget(buildResultArea(), 1);
    BackgroundContainer::Settings background;
    background.child = body;
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new BackgroundContainer(background));
    // A tap outside the field takes its focus away.
    qApp->installEventFilter(this);
    // The field takes the focus when the page shows.
    QPointer<QLineEdit> edit(_field->edit());
    // Waits for the next turn of the event loop, as the page is not on screen while it is being
    // constructed. A page still not visible by then does not take the focus.
    QTimer::singleShot(0, this, [edit] {
        if (edit && edit->isVisible())
            edit->setFocus(Qt::OtherFocusReason);
    });
}

// The filter sits on the whole application and not on a child of the page, so it is taken off when
// the page goes.
MobileSearchPage::~MobileSearchPage() { qApp->removeEventFilter(this); }

MobileSearchController *MobileSearchPage::searchController() const {
    return qobject_cast<MobileSearchController *>(controller());
}

QWidget *MobileSearchPage::buildSearchBar() {
    const MobileKitColors colors = MobileKitColors::of(this);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("MobileSearchBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 8, 6);
    row->setSpacing(6);
    QPointer<MobileSearchPage> self(this);
    SettingsFieldOptions options;
    options.hint = searchController()->placeholder();
    options.prefixIcon = QStringLiteral("search");
    _field = settingsBoundField(searchController()->keywordController(), options);
    // After the binding: the keyword is the new text when the search starts.
    connect(_field, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (!self)
            return;
        if (self->_clear)
            self->_clear->setVisible(!text.isEmpty());
        // Every change searches at once; the clear icon empties the field without a search.
        if (!self->_clearing && self->searchController())
            self->searchController()->onSearchKeywordChanged(text);
    });
    _field->setObjectName(QStringLiteral("MobileSearchField"));
    searchController()->focusTarget = _field->edit();
    DesktopButton *clear = settingsIconButton(QStringLiteral("x"), QStringLiteral("清空"), [self] {
        if (!self)
            return;
        // setText() sends textChanged before it returns, so the flag is up exactly while the
        // handler above runs: the icon is hidden and the keyword emptied, but no search starts.
        // Clearing the flag later would also swallow the user's next key.
        self->_clearing = true;
        self->_field->setText(QString());
        self->_clearing = false;
    }, 16);
    clear->setObjectName(QStringLiteral("MobileSearchClear"));
    clear->setVisible(!_field->text().isEmpty());
    attachSettingsFieldButtons(_field, {clear});
    _clear = clear;
    row->addWidget(_field, 1);
    auto *cancel = new MobileSearchBox(Qt::transparent, 8, [self] {
        if (!self)
            return;
        // Closes the page: the one below it, else the page before it, else the main page.
        if (Routes::of(self).canPop())
            Routes::of(self).pop();
        else if (GlobalRouteHistoryService::instance().canBack())
            GlobalRouteHistoryService::instance().goBack(self);
        else
            Routes::of(self).go(QStringLiteral("/mobile"));
    });
    cancel->setObjectName(QStringLiteral("MobileSearchCancel"));
    auto *cancelRow = new QHBoxLayout(cancel);
    cancelRow->setContentsMargins(8, 6, 8, 6);
    cancelRow->addWidget(searchText(QStringLiteral("取消"), 15, QFont::Normal, colors.primary));
    _cancel = cancel;
    row->addWidget(cancel);
    return bar;
}

QWidget *MobileSearchPage::buildTypeBar() {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("MobileSearchTypeBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    QPointer<MobileSearchPage> self(this);
    for (const QString &type : searchController()->types()) {
        auto *tab = new MobileSearchBox(Qt::transparent, 0, [self, type] {
            // A tap on the tab already selected does nothing, so it does not start the same search
            // again.
            if (self && self->searchController() && self->searchController()->selectedType != type)
                self->searchController()->selectType(type);
        });
        tab->setObjectName(QStringLiteral("MobileSearchTypeTab"));
        // build() finds the parts of a tab by this property and by the names "label" and
        // "underline" below. If one is renamed here alone, the selected tab is no longer marked.
        tab->setProperty("type", type);
        tab->setMinimumHeight(44);
        auto *column = new QVBoxLayout(tab);
        column->setContentsMargins(0, 10, 0, 0);
        column->setSpacing(6);
        auto *label = searchText(type, 14, QFont::Normal, MobileKitColors::of(this).onSurfaceVariant);
        label->setObjectName(QStringLiteral("label"));
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
        auto *underline = new QWidget;
        underline->setObjectName(QStringLiteral("underline"));
        // Each tab has its line, with the same size whether selected or not; build() just colours
        // it or makes it transparent, so the labels do not move when the tab changes.
        underline->setFixedSize(24, 3);
        // The line has nothing to paint but its background: without this the palette colour set in
        // build() would not show.
        underline->setAutoFillBackground(true);
        column->addWidget(underline, 0, Qt::AlignHCenter);
        row->addWidget(tab, 1);
        _tabs << tab;
    }
    _filter = searchIconButton(QStringLiteral("filter"), MobileKitColors::of(this).onSurfaceVariant, 20, [self] {
        if (self)
            self->openFilterDrawer();
    });
    _filter->setObjectName(QStringLiteral("MobileSearchFilterButton"));
    row->addWidget(_filter);
    return bar;
}

QWidget *MobileSearchPage::buildResultArea() {
    const MobileKitColors colors = MobileKitColors::of(this);
    auto *area = new QWidget;
    // The order in which the pages are added below is their index in syncResults(): 0 error, 1
    // loading, 2 empty, 3 results. A page put in between shifts the ones after it, and the numbers
    // there have to follow.
    _pages = new QStackedLayout(area);
    // Error.
    auto *error = new QWidget;
    auto *errorColumn = new QVBoxLayout(error);
    errorColumn->addStretch(1);
    errorColumn->addWidget(mobileAdaptiveIcon(QStringLiteral("circle-alert"), colors.error, 40), 0, Qt::AlignHCenter);
    auto *errorText = searchText(QStringLiteral("搜索出错，请重试"), 14, QFont::Normal, colors.onSurfaceVariant);
    errorText->setAlignment(Qt::AlignHCenter);
    errorColumn->addWidget(errorText);
    QPointer<MobileSearchPage> self(this);
    auto *retry = new MobileSearchBox(colors.primary, 18, [self] {
        if (self && self->searchController())
            fireAndForget(self->searchController()->performSearch());
    });
    retry->setObjectName(QStringLiteral("MobileSearchRetry"));
    auto *retryRow = new QHBoxLayout(retry);
    retryRow->setContentsMargins(20, 8, 20, 8);
    retryRow->addWidget(searchText(QStringLiteral("重试"), 14, QFont::DemiBold, QColor(Qt::white)));
    _retry = retry;
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(2);
    _pages->addWidget(error);
    // Loading.
    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new ComposerProgressRing(40, 28), 0, Qt::AlignCenter);
    _pages->addWidget(loading);
    // Empty.
    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    auto *emptyText = searchText(QStringLiteral("暂无搜索结果"), 14, QFont::Normal, colors.onSurfaceVariant);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyText, 0, Qt::AlignCenter);
    _pages->addWidget(empty);
    // Results.
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(_scroll);
    makeThinScrollBars(_scroll);
    auto *list = new QWidget;
    _cardColumn = new QVBoxLayout(list);
    _cardColumn->setContentsMargins(12, 8, 12, 24);
    _cardColumn->setSpacing(10);
    // The stretch stays last and takes the free height, so that a few cards sit at the top and are
    // not spread over the page. syncResults() inserts the cards before it.
    _cardColumn->addStretch(1);
    _scroll->setWidget(list);
    _pages->addWidget(_scroll);
    return area;
}

bool MobileSearchPage::filterButtonTinted() const { return _filter && _filter->property("tinted").toBool(); }

// isHidden() is false for a strip that was turned on while the page itself is not on screen, so
// the text can be read before the page is shown. A strip that is switched off gives an empty
// string.
QString MobileSearchPage::filterStripText() const { return _strip->isVisible() || !_strip->isHidden() ? _stripText->text() : QString(); }

void MobileSearchPage::build() {
    MobileSearchController *c = searchController();
    if (!c)
        return;
    // The page's controller can be replaced while the filter controller stays, so the drawer's
    // choices are pointed at the current one on each build.
    _filterController->searchController = c;
    const ColorScheme s = schemeOf(this);
    // The field's hint follows the tag filter, in the theme's hint colour (white or black at 60 %,
    // as the app's colours give it): the field's own would be dark on dark.
    DesktopInputDecoration d = _field->decoration();
    // The first byte is the alpha: 0x99 is 153, and 153 / 255 is 0.6.
    const QColor hint = QColor::fromRgba(s.brightness == Brightness::dark ? 0x99FFFFFF : 0x99000000);
    // build() also runs while the user types, so the field's decoration is set again just when the
    // hint or its colour really changed.
    if (d.hintText != c->placeholder() || d.hintColor != hint) {
        d.hintText = c->placeholder();
        d.hintColor = hint;
        _field->setDecoration(d);
    }
    for (QWidget *tab : _tabs) {
        const bool on = tab->property("type").toString() == c->selectedType;
        if (auto *label = tab->findChild<MobileKitText *>(QStringLiteral("label"))) {
            label->setColor(on ? searchColor(s.primary) : searchColor(s.onSurfaceVariant));
            label->setTextFont(searchFont(14, on ? QFont::DemiBold : QFont::Normal));
        }
        if (auto *underline = tab->findChild<QWidget *>(QStringLiteral("underline"))) {
            QPalette pal = underline->palette();
            pal.setColor(QPalette::Window, on ? searchColor(s.primary) : QColor(Qt::transparent));
            underline->setPalette(pal);
        }
        tab->setProperty("selected", on);
    }
    const bool tinted = c->hasTagFilter() || c->hasDateFilter();
    // The icon is replaced just when the tint changes. The property is unset at first, which reads
    // as false and matches the untinted icon made in buildTypeBar().
    if (_filter->property("tinted").toBool() != tinted) {
        _filter->setProperty("tinted", tinted);
        clearSearchLayout(_filter->layout());
        _filter->layout()->addWidget(
            mobileAdaptiveIcon(QStringLiteral("filter"), tinted ? searchColor(s.primary) : searchColor(s.onSurfaceVariant), 20));
    }
    // The strip is tied to the date alone: a tag by itself tints the filter button and changes the
    // field's hint, and it appears in the strip next to a date.
    _strip->setVisible(c->hasDateFilter());
    _stripText->setText(c->filterLine());
    syncResults();
}

// Chooses the page of the result area, an error before a running search and that before an empty
// list. Cards are touched for "results" alone; under another state the last ones stay hidden,
// ready to be shown again if the same results come back.
void MobileSearchPage::syncResults() {
    MobileSearchController *c = searchController();
    QString state = QStringLiteral("results");
    if (c->hasError)
        state = QStringLiteral("error");
    else if (c->isLoading())
        state = QStringLiteral("loading");
    else if (c->results.isEmpty())
        state = QStringLiteral("empty");
    _state = state;
    _pages->setCurrentIndex(state == QStringLiteral("error") ? 0 : state == QStringLiteral("loading") ? 1 : state == QStringLiteral("empty") ? 2 : 3);
    if (state != QStringLiteral("results"))
        return;
    const QString keyword = c->keyword();
    // The lists are compared by their pointers, so records made anew by a search give new cards
    // even with equal content. The keyword counts too, because a card builds its highlighted text
    // once: the same results for "ab" and then "abc" need new cards.
    if (_shown == c->results && _shownKeyword == keyword && !_cards.isEmpty())
        return;
    _shown = c->results;
    _shownKeyword = keyword;
    // Deleted later and not at once: a tap on a tag chip inside one of these cards can be what
    // changed the results, and its handler may still be running.
    for (MobileSearchResultCard *card : _cards)
        card->deleteLater();
    _cards.clear();
    int at = 0;
    for (const search::SearchResultPtr &r : c->results) {
        auto *card = new MobileSearchResultCard(r, this);
        // The old cards remain in the column until the event loop deletes them. Counting from 0
        // puts the new ones in front in result order: with 3 old and 2 new cards, the new take
        // places 0 and 1, followed by the old ones and the stretch.
        _cardColumn->insertWidget(at++, card);
        _cards << card;
    }
}

bool MobileSearchPage::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress && _field && _field->edit()->hasFocus()) {
        auto *w = qobject_cast<QWidget *>(watched);
        // This filter sees the presses of the whole application, so dialogs, other windows and
        // other pages have to be sorted out first. The field is compared on its own, as
        // isAncestorOf() is false for the widget itself.
        if (w && w->window() == window() && isAncestorOf(w) && !_field->isAncestorOf(w) && w != _field)
            if (MobileSearchController *c = searchController())
                c->removeFocus();
    }
    // The press is not consumed here: the tap that takes the focus away still reaches the card or
    // button under it.
    return ui::MvcView::eventFilter(watched, event);
}

void MobileSearchPage::openFilterDrawer(bool animated) {
    // One drawer at a time: a second tap on the filter button while a drawer is open is ignored.
    if (_drawerLayer)
        return;
    // The drawer is new at each opening, but it works on the page's filter controller, which
    // outlives it. Tags loaded once are therefore still there at the next opening.
    auto *drawer = new MobileSearchFilterDrawer(_filterController);
    QPointer<MobileSearchPage> self(this);
    drawer->onClose = [self] {
        if (self)
            self->closeFilterDrawer();
    };
    drawer->onPickDate = [self] {
        if (!self || !self->searchController())
            return;
        // The picker opens on the day already filtered by, or on today without a date filter.
        const QDate initial = self->searchController()->date().value_or(QDate::currentDate());
        QPointer<MobileSearchFilterController> filter(self->_filterController);
        // The picker is looked up and copied at the tap, so one that was replaced after the drawer
        // opened is used, and a replacement during the dialog does not disturb it.
        const DatePicker pick = datePicker();
        QPointer<QWidget> where(self.data());
        fireAndForget([pick, where, filter, initial]() -> QCoro::Task<> {
            if (!pick || !where)
                co_return;
            const std::optional<QDate> day = co_await pick(where, initial, QDate(2000, 1, 1), QDate(2100, 1, 1));
            // No day means the picker was left without a choice and keeps the filter as it was.
            // The filter controller goes with the page, so a day picked after that is dropped.
            if (day && filter)
                filter->updateDateFilter(*day);
        });
    };
    // The filter drawer comes in from the right, 85 % of the page wide.
    auto *layer = new MobileDrawerLayer(drawer, MobileDrawerLayer::Edge::right, [](int width) { return int(std::round(width * 0.85)); },
                                        drawer->onClose, this);
    layer->setObjectName(QStringLiteral("MobileSearchDrawerLayer"));
    _drawerLayer = layer;
    // The layer lies over the page and is in no layout, so its size is set by hand here and again
    // in resizeEvent().
    layer->setGeometry(rect());
    layer->show();
    layer->raise();
    layer->open(animated);
}

void MobileSearchPage::closeFilterDrawer() {
    if (!_drawerLayer)
        return;
    // The member is emptied first, so a call that comes back here while the layer is being hidden
    // finds no drawer and returns. The deletion is put off because the close button that started
    // this is itself inside the layer.
    MobileDrawerLayer *layer = std::exchange(_drawerLayer, nullptr);
    layer->hide();
    static_cast<MobileSearchFilterDrawer *>(layer->drawer())->dispose();
    layer->deleteLater();
}

// The cast relies on openFilterDrawer(), which puts a MobileSearchFilterDrawer into the layer.
// Null while no drawer is open.
MobileSearchFilterDrawer *MobileSearchPage::filterDrawer() const {
    return _drawerLayer ? static_cast<MobileSearchFilterDrawer *>(_drawerLayer->drawer()) : nullptr;
}

// No drawer counts as settled, so a caller that waits for the end of the motion need not ask
// whether one is open.
bool MobileSearchPage::isFilterDrawerSettled() const {
    return !_drawerLayer || _drawerLayer->isSettled();
}

void MobileSearchPage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    if (_drawerLayer)
        _drawerLayer->setGeometry(rect());
}

void installMobileSearchRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/search"), [](QWidget *, const RouteState &state) -> QWidget * {
        const QVariantMap &a = state.arguments;
        // A missing or null argument becomes nullopt, which the controller treats as not given. An
        // empty string is a value and is passed on as one.
        auto text = [&a](const char *key) -> std::optional<QString> {
            const QVariant v = a.value(QString::fromUtf8(key));
            return v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        // The date may come in three forms. A QDateTime is moved to local time before its day is
        // taken; of a string just the first 10 characters count, so "2024-03-05T23:30:00Z" gives 5
        // March in every time zone. Any other type means no date.
        std::optional<QDate> date;
        const QVariant d = a.value(QStringLiteral("date"));
        if (d.typeId() == QMetaType::QDate)
            date = d.toDate();
        else if (d.typeId() == QMetaType::QDateTime)
            date = d.toDateTime().toLocalTime().date();
        else if (d.typeId() == QMetaType::QString)
            date = QDate::fromString(d.toString().left(10), Qt::ISODate);
        // A string that is no ISO date parses to an invalid QDate, which is dropped here, so a bad
        // argument opens the page without a date filter.
        if (date && !date->isValid())
            date.reset();
        auto *controller = new MobileSearchController(text("keyword"), text("tag"), text("type"), date);
        auto *page = new MobileSearchPage(controller);
        // The page needs its controller at construction, so the controller is made first and given
        // to the page afterwards; from then on it is deleted with the page.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
