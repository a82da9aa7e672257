/*
 * Turns an element's text and style into a plain configuration, lets the user edit it in a
 * full-window dialog and writes the result back to the board. The element edit at the end drives
 * it: it reads a configuration, awaits the dialog in a popup, then applies the answer to whatever
 * version of the element the board holds by then. Inside the dialog, each control stores its value
 * in a field and calls refresh(), which brings the widgets back in line with those fields. Nothing
 * reaches the element while the dialog is open, so closing it needs no undo. Both the popup and
 * the colour picker are awaited as coroutines, so objects used after a wait are held by QPointer
 * and tested again.
 */
#include "parts/editor/drawboard/mobile/mobile_drawboard_text_editor_dialog.h"
#include "moc_mobile_drawboard_text_editor_dialog.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/ui/color_picker_dialog.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

// Runs the function with the element as its labelled kind; false for other kinds.
template <class F>
bool withLabelledElement(const draw::ElementPtr &element, F &&f) {
    // The comma expression calls f and then yields true, so f runs at most once, for the first
    // cast that fits. A null element fails all the casts and ends in false. f has to be generic,
    // since e has a different pointer type in each branch.
    if (auto e = std::dynamic_pointer_cast<const draw::RectElement>(element))
        return f(e), true;
    if (auto e = std::dynamic_pointer_cast<const draw::PolylineElement>(element))
        return f(e), true;
    if (auto e = std::dynamic_pointer_cast<const draw::LineElement>(element))
        return f(e), true;
    if (auto e = std::dynamic_pointer_cast<const draw::EllipseElement>(element))
        return f(e), true;
    if (auto e = std::dynamic_pointer_cast<const draw::DrawioShapeElement>(element))
        return f(e), true;
    if (auto e = std::dynamic_pointer_cast<const draw::ArrowElement>(element))
        return f(e), true;
    return false;
}

// Starts from a fresh style, not from the element's former one, so a style field that is not set
// here does not carry over from the element.
draw::TextStyle textStyleOfConfig(const MobileDrawboardTextConfig &config) {
    draw::TextStyle style;
    // An unset colour stays unset, so the text keeps following the board's ink.
    if (config.color.isSet())
        style.color = draw::Argb(config.color);
    style.fontSize = config.fontSize;
    style.fontWeight = config.fontWeight;
    style.fontFamily = config.fontFamily;
    style.height = 1.2;
    return style;
}

QLabel *textSectionLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // All section labels share this object name: refresh() finds them by it to recolour them, so
    // the two strings must stay equal.
    label->setObjectName(QStringLiteral("MobileDrawboardTextSection"));
    QFont f = label->font();
    f.setPixelSize(scaledTextPixels(12));
    f.setBold(true);
    label->setFont(f);
    return label;
}

// A 40 x 40 colour circle; checked when it is the dialog's colour.
class TextColorItem : public QWidget {
public:
    TextColorItem(draw::Argb color, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _color(color), _onTap(std::move(onTap)) {
        // The name carries the colour as a decimal number: 0xFF111827 gives
        // "mobile-text-color-4279310375".
        setObjectName(QStringLiteral("mobile-text-color-") + QString::number(quint32(color)));
        setAccessibleName(QStringLiteral("选择文字颜色"));
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }
    draw::Argb color() const { return _color; }
    // Repaints only on a real change, because refresh() calls this for each circle, even after a
    // single typed character.
    void setChecked(bool checked) {
        if (_checked == checked)
            return;
        _checked = checked;
        update();
    }
    bool isChecked() const { return _checked; }

protected:
    // The choice is made on release and only inside the circle's square, so a press that slides
    // off before lifting picks nothing.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        const QColor fill = QColor::fromRgba(_color);
        const double border = _checked ? 2.5 : 1;
        p.setPen(QPen(_checked ? DesktopLayoutTokens::neutralTextColor(t) : DesktopLayoutTokens::line(t, 0.16), border));
        p.setBrush(fill);
        // The pen is centred on the outline, so the circle shrinks by half the border on each
        // side: 1.25 pixels when checked, 0.5 when not. Without this the stroke would be cut off
        // at the widget's edge.
        p.drawEllipse(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2));
        if (_checked) {
            // White on a dark colour, black on a light one.
            const bool dark = qGray(fill.rgb()) < 128;
            // An 18 pixel tick in a 40 pixel circle starts at (40 - 18) / 2 = 11. The grey value
            // of 0xFF111827 is 23, which gives a white tick; 0xFFEAB308 comes to 171, which gives
            // a black one.
            LucideIconRenderer::paint(p, QRectF(11, 11, 18, 18), {QStringLiteral("check"), 18, dark ? QColor(Qt::white) : QColor(Qt::black)});
        }
    }

