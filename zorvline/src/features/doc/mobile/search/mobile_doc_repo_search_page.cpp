/*
 * Searches the documents of one repository by keyword, tag and creation day, and shows the hits as
 * cards on a phone page. The controller holds the filters and runs the search; edits in the field,
 * a retry and the filter setters all lead to performSearch(), which numbers its runs so that a
 * late answer can't replace a newer one. Its updateView() calls lead to the page's build(), which
 * picks the error, loading, empty or result page and refreshes the filter drawer if it is open.
 * The tag picker's selection and the controller's tag have to be changed together. A tapped hit
 * leaves the search and opens its folder.
 */
#include "features/doc/mobile/search/mobile_doc_repo_search_page.h"
#include "moc_mobile_doc_repo_search_page.cpp"

#include "core/route/routes.h"
#include "features/doc/service/doc_service.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/theme/color_scheme.h"
#include "features/search/ui/search_result.h"
#include "parts/note_previews/mind_map_card.h"
#include "parts/note_previews/mind_map_card_controller.h"
#include "parts/tags/tag_popup_controller.h"
#include "kit/settings/settings_controls.h"
#include "features/search/mobile/mobile_search_page.h"
#include "features/doc/mobile/widgets/doc_icons.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "features/doc/mobile/widgets/mobile_doc_card.h"
#include "kit/mobile/mobile_home_surface_colors.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/nav/desktop_menu_bar.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_local/local_zorv_doc_service.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

// ---- controller ----

MobileDocRepoSearchController::MobileDocRepoSearchController(QString repoId, std::optional<QString> tagFilter,
                                                             std::optional<QDate> day, QObject *parent)
    : ui::MvcController(parent), docRepoId(std::move(repoId)), tag(std::move(tagFilter)), date(day),
      _keyword(new DesktopTextController(this)), _tagPopup(new TagPopupController(nullptr, QStringLiteral("doc"), this)) {
    // An invalid QDate inside the optional would still count as a chosen day: the filter button
    // would be tinted and the comparison in performSearch() would reject each document. From here
    // on, a set date is a valid one.
    if (date && !date->isValid())
        date.reset();
}

// The shared service is looked up on first use and then kept, so a service that was set
// beforehand, or carried over by onReplace(), takes precedence.
DocServiceImpl &MobileDocRepoSearchController::docService() {
    if (!_docService)
        _docService = &DocService::get();
    return *_docService;
}

// The first search is put off to the next turn of the event loop, so it starts after the view has
// finished its own set-up. By then the controller may be gone or inactive, hence both checks.
// Without keyword, tag or day this search queries nothing and ends in the empty state.
void MobileDocRepoSearchController::onInit(QWidget *, ui::MvcView *) {
    _tagPopup->type = QStringLiteral("doc");
    QPointer<MobileDocRepoSearchController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isActive)
            fireAndForget(self->performSearch());
    });
}

// Takes over the running state when a new controller is put in place of an old one. The old
// filters win over the tag and day given to this constructor, since the user may have changed them
// meanwhile; docRepoId stays this controller's own. No search is started, as the old results come
// along with the filters that produced them.
void MobileDocRepoSearchController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<MobileDocRepoSearchController *>(previous);
    if (!old || old == this)
        return;
    _docService = old->_docService;
    _keyword->setText(old->_keyword->text());
    searchResults = old->searchResults;
    hasError = old->hasError;
    tag = old->tag;
    date = old->date;
    _tagPopup->selectTags = old->_tagPopup->selectTags;
    _tagPopup->allTags = old->_tagPopup->allTags;
    _tagPopup->filteredTags = old->_tagPopup->filteredTags;
    focusTarget = old->focusTarget;
    updateView();
}

QString MobileDocRepoSearchController::placeholder() const {
    return hasTagFilter() ? QStringLiteral("可输入关键字以缩小范围") : QStringLiteral("请输入搜索关键词");
}

// Clears the focus only if it lies in the search field or in a child of it, so a tap elsewhere on
// the page doesn't take the focus from an unrelated widget.
void MobileDocRepoSearchController::removeFocus() {
    if (QWidget *focused = QApplication::focusWidget(); focused && focusTarget &&
                                                       (focused == focusTarget || focusTarget->isAncestorOf(focused)))
        focused->clearFocus();
}

