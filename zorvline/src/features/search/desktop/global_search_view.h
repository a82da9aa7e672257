#pragma once
// The global search dialog: title bar, keyword field, filter row (types, task
// mode, result count, day) and the result cards over a GlobalSearchController.
// Opened by Control+H, the pages' search buttons and screens that take the
// chosen result themselves (onResultTap).
#include "features/search/ui/search_result.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextLayoutPool;
class GlobalSearchController;
class GlobalSearchResultCard;

class GlobalSearchView : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double minBoxWidth = 680;
    static constexpr double maxBoxWidth = 960;
    static constexpr double maxBoxHeight = 760;
    // Cards are made a few at a time, while the list's end is less than `cardsAhead` pixels
    // below what shows (as the list is filled and as it scrolls): a keystroke makes the cards
    // that show, not one for every result.
    static constexpr int cardBatch = 4;
    static constexpr int cardsAhead = 300;

    explicit GlobalSearchView(GlobalSearchController *controller, QWidget *parent = nullptr);
    GlobalSearchController *searchController() const;

    std::function<void()> onClose;
    std::function<void(search::SearchResultPtr)> onOpenResult;

    struct ShowOptions {
        std::optional<Moment> initialDate;
        std::optional<QString> initialType;
        std::optional<QString> tag;
        std::function<void(search::SearchResultPtr)> onResultTap;
    };
    // Opens the dialog over the context's window with a new controller; completes when it closed.
    static QCoro::Task<> show(QWidget *context, ShowOptions options = {});
    // Shows a built search view (its callbacks set) in the modal dialog frame; completes when it closed.
    static QCoro::Task<> showInDialog(QWidget *context, QWidget *content, QMargins inset = QMargins(24, 24, 24, 24));
    // What a chosen result opens when the caller takes none.
    static void defaultOpen(QWidget *context, const search::SearchResultPtr &result);
    // Tag chips of a result.
    static QStringList extractTags(const search::SearchResult &result);
    // "yyyy-MM-dd HH:mm" in local time, "--" without a time.
    static QString formatResultDate(const std::optional<Moment> &time);
    // The type's colour in the current theme.
    static QColor typeColor(const QString &typeLabel);
    // The result menu's entries, in order, for a result.
    static QStringList menuEntries(const search::SearchResult &result);
    // Runs one action of the result menu ("open", "copy", "sendToEmployee").
    void handleMenuAction(const QString &action, const search::SearchResultPtr &result);
    // A result chosen (a click, Enter or Space on its card, its menu's "打开详情"): handed to
    // `onOpenResult` while its record is stored; one deleted since it was found says so, opens
    // nothing and the list is searched again.
    void chooseResult(const search::SearchResultPtr &result);

    // The parts, for tests and screenshots.
    DesktopText *titleText() const { return _title; }
    DesktopText *subtitleText() const { return _subtitle; }
    DesktopButton *clearFilterButton() const { return _clearFilter; }
    DesktopButton *tagButton() const { return _tagButton; }
    DesktopButton *closeButton() const { return _close; }
    QLineEdit *searchEdit() const { return _edit; }
    DesktopButton *clearKeywordButton() const { return _clearKeyword; }
    QList<DesktopButton *> typeChips() const { return _typeChips; }
    QList<DesktopButton *> modeButtons() const { return _modeButtons; }
    QString countText() const;
    DesktopButton *dateButton() const { return _dateButton; }
    DesktopButton *clearDateButton() const { return _clearDate; }
    QList<GlobalSearchResultCard *> resultCards() const { return _cards; }
    DesktopText *emptyTitle() const { return _emptyTitle; }
    DesktopText *emptySubtitle() const { return _emptySubtitle; }
    QWidget *errorState() const { return _errorPage; }
    DesktopButton *retryButton() const { return _retry; }
    QScrollArea *resultScroll() const { return _scroll; }
    // The layouts of the cards' texts, kept across keys.
    const std::shared_ptr<DesktopTextLayoutPool> &textLayouts() const { return _textLayouts; }
    // A key's cards take the place of the last key's, showing the new results in the same
    // widgets where they are made of the same parts; off in tests that compare with new cards.
    static void setCardReuseEnabled(bool enabled);
    // The state the result area shows: "loading", "error", "results" or "empty".
    QString resultState() const { return _state; }
    // Up and Down: the keyboard goes from a card to the one above or below it (the field above
    // the first), and from the field to the first card; true when the key was taken.
    bool moveKeyboard(QWidget *from, int by);

    // Opens the tag picker under the tag button (after its tags are loaded).
    QCoro::Task<> openTagPicker();
    QCoro::Task<> pickDate();

