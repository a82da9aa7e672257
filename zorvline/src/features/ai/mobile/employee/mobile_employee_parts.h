#pragma once
// Building blocks of the phone's employee pages on top of the phone control kit: section
// cards with an icon and a title, labelled form fields of one or more lines, the page's tab
// bar, buttons, and the avatar square with the employee's gradient.
#include "kit/mobile/mobile_settings_style.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QHBoxLayout;

namespace zorv {

class DesktopButton;

namespace mobile_employee {

// A kit card: the icon in the primary colour and the bold primary title above the content.
QWidget *sectionCard(const QString &icon, const QString &title, QWidget *content);
// The intro card of a form page: an icon box and a muted text.
QWidget *introCard(const QString &icon, const QString &text);
// A vertical scroll area over `content` (kept at its width, thin themed bars).
QScrollArea *scrollBody(QWidget *content);
// The bottom bar's filled button, 44 high; `busy` shows a small ring instead of the label.
DesktopButton *filledButton(const QString &label, std::function<void()> onPressed, bool busy = false);
DesktopButton *tonalButton(const QString &icon, const QString &label, std::function<void()> onPressed);
DesktopButton *iconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                          std::optional<QColor> color = std::nullopt);
// A bottom bar holding one button over the page's width.
QWidget *bottomBar(QWidget *button);
// A centred progress ring.
QWidget *progress(int size = 28);
// The avatar square: the employee's gradient, the image of `avatarUrl` when it loads, else
// the white initial.
QWidget *avatar(const QString &name, const std::optional<QString> &avatarUrl, int size, double radius);
// The 12 × 12 online dot for an avatar's lower right corner: green in a 2-wide ring of the
// surface colour.
QWidget *onlineDot(QWidget *parent, const QString &objectName);
// A tappable row: an icon and a text in the primary colour, a chevron at the end.
QWidget *linkRow(const QString &icon, const QString &text, std::function<void()> onTap);
// A small tag: the label in `color` on that colour at 12 %, corner radius 4.
QWidget *tag(const QString &label, QColor color, double textSize = 10);

// The lists of the detail's MCP and skill tabs. `name` prefixes the object names of their
// parts: name + "Empty", "Add", "Tile", "Edit", "Toggle", "Delete".
// The colours are those of the context's window.
// The empty tab: a faded 48-pixel icon, the title, the text and a tonal "plus" button.
QWidget *tabEmptyState(const QWidget *context, const QString &name, const QString &icon, const QString &title, const QString &text, const QString &addLabel,
                       std::function<void()> onAdd);
// The list: a header of the title and a tonal "plus" button over the rows, in a scroll area.
QWidget *tabList(const QString &name, const QString &title, const QString &addLabel, std::function<void()> onAdd,
                 const QList<QWidget *> &rows);
// A row in a kit card: the leading view, the texts, then "edit", the switch and "trash-2" in
// the error colour.
struct TabRow {
    QString name;
    QWidget *leading = nullptr;
    QLayout *texts = nullptr;
    bool enabled = false;
    std::function<void()> onEdit;
    std::function<void(bool)> onToggle;
    std::function<void()> onDelete;
};
QWidget *tabRow(const QWidget *context, TabRow row);

// A filled, outlined input with its label above, a leading icon, an optional help line below
// and one or more lines; an optional view at its end (a check mark, a progress ring).
class FormField : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString label;
        QString hint;
        QString icon;
        std::optional<QString> help;
        int lines = 1;
        bool readOnly = false;
        bool password = false;
        QString text;
    };
    explicit FormField(Settings settings, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    // The one-line field's editor, or none for several lines.
    QLineEdit *lineEdit() const { return _line; }
    QPlainTextEdit *textEdit() const { return _multi; }
    QWidget *editor() const;
    // Shown at the field's end; none removes it.
    void setTrailing(QWidget *view);
    void setHelp(const QString &text, std::optional<QColor> color = std::nullopt);
    void setLabel(const QString &text);
    void setHint(const QString &text);
    void setPassword(bool masked);
    void focusEditor();

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    Settings _settings;
    QLineEdit *_line = nullptr;
    QPlainTextEdit *_multi = nullptr;
    QHBoxLayout *_row = nullptr;
    QWidget *_trailing = nullptr;
    MobileKitText *_label = nullptr;
    MobileKitText *_help = nullptr;
};

// The detail page's tab bar: labels of equal width, the selected one in the primary colour
// with an indicator under it as wide as its label.
class TabBar : public QWidget {
    Q_OBJECT
public:
    TabBar(QStringList labels, int current, std::function<void(int)> onSelect, QWidget *parent = nullptr);
    int current() const { return _current; }
    void setCurrent(int index);
    // The label area of a tab, for clicks in tests.
    QRect tabRect(int index) const;
    QSize sizeHint() const override { return {240, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList _labels;
    int _current;
    std::function<void(int)> _onSelect;
};

} // namespace mobile_employee
} // namespace zorv