// Gives the raw candidates for a search. Tag and day are not applied here on either path;
// performSearch() filters whatever comes back.
QCoro::Task<QList<ZorvDocNodeContent>> MobileDocRepoSearchController::queryContents(QString keyword) {
    if (!keyword.isEmpty()) {
        QList<ZorvDocNodeContent> found = co_await docService().searchDocByKeyword(docRepoId, keyword);
        co_return found;
    }
    // No keyword: the repository's documents, for the tag and day filters to narrow.
    QList<ZorvDocNodeContent> all;
    std::optional<DocListCursor> cursor;
    while (true) {
        // The list query isn't limited to this repository, so each page is sifted by docRepoId
        // below. A page may therefore add nothing to the result and still be followed by pages
        // that do, which is why only an empty page ends the loop.
        const QList<ZorvDocNodeContent> page = co_await docService().queryDocList(QString(), {}, QString(), cursor);
        if (page.isEmpty())
            break;
        for (const ZorvDocNodeContent &c : page)
            if (c.docRepoId == docRepoId)
                all.append(c);
        // The cursor comes from the last document of the whole page, not from the last one kept.
        // With a page of documents that all belong to other repositories it still moves forward;
        // taken from the kept ones it would stand still and the same page would be read again
        // without end.
        cursor = DocListCursor::after(page.last());
    }
    co_return all;
}

// Runs one search with the keyword and filters of this moment. Several may be under way at once,
// because typing doesn't wait for the previous answer. An exception from the service is turned
// into hasError and doesn't reach the caller.
QCoro::Task<> MobileDocRepoSearchController::performSearch() {
    QPointer<MobileDocRepoSearchController> self(this);
    const quint64 generation = ++_generation;
    const QString keyword = _keyword->text().trimmed();
    setIsLoading(true);
    hasError = false;
    updateView();
    // Day and tag are copied before the first wait, so one run filters all its documents by the
    // same values even if the user changes a filter while the query is pending.
    const std::optional<QDate> day = date;
    const std::optional<QString> wanted = hasTagFilter() ? tag : std::nullopt;
    QList<std::shared_ptr<search::DocSearchResult>> hits;
    bool failed = false;
    try {
        QList<ZorvDocNodeContent> contents;
        // An empty keyword lists the documents only when a tag or a day narrows them.
        if (!keyword.isEmpty() || day || wanted)
            contents = co_await queryContents(keyword);
        for (const ZorvDocNodeContent &c : std::as_const(contents)) {
            if (day) {
                if (!c.createTime)
                    continue;
                // The day is compared in local time, as the user picked it from a calendar. A
                // document created at 17:00 UTC on 1 May belongs to 2 May in a UTC+8 zone and is
                // found under 2 May. Documents without a creation time never match a day.
                const Moment local = c.createTime->toLocal();
                if (QDate(local.year(), local.month(), local.day()) != *day)
                    continue;
            }
            if (wanted && !mobileDocTags(c.tags).contains(*wanted))
                continue;
            hits.append(std::make_shared<search::DocSearchResult>(c));
        }
    } catch (...) {
        failed = true;
    }
    // Only the newest run may publish. If run 1 is slow and run 2 has started, _generation is 2
    // and run 1 ends here without touching the results or the loading flag, which stays on until
    // run 2 is done. The self check comes first because the members can't be read once the
    // controller is gone.
    if (!self || generation != _generation)
        co_return;
    setIsLoading(false);
    // A failed run leaves searchResults as they were; the page shows the error instead of them
    // until the next run resets hasError.
    if (failed)
        hasError = true;
    else
        searchResults = hits;
    ++completedSearches;
    updateView();
}

// An empty string means no tag, just like nullopt. The picker's selection is set along with the
// tag so that the drawer's chips mark the same tag the search uses, also when the tag was tapped
// on a result card.
void MobileDocRepoSearchController::updateTagFilter(const std::optional<QString> &value) {
    tag = value && !value->isEmpty() ? value : std::nullopt;
    _tagPopup->setSelectTags(tag.value_or(QString()));
    fireAndForget(performSearch());
    updateView();
}

void MobileDocRepoSearchController::updateDateFilter(const std::optional<QDate> &day) {
    // An invalid day is treated as no day, which keeps the rule set up in the constructor.
    date = day && day->isValid() ? day : std::nullopt;
    fireAndForget(performSearch());
}

// The picker can hold several selected tags but the search filters by one. After the toggle the
// first selected tag becomes the filter and the selection is cut down to it; if the toggle leaves
// nothing selected, the tag filter is removed and a new search runs without it.
void MobileDocRepoSearchController::tapDrawerTag(const QString &value) {
    _tagPopup->toggleTag(value);
    const std::optional<QString> first =
        _tagPopup->selectTags.isEmpty() ? std::nullopt : std::optional<QString>(_tagPopup->selectTags.first());
    _tagPopup->setSelectTags(first.value_or(QString()));
    updateTagFilter(first);
}

// ---- page ----

