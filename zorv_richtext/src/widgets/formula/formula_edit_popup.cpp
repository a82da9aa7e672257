/*
 * Builds the small card in which one formula's LaTeX source is edited: a title row, a framed text
 * field, and cancel and confirm buttons. The constructor creates every widget and wires it up;
 * Enter and the confirm button lead to one callback, the cross and the cancel button to the other.
 * The card itself neither stores the formula nor closes: those steps are left to the callbacks,
 * and input() gives access to the text. Whenever the text or its wrapping changes, the field is
 * resized to between one and four lines. The card, its shadow and the field's outline are painted
 * by hand over a transparent background.
 */
#include "zorv_richtext/widgets/formula_edit_popup.h"

#include "widgets/popup/editor_popup_menu_kit.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zorv::richtext {

namespace {

// Gap between the painted surface and the content. The layout margins add 2, 2, 2 and 4 to it, the
// same insets paintEvent takes off the widget to get the surface, so the two sets of numbers must
// change together.
constexpr int kFormulaPopupPadding = 12;
constexpr int kFormulaFieldMaxLines = 4;

// The multi-line field whose input action is "done": Enter submits instead of breaking the line.
class FormulaLatexEdit final : public QPlainTextEdit {
public:
    FormulaLatexEdit(std::function<void()> onSubmit, QWidget *parent)
        : QPlainTextEdit(parent), _onSubmit(std::move(onSubmit)) {}

protected:
    // Main Return and keypad Enter both submit. Modifiers are not looked at, so Shift+Enter
    // submits as well. Other keys keep the normal editing behaviour.
    void keyPressEvent(QKeyEvent *event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            // Accepted even when there is no callback, so the key does not travel on to the parent
            // widgets.
            event->accept();
            if (_onSubmit)
                _onSubmit();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    std::function<void()> _onSubmit;
};

// The dense outlined frame around the field, its label on the top edge.
class FormulaFieldFrame final : public QWidget {
public:
    FormulaFieldFrame(const EditorTheme &theme, QWidget *parent) : QWidget(parent), _theme(theme) {
        _labelFont = popupFont(theme, 12, 400);
    }
    // A focus change in the field does not repaint its parent, yet the frame's colour and line
    // width depend on it. The filter lets the frame see those changes.
    void setEdit(QPlainTextEdit *edit) {
        _edit = edit;
        edit->installEventFilter(this);
    }

protected:
    // Watches without consuming: the base class returns false, so the field still receives its
    // focus events.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool focused = _edit && _edit->hasFocus();
        const QColor colour = focused ? _theme.primary : _theme.outline;
        const double width = focused ? 2 : 1;
        // A stroke is centred on its path, so the path is inset by half the pen to keep the whole
        // line inside the widget. The extra 7 at the top puts the line at the middle of the 14
        // high label box. Unfocused, a 200 wide frame gets an outline from x 0.5 to 199.5 with its
        // top at 7.5.
        const QRectF outline = QRectF(rect()).adjusted(width / 2, 7 + width / 2, -width / 2, -width / 2);
        const QFontMetricsF metrics(_labelFont);
        const QString label = FormulaEditPopup::inputLabel();
        // The gap for the label: 4 of air on each side of the text. A 40 wide label gives a box 48
        // wide.
        const QRectF notch(outline.left() + 8, 0, metrics.horizontalAdvance(label) + 8, 14);
        painter.save();
        QPainterPath clip;
        clip.addRect(QRectF(rect()));
        QPainterPath hole;
        hole.addRect(notch);
        // Everything but the label box may be painted, which breaks the outline there without
        // filling in a background colour. The clip has to be undone before the label is drawn,
        // since the label lies wholly in the excluded box.
        painter.setClipPath(clip.subtracted(hole));
        painter.setPen(QPen(colour, width));
        painter.drawRoundedRect(outline, 4, 4);
        painter.restore();
        painter.setFont(_labelFont);
        painter.setPen(focused ? _theme.primary : _theme.onSurfaceVariant.value_or(_theme.onSurface));
        painter.drawText(notch, Qt::AlignCenter, label);
    }

private:
    EditorTheme _theme;
    QFont _labelFont;
    // Not owned: the field is a child widget of this frame. Null until setEdit, which painting
    // treats as unfocused.
    QPlainTextEdit *_edit = nullptr;
};

} // namespace

