#pragma once
// The file manager dialog: the header with the file count and the scan, the two tabs,
// and the files grouped by date as cards of three columns. The cards are painted, only
// those in view, with their pictures decoded small on a worker as they come into view.
#include "features/files/service/file_manager_service.h"
#include "features/settings/desktop/file_manager/file_management_controller.h"
#include "kit/settings/settings_controls.h"
#include "zorv_ui/mvc_view.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QSet>

namespace zorv {

class DesktopButton;
class DesktopText;

// The painted list of one tab: sections of cards.
class FileManagerGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Card {
        ZorvFileInfo file;
        QList<FileReferenceType> references; // empty on the unreferenced tab
        bool referenced = false;
    };
    struct Section {
        QString key;
        QList<Card> cards;
    };
    explicit FileManagerGrid(FileManagementController *controller, QWidget *parent = nullptr);
    void setSections(QList<Section> sections);
    const QList<Section> &sections() const { return _sections; }
    int cardCount() const;
    // 3, or fewer when the list is too narrow for cards of 150.
    int columns() const;
    // Where a card is, in the viewport's coordinates (at the current scroll); invalid when out of range.
    QRect cardRect(int section, int index) const;
    // Card parts, relative to a card rectangle.
    static QRect badgeRect(const QRect &card);
    static QRect menuRect(const QRect &card);
    static QRect previewRect(const QRect &card);
    // Runs a card's menu entry ("preview", "references", "open_path", "download", "delete").
    void runAction(const Card &card, const QString &value);
    // The menu entries of a card: values in order.
    QCoro::Task<QStringList> menuValues(Card card);
    // Pictures decoded so far (tests, benchmarks).
    int thumbnailsLoaded() const { return int(_thumbs.size()); }
    int paintedCards() const { return _painted; }
    // The file of the card the keyboard is on (empty before it came); setting it scrolls to it.
    const QString &currentCard() const { return _current; }
    void setCurrentCard(const QString &uuid);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Layout {
        int y = 0;      // of the heading
        int top = 0;    // of the first card row
        int height = 0; // heading and rows
    };
    void relayout();
    QSizeF cardSize() const;
    void paintCard(QPainter &p, const QRect &r, const Card &card);
    void requestThumbnail(const ZorvFileInfo &file, const QSize &box);
    static QCoro::Task<> loadThumbnail(QPointer<FileManagerGrid> grid, QString uuid, QString file, QSize size);
    QCoro::Task<> openMenu(Card card, QPoint at);
    std::optional<std::pair<int, int>> cardAt(const QPoint &pos) const;
    // Every card's (section, index), in reading order.
    QList<std::pair<int, int>> cardOrder() const;
    const Card &cardAtPlace(const std::pair<int, int> &at) const { return _sections.at(at.first).cards.at(at.second); }
    qsizetype indexOfCurrent(const QList<std::pair<int, int>> &order) const;

    QPointer<FileManagementController> _controller;
    QList<Section> _sections;
    QList<Layout> _layout;
    int _contentHeight = 0;
    QHash<QString, QImage> _thumbs;
    QSet<QString> _pendingThumbs;
    QSet<QString> _failedThumbs;
    int _painted = 0;
    QString _current;
    std::optional<std::pair<int, int>> _hover;
};

class FileManagementView : public ui::MvcView {
    Q_OBJECT
public:
    explicit FileManagementView(FileManagementController *controller, QWidget *parent = nullptr);
    // Completes when the dialog closes.
    static QCoro::Task<> show(QWidget *context);
    static FileManagementView *current();

    FileManagementController *fileController() const;
    DesktopText *countText() const { return _count; }
    DesktopButton *scanButton() const { return _scan; }
    QWidget *scanningPill() const { return _pill; }
    DesktopText *scanningText() const { return _pillText; }
    DesktopButton *referencedTab() const { return _referencedTab; }
    DesktopButton *unreferencedTab() const { return _unreferencedTab; }
    DesktopButton *deleteAllButton() const { return _deleteAll; }
    FileManagerGrid *grid() const { return _grid; }
    // "none" (no scan), "empty" (the tab has no files) or "list".
    const QString &state() const { return _state; }
    DesktopText *emptyTitle() const { return _emptyTitle; }

    QSize sizeHint() const override { return QSize(1000, 700); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildOnce();
    DesktopText *_count = nullptr;
    DesktopButton *_scan = nullptr;
    QWidget *_pill = nullptr;
    DesktopText *_pillText = nullptr;
    DesktopButton *_referencedTab = nullptr;
    DesktopButton *_unreferencedTab = nullptr;
    DesktopButton *_deleteAll = nullptr;
    FileManagerGrid *_grid = nullptr;
    QWidget *_empty = nullptr;
    DesktopText *_emptyTitle = nullptr;
    DesktopText *_emptyHint = nullptr;
    class LucideIcon *_emptyIcon = nullptr;
    QString _state;
};

} // namespace zorv