namespace {

QColor mobileSearchGreen(const QWidget *context) {
    return currentDesktopTheme().isDark() ? QColor(0x81, 0xc7, 0x84) : QColor(0x2e, 0x7d, 0x32);
    Q_UNUSED(context);
}

// A tappable box with a rounded fill.
class MobileRepoSearchBox : public QWidget {
public:
    // Both callbacks may be empty: without a fill nothing is painted, and without a tap handler
    // the cursor stays as it is and releases do nothing.
    MobileRepoSearchBox(std::function<QColor()> fill, double radius, std::function<void()> onTap)
        : _fill(std::move(fill)), _radius(radius), _onTap(std::move(onTap)) {
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_fill)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_fill());
        p.drawRoundedRect(QRectF(rect()), _radius, _radius);
    }
    // Accepting the press makes this widget the receiver of the matching release. If it were
    // ignored, the press would go on to the parent and the tap would never be seen here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        if (_onTap && rect().contains(event->position().toPoint())) {
            // The handler is copied to the stack before it is called, because it may close the
            // page that owns this box. Calling the member directly would run a function whose
            // storage could vanish during the call. A release outside the box counts as a
            // cancelled tap.
            const std::function<void()> tap = _onTap;
            tap();
        }
    }

private:
    std::function<QColor()> _fill;
    double _radius;
    std::function<void()> _onTap;
};

// The drawer's layer: a dim barrier that closes it and the panel at the right.
class MobileRepoSearchDrawerLayer : public QWidget {
public:
    // The panel becomes a child of the layer, so hiding or deleting the layer takes the panel and
    // its controls with it.
    MobileRepoSearchDrawerLayer(QWidget *panel, std::function<void()> onBarrier, QWidget *parent)
        : QWidget(parent), _panel(panel), _onBarrier(std::move(onBarrier)) {
        setObjectName(QStringLiteral("MobileDocRepoSearchDrawerLayer"));
        panel->setParent(this);
    }
    // Covers the parent and puts the panel at the right with 85 percent of the width: on a page
    // 400 wide the panel takes 340 and starts at x = 60, leaving a strip of 60 to tap. No layout
    // does this, so it has to be called again after each resize of the page.
    void place() {
        setGeometry(parentWidget()->rect());
        const int w = int(width() * 0.85);
        _panel->setGeometry(width() - w, 0, w, height());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 87));
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // Releases that the panel doesn't handle travel up to this layer, so the position decides:
        // inside the panel nothing happens, on the dim part the drawer closes. As with the tap
        // box, the callback is copied first because closing leads to the deletion of this widget.
        if (!_panel->geometry().contains(event->position().toPoint()) && _onBarrier) {
            const std::function<void()> close = _onBarrier;
            close();
        }
    }

private:
    QWidget *_panel;
    std::function<void()> _onBarrier;
};

// The drawer's panel in the surface colour.
class MobileRepoSearchPanel : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), MobileKitColors::of(this).surface);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