private:
    draw::Argb _color;
    std::function<void()> _onTap;
    bool _checked = false;
};

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. The dialog's colour row and the custom colour picker both read it.
const QList<draw::Argb> &drawboardPresetColors() {
    static const QList<draw::Argb> colors = {0xFF111827, 0xFF6B7280, 0xFFEF4444, 0xFFF97316, 0xFFF59E0B, 0xFFEAB308, 0xFF84CC16,
                                             0xFF22C55E, 0xFF10B981, 0xFF14B8A6, 0xFF06B6D4, 0xFF0EA5E9, 0xFF3B82F6, 0xFF6366F1,
                                             0xFF8B5CF6, 0xFFA855F7, 0xFFD946EF, 0xFFEC4899, 0xFFF43F5E};
    return colors;
}

// Tests the kind of element, not whether it has text now: a rectangle without a label still gives
// true, and null gives false. The empty function makes withLabelledElement() a pure type test.
bool mobileDrawboardElementHasText(const draw::ElementPtr &element) {
    if (std::dynamic_pointer_cast<const draw::TextElement>(element))
        return true;
    return withLabelledElement(element, [](const auto &) {});
}

// Reads a text element directly and the labelled kinds through their label. For another kind
// neither branch fills anything in, so the result is an empty text with the defaults.
MobileDrawboardTextConfig mobileDrawboardTextConfigOf(const draw::ElementPtr &element, draw::StyleColor fallbackColor) {
    draw::TextStyle style;
    style.height.reset();
    QString text;
    if (auto t = std::dynamic_pointer_cast<const draw::TextElement>(element)) {
        style = t->style();
        text = t->text();
    } else {
        withLabelledElement(element, [&](const auto &e) {
            style = e->label().labelStyle;
            text = e->label().label.value_or(QString());
        });
    }
    MobileDrawboardTextConfig config;
    config.text = text;
    // The element's own colour wins. The fallback may itself be unset, and then the configuration
    // has no colour either.
    config.color = style.color ? draw::StyleColor(*style.color) : fallbackColor;
    config.fontSize = style.fontSize.value_or(16);
    config.fontWeight = style.fontWeight.value_or(400);
    config.fontFamily = style.fontFamily;
    return config;
}

// Works on a copy and leaves the given element as it was; the caller has to put the returned one
// on the board.
draw::ElementPtr applyMobileDrawboardTextConfig(const draw::ElementPtr &element, const MobileDrawboardTextConfig &config) {
    const draw::TextStyle style = textStyleOfConfig(config);
    if (auto t = std::dynamic_pointer_cast<const draw::TextElement>(element)) {
        draw::TextElement::Changes changes;
        changes.text = config.text;
        changes.style = style;
        const auto copy = t->copyWith(changes);
        // A box that followed its text follows the new one; a box sized by hand stays.
        if (t->hasContentSizedBox())
            return copy->fitToRenderedText();
        return copy;
    }
    // Stays the same pointer when the element is not a labelled kind, because the function below
    // is then not run.
    draw::ElementPtr result = element;
    withLabelledElement(element, [&](const auto &e) {
        // e points to a const element, so decay strips the reference and the const to reach the
        // Changes type that belongs to this very kind.
        typename std::decay_t<decltype(*e)>::Changes changes;
        // Trimming only decides whether the label is blank. Three spaces remove the label, while "
        // a " is stored with its spaces.
        if (config.text.trimmed().isEmpty())
            changes.label = draw::cleared<QString>();
        else
            changes.label = std::optional<QString>(config.text);
        // Set for a removed label too, so the chosen style is handed over even when no text is
        // left.
        changes.labelStyle = style;
        result = e->copyWith(changes);
    });
    return result;
}

// ---- dialog ----

