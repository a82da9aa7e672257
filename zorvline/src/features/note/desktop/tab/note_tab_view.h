#pragma once
// The tab strip of the note page, painted in one widget: each tab as wide as
// its title asks (112 to 240), the active one underlined, a close button on
// each, a context menu for closing several, and drag to reorder. It takes no
// space while no tab is open.
#include "zorv_ui/mvc_view.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QRectF>

#include <optional>

class QVariantAnimation;

namespace zorv {

class NoteTabController;
struct NoteTab;
struct DesktopPopupMenuEntry;
namespace ui {
class ScrollController;
}

class NoteTabView : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr double kMinTabWidth = 112;
    static constexpr double kMaxTabWidth = 240;
    // Inner space 10 at each side, icon 16, two gaps of 7, the close icon 16 inset by 2 at
    // each side, right margin 4.
    static constexpr double kTabChrome = 74;
    static constexpr double kTrailingSpace = 8;
    static constexpr double kMenuMinWidth = 168;

    explicit NoteTabView(NoteTabController *controller, QWidget *parent = nullptr);
    ~NoteTabView() override;

    NoteTabController *tabController() const;

    // The width of a tab with that title in that font.
    static double measureTabWidth(const QString &title, const QFont &font);
    // The title font of a tab: 12 px, bold when active, struck through when deleted.
    QFont titleFontFor(const NoteTab &tab, bool active) const;
    QColor foregroundFor(const NoteTab &tab, bool active) const;
    // The Lucide icon of a tab.
    static QString iconFor(const NoteTab &tab);
    // The entries of the context menu of the tab at index among count tabs.
    static QList<DesktopPopupMenuEntry> contextMenuEntries(int index, int count);

    // Geometry in widget coordinates, for the pointer and for tests.
    std::optional<QRectF> tabRect(const QString &noteId) const;
    std::optional<QRectF> closeButtonRect(const QString &noteId) const;
    // The dragged tab while a drag runs.
    std::optional<QString> draggedNoteId() const { return _drag ? std::optional<QString>(_drag->noteId) : std::nullopt; }

    // Opens the context menu of the tab at index at a global point; completes when it closed.
    QCoro::Task<> showTabContextMenu(int index, QPointF globalPos);

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Laid {
        QString noteId;
        double left = 0;
        double width = 0;
    };
    struct Drag {
        QString noteId;
        int oldIndex = 0;
        double grabDx = 0;   // pointer x minus the tab's left, at the press
        double pointerX = 0; // in content coordinates
    };
    int indexAt(const QPointF &pos) const;
    double contentX(double widgetX) const;
    double offset() const;
    void syncScrollExtents();
    void attachScroll();
    int dropIndex() const;
    void paintTab(QPainter &p, const NoteTab &tab, const QRectF &rect, bool active, bool closeHovered) const;

    QList<NoteTab> *_tabs;
    QList<Laid> _laid;
    std::optional<QString> _activeId;
    QPointer<ui::ScrollController> _scroll;
    quint64 _scrollListener = 0;
    std::optional<QPointF> _pressPos;
    int _pressIndex = -1;
    std::optional<Drag> _drag;
    QVariantAnimation *_dragLift;
    double _lift = 0; // 0 at rest, 1 lifted
    QString _hoverCloseId;
};

} // namespace zorv