// Builds the fixed parts once: field, cancel, filter button and the four stacked pages. Nothing
// here reads the results; build() fills in what depends on the controller. The lambdas hold a
// QPointer to the page, since buttons and coroutines may call back after it is gone.
MobileDocRepoSearchPage::MobileDocRepoSearchPage(MobileDocRepoSearchController *controller, bool replaceRoute, QWidget *parent)
    : ui::MvcView(controller, parent), _replaceRoute(replaceRoute) {
    setObjectName(QStringLiteral("MobileDocRepoSearchPage"));
    QPointer<MobileDocRepoSearchPage> self(this);
    const MobileKitColors colors = MobileKitColors::of(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 8, 6);
    row->setSpacing(6);
    SettingsFieldOptions options;
    options.hint = controller->placeholder();
    options.prefixIcon = QStringLiteral("search");
    _field = settingsBoundField(controller->keywordController(), options);
    _field->setObjectName(QStringLiteral("MobileDocRepoSearchField"));
    // Each edit starts its own search, without a delay. Typing "ab" starts one for "a" and one for
    // "ab"; performSearch() drops the answer for "a" if it arrives after the second has begun.
    connect(_field, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (!self)
            return;
        if (self->_clear)
            self->_clear->setVisible(!text.isEmpty());
        if (!self->_clearing && self->searchController())
            fireAndForget(self->searchController()->performSearch());
    });
    // The controller needs the inner editor, the widget that really gets the focus, to recognise
    // it in removeFocus().
    controller->focusTarget = _field->edit();
    DesktopButton *clear = settingsIconButton(QStringLiteral("x"), QStringLiteral("清空"), [self] {
        if (!self)
            return;
        // The flag is up just for this setText(), so the change it reports hides the clear button
        // but starts no search. The results on screen stay until the next edit, filter change or
        // retry.
        self->_clearing = true;
        self->_field->setText(QString());
        self->_clearing = false;
    }, 16);
    clear->setVisible(false);
    attachSettingsFieldButtons(_field, {clear});
    _clear = clear;
    row->addWidget(_field, 1);
    auto *cancel = new MobileRepoSearchBox({}, 8, [self] {
        if (self && Routes::of(self).canPop())
            Routes::of(self).pop();
    });
    cancel->setObjectName(QStringLiteral("MobileDocRepoSearchCancel"));
    auto *cancelRow = new QHBoxLayout(cancel);
    cancelRow->setContentsMargins(8, 6, 8, 6);
    auto *cancelText = new MobileKitText(QStringLiteral("取消"), MobileTextStyle::bodyMedium, false, MobileKitText::Role::primary, 1);
    cancelRow->addWidget(cancelText);
    _cancel = cancel;
    row->addWidget(cancel);
    column->addWidget(bar);

    auto *filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(8, 0, 8, 0);
    filterRow->addStretch(1);
    _filter = settingsIconButton(QStringLiteral("list-filter"), QStringLiteral("筛选"), [self] {
        if (self)
            self->openFilterDrawer();
    }, 20);
    _filter->setObjectName(QStringLiteral("MobileDocRepoSearchFilter"));
    filterRow->addWidget(_filter);
    column->addLayout(filterRow);

    auto *area = new QWidget;
    // build() selects these pages by number, so they have to be added in the order listed below; a
    // page inserted in between would shift the ones after it.
    _pages = new QStackedLayout(area);
    // 0 error, 1 loading, 2 empty, 3 results.
    auto *error = new QWidget;
    auto *errorBox = new QVBoxLayout(error);
    errorBox->addStretch(1);
    errorBox->addWidget(mobileAdaptiveIcon(MobileIcon(QStringLiteral("circle-x")), colors.error, 40), 0, Qt::AlignHCenter);
    auto *errorText = new MobileKitText(QStringLiteral("搜索出错，请重试"), MobileTextStyle::bodyMedium, false,
                                        MobileKitText::Role::onSurfaceVariant, 1);
    errorText->setAlignment(Qt::AlignHCenter);
    errorBox->addWidget(errorText);
    _retry = new DesktopButton({.label = QStringLiteral("重试"),
                                .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                .onPressed = [self] {
                                    if (self && self->searchController())
                                        fireAndForget(self->searchController()->performSearch());
                                }});
    errorBox->addWidget(_retry, 0, Qt::AlignHCenter);
    errorBox->addStretch(2);
    _pages->addWidget(error);
    auto *loading = new QWidget;
    auto *loadingBox = new QVBoxLayout(loading);
    loadingBox->addWidget(new ComposerProgressRing(40, 28), 0, Qt::AlignCenter);
    _pages->addWidget(loading);
    auto *empty = new QWidget;
    auto *emptyBox = new QVBoxLayout(empty);
    auto *emptyText = new MobileKitText(QStringLiteral("暂无搜索结果"), MobileTextStyle::bodyMedium, false,
                                        MobileKitText::Role::onSurfaceVariant, 1);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyBox->addStretch(1);
    emptyBox->addWidget(emptyText);
    emptyBox->addStretch(2);
    _pages->addWidget(empty);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    auto *list = new QWidget;
    _cardColumn = new QVBoxLayout(list);
    _cardColumn->setContentsMargins(12, 4, 12, 24);
    _cardColumn->setSpacing(10);
    // This stretch stays the last item for good and pushes a short list of cards to the top.
    // build() counts on it when it inserts cards.
    _cardColumn->addStretch(1);
    scroll->setWidget(list);
    new MobileTouchScroll(scroll);
    _pages->addWidget(scroll);
    column->addWidget(area, 1);
    // A tap outside the field takes the focus from it.
    qApp->installEventFilter(this);
}

MobileDocRepoSearchController *MobileDocRepoSearchPage::searchController() const {
    return qobject_cast<MobileDocRepoSearchController *>(controller());
}

bool MobileDocRepoSearchPage::filterButtonTinted() const {
    MobileDocRepoSearchController *c = searchController();
    return c && (c->hasTagFilter() || c->date.has_value());
}

void MobileDocRepoSearchPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), MobileHomeSurfaceColors::pageBackground(this));
}