MobileDrawboardTextEditorDialog::MobileDrawboardTextEditorDialog(QString title, MobileDrawboardTextConfig initialConfig,
                                                                 QStringList fontFamilies, bool allowEmpty, QWidget *parent)
    : QWidget(parent), _title(std::move(title)), _initial(std::move(initialConfig)), _fontFamilies(std::move(fontFamilies)),
      _allowEmpty(allowEmpty), _color(_initial.color),
      _fontSize(std::clamp(_initial.fontSize, kMinFontSize, kMaxFontSize)), _fontWeight(_initial.fontWeight) {
    // The opening size has been clamped to 8 to 72 by now, so a text of size 100 opens, and is
    // submitted, as 72. The weight is taken over as it came.
    setObjectName(QStringLiteral("MobileDrawboardTextEditorDialog"));
    const QString family = _initial.fontFamily.value_or(QString()).trimmed();
    // A missing or blank family becomes the system key. The trimmed name matters: fontChoices()
    // trims as well, and the font list looks this key up among its values.
    _fontFamilyKey = family.isEmpty() ? systemFontKey : family;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The app bar.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("MobileDrawboardTextEditorBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 4, 8, 4);
    barRow->setSpacing(4);
    // Becomes null once the dialog is destroyed. The button and colour callbacks hold this instead
    // of a bare pointer and test it before use.
    QPointer<MobileDrawboardTextEditorDialog> self(this);
    auto *close = new DesktopButton({.icon = QStringLiteral("x"),
                                     .tooltip = QStringLiteral("取消文字编辑"),
                                     .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                                     .onPressed = [self] {
                                         if (self)
                                             Q_EMIT self->closeRequested();
                                     },
                                     .iconSize = 22},
                                    bar);
    close->setObjectName(QStringLiteral("MobileDrawboardTextEditorClose"));
    close->setMinimumSize(44, 44);
    _close = close;
    barRow->addWidget(close);
    auto *titleLabel = new QLabel(_title, bar);
    titleLabel->setObjectName(QStringLiteral("MobileDrawboardTextEditorTitle"));
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(scaledTextPixels(17));
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    // Lets the layout squeeze a long title; otherwise the label's text width would set a lower
    // limit on the width of the whole dialog.
    titleLabel->setMinimumWidth(1);
    _titleLabel = titleLabel;
    barRow->addWidget(titleLabel, 1);
    auto *done = new DesktopButton({.label = QStringLiteral("完成"),
                                    .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryButtonStyle(c); },
                                    .onPressed = [self] {
                                        if (self)
                                            self->submit();
                                    }},
                                   bar);
    done->setObjectName(QStringLiteral("MobileDrawboardTextEditorDone"));
    _done = done;
    barRow->addWidget(done);
    column->addWidget(bar);
    auto *line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    _line = line;
    column->addWidget(line);

    // The body scrolls; it keeps above the on-screen keyboard.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MobileDrawboardTextEditorBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Has no parent yet; setWidget() further down makes the scroll area its owner.
    _body = new QWidget;
    _body->setAutoFillBackground(false);
    auto *body = new QVBoxLayout(_body);
    body->setContentsMargins(16, 16, 16, 24);
    body->setSpacing(8);

    body->addWidget(textSectionLabel(QStringLiteral("文字内容"), _body));
    _text = new QPlainTextEdit(_body);
    _text->setObjectName(QStringLiteral("mobile-drawboard-text-content"));
    _text->setPlaceholderText(QStringLiteral("输入文字内容"));
    _text->setFixedHeight(200);
    // Filled before textChanged is connected below. A refresh() at this point would reach for the
    // size label and the weight buttons, which do not exist yet.
    _text->setPlainText(_initial.text);
    body->addWidget(_text);
    body->addSpacing(8);

    body->addWidget(textSectionLabel(QStringLiteral("文字颜色"), _body));
    // Nineteen circles and the custom button, 40 wide with gaps of 8, need 20 * 40 + 19 * 8 = 952
    // pixels, so on a narrow window the row scrolls sideways by itself.
    auto *colorScroll = new QScrollArea(_body);
    colorScroll->setFrameShape(QFrame::NoFrame);
    colorScroll->setFixedHeight(40 + 12);
    colorScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    colorScroll->setWidgetResizable(true);
    colorScroll->viewport()->setAutoFillBackground(false);
    auto *colorRow = new QWidget;
    colorRow->setAutoFillBackground(false);
    auto *colors = new QHBoxLayout(colorRow);
    colors->setContentsMargins(0, 0, 0, 0);
    colors->setSpacing(8);
    for (draw::Argb c : drawboardPresetColors()) {
        // The colour is captured by value, as the loop variable is gone by the time the circle is
        // tapped.
        auto *item = new TextColorItem(c, [self, c] {
            if (self)
                self->setColor(c);
        }, colorRow);
        _colorItems << item;
        colors->addWidget(item);
    }
    auto *custom = new DesktopButton({.icon = QStringLiteral("palette"),
                                      .tooltip = QStringLiteral("自定义文字颜色"),
                                      .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::secondaryButtonStyle(c); },
                                      .onPressed = [self] {
                                          if (self)
                                              self->pickCustomColor();
                                      },
                                      .iconSize = 18},
                                     colorRow);
    custom->setObjectName(QStringLiteral("MobileDrawboardTextCustomColor"));
    custom->setFixedSize(40, 40);
    _custom = custom;
    colors->addWidget(custom);
    colors->addStretch(1);
    colorScroll->setWidget(colorRow);
    body->addWidget(colorScroll);
    body->addSpacing(8);

    body->addWidget(textSectionLabel(QStringLiteral("字体"), _body));
    _font = new QComboBox(_body);
    _font->setObjectName(QStringLiteral("mobile-drawboard-font-family"));
    for (const FontChoice &choice : fontChoices()) {
        _font->addItem(choice.label, choice.value);
        // Each named family is listed in its own typeface, set on the row just added, count() - 1.
        // The system entry keeps the list's normal font, since its value is a key and not a family
        // name.
        if (choice.value != systemFontKey) {
            QFont f = _font->font();
            f.setFamilies({choice.value});
            _font->setItemData(_font->count() - 1, f, Qt::FontRole);
        }
    }
    // The opening family is found here because fontChoices() adds it even when it is not among the
    // given families. The lower bound of 0 would select the system entry if a lookup gave -1.
    _font->setCurrentIndex(std::max(0, _font->findData(_fontFamilyKey)));
    // activated comes only from a choice by the user, so setting the index above does not write
    // back to the key.
    connect(_font, &QComboBox::activated, this, [this](int index) {
        _fontFamilyKey = _font->itemData(index).toString();
        refresh();
    });
    body->addWidget(_font);
    body->addSpacing(8);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(textSectionLabel(QStringLiteral("字号"), _body), 1);
    _sizeLabel = new QLabel(_body);
    _sizeLabel->setObjectName(QStringLiteral("MobileDrawboardTextSizeValue"));
    QFont sizeFont = _sizeLabel->font();
    sizeFont.setWeight(QFont::DemiBold);
    _sizeLabel->setFont(sizeFont);
    sizeRow->addWidget(_sizeLabel);
    body->addLayout(sizeRow);
    _size = new QSlider(Qt::Horizontal, _body);
    _size->setObjectName(QStringLiteral("mobile-drawboard-font-size"));
    _size->setRange(int(kMinFontSize), int(kMaxFontSize)); // 64 steps of 1
    _size->setSingleStep(1);
    _size->setPageStep(1);
    // Set before the connection below, for two reasons: the handler would call refresh() before
    // the weight buttons exist, and it would overwrite a fractional size. A text of 15.5 shows as
    // 16 here but is still submitted as 15.5 unless the slider moves.
    _size->setValue(int(std::lround(_fontSize)));
    connect(_size, &QSlider::valueChanged, this, [this](int value) {
        // The first move leaves the opening size for the slider's step.
        _fontSize = value;
        refresh();
    });
    body->addWidget(_size);
    body->addSpacing(8);

    body->addWidget(textSectionLabel(QStringLiteral("字重"), _body));
    auto *segments = new QWidget(_body);
    segments->setObjectName(QStringLiteral("mobile-drawboard-font-weight"));
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // The buttons' ids are the font weights themselves, so a click delivers the weight directly
    // and refresh() can look a button up by weight.
    _weights = new QButtonGroup(this);
    _weights->setExclusive(true);
    const std::pair<const char *, int> weights[] = {{"常规", 400}, {"中等", 500}, {"粗体", 700}};
    for (const auto &[label, weight] : weights) {
        auto *b = new QPushButton(QString::fromUtf8(label), segments);
        b->setCheckable(true);
        b->setMinimumHeight(40);
        b->setProperty("weight", weight);
        _weights->addButton(b, weight);
        segmentRow->addWidget(b, 1);
    }
    // idClicked comes from clicks, not from setChecked(). When refresh() checks the nearest
    // segment, the exact weight in the field therefore survives.
    connect(_weights, &QButtonGroup::idClicked, this, [this](int weight) {
        _fontWeight = weight;
        refresh();
    });
    body->addWidget(segments);
    body->addStretch(1);
    scroll->setWidget(_body);
    column->addWidget(scroll, 1);

    // The keyboard's height is added to the normal bottom margin of 24, so the last controls can
    // be scrolled clear of it: an inset of 300 gives a margin of 324.
    auto followKeyboard = [this] {
        if (auto *box = qobject_cast<QVBoxLayout *>(_body->layout()))
            box->setContentsMargins(16, 16, 16, 24 + int(std::lround(drawboardKeyboardInset())));
    };
    if (QInputMethod *im = QGuiApplication::inputMethod())
        connect(im, &QInputMethod::keyboardRectangleChanged, this, followKeyboard);
    connect(_text, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { refresh(); });
    // The first run fills in the size label, the checked items and all style sheets; it needs
    // every widget created above.
    refresh();
    // Focus waits for the next pass of the event loop, because during construction the dialog is
    // not on the screen yet.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_text->setFocus();
    });
}

