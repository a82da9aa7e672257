#pragma once
// Widgets both employee permission pages are made of: tappable rows, tone
// badges, buttons in a list's colour, the two-line pattern text and the mode
// choice of the rule editors.
#include "features/ai/ui/employee_permission/employee_permission_controller.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"

#include <QFrame>
#include <QLabel>

#include <functional>

class QLineEdit;

namespace zorv {

class DesktopButton;

enum class EmployeeBadgeTone { good, warn, muted, primary, folder };

struct EmployeePermissionParts {
    static CardColors colors();
    static QColor good(const CardColors &c);
    static QColor warn(const CardColors &c);
    static QColor toneColor(EmployeeBadgeTone tone, const CardColors &c);
    static QLabel *badge(const QString &text, EmployeeBadgeTone tone, int pixelSize = 11);
    static DesktopButton *filledButton(const QString &label, const QString &icon, QColor color, std::function<void()> onPressed);
    static DesktopButton *outlinedButton(const QString &label, const QString &icon, QColor color,
                                         std::function<void()> onPressed);
    static DesktopButton *iconButton(const QString &icon, const QString &tooltip, QColor color, int size,
                                     std::function<void()> onPressed);
    // Monospace, at most two lines broken anywhere, the second cut with "…".
    static QWidget *patternText(const QString &text, QColor color);
    // A rounded box with a 1-pixel border, findable by its name.
    static QFrame *frame(const QString &name, QColor background, std::optional<QColor> border, int radius);
    static void toast(QWidget *context, const QString &text);
    // Where this machine cannot confine commands (neither Landlock nor bubblewrap), the
    // line saying that rules let no command through unasked; none elsewhere.
    static QLabel *commandSandboxNotice(int pixelSize);
};

// Text broken anywhere into at most `maxLines` lines, the last cut with "…".
class ClampedText : public QWidget {
    Q_OBJECT
public:
    ClampedText(QString text, QFont font, QColor color, int maxLines, QWidget *parent = nullptr);
    const QString &text() const { return _text; }
    // The lines shown at a width.
    QStringList linesFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    QColor _color;
    int _maxLines;
};

// A frame that runs its action on a click inside it.
class TappableFrame : public QFrame {
    Q_OBJECT
public:
    explicit TappableFrame(std::function<void()> onTap, QWidget *parent = nullptr);
    void tap() { if (_onTap) _onTap(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    bool _pressed = false;
};

// The three mode choices of a rule editor, the pattern field (hidden for mode all,
// its text kept) and, when asked for, the line saying what a hit does.
class PermissionRuleEditor : public QWidget {
    Q_OBJECT
public:
    enum class Look { desktopChips, mobileTiles };
    PermissionRuleEditor(const QString &pattern, PermissionRuleMode mode, bool whitelist, bool showEffect,
                         bool showExample, Look look, QWidget *parent = nullptr);
    PermissionRuleMode mode() const { return _mode; }
    void setMode(PermissionRuleMode mode);
    QString text() const;
    QLineEdit *field() const { return _field; }
    QLabel *fieldLabel() const { return _fieldLabel; }
    QWidget *fieldBox() const { return _fieldBox; }
    QList<TappableFrame *> choices() const { return _choices; }

private:
    void refresh();
    PermissionRuleMode _mode;
    bool _whitelist;
    bool _showEffect;
    bool _showExample;
    Look _look;
    QList<TappableFrame *> _choices;
    QWidget *_fieldBox = nullptr;
    QLabel *_fieldLabel = nullptr;
    QLineEdit *_field = nullptr;
};

} // namespace zorv