void MobileDocRepoSearchPage::build() {
    MobileDocRepoSearchController *c = searchController();
    if (!c)
        return;
    // The hint depends on whether a tag is set. The decoration is replaced only when the text
    // differs, so that the frequent rebuilds leave the field alone.
    DesktopInputDecoration d = _field->decoration();
    if (d.hintText != c->placeholder()) {
        d.hintText = c->placeholder();
        _field->setDecoration(d);
    }
    _clear->setVisible(!_field->text().isEmpty());
    auto *filter = static_cast<DesktopButton *>(_filter);
    const bool tinted = filterButtonTinted();
    filter->setStyleBuilder([tinted](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t, tinted); });
    // During loading and after an error searchResults may still hold the hits of an earlier
    // search. Both states are therefore tested before the list is looked at.
    if (c->hasError) {
        _state = QStringLiteral("error");
        _pages->setCurrentIndex(0);
    } else if (c->isLoading()) {
        _state = QStringLiteral("loading");
        _pages->setCurrentIndex(1);
    } else if (c->searchResults.isEmpty()) {
        _state = QStringLiteral("empty");
        _pages->setCurrentIndex(2);
    } else {
        _state = QStringLiteral("results");
        _pages->setCurrentIndex(3);
    }
    // The lists are compared by shared pointer, not by document. Each search makes new result
    // objects, so any new hits rebuild the cards even if the documents are the same, while updates
    // without a new result list, such as a changed filter tint, keep the existing ones.
    if (_state == u"results" && _shown != c->searchResults) {
        for (QWidget *card : std::as_const(_cards)) {
            _cardColumn->removeWidget(card);
            card->hide();
            // A rebuild can be set off by a tap inside one of these cards, for example on a tag
            // chip, so the card has to outlive the current event.
            card->deleteLater();
        }
        _cards.clear();
        _shown = c->searchResults;
        for (const auto &hit : std::as_const(_shown)) {
            QWidget *card = buildResultCard(hit);
            // The last index belongs to the stretch, so count() - 1 places the card just before
            // it: with two cards and the stretch, count() is 3 and the new card goes to index 2,
            // after both cards.
            _cardColumn->insertWidget(_cardColumn->count() - 1, card);
            _cards << card;
        }
    }
    syncDrawer();
}