// Lists the four generic entries first, then the opening family, then the given families in their
// order.
QList<MobileDrawboardTextEditorDialog::FontChoice> MobileDrawboardTextEditorDialog::fontChoices() const {
    QList<FontChoice> choices = {{systemFontKey, QStringLiteral("系统默认")},
                                 {QStringLiteral("sans-serif"), QStringLiteral("无衬线")},
                                 {QStringLiteral("serif"), QStringLiteral("衬线")},
                                 {QStringLiteral("monospace"), QStringLiteral("等宽")}};
    auto add = [&choices](const QString &name) {
        // Names are compared after trimming and with case: " serif " is dropped because "serif" is
        // already listed, while "Serif" would get a row of its own.
        const QString n = name.trimmed();
        if (n.isEmpty())
            return;
        for (const FontChoice &c : choices)
            if (c.value == n)
                return;
        choices.push_back({n, n});
    };
    add(_initial.fontFamily.value_or(QString()));
    for (const QString &name : _fontFamilies)
        add(name);
    return choices;
}

// Looks at the field's present text, so refresh() has to run after each edit to keep the done
// button right. Only spaces or line breaks count as empty.
bool MobileDrawboardTextEditorDialog::canSubmit() const {
    return _allowEmpty || !_text->toPlainText().trimmed().isEmpty();
}

