#pragma once
// Pieces the note dialogs share: a selectable list row, a centred empty or loading state,
// a list that scrolls by itself, and the small painted step indicator.
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class DesktopText;

// One row of a chooser list: icon, title and optional muted subtitle, optional trailing view.
// A selected row is tinted with the accent colour; a row under the mouse takes the hover colour.
class DesktopSelectableRow : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        bool selected = false;
        QString icon;
        QString title;
        std::optional<QString> subtitle;
        QWidget *trailing = nullptr;
        std::function<void()> onTap;
    };
    explicit DesktopSelectableRow(Settings settings, QWidget *parent = nullptr);
    bool isSelected() const { return _settings.selected; }
    bool isHovered() const { return _hovered; }
    const QString &title() const { return _settings.title; }
    const QString &icon() const { return _settings.icon; }
    DesktopText *subtitleText() const { return _subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Settings _settings;
    DesktopText *_subtitle = nullptr;
    bool _hovered = false;
};

// A centred column of an icon and one or two lines of text, in an area of the given height
// (none: it takes what it is given).
QWidget *noteDialogEmptyState(const QString &icon, const QString &text, const std::optional<QString> &detail,
                              std::optional<int> height = std::nullopt);
// A centred progress indicator in an area of the given height.
QWidget *noteDialogLoadingState(std::optional<int> height = std::nullopt);
// A borderless scroll view over a column of rows `spacing` apart; rows go into the layout.
QScrollArea *noteDialogScrollList(int spacing, QVBoxLayout **rows);

// Two numbered steps joined by a bar: finished steps show a check, finished and current
// ones are filled with the accent colour, the current label is bold; the bar takes the
// accent colour from the second step on.
class NoteDialogStepIndicator : public QWidget {
    Q_OBJECT
public:
    NoteDialogStepIndicator(QString first, QString second, QWidget *parent = nullptr);
    void setStep(int step);
    int step() const { return _step; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _labels[2];
    int _step = 1;
};

} // namespace zorv