protected:
    void build() override;
    void onInitState() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTitleBar();
    QWidget *buildSearchField();
    QWidget *buildFilterRow();
    QWidget *buildResultArea();
    void syncTitle();
    void syncFilters();
    void syncResults();
    void appendCards();
    void placeNewCards();
    void onTagPickerChanged();

    DesktopText *_title = nullptr;
    DesktopText *_subtitle = nullptr;
    DesktopButton *_clearFilter = nullptr;
    DesktopButton *_tagButton = nullptr;
    DesktopButton *_close = nullptr;
    QLineEdit *_edit = nullptr;
    DesktopButton *_clearKeyword = nullptr;
    QHBoxLayout *_chipRow = nullptr;
    QList<DesktopButton *> _typeChips;
    QWidget *_modeBox = nullptr;
    QList<DesktopButton *> _modeButtons;
    QWidget *_countPill = nullptr;
    QWidget *_countSpinner = nullptr;
    QWidget *_countIcon = nullptr;
    DesktopText *_countLabel = nullptr;
    DesktopButton *_dateButton = nullptr;
    DesktopButton *_clearDate = nullptr;
    QStackedLayout *_resultPages = nullptr;
    QWidget *_loadingPage = nullptr;
    QWidget *_errorPage = nullptr;
    DesktopButton *_retry = nullptr;
    QWidget *_emptyPage = nullptr;
    DesktopText *_emptyTitle = nullptr;
    DesktopText *_emptySubtitle = nullptr;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_cardColumn = nullptr;
    QList<GlobalSearchResultCard *> _cards;
    QList<GlobalSearchResultCard *> _spare; // the last results' cards, not yet shown again
    std::shared_ptr<DesktopTextLayoutPool> _textLayouts;
    int _cardsHeight = 0; // of the cards made, with their spacing, at the list's width
    QList<search::SearchResultPtr> _shown; // the results the cards were made from
    QString _shownKeyword;
    QString _shownQuery;
    QString _state;
    bool _choosing = false;
    QPointer<QWidget> _tagPopup;
};

// One result: type pill, title, completion, menu; description or mind-map preview; tags and time.
class GlobalSearchResultCard : public QWidget {
    Q_OBJECT
public:
    GlobalSearchResultCard(search::SearchResultPtr result, GlobalSearchView *view, QWidget *parent = nullptr);
    const search::SearchResultPtr &result() const { return _result; }
    // Shows another result in these widgets, when it is made of the same parts (type, completion,
    // a text body, the same tags); false (nothing changed) otherwise, or after a theme change.
    bool bind(search::SearchResultPtr result);
    void markStale() { _stale = true; }
    DesktopButton *menuButton() const { return _menu; }
    QList<DesktopButton *> tagChips() const { return _tagChips; }
    // The description shown ("暂无描述" when none), empty for a mind-map preview.
    QString bodyText() const;
    QString dateText() const;
    QString completionText() const;
    bool hasMindMapPreview() const { return _mindMap != nullptr; }

    static constexpr int minHeight = 76;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // What decides the card's widgets.
    struct Parts {
        QString typeLabel;
        bool completion = false;
        bool done = false;
        bool mindMap = false;
        bool highlighted = false;
        QStringList tags;
        std::optional<QString> tagFilter;
        bool operator==(const Parts &other) const = default;
    };
    static Parts partsOf(const search::SearchResult &result, const GlobalSearchView *view);
    static QString bodyOf(const search::SearchResult &result);

    search::SearchResultPtr _result;
    QPointer<GlobalSearchView> _view;
    Parts _parts;
    bool _stale = false;
    QList<QBoxLayout *> _rows; // the card's own layout and those in it
    DesktopText *_title = nullptr;
    DesktopButton *_menu = nullptr;
    QList<DesktopButton *> _tagChips;
    DesktopText *_body = nullptr;
    DesktopText *_date = nullptr;
    DesktopText *_completion = nullptr;
    QWidget *_mindMap = nullptr;
    bool _hovered = false;
};

} // namespace zorv