// Checks again on its own, since it is public and can be called without the done button. It only
// emits the signal; closing is left to whoever listens.
void MobileDrawboardTextEditorDialog::submit() {
    if (!canSubmit())
        return;
    MobileDrawboardTextConfig config;
    config.text = _text->toPlainText();
    config.color = _color;
    config.fontSize = _fontSize;
    config.fontWeight = _fontWeight;
    // The system key stands for "no family" inside the dialog only. Leaving the family unset keeps
    // the key from being stored in an element as if it were a font name.
    if (_fontFamilyKey != systemFontKey)
        config.fontFamily = _fontFamilyKey;
    Q_EMIT submitted(config);
}

void MobileDrawboardTextEditorDialog::setColor(draw::StyleColor color) {
    _color = color;
    refresh();
}

// Uses the same limits as refresh(), and the two must change together: 450 reads as the first
// label, 500 and 550 as the second, 600 and above as the third.
QString MobileDrawboardTextEditorDialog::selectedWeightLabel() const {
    if (_fontWeight < 500)
        return QStringLiteral("常规");
    if (_fontWeight < 600)
        return QStringLiteral("中等");
    return QStringLiteral("粗体");
}

QList<draw::Argb> MobileDrawboardTextEditorDialog::checkedColors() const {
    QList<draw::Argb> checked;
    for (QWidget *w : _colorItems)
        if (auto *item = static_cast<TextColorItem *>(w); item->isChecked())
            checked << item->color();
    return checked;
}

QList<QAbstractButton *> MobileDrawboardTextEditorDialog::weightSegments() const { return _weights->buttons(); }

