#pragma once
// The version history dialog of one note: the searchable list of its saved versions
// on the left, the preview of the selected version on the right, and the restore
// button in the footer. The view of one DesktopNoteHistoryController: it only shows
// the controller's state and forwards clicks and typing.
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_local/note_record_size.h"

#include <QAbstractScrollArea>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QScrollArea;
class QVariantAnimation;

namespace zorv {

class DesktopButton;
class DesktopNoteHistoryController;
class DesktopNoteHistoryRecordPreview;
class DesktopSidebarSearchField;
class DesktopText;
class DesktopTextController;
namespace notehistory {
class HistoryPill;
class HistoryStateView;
}

// The version list: items painted on demand, only those in view.
class DesktopNoteHistoryVersionList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int itemHeight = 104;
    static constexpr int itemGap = 8;

    explicit DesktopNoteHistoryVersionList(QWidget *parent = nullptr);

    // The shown versions; `position` gives a version's place in the whole list, `size` its texts' sizes.
    void setRecords(QList<ZorvNoteRecord> records, std::function<int(const QString &uuid)> position,
                    int listGeneration, std::function<std::optional<NoteRecordSize>(const QString &uuid)> size = {});
    void setSelectedUuid(const std::optional<QString> &uuid);
    void setOnSelect(std::function<void(const ZorvNoteRecord &)> onSelect) { _onSelect = std::move(onSelect); }

    const QList<ZorvNoteRecord> &records() const { return _records; }
    QRect itemRect(int index) const; // in viewport coordinates
    int indexAt(const QPoint &viewportPoint) const;
    // The texts of an item as painted: status, time, title, type, operator, summary.
    QStringList itemTexts(int index) const;
    int hoveredIndex() const { return _hovered; }
    void clickItem(int index);
    // The version the keyboard is on (the arrows, Home, End and Page Up/Down move it; Enter or
    // Space selects it); -1 before the list had the keyboard.
    int currentIndex() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Texts {
        QString time, title, type, person, summary;
    };
    const Texts &textsFor(const ZorvNoteRecord &record) const;
    QString statusText(const ZorvNoteRecord &record) const;
    void updateScrollRange();
    void setHovered(int index);
    void revealSelected();

    QList<ZorvNoteRecord> _records;
    std::function<int(const QString &)> _position;
    std::function<std::optional<NoteRecordSize>(const QString &)> _size;
    std::optional<QString> _selected;
    std::function<void(const ZorvNoteRecord &)> _onSelect;
    mutable QHash<QString, Texts> _texts;
    int _generation = -1;
    bool _revealSelected = false;
    int _hovered = -1;
    // The keyboard's version, by uuid so that it stays on it when the list changes, and whether
    // it is drawn (not after a click).
    QString _current;
    bool _currentShown = false;
    double _hoverLevel = 0;
    QVariantAnimation *_hoverFade;
};

class DesktopNoteHistoryDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 1080;
    static constexpr double dialogHeight = 720;
    static constexpr double sidebarWidth = 336;
    static constexpr double footerHeight = 76;
    static constexpr double compactFooterHeight = 60;
    // Narrower than this the list and the preview take the whole width in turn.
    static constexpr int compactWidth = 640;

    // The restored note after a successful restore; none when closed in any other way.
    // The space is the current one when none is given.
    static QCoro::Task<std::optional<ZorvNote>> show(QWidget *context, std::optional<ZorvNote> note,
                                                     std::optional<QString> noteId,
                                                     std::optional<QString> spaceId = std::nullopt);
    // The same over the controller `make` builds (versions of another kind of item: a page's).
    static QCoro::Task<std::optional<ZorvNote>> showFor(QWidget *context,
                                                        std::function<DesktopNoteHistoryController *()> make);
    // The dialog's card (frame with title and content) for a controller it then owns.
    static QWidget *makeCard(DesktopNoteHistoryController *controller,
                             std::shared_ptr<std::optional<ZorvNote>> result = nullptr);

    explicit DesktopNoteHistoryDialog(DesktopNoteHistoryController *controller,
                                      std::shared_ptr<std::optional<ZorvNote>> result = nullptr,
                                      QWidget *parent = nullptr);
    ~DesktopNoteHistoryDialog() override;

    DesktopNoteHistoryController *historyController() const;
    QWidget *titleView() const { return _titleView; }

    // ---- what is shown (tests, screenshots) ----
    QString countPillText() const;
    QString listHeaderCountText() const;
    DesktopButton *refreshButton() const { return _refresh; }
    DesktopSidebarSearchField *searchField() const { return _search; }
    DesktopNoteHistoryVersionList *versionList() const { return _list; }
    // The state view of the list or of the preview pane when one is shown.
    notehistory::HistoryStateView *listStateView() const;
    notehistory::HistoryStateView *previewStateView() const;
    DesktopNoteHistoryRecordPreview *recordPreview() const;
    QString footerMessage() const;
    bool footerMessageIsError() const { return _footerIsError; }
    DesktopButton *restoreButton() const { return _restore; }
    // Narrow: the list or the preview alone, the preview with a way back to the list.
    bool isCompact() const { return _compact; }
    bool compactShowsPreview() const { return _compact && _compactPreview; }
    void showCompactList();
    void showCompactPreview();
    QScrollArea *previewScroll() const { return _previewScroll; }

    // The footer's restore action.
    QCoro::Task<> restoreSelected();

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildStatic();
    void syncTitle();
    void syncSidebar();
    void syncPreview();
    void syncFooter();
    void applyCompact(bool compact);
    void syncCompactPanes();

    std::shared_ptr<std::optional<ZorvNote>> _result;
    QPointer<QWidget> _titleView;
    notehistory::HistoryPill *_countPill = nullptr;
    DesktopButton *_refresh = nullptr;
    QWidget *_sidebar = nullptr;
    QBoxLayout *_body = nullptr;
    QWidget *_divider = nullptr;
    QWidget *_previewBar = nullptr;
    QScrollArea *_previewScroll = nullptr;
    QWidget *_footer = nullptr;
    QWidget *_footerInfo = nullptr;
    QWidget *_footerNote = nullptr;
    bool _compact = false;
    bool _compactPreview = false;
    DesktopTextController *_searchText = nullptr;
    DesktopSidebarSearchField *_search = nullptr;
    DesktopText *_listCount = nullptr;
    QWidget *_listStack = nullptr;
    DesktopNoteHistoryVersionList *_list = nullptr;
    QPointer<notehistory::HistoryStateView> _listState;
    QString _listStateKey;
    QWidget *_previewPane = nullptr;
    QPointer<notehistory::HistoryStateView> _previewState;
    QString _previewStateKey;
    QPointer<DesktopNoteHistoryRecordPreview> _preview;
    DesktopText *_footerMessage = nullptr;
    bool _footerIsError = false;
    bool _footerStyled = false;
    DesktopButton *_restore = nullptr;
    bool _restoreBusyShown = false;
};

// The entry of the note card menu and the note editors.
QCoro::Task<std::optional<ZorvNote>> showDesktopNoteHistoryDialog(QWidget *context, std::optional<ZorvNote> note,
                                                                  std::optional<QString> noteId);

// Fills the note views' and the note card's history slots.
void installDesktopNoteHistoryDialog();

} // namespace zorv
