#pragma once
// The building blocks of the desktop employee detail and its tabs: cards, field
// rows, list rows, badges in tones, the status badge, button styles, the small
// on/off switch and the click-to-edit text.
#include "features/ai/ui/employee_permission/employee_permission_parts.h"
#include "kit/desktop/desktop_control_style.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVariantAnimation;

namespace zorv {

class DesktopButton;
class DesktopText;
struct DesktopTheme;

// A rounded box painted from the theme at every paint, its child laid out inside the padding.
class EmployeeDetailBox : public QWidget {
    Q_OBJECT
public:
    struct Colours {
        QColor background;
        std::optional<QColor> border;
    };
    using ColourBuilder = std::function<Colours(const DesktopTheme &)>;
    EmployeeDetailBox(QWidget *child, ColourBuilder colours, double padding, double radius = 8, QWidget *parent = nullptr);
    Colours colours() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColourBuilder _colours;
    double _radius;
};

struct EmployeeBadgeColors {
    QColor background, border, text;
};

class EmployeeDetailStyle {
public:
    static QWidget *card(QWidget *child, const QString &icon, const QString &title);
    static QWidget *promptBox(QWidget *child, int minimumHeight);
    static QWidget *fieldPair(QWidget *left, QWidget *right);
    struct FieldRowContent {
        QWidget *child = nullptr;
        std::optional<QString> description;
        std::optional<QString> value;
    };
    static QWidget *fieldRow(const QString &label, FieldRowContent content);
    struct ListRowOptions {
        std::optional<QColor> iconColor;
        std::function<void()> onTap;
        QList<QWidget *> trailing;
    };
    static QWidget *listRow(const QString &title, const QString &icon, const QString &subtitle, ListRowOptions options = {});
    static QColor rowSurface(const DesktopTheme &c);
    static EmployeeBadgeColors badgeColors(const DesktopTheme &c, EmployeeBadgeTone tone);
    static QWidget *badge(const QString &text, EmployeeBadgeTone tone);
    static QWidget *statusBadge(bool online);
    static QWidget *toolbar(QWidget *leading, QWidget *trailing);
    static QWidget *list(const QList<QWidget *> &rows);
    static DesktopButtonStyle primaryButtonStyle(const DesktopTheme &c);
    static DesktopButtonStyle secondaryButtonStyle(const DesktopTheme &c, std::optional<QColor> foregroundColor = std::nullopt);
    // A stock line or text edit drawn like the kit's fields, in the theme now and after a change.
    static void styleField(QWidget *field);
    // 12-point muted text (counts, notes).
    static DesktopText *mutedText(const QString &text, int maxLines = 1);
    // A tab's loading state: a ring in the middle.
    static QWidget *loadingView();
    // A frameless vertical scroll view over the tab's background.
    static QScrollArea *scrollView();
    // The tonal filled button of empty states and "浏览": primary text on a soft fill.
    static DesktopButton *tonalButton(const QString &icon, const QString &label, std::function<void()> onPressed);
    // An icon button, in `color` when given.
    static DesktopButton *iconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                                     std::optional<QColor> color = std::nullopt, double iconSize = 16);
};

// A pill switch 32 × 18: a click reports the opposite of `value`; it never flips by itself.
class EmployeeDetailToggle : public QWidget {
    Q_OBJECT
public:
    EmployeeDetailToggle(bool value, std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    bool value() const { return _value; }
    void setValue(bool value);
    // 0 at the left, 1 at the right.
    double knobPosition() const { return _position; }
    QColor trackColor() const;
    QSize sizeHint() const override { return {32, 18}; }
    static constexpr int moveMs = 140;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool _value;
    std::function<void(bool)> _onChanged;
    double _position;
    QVariantAnimation *_move;
};

// A text edited in place: shown as text (the placeholder, or "点击编辑", when empty) with a
// pencil while hovered; a click turns it into a field whose check button, Enter (one line) or
// focus loss saves the trimmed text when it differs from the value.
class InlineEditField : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString label;
        QString value;
        std::function<DesktopTextStyle(const DesktopTheme &)> textStyle; // none: 13-point neutral text
        std::optional<QString> placeholder;
        int maxLines = 1;
        std::function<void(const QString &)> onSave;
        std::function<void()> onEditEnd;
    };
    explicit InlineEditField(Settings settings, QWidget *parent = nullptr);
    ~InlineEditField() override;

    bool isEditing() const { return _editing; }
    bool isHovering() const { return _hovering; }
    const QString &value() const { return _settings.value; }
    // A new value from outside: the shown text follows it unless the user is editing.
    void setValue(const QString &value);
    // The text shown while not editing.
    QString shownText() const;
    bool showsPlaceholder() const { return _settings.value.isEmpty(); }
    QLineEdit *lineEdit() const { return _line; }
    QPlainTextEdit *textEdit() const { return _multi; }
    DesktopButton *saveButton() const { return _check; }
    // The text in the field while editing.
    QString editText() const;
    void setEditText(const QString &text);

    void startEditing();
    void save();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildDisplay();
    void onFocusChange(bool focused);
    Settings _settings;
    bool _editing = false;
    bool _hovering = false;
    QWidget *_display = nullptr;
    DesktopText *_text = nullptr;
    QWidget *_pencil = nullptr;
    QWidget *_editor = nullptr;
    QLineEdit *_line = nullptr;
    QPlainTextEdit *_multi = nullptr;
    DesktopButton *_check = nullptr;
};

} // namespace zorv
