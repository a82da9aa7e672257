#pragma once
// The bottom sheets of the composer's trays on the window's popup layer: a panel along the
// bottom edge, a share of the window's height, with curved top corners, a drag handle and a
// blank strip for the bottom inset, over a dimmed backdrop whose tap closes it.
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLayout;
class QScrollArea;

namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv {

// Null when the context has no window. `heightFraction` of the window's height (0.65, 0.7).
ui::PopupWindowWidget *showComposerBottomSheet(QWidget *context, QWidget *content, double heightFraction);

// Empties a layout that a sheet rebuilds: its widgets (also those of nested layouts) are hidden,
// taken out of the sheet's tree at once and deleted from the event loop, so a control may
// rebuild the sheet from its own handler and lookups find only the new rows.
void clearComposerLayout(QLayout *layout);

// A tab of a sheet's tab row: its label, and its count, shown as a small pill after the label
// when above 0 ("99+" from 100).
struct ComposerSheetTab {
    QString label;
    int count = 0;
};
// The tab as text: "全部 3", or the label alone for 0.
QString composerSheetTabText(const ComposerSheetTab &tab);

// Fills a sheet's emptied tab row with one button per tab, `selected` marked; a press selects.
void fillComposerSheetTabs(QLayout *tabs, const QList<ComposerSheetTab> &entries, int selected, const QString &objectName,
                           std::function<void(int)> onSelect);

// What a sheet's tab button shows: its label and, when the count is above 0, the count pill in
// the primary colour (on the primary-filled selected tab, the other way round).
class ComposerSheetTabLabel : public QWidget {
    Q_OBJECT
public:
    ComposerSheetTabLabel(QString label, int count, bool selected, QWidget *parent = nullptr);
    const QString &label() const { return _label; }
    // The pill's text, empty without a pill.
    QString pillText() const;
    bool isSelected() const { return _selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _label;
    int _count = 0;
    bool _selected = false;
};

// A vertical list's scroll area of the trays: no frame, the content as wide as the area, and a
// thin scroll bar without arrows whose handle takes the theme's colours, also after a change.
QScrollArea *newComposerScrollArea();

// Runs `rebuild` once per turn of the event loop in which the theme changed, so that views
// whose rows take their colours when they are built follow a change of theme while shown.
void rebuildOnThemeChange(QWidget *owner, std::function<void()> rebuild);

} // namespace zorv