// The widget pointers are borrowed from the Qt parent tree, which deletes them; destroying this
// struct frees the theme and the callbacks alone.
struct FormulaEditPopup::Parts {
    EditorTheme theme;
    std::function<void()> onConfirm;
    std::function<void()> onClose;
    QLabel *title = nullptr;
    QToolButton *close = nullptr;
    FormulaFieldFrame *frame = nullptr;
    FormulaLatexEdit *input = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *confirm = nullptr;
    // Lines shown, not lines held: the resize step in the constructor clamps it to 1 to 4.
    int lines = 1;
};

FormulaEditPopup::FormulaEditPopup(const EditorTheme &theme, std::function<void()> onConfirm,
                                   std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), _parts(std::make_unique<Parts>()) {
    Parts &p = *_parts;
    p.theme = theme;
    p.onConfirm = std::move(onConfirm);
    p.onClose = std::move(onClose);
    setObjectName(QStringLiteral("zorv-richtext-formula-editor-popup"));
    setAccessibleName(QStringLiteral("公式编辑弹窗"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Looks the callback up when it is called, and an empty one makes the action do nothing.
    const auto confirm = [this] {
        if (_parts->onConfirm)
            _parts->onConfirm();
    };
    const auto close = [this] {
        if (_parts->onClose)
            _parts->onClose();
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kFormulaPopupPadding + 2, kFormulaPopupPadding + 2, kFormulaPopupPadding + 2,
                               kFormulaPopupPadding + 4); // room for the shadow
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    p.title = new QLabel(QStringLiteral("编辑公式"), this);
    p.title->setFont(popupFont(theme, 14, 700));
    QPalette titlePalette = p.title->palette();
    titlePalette.setColor(QPalette::WindowText, theme.onSurface);
    p.title->setPalette(titlePalette);
    header->addWidget(p.title, 1);
    p.close = new QToolButton(this);
    p.close->setObjectName(QStringLiteral("zorv-richtext-formula-editor-close"));
    p.close->setToolTip(QStringLiteral("关闭公式编辑"));
    p.close->setAccessibleName(QStringLiteral("关闭公式编辑"));
    p.close->setAutoRaise(true);
    p.close->setFixedSize(32, 32);
    p.close->setIcon(QIcon(QPixmap::fromImage(renderMaterialIcon(QStringLiteral("close"), 20,
                                                                 theme.onSurfaceVariant.value_or(theme.onSurface)))));
    p.close->setIconSize(QSize(20, 20));
    QObject::connect(p.close, &QToolButton::clicked, this, close);
    header->addWidget(p.close);
    column->addLayout(header);
    column->addSpacing(8);

    p.frame = new FormulaFieldFrame(theme, this);
    auto *frameLayout = new QVBoxLayout(p.frame);
    // The top margin is larger than the bottom one because the outline starts 7 down and the label
    // reaches below it.
    frameLayout->setContentsMargins(10, 13, 10, 6);
    p.input = new FormulaLatexEdit(confirm, p.frame);
    p.input->setObjectName(QStringLiteral("zorv-richtext-formula-editor-input"));
    p.input->setAccessibleName(inputLabel());
    p.input->setFrameShape(QFrame::NoFrame);
    p.input->setFont(popupFont(theme, 14, 400));
    p.input->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    p.input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of putting a tab character into the source.
    p.input->setTabChangesFocus(true);
    QPalette inputPalette = p.input->palette();
    inputPalette.setColor(QPalette::Base, Qt::transparent);
    inputPalette.setColor(QPalette::Text, theme.onSurface);
    p.input->setPalette(inputPalette);
    // Together with the transparent base colour this lets the painted card show through the field.
    p.input->viewport()->setAutoFillBackground(false);
    p.frame->setEdit(p.input);
    frameLayout->addWidget(p.input);
    column->addWidget(p.frame);
    // one to four lines, as the text wraps
    const auto fit = [this] {
        // Needs the frame and the input to exist already, so the first call comes after both are
        // created.
        Parts &parts = *_parts;
        const QFontMetricsF metrics(parts.input->font());
        int lines = 0;
        for (QTextBlock block = parts.input->document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        parts.lines = std::clamp(lines, 1, kFormulaFieldMaxLines);
        // past four lines the field scrolls; below, it shows every line without a scroll bar
        parts.input->setVerticalScrollBarPolicy(lines > kFormulaFieldMaxLines ? Qt::ScrollBarAsNeeded
                                                                              : Qt::ScrollBarAlwaysOff);
        const QMargins margins = parts.input->contentsMargins();
        // Rounded up so that a fractional line spacing does not cut the last line. With spacing
        // 17.5, three lines, a document margin of 4 and no widget margins: 53 + 8 + 0 + 2 = 63.
        const int height = int(std::ceil(metrics.lineSpacing() * parts.lines)) +
                           2 * int(std::ceil(parts.input->document()->documentMargin())) + margins.top() +
                           margins.bottom() + 2;
        parts.input->setFixedHeight(height);
        parts.frame->update();
    };
    QObject::connect(p.input, &QPlainTextEdit::textChanged, this, fit);
    // Covers rewrapping without an edit: a narrower popup can turn one line into two while the
    // text stays the same.
    QObject::connect(p.input->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                     fit);
    // No signal has fired since the connections were made, so the empty field gets its one-line
    // height here.
    fit();
    column->addSpacing(12);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch(1);
    p.cancel = new QPushButton(QStringLiteral("取消"), this);
    p.cancel->setObjectName(QStringLiteral("zorv-richtext-formula-editor-cancel"));
    p.cancel->setFlat(true);
    p.cancel->setCursor(Qt::PointingHandCursor);
    // The hover colour is written with its alpha; the plain name() form would drop it and make the
    // tint opaque.
    p.cancel->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:none;border-radius:16px;"
                                           "padding:6px 14px;font-weight:500;}"
                                           "QPushButton:hover{background:%2;}")
                                .arg(theme.primary.name(), minimalMenuHoverColor(theme).name(QColor::HexArgb)));
    QObject::connect(p.cancel, &QPushButton::clicked, this, close);
    buttons->addWidget(p.cancel);
    buttons->addSpacing(8);
    p.confirm = new QPushButton(QStringLiteral("确认"), this);
    p.confirm->setObjectName(QStringLiteral("zorv-richtext-formula-editor-confirm"));
    p.confirm->setCursor(Qt::PointingHandCursor);
    const QColor onPrimary = theme.isDark ? QColor(0xFF381E72u) : QColor(Qt::white);
    p.confirm->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:none;border-radius:16px;"
                                            "padding:6px 18px;font-weight:500;}")
                                 .arg(onPrimary.name(), theme.primary.name()));
    QObject::connect(p.confirm, &QPushButton::clicked, this, confirm);
    buttons->addWidget(p.confirm);
    column->addLayout(buttons);
    // The style sheets set nothing of the font but its weight, so the rest comes from here.
    p.cancel->setFont(popupFont(theme, 14, 500));
    p.confirm->setFont(popupFont(theme, 14, 500));
}

