/*
 * Builds the small styled widgets of the permission pages and the editor in which a rule's match
 * mode and pattern are chosen. Colours come from the current desktop theme at the moment a widget
 * is built or refreshed, and tones map to colours in one place so badges and texts agree.
 * ClampedText keeps no cached lines: its height and its painting both go through the same line
 * breaking, so they agree at a given width. In the rule editor a tap on a mode frame stores the
 * mode and then restyles the choices and updates the pattern field from it.
 */
#include "features/ai/ui/employee_permission/employee_permission_parts.h"
#include "moc_employee_permission_parts.cpp"

#include "features/ai/ui/employee_permission/employee_rule_editing.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "zorvpilot/agent/tool/command_sandbox.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

using namespace card_parts;

CardColors EmployeePermissionParts::colors() { return CardColors::of(currentDesktopTheme()); }

QColor EmployeePermissionParts::good(const CardColors &c) { return c.success(); }

QColor EmployeePermissionParts::warn(const CardColors &c) { return c.dark ? QColor(0xFFFFB4AB) : QColor(0xFFC62828); }

// The muted tone leaves the switch and shares the last return, which also covers a value outside
// the enum.
QColor EmployeePermissionParts::toneColor(EmployeeBadgeTone tone, const CardColors &c) {
    switch (tone) {
    case EmployeeBadgeTone::good:
        return good(c);
    case EmployeeBadgeTone::warn:
        return warn(c);
    case EmployeeBadgeTone::primary:
        return c.primary;
    case EmployeeBadgeTone::folder:
        return c.dark ? QColor(0xFFFFC46B) : QColor(0xFFB26A00);
    case EmployeeBadgeTone::muted:
        break;
    }
    return c.muted;
}

QLabel *EmployeePermissionParts::badge(const QString &text, EmployeeBadgeTone tone, int pixelSize) {
    const CardColors c = colors();
    const QColor color = toneColor(tone, c);
    QLabel *l = label(text, {pixelSize, 500, color});
    l->setObjectName(QStringLiteral("permissionBadge"));
    // The object name in the selector ties the style to this label. Text and background use one
    // colour, the background at 0.22 in a dark theme and 0.12 in a light one.
    l->setStyleSheet(QStringLiteral("QLabel#permissionBadge { color: %1; background: %2; border-radius: 6px; padding: 1px 6px; }")
                         .arg(CardColors::css(color), CardColors::css(CardColors::at(color, c.dark ? 0.22 : 0.12))));
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return l;
}

DesktopButton *EmployeePermissionParts::filledButton(const QString &label, const QString &icon, QColor color,
                                                     std::function<void()> onPressed) {
    auto *b = new DesktopButton({.icon = icon,
                                 .label = label,
                                 .style = [color](const DesktopTheme &t) {
                                     // Starts from the primary style of the theme passed in and
                                     // replaces only the background, so the other style values
                                     // stay those of the theme. The colour itself is captured when
                                     // the button is made.
                                     DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(t);
                                     s.backgroundColor = stateColorAll(color);
                                     return s;
                                 },
                                 .onPressed = std::move(onPressed),
                                 .iconSize = 16});
    return b;
}

DesktopButton *EmployeePermissionParts::outlinedButton(const QString &label, const QString &icon, QColor color,
                                                       std::function<void()> onPressed) {
    auto *b = new DesktopButton({.icon = icon,
                                 .label = label,
                                 .style = [color](const DesktopTheme &t) {
                                     DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                     s.foregroundColor = stateColorAll(color);
                                     s.iconColor = stateColorAll(color);
                                     // The border takes the text colour at 0.6, so it stays weaker
                                     // than the label and icon.
                                     s.borderColor = stateColorAll(CardColors::at(color, 0.6));
                                     s.borderWidth = 1;
                                     return s;
                                 },
                                 .onPressed = std::move(onPressed),
                                 .iconSize = 16});
    return b;
}

DesktopButton *EmployeePermissionParts::iconButton(const QString &icon, const QString &tooltip, QColor color, int size,
                                                   std::function<void()> onPressed) {
    auto *b = new DesktopButton({.icon = icon,
                                 .tooltip = tooltip,
                                 .style = [color, size](const DesktopTheme &t) {
                                     DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                     s.iconColor = stateColorAll(color);
                                     s.fixedSize = QSizeF(size, size);
                                     return s;
                                 },
                                 .onPressed = std::move(onPressed),
                                 .iconSize = 16});
    // The button has no label, so the tooltip text also serves as its name for screen readers.
    b->setAccessibleName(tooltip);
    return b;
}

