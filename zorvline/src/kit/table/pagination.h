#pragma once
// The row of page buttons under a paged table: previous, the first page, a
// backward jump, a window of pages around the current one, a forward jump,
// the last page and next.
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace zorv {

class HoverOutlineButton;

struct PaginationButton {
    enum class Kind { previous, page, jumpBackward, jumpForward, next };
    Kind kind = Kind::page;
    int target = 1; // the page it goes to
    bool selected = false;
    bool disabled = false;
    // "1", "2", … for pages; "<", "…", ">" for the others (for tests and logs).
    QString text() const;
};

class Pagination : public QWidget {
    Q_OBJECT
public:
    Pagination(int current, int total, int window, std::function<void(int)> onChange, QWidget *parent = nullptr);

    static QList<PaginationButton> buttonsFor(int current, int total, int window);
    // The buttons as one line of text, e.g. "< 1 … 3 4 5 6 7 … 10 >".
    static QString describe(int current, int total, int window);

    void setPages(int current, int total);
    int current() const { return _current; }
    int total() const { return _total; }
    const QList<PaginationButton> &buttons() const { return _buttons; }
    QList<HoverOutlineButton *> buttonWidgets() const { return _widgets; }

private:
    void rebuild();
    int _current;
    int _total;
    int _window;
    std::function<void(int)> _onChange;
    QList<PaginationButton> _buttons;
    QList<HoverOutlineButton *> _widgets;
};

} // namespace zorv