// Builds the card of one hit. Documents of type "mindmap" or "mind" get a drawn preview, others
// their description if there is one; a document without a type is treated as an ordinary one. The
// callbacks hold the shared hit, so it lives as long as the card.
QWidget *MobileDocRepoSearchPage::buildResultCard(const std::shared_ptr<search::DocSearchResult> &hit) {
    QPointer<MobileDocRepoSearchPage> self(this);
    const ZorvDocNodeContent &content = hit->docContent();
    const ColorScheme s = schemeOf(this);
    const std::optional<QString> type = content.docNodeType;
    const bool mind = type && (*type == u"mindmap" || *type == u"mind");
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    const QColor iconColor = mind ? schemeColor(s.secondary) : mobileSearchGreen(this);
    MobileIconBox::Settings tile;
    tile.icon = MobileIcon(mind ? QStringLiteral("git-fork") : QStringLiteral("file-text"));
    tile.iconColor = iconColor;
    tile.size = 32;
    tile.iconSize = 18;
    header->addWidget(new MobileIconBox(tile), 0, Qt::AlignVCenter);
    auto *title = new MobileKitText(hit->title().isEmpty() ? QStringLiteral("未命名") : hit->title(), MobileTextStyle::bodyMedium,
                                    true, MobileKitText::Role::onSurface, 1);
    title->setObjectName(QStringLiteral("MobileDocRepoSearchTitle"));
    header->addWidget(title, 1, Qt::AlignVCenter);
    header->addWidget(new MobileStatusPill({.label = hit->typeLabel(), .color = mobileSearchGreen(this)}), 0, Qt::AlignVCenter);
    auto *more = new MobileDocTreeIconAction({.icon = QStringLiteral("ellipsis"), .tooltip = QStringLiteral("更多操作"),
                                              .onPressed = [self, hit] {
                                                  if (self)
                                                      fireAndForget(self->showResultActionSheet(hit));
                                              }});
    more->setObjectName(QStringLiteral("MobileDocRepoSearchMore"));
    header->addWidget(more, 0, Qt::AlignVCenter);
    column->addLayout(header);
    if (mind) {
        // The preview content is used only when textContent is absent, and "{}" stands in when
        // both are. A textContent that is present but empty doesn't fall back: the card then has
        // no preview.
        const QString text = content.textContent ? *content.textContent : content.previewContent.value_or(QStringLiteral("{}"));
        if (!text.isEmpty()) {
            auto *preview = new MindMapCardController(text, hit->title(), content.updateTime);
            auto *card = new MindMapCard(preview, 180);
            // The preview controller is created without a parent because the card needs it in its
            // constructor. Parenting it to the card afterwards ties its lifetime to the card,
            // which is deleted at the next new result list.
            preview->setParent(card);
            card->setObjectName(QStringLiteral("MobileDocRepoSearchMindMap"));
            card->setMaximumHeight(180);
            column->addWidget(card);
        }
    } else if (!hit->description().isEmpty()) {
        auto *d = new MobileKitText(hit->description(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 4);
        d->setObjectName(QStringLiteral("MobileDocRepoSearchDescription"));
        column->addWidget(d);
    }
    const QStringList tags = mobileDocTags(content.tags);
    if (!tags.isEmpty()) {
        auto *chips = new QWidget;
        new SettingsWrapLayout(chips, 6, 6);
        for (const QString &t : tags)
            chips->layout()->addWidget(new MobileDocTagChip(t, [self, t] {
                if (self && self->searchController())
                    self->searchController()->updateTagFilter(t);
            }));
        column->addWidget(chips);
    }
    auto *meta = new QHBoxLayout;
    meta->setSpacing(4);
    meta->addWidget(mobileAdaptiveIcon(MobileIcon(QStringLiteral("clock")), MobileKitColors::of(this).onSurfaceVariant, 14));
    meta->addWidget(new MobileKitText(ZorvDateUtils::getDateTimeString(content.createTime ? ZorvDateUtils::Value(*content.createTime)
                                                                                          : ZorvDateUtils::Value()),
                                      MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1),
                    1);
    column->addLayout(meta);
    MobileSurfaceCard::Settings card;
    card.child = body;
    card.padding = QMarginsF(14, 12, 6, 12);
    card.colorOf = &MobileHomeSurfaceColors::cardSurface;
    card.onTap = [self, hit] {
        if (self)
            self->openResult(hit);
    };
    auto *out = new MobileSurfaceCard(card);
    out->setObjectName(QStringLiteral("MobileDocRepoSearchCard"));
    return out;
}

// Leaves the search and opens the folder of the hit, with the document's id as an argument. With
// replaceRoute set, the page below the search goes too: home, repository, search becomes home,
// folder. Without it the repository stays beneath the folder.
void MobileDocRepoSearchPage::openResult(const std::shared_ptr<search::DocSearchResult> &hit) {
    if (!hit)
        return;
    // Everything needed later is fetched before the first pop, since popping may destroy this page
    // along with the card whose callback holds the hit. That is why the content is a copy and the
    // router and the flag are locals.
    const ZorvDocNodeContent content = hit->docContent();
    Router &router = Routes::of(this);
    const bool replace = _replaceRoute;
    router.pop(true);
    if (replace && router.canPop())
        router.pop();
    const QString group = content.docGroupId.value_or(QString());
    fireAndForget(router.push(QStringLiteral("/mobile/doc/group/") + group,
                              QVariantMap{{QStringLiteral("docNodeId"), content.docNodeId.value_or(QString())}}));
}

// The hit is taken by value, so it stays valid while the sheet is open even if a new search
// replaces the cards meanwhile.
QCoro::Task<> MobileDocRepoSearchPage::showResultActionSheet(std::shared_ptr<search::DocSearchResult> hit) {
    QPointer<MobileDocRepoSearchPage> self(this);
    QList<MobileActionSheetItem> items;
    items.append({.icon = MobileIcon(QStringLiteral("external-link")), .label = QStringLiteral("打开详情"), .onTap = [self, hit] {
                      if (self)
                          self->openResult(hit);
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("copy")), .label = QStringLiteral("复制标题"), .onTap = [self, hit] {
                      // Copying needs only the hit and works without the page; the toast needs the
                      // page and is left out when it is gone.
                      QApplication::clipboard()->setText(hit->title());
                      if (self)
                          showShellToast(self, QStringLiteral("标题已复制"));
                  }});
    co_await showMobileActionSheet(this, QStringLiteral("搜索结果操作"), std::move(items));
}

// ---- filter drawer ----

void MobileDocRepoSearchPage::openFilterDrawer() {
    // One drawer at a time: a second layer would overwrite the pointers to the first one's
    // controls.
    if (_drawer)
        return;
    QPointer<MobileDocRepoSearchPage> self(this);
    auto *panel = new MobileRepoSearchPanel;
    panel->setObjectName(QStringLiteral("MobileDocRepoSearchDrawer"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 12, 12, 16);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(new MobileKitText(QStringLiteral("筛选"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1), 1);
    head->addWidget(settingsIconButton(QStringLiteral("x"), QStringLiteral("关闭"), [self] {
        if (self)
            self->closeFilterDrawer();
    }));
    column->addLayout(head);
    column->addWidget(new MobileKitText(QStringLiteral("日期"), MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurfaceVariant, 1));
    auto *dateRow = new QHBoxLayout;
    auto *date = new DesktopButton({.icon = QStringLiteral("calendar"), .label = QStringLiteral("选择日期"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                    .onPressed = [self] {
                                        if (self)
                                            fireAndForget(self->pickDate());
                                    }});
    date->setObjectName(QStringLiteral("MobileDocRepoSearchDate"));
    _dateButton = date;
    dateRow->addWidget(date, 1);
    _clearDate = settingsIconButton(QStringLiteral("x"), QStringLiteral("清除日期"), [self] {
        if (self && self->searchController())
            self->searchController()->clearDateFilter();
    });
    dateRow->addWidget(_clearDate);
    column->addLayout(dateRow);
    auto *tagHead = new QHBoxLayout;
    tagHead->addWidget(new MobileKitText(QStringLiteral("标签"), MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurfaceVariant, 1), 1);
    _clearTag = new DesktopButton({.label = QStringLiteral("清除"),
                                   .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t, true); },
                                   .onPressed = [self] {
                                       if (self && self->searchController())
                                           self->searchController()->updateTagFilter(std::nullopt);
                                   }});
    // Turns the tinted icon button style into that of a plain text button. The fixed size has to
    // go, otherwise the label would be squeezed into an icon's square.
    static_cast<DesktopButton *>(_clearTag)->setStyleBuilder([](const DesktopTheme &t) {
        DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t, true);
        s.kind = DesktopButtonStyle::Kind::text;
        s.fixedSize.reset();
        s.padding = QMarginsF(8, 0, 8, 0);
        return s;
    });
    tagHead->addWidget(_clearTag);
    column->addLayout(tagHead);
    auto *tagScroll = new QScrollArea;
    tagScroll->setFrameShape(QFrame::NoFrame);
    tagScroll->setWidgetResizable(true);
    tagScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(tagScroll);
    _drawerTags = new QWidget;
    // The layout is made once with the drawer; syncDrawer() only empties and refills it.
    new QVBoxLayout(_drawerTags);
    tagScroll->setWidget(_drawerTags);
    new MobileTouchScroll(tagScroll);
    column->addWidget(tagScroll, 1);
    auto *layer = new MobileRepoSearchDrawerLayer(panel, [self] {
        if (self)
            self->closeFilterDrawer();
    }, this);
    _drawer = layer;
    layer->place();
    layer->show();
    layer->raise();
    // The first sync shows the current day and tag at once. The tags are then reloaded in the
    // background, and initTagController() syncs again before and after that.
    syncDrawer();
    fireAndForget(initTagController());
}

void MobileDocRepoSearchPage::closeFilterDrawer() {
    if (!_drawer)
        return;
    QWidget *gone = _drawer;
    // The pointers are cleared before the layer goes, so a later syncDrawer() or resize finds no
    // drawer and returns. The deletion is deferred because the call may come from the drawer's own
    // close button or barrier; hide() makes it disappear right away.
    _drawer = nullptr;
    _dateButton = _clearDate = _clearTag = _drawerTags = nullptr;
    _drawerChips.clear();
    gone->hide();
    gone->deleteLater();
}

// Reloads the picker's tags for the drawer. The drawer may be closed while this waits;
// syncDrawer() then does nothing, and the loading flag is still reset for the next opening.
QCoro::Task<> MobileDocRepoSearchPage::initTagController() {
    QPointer<MobileDocRepoSearchPage> self(this);
    MobileDocRepoSearchController *c = searchController();
    if (!c)
        co_return;
    TagPopupController *tags = c->tagPopupController();
    tags->type = QStringLiteral("doc");
    // The picker starts from the tag the search uses now, so that its chip shows as selected when
    // the drawer opens.
    tags->setSelectTags(c->tag.value_or(QString()));
    _tagsLoading = true;
    syncDrawer();
    try {
        co_await tags->refresh();
    } catch (...) {
        // The list stays as the picker had it.
    }
    if (!self)
        co_return;
    _tagsLoading = false;
    syncDrawer();
}

// Brings the open drawer in line with the controller. It is called from build() as well as from
// the tag loading, so it must cope with being run many times: the tag area is emptied and built
// anew each time.
void MobileDocRepoSearchPage::syncDrawer() {
    if (!_drawer)
        return;
    MobileDocRepoSearchController *c = searchController();
    auto *date = static_cast<DesktopButton *>(_dateButton);
    date->setLabel(c->date ? c->date->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("选择日期"));
    _clearDate->setVisible(c->date.has_value());
    _clearTag->setVisible(c->hasTagFilter());
    TagPopupController *tags = c->tagPopupController();
    const QString state = _tagsLoading ? QStringLiteral("loading")
                          : tags->filteredTags.isEmpty() ? QStringLiteral("empty")
                                                         : QStringLiteral("tags");
    QLayout *box = _drawerTags->layout();
    // Removed widgets are deleted later, not now, because a tap on one of these chips changes the
    // filter and can lead back here while the chip is still handling its event. The layout items
    // themselves, the stretch included, belong to nobody after takeAt() and are deleted directly.
    while (QLayoutItem *item = box->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    _drawerChips.clear();
    _drawerTagState = state;
    if (state == u"loading") {
        box->addWidget(new ComposerProgressRing(28, 20));
    } else if (state == u"empty") {
        box->addWidget(new MobileKitText(QStringLiteral("暂无标签"), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1));
    } else {
        auto *chips = new QWidget;
        new SettingsWrapLayout(chips, 8, 8);
        QPointer<MobileDocRepoSearchPage> self(this);
        for (const QString &t : std::as_const(tags->filteredTags)) {
            auto *chip = new MobileDocTagChip(t, [self, t] {
                if (self && self->searchController())
                    self->searchController()->tapDrawerTag(t);
            });
            chip->setSelected(tags->isSelected(t));
            chips->layout()->addWidget(chip);
            _drawerChips << chip;
        }
        box->addWidget(chips);
    }
    // The clearing loop above removed the old stretch too, so it is added again on each pass to
    // keep the content at the top.
    static_cast<QVBoxLayout *>(box)->addStretch(1);
}

// Asks for a day between 2000 and 2100, starting at the filter's day or today. Without a choice
// the filter stays as it was. Page and controller are checked again after the wait, as the page
// may have been closed under the picker.
QCoro::Task<> MobileDocRepoSearchPage::pickDate() {
    QPointer<MobileDocRepoSearchPage> self(this);
    MobileDocRepoSearchController *c = searchController();
    if (!c)
        co_return;
    const QDate initial = c->date.value_or(QDate::currentDate());
    const MobileSearchPage::DatePicker picker = MobileSearchPage::datePicker();
    const std::optional<QDate> chosen = co_await picker(this, initial, QDate(2000, 1, 1), QDate(2100, 1, 1));
    if (chosen && self && self->searchController())
        self->searchController()->updateDateFilter(QDate(chosen->year(), chosen->month(), chosen->day()));
}

// Installed on the application, so it sees the events of all widgets and has to narrow them down
// itself: only presses within this page and outside the field take the focus away. The event is
// passed on, so the tapped button still works.
bool MobileDocRepoSearchPage::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) {
        auto *w = qobject_cast<QWidget *>(watched);
        MobileDocRepoSearchController *c = searchController();
        if (w && c && isAncestorOf(w) && w != _field && !_field->isAncestorOf(w))
            c->removeFocus();
    }
    return ui::MvcView::eventFilter(watched, event);
}