// Runs on each show, so a popup that is hidden and shown again puts the caret back into the field.
void FormulaEditPopup::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _parts->input->setFocus(Qt::OtherFocusReason); // focused on open
}

// Defaulted here, where Parts is a complete type, as destroying the unique_ptr requires.
FormulaEditPopup::~FormulaEditPopup() = default;

// The constructor fills all of these pointers, so they are not null; the popup keeps ownership.
QPlainTextEdit *FormulaEditPopup::input() const { return _parts->input; }
QLabel *FormulaEditPopup::title() const { return _parts->title; }
QToolButton *FormulaEditPopup::closeButton() const { return _parts->close; }
QPushButton *FormulaEditPopup::cancelButton() const { return _parts->cancel; }
QPushButton *FormulaEditPopup::confirmButton() const { return _parts->confirm; }
int FormulaEditPopup::visibleLines() const { return _parts->lines; }

void FormulaEditPopup::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PopupMenuShape shape = popupMenuShape(_parts->theme);
    const QRectF surface = QRectF(rect()).adjusted(2, 2, -2, -4);
    // elevation 3: a soft shadow below the surface
    QColor shadow = popupMenuShadowColor(_parts->theme);
    // From the widest and faintest layer to the narrowest and strongest, so the overlap darkens
    // towards the card. Layer 3 is shifted down 3, widened 1.5 on each side and has a third of the
    // alpha; that still fits the 2 and 4 left free at the sides and bottom.
    for (int i = 3; i >= 1; --i) {
        QColor layer = shadow;
        layer.setAlphaF(shadow.alphaF() / i);
        QPainterPath path;
        path.addRoundedRect(surface.translated(0, i).adjusted(-i / 2.0, 0, i / 2.0, 0), shape.radius, shape.radius);
        painter.fillPath(path, layer);
    }
    QPainterPath path;
    path.addRoundedRect(surface, shape.radius, shape.radius);
    // Covers the part of the shadow that lies under the card, so it has to follow the loop.
    painter.fillPath(path, minimalMenuSurfaceColor(_parts->theme));
    painter.setPen(QPen(shape.borderColor, shape.borderWidth));
    painter.drawPath(path);
}

} // namespace zorv::richtext