QWidget *EmployeePermissionParts::patternText(const QString &text, QColor color) {
    auto *t = new ClampedText(text, monospaceFont(12), color, 2);
    t->setObjectName(QStringLiteral("rulePattern"));
    t->setToolTip(text);
    return t;
}

// The frame is created without a parent, so the caller has to place it in a layout or parent it.
// The name becomes part of a style sheet selector and so must be a valid identifier there.
QFrame *EmployeePermissionParts::frame(const QString &name, QColor background, std::optional<QColor> border, int radius) {
    auto *f = new QFrame;
    f->setObjectName(name);
    // The three strings are filled in one pass, which leaves %4 as the lowest marker for the
    // radius. With no border and radius 8 the result ends in "border: none; border-radius: 8px;".
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: %3; border-radius: %4px; }")
                         .arg(name, CardColors::css(background),
                              border ? QStringLiteral("1px solid ") + CardColors::css(*border) : QStringLiteral("none"))
                         .arg(radius));
    return f;
}

// --- clamped text ---

ClampedText::ClampedText(QString text, QFont font, QColor color, int maxLines, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _color(color), _maxLines(std::max(1, maxLines)) {
    // The line limit was raised to at least 1 above, so a limit of 0 or less still shows one line.
    // Width decides height here: a narrower widget needs more lines, up to the limit.
    setFont(font);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Cuts the text by measured width, not at words. With a limit of 2, width 50 and 10 pixels for
// each character and for "…", "abcdefghijkl" gives "abcde" and "fghi…". An empty text gives an
// empty list.
QStringList ClampedText::linesFor(int width) const {
    const QFontMetrics m(font());
    QStringList lines;
    QString rest = _text;
    // Lines end by width alone, so a newline in the text becomes a space and uses up no line of
    // its own.
    rest.replace(u'\n', u' ');
    // A layout may ask with a width of zero or less; the floor of one average character keeps the
    // measuring meaningful.
    width = std::max(width, m.averageCharWidth());
    while (!rest.isEmpty() && lines.size() < _maxLines) {
        // The last permitted line gets everything that is left. elidedText returns it unchanged
        // when it fits, so "…" appears only when something is cut. With a limit of 1 this happens
        // on the first pass.
        if (lines.size() == _maxLines - 1) {
            lines.append(m.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // The longest start that fits, kept whole around surrogate pairs.
        qsizetype fit = 0;
        // Measures the whole start each time instead of adding up single characters, because
        // kerning and shaping can make the sum differ from the drawn width.
        while (fit < rest.size()) {
            // The bounds test lets a lone high surrogate at the very end count as one unit, so the
            // step never goes past the text.
            qsizetype next = fit + (rest.at(fit).isHighSurrogate() && fit + 1 < rest.size() ? 2 : 1);
            if (m.horizontalAdvance(rest.left(next)) > width)
                break;
            fit = next;
        }
        // When not even the first character fits, it is taken anyway. Otherwise an empty line
        // would be added and use up one of the permitted lines without shortening the rest.
        if (fit == 0)
            fit = rest.at(0).isHighSurrogate() && rest.size() > 1 ? 2 : 1;
        lines.append(rest.left(fit));
        rest = rest.mid(fit);
    }
    return lines;
}

int ClampedText::heightForWidth(int width) const {
    // An empty text still counts as one line, so the widget keeps its height. With a line spacing
    // of 16, two lines give 34 pixels.
    const int lines = std::max<qsizetype>(1, linesFor(width).size());
    return QFontMetrics(font()).lineSpacing() * lines + 2;
}

QSize ClampedText::sizeHint() const {
    const QFontMetrics m(font());
    // Asks for the width of the text on one line, but for no more than 600 pixels. A text 900
    // pixels wide with a limit of 2 asks for 600 and the height of two lines.
    return {std::min(m.horizontalAdvance(_text), 600), heightForWidth(std::min(m.horizontalAdvance(_text), 600))};
}

// Only four average characters wide, so a long pattern can be squeezed and wrapped instead of
// forcing its row wider.
QSize ClampedText::minimumSizeHint() const { return {QFontMetrics(font()).averageCharWidth() * 4, QFontMetrics(font()).lineSpacing()}; }

void ClampedText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(_color);
    p.setFont(font());
    const QFontMetrics m(font());
    const QStringList lines = linesFor(width());
    const int total = m.lineSpacing() * int(lines.size());
    // Centres the lines vertically: height 40 with two lines of 16 leaves 4 above. When the widget
    // is too low the offset stays 0, so the first line remains visible. The ascent is added
    // because drawText takes the baseline.
    int y = std::max(0, (height() - total) / 2) + m.ascent();
    for (const QString &line : lines) {
        p.drawText(0, y, line);
        y += m.lineSpacing();
    }
}

void EmployeePermissionParts::toast(QWidget *context, const QString &text) { PermissionRequestCard::showToast(context, text); }

// Returns null where commands can be confined, so callers have to test the result before using it.
QLabel *EmployeePermissionParts::commandSandboxNotice(int pixelSize) {
    // Commands that rules let through run confined where the machine can; here it cannot.
    if (pilot::CommandSandbox::available() != pilot::CommandConfinement::none)
        return nullptr;
    QLabel *notice = card_parts::label(QStringLiteral("本机无法将命令限制在工作区内，规则放行的命令也会逐次询问。"),
                                       {pixelSize, 400, colors().muted, false, true, false});
    notice->setObjectName(QStringLiteral("commandSandboxNotice"));
    // A wrapped text takes the width it is given, not its own.
    notice->setMinimumWidth(1);
    return notice;
}

// --- tappable frame ---

TappableFrame::TappableFrame(std::function<void()> onTap, QWidget *parent) : QFrame(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Keyboard and mouse both end in tap(), which does nothing when no action was given.
    makeKeyboardTappable(this, [this] { tap(); });
}

void TappableFrame::mousePressEvent(QMouseEvent *event) {
    // Pressing another button clears an earlier left press. Accepting the event keeps it from
    // going on to a parent, so a tappable frame around this one does not react too.
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TappableFrame::mouseReleaseEvent(QMouseEvent *event) {
    const bool wasPressed = _pressed;
    // Cleared before the action runs, so an action that opens a nested event loop finds no press
    // pending. Pressing inside and releasing outside runs nothing.
    _pressed = false;
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    event->accept();
}

// --- rule editor ---

namespace {

// The match modes side by side, one under the other in an editor too narrow for them.
class RuleModeRow : public QWidget {
public:
    RuleModeRow() {
        _box = new QBoxLayout(QBoxLayout::LeftToRight, this);
        _box->setContentsMargins(0, 0, 0, 0);
        _box->setSpacing(8);
    }
    // The choice needs its labels before it is added, since its minimum width is read here.
    void add(QWidget *choice) {
        _box->addWidget(choice, 1);
        _choices << choice;
        int widest = 0;
        for (QWidget *c : _choices)
            widest = std::max(widest, c->minimumSizeHint().width());
        // The minimum is the widest choice, not the sum. With the sum, the row could not become
        // narrow enough to be stacked. Choices of 90, 120 and 100 pixels give 120.
        setMinimumWidth(widest);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // Adds the gaps to the widths: choices of 90, 120 and 100 with spacing 8 want 326, so 325
        // stacks them and 326 puts them side by side. The sum is the same in both directions, so
        // stacking does not alter the outcome.
        int wanted = int(std::max<qsizetype>(0, _choices.size() - 1)) * _box->spacing();
        for (QWidget *c : _choices)
            wanted += c->minimumSizeHint().width();
        const QBoxLayout::Direction direction = width() < wanted ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (_box->direction() != direction)
            _box->setDirection(direction);
    }

private:
    QBoxLayout *_box;
    QList<QWidget *> _choices;
};

} // namespace

PermissionRuleEditor::PermissionRuleEditor(const QString &pattern, PermissionRuleMode mode, bool whitelist,
                                           bool showEffect, bool showExample, Look look, QWidget *parent)
    : QWidget(parent), _mode(mode), _whitelist(whitelist), _showEffect(showEffect), _showExample(showExample),
      _look(look) {
    setObjectName(QStringLiteral("permissionRuleEditor"));
    const CardColors c = EmployeePermissionParts::colors();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(label(QStringLiteral("匹配模式"), {13, 600, c.muted}));
    auto *choicesRow = new RuleModeRow;
    for (PermissionRuleMode m : {PermissionRuleMode::exact, PermissionRuleMode::regex, PermissionRuleMode::all}) {
        auto *choice = new TappableFrame([this, m] { setMode(m); });
        choice->setObjectName(QStringLiteral("modeChoice"));
        // The mode is kept on the frame itself, and refresh() reads it back to find the chosen
        // one.
        choice->setProperty("mode", int(m));
        auto *inner = new QVBoxLayout(choice);
        inner->setContentsMargins(10, 6, 10, 6);
        inner->setSpacing(2);
        QLabel *title = label(permissionRuleModeLabel(m), {13, 500, c.text});
        title->setObjectName(QStringLiteral("modeTitle"));
        inner->addWidget(title);
        inner->addWidget(label(permissionRuleModeDescription(m), {10, 400, c.muted, false, true}));
        choice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        choicesRow->add(choice);
        _choices.append(choice);
    }
    column->addWidget(choicesRow);
    // Label and field share one box so that a single call hides or shows both.
    _fieldBox = new QWidget;
    auto *fieldColumn = new QVBoxLayout(_fieldBox);
    fieldColumn->setContentsMargins(0, 8, 0, 0);
    fieldColumn->setSpacing(4);
    // Left empty here because refresh() sets the text that suits the mode.
    _fieldLabel = label(QString(), {12, 500, c.muted});
    _fieldLabel->setObjectName(QStringLiteral("patternFieldLabel"));
    fieldColumn->addWidget(_fieldLabel);
    _field = new QLineEdit(pattern);
    _field->setObjectName(QStringLiteral("patternField"));
    _field->setFont(monospaceFont(look == Look::mobileTiles ? 14 : 13));
    _field->addAction(QIcon(LucideIconRenderer::pixmap({QStringLiteral("shapes"), 16, c.muted, std::nullopt, devicePixelRatioF()})),
                      QLineEdit::LeadingPosition);
    _field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                                         "padding: 6px 8px; } QLineEdit:focus { border: 1.5px solid %4; }")
                              .arg(CardColors::css(c.background), CardColors::css(c.text), CardColors::css(c.outlineVariant),
                                   CardColors::css(c.primary)));
    fieldColumn->addWidget(_field);
    // The box must have its parent before refresh() makes it visible; a widget without a parent
    // would open as a window of its own.
    column->addWidget(_fieldBox);
    if (_showEffect) {
        // The blacklist line has the warning colour in both looks, while the whitelist line is
        // green-toned good() on mobile tiles and primary on desktop chips.
        QLabel *effect = label(EmployeeRuleEditing::effectText(whitelist),
                               {look == Look::mobileTiles ? 11 : 12, 400,
                                whitelist ? (look == Look::mobileTiles ? EmployeePermissionParts::good(c) : c.primary)
                                          : EmployeePermissionParts::warn(c),
                                false, true});
        effect->setObjectName(QStringLiteral("ruleEffect"));
        column->addWidget(effect);
    }
    // Has to come last, as it uses the choices, the field box, its label and the field.
    refresh();
}

// Gives the field's text as typed, untrimmed, and also in mode all while the field is hidden, so
// callers have to look at mode() as well.
QString PermissionRuleEditor::text() const { return _field->text(); }

// Emits no signal; whoever saves the rule reads mode() and text() at that time.
void PermissionRuleEditor::setMode(PermissionRuleMode mode) {
    _mode = mode;
    refresh();
}

void PermissionRuleEditor::refresh() {
    const CardColors c = EmployeePermissionParts::colors();
    for (TappableFrame *choice : _choices) {
        const bool chosen = choice->property("mode").toInt() == int(_mode);
        choice->setProperty("chosen", chosen);
        const QColor fill = chosen ? CardColors::at(c.primary, c.dark ? 0.24 : 0.12) : c.surfaceHighest;
        // An unchosen mobile tile has a transparent border rather than none, so its content does
        // not shift by a pixel when it is chosen.
        const QString border = chosen ? CardColors::css(c.primary) : (_look == Look::desktopChips ? CardColors::css(c.outlineVariant)
                                                                                                : QStringLiteral("transparent"));
        // QLabel is a QFrame too; the object name in the selector keeps the fill and border off
        // the labels inside.
        choice->setStyleSheet(QStringLiteral("QFrame#modeChoice { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                  .arg(CardColors::css(fill), border));
        if (auto *title = choice->findChild<QLabel *>(QStringLiteral("modeTitle"))) {
            title->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                     .arg(CardColors::css(chosen ? c.primary : c.text)));
            // The style sheet above sets no weight, so the emphasis of the chosen title goes
            // through its font.
            QFont f = title->font();
            f.setWeight(chosen ? QFont::DemiBold : QFont::Medium);
            title->setFont(f);
        }
    }
    _fieldBox->setVisible(_mode != PermissionRuleMode::all);
    _fieldLabel->setText(EmployeeRuleEditing::patternLabel(_mode));
    // The placeholder follows the mode, and is emptied when no example was asked for.
    _field->setPlaceholderText(_showExample ? EmployeeRuleEditing::patternHint(_mode) : QString());
}

} // namespace zorv