void MobileDocRepoSearchPage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    // The drawer layer isn't in a layout and has to be moved by hand. The cast relies on
    // openFilterDrawer() being the only place that sets _drawer.
    if (_drawer)
        static_cast<MobileRepoSearchDrawerLayer *>(_drawer)->place();
}

// Registers the builder that turns route arguments into a controller and a page. Each argument is
// checked for its type, and one of the wrong type is treated as not given.
void installMobileDocRepoSearchRoute() {
    Routes::setBuilder(QStringLiteral("/mobile/doc/repo/:docRepoId/search"), [](QWidget *, const RouteState &state) -> QWidget * {
        const QVariantMap &a = state.arguments;
        std::optional<QString> tag;
        if (const QVariant t = a.value(QStringLiteral("tag")); t.typeId() == QMetaType::QString)
            tag = t.toString();
        std::optional<QDate> date;
        // The day may come as a plain date or as a point in time. A point in time is turned into
        // the local day first, matching the comparison in performSearch(): 17:00 UTC on 1 May
        // gives 2 May in a UTC+8 zone.
        const QVariant d = a.value(QStringLiteral("date"));
        if (d.typeId() == QMetaType::QDate)
            date = d.toDate();
        else if (d.typeId() == QMetaType::QDateTime)
            date = d.toDateTime().toLocalTime().date();
        if (date && !date->isValid())
            date.reset();
        // Only a real bool counts. A string such as "true" could be converted to true by toBool(),
        // but the type test rejects it, and the page below the search is then kept.
        const bool replace = a.value(QStringLiteral("replaceRoute")).typeId() == QMetaType::Bool && a.value(QStringLiteral("replaceRoute")).toBool();
        auto *controller = new MobileDocRepoSearchController(a.value(QStringLiteral("docRepoId")).toString(), tag, date);
        auto *page = new MobileDocRepoSearchPage(controller, replace);
        // The page needs the controller in its constructor, so the controller is made first and
        // handed to the page afterwards, which then deletes it as its child.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