// Copies the fields into the widgets and must run after any change to them. The upper part runs
// each time; the style sheets below are costlier and are skipped while their colours stay the
// same.
void MobileDrawboardTextEditorDialog::refresh() {
    _done->setEnabled(canSubmit());
    for (QWidget *w : _colorItems) {
        auto *item = static_cast<TextColorItem *>(w);
        item->setChecked(item->color() == _color);
    }
    _sizeLabel->setText(QString::number(std::lround(_fontSize)));
    // Maps a weight between the segments to one of the three: 300 shows as 400, 550 as 500 and 600
    // as 700. Only the display is rounded; submit() still sends the field's value.
    const int shown = _fontWeight < 500 ? 400 : _fontWeight < 600 ? 500 : 700;
    if (QAbstractButton *b = _weights->button(shown); b && !b->isChecked())
        b->setChecked(true);
    // The field previews the text in its colour, size, weight and family.
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(_fontSize))));
    // The limits apply to the preview alone: a weight of 950 previews as 900 and is submitted as
    // 950.
    f.setWeight(QFont::Weight(std::clamp(_fontWeight, 100, 900)));
    if (_fontFamilyKey != systemFontKey)
        f.setFamilies({_fontFamilyKey});
    // Has to stay ahead of the early return below, because size, weight and family are not part of
    // the style key and a change in them alone would otherwise not show.
    _text->setFont(f);
    // Colours of the theme now (it may change while the dialog is open); styled again only when
    // the theme or the colour changed.
    const DesktopTheme &theme = currentDesktopTheme();
    // A text without a colour of its own shows in the theme's ink, as the board draws it.
    const QColor ink = _color.isSet() ? QColor::fromRgba(draw::Argb(_color)) : DesktopLayoutTokens::textColor(theme);
    const QString styleKey = DesktopLayoutTokens::neutralSurfaceColor(theme).name(QColor::HexArgb) +
                             DesktopLayoutTokens::primaryColor(theme).name(QColor::HexArgb) + ink.name(QColor::HexArgb);
    // A new dialog has no key yet, so the first refresh, run by the constructor, gets past this
    // test and styles everything.
    if (styleKey == _styleKey)
        return;
    _styleKey = styleKey;
    _text->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 8px; background: %2; color: %3; }")
                             .arg(DesktopLayoutTokens::line(theme, 0.2).name(QColor::HexArgb),
                                  DesktopLayoutTokens::neutralSurfaceColor(theme).name(QColor::HexArgb),
                                  ink.name(QColor::HexArgb)));
    const QString text = DesktopLayoutTokens::neutralTextColor(theme).name(QColor::HexArgb);
    const QString muted = DesktopLayoutTokens::neutralMutedColor(theme).name(QColor::HexArgb);
    _titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(text));
    _sizeLabel->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("MobileDrawboardTextSection")))
        label->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    _line->setStyleSheet(QStringLiteral("background: %1;").arg(DesktopLayoutTokens::drawboardPanelBorderColor(theme).name(QColor::HexArgb)));
    const QString segment = QStringLiteral(
        "QPushButton { border: 1px solid %1; background: %2; color: %3; padding: 6px; }"
        "QPushButton:checked { background: %4; color: %5; font-weight: 600; }");
    for (QAbstractButton *b : _weights->buttons())
        b->setStyleSheet(segment.arg(DesktopLayoutTokens::line(theme, 0.2).name(QColor::HexArgb),
                                     DesktopLayoutTokens::neutralSurfaceColor(theme).name(QColor::HexArgb), text,
                                     DesktopLayoutTokens::primarySoft(theme, 0.18).name(QColor::HexArgb),
                                     DesktopLayoutTokens::primaryColor(theme).name(QColor::HexArgb)));
    _font->setStyleSheet(QStringLiteral("QComboBox { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; padding: 6px 10px; }")
                             .arg(text, DesktopLayoutTokens::neutralSurfaceColor(theme).name(QColor::HexArgb),
                                  DesktopLayoutTokens::line(theme, 0.2).name(QColor::HexArgb)));
    update();
}

// Returns at once; the chosen colour arrives later through setColor(), as it does from a preset
// circle.
void MobileDrawboardTextEditorDialog::pickCustomColor() {
    QPointer<MobileDrawboardTextEditorDialog> self(this);
    // The lambda captures nothing on purpose. It is gone when this function returns, while the
    // coroutine may still be waiting; parameters are copied into the coroutine's own frame,
    // captures are not.
    auto run = [](QPointer<MobileDrawboardTextEditorDialog> self, draw::Argb initial) -> QCoro::Task<> {
        const std::optional<draw::Argb> picked =
            co_await draw::ColorPickerDialog::pick(self, initial, drawboardPresetColors(), draw::ColorPickerTexts::chinese());
        // No colour means the picker was left without a choice, and self is null if the dialog
        // went away during the wait. In both cases the old colour stays.
        if (picked && self)
            self->setColor(*picked);
    };
    fireAndForget(run(self, draw::Argb(_color)));
}

void MobileDrawboardTextEditorDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
}

// ---- opening ----

QCoro::Task<std::optional<MobileDrawboardTextConfig>>
showMobileDrawboardTextEditorDialog(QWidget *context, QStringList fontFamilies, MobileDrawboardTextConfig initialConfig,
                                    QString title, bool allowEmpty) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    // Without an overlay there is nowhere to show the dialog, and the caller gets the same answer
    // as for a cancelled edit.
    if (!overlay)
        co_return std::nullopt;
    auto *dialog = new MobileDrawboardTextEditorDialog(title, initialConfig, fontFamilies, allowEmpty);
    // Shared between this coroutine and the signal handler, so the handler's write lands in valid
    // memory whichever of them ends first.
    auto result = std::make_shared<std::optional<MobileDrawboardTextConfig>>();
    ui::PopupWindowWidget *popup = overlay->showPopup(dialog, true);
    // Keeps a stray tap on the barrier from throwing away what was typed.
    popup->setBarrierDismissible(false);
    QPointer<ui::PopupWindowWidget> where(popup);
    // The result is stored before the popup is closed, because closing is what lets the coroutine
    // go on and read it. With the popup as context, the connection ends when the popup is
    // destroyed.
    QObject::connect(dialog, &MobileDrawboardTextEditorDialog::submitted, popup, [where, result](const MobileDrawboardTextConfig &c) {
        *result = c;
        if (where)
            where->close(true);
    });
    // Leaves the result empty, which is how the caller recognises a cancelled edit.
    QObject::connect(dialog, &MobileDrawboardTextEditorDialog::closeRequested, popup, [where] {
        if (where)
            where->close();
    });
    ui::PopupClosed closed = popup->whenClosed();
    co_await closed;
    co_return std::optional<MobileDrawboardTextConfig>(*result);
}

// The element is taken by value, so the coroutine keeps its own reference to it across the wait.
QCoro::Task<bool> editMobileDrawboardElementText(QWidget *context, ZorvDrawContentController *controller,
                                                 draw::ElementPtr element) {
    if (!controller || !mobileDrawboardElementHasText(element))
        co_return false;
    // The controller may be destroyed while the dialog is open, so after the wait only this
    // pointer is used, not the raw one.
    QPointer<ZorvDrawContentController> owner(controller);
    // A text without a colour of its own opens in the brush colour, and that colour is written
    // when the edit is confirmed. With no canvas the fallback is unset.
    const draw::StyleColor pen = controller->canvasController() ? controller->canvasController()->brushSettings().color : draw::StyleColor();
    const MobileDrawboardTextConfig config = mobileDrawboardTextConfigOf(element, pen);
    const bool isText = std::dynamic_pointer_cast<const draw::TextElement>(element) != nullptr;
    const QString title = isText ? QStringLiteral("编辑文字") : QStringLiteral("编辑图形文字");
    // Kept so that the element can be looked up afresh after the wait.
    const QString id = element->id();
    const QStringList families = controller->systemFontFamilies();
    // The last argument lets a shape's label be emptied, which removes the label, but not a text
    // element, which would be left with nothing to show.
    const std::optional<MobileDrawboardTextConfig> edited =
        co_await showMobileDrawboardTextEditorDialog(context, families, config, title, !isText);
    // Closed, or the note left meanwhile: nothing is written.
    if (!edited || !owner || !owner->isCanvasReady() || owner->isDisposed() || !owner->canvasController())
        co_return false;
    draw::CanvasController *canvas = owner->canvasController();
    // Takes the board's present version: if the element was moved while the dialog was open, the
    // edit goes onto the moved one. If it was deleted, the lookup gives nothing and the function
    // ends with false.
    const draw::ElementPtr current = canvas->elementById(id);
    if (!current || !mobileDrawboardElementHasText(current))
        co_return false;
    canvas->updateElement(id, applyMobileDrawboardTextConfig(current, *edited));
    co_return true;
}

} // namespace zorv
