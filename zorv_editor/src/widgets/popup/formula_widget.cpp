/*
 * Edits a formula's source in a text field and shows it typeset below, in a preview whose height
 * follows the formula. Each change of the text is stored in _formula and rendered by
 * rebuildPreview, which shows nothing, an error or the formula and then emits previewBuilt. A new
 * height is applied in a queued call that renders again, and a counter drops such a call once a
 * later empty or measured text has overtaken it. The static open puts the widget into a dialog and
 * reports the answer once.
 */
#include "zorv_editor/widgets/popup/formula_widget.h"

#include "zorv_editor/widgets/mobile_dialog.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_richtext/math/math_typesetter.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zorv::editor {

namespace {
constexpr QRgb kErrorColor = 0xFFF44336;
constexpr int kInputHeight = 80;
} // namespace

// The preview's content: the typeset formula centred, "error." centred in red, or nothing.
class FormulaPreview : public QWidget {
public:
    FormulaPreview() {
        setObjectName(QStringLiteral("FormulaPreview"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Resets the error too, because paintEvent tests that flag first and would go on drawing the
    // error over a valid formula.
    void showFormula(richtext::MathFormulaPtr formula, QColor color) {
        _formula = std::move(formula);
        _color = color;
        _error = false;
        update();
    }
    void showError() {
        _formula.reset();
        _error = true;
        update();
    }
    void clear() {
        _formula.reset();
        _error = false;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (_error) {
            p.setPen(QColor::fromRgba(kErrorColor));
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("error."));
            return;
        }
        if (!_formula)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF topLeft((width() - _formula->width()) / 2, (height() - _formula->height()) / 2);
        // A formula larger than the canvas starts at the edge instead of being cut on both sides:
        // at height 60 in a canvas of 50 the offset (50 - 60) / 2 = -5 becomes 0.
        _formula->paint(p, QPointF(std::max(0.0, topLeft.x()), std::max(0.0, topLeft.y())), _color);
    }

private:
    richtext::MathFormulaPtr _formula;
    QColor _color;
    bool _error = false;
};

QVariantMap FormulaResult::toMap() const {
    QVariantMap map;
    // The key is there even without a formula; its value is then a null QVariant, which differs
    // from an empty string.
    map.insert(QStringLiteral("formula"), formula ? QVariant(*formula) : QVariant());
    map.insert(QStringLiteral("width"), width);
    map.insert(QStringLiteral("height"), height);
    map.insert(QStringLiteral("ok"), ok);
    return map;
}

// _formula is read from _settings, not from the moved-from parameter, so _settings must stay
// declared before _formula in the class.
FormulaWidget::FormulaWidget(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _formula(_settings.formula) {
    setObjectName(QStringLiteral("FormulaWidget"));
    // 320 wide; narrower only when the window leaves less room.
    setMinimumWidth(int(kMinContentWidth));
    setMaximumWidth(int(kContentWidth));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _input = new QPlainTextEdit(this);
    _input->setObjectName(QStringLiteral("EditFormulaSource"));
    _input->setPlaceholderText(QStringLiteral("请输入公式"));
    // Set before textChanged is connected, so the starting text causes no render of its own; the
    // call at the constructor's end makes the first one.
    _input->setPlainText(_formula.value_or(QString()));
    _input->setFixedHeight(kInputHeight);
    // An outline of 1 with corners of 4 in the text's colour (black in the light theme).
    _input->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 4px; background: transparent; color: %1; }")
                              .arg(ink().name(QColor::HexArgb)));
    column->addWidget(_input);
    _preview = new QScrollArea(this);
    _preview->setObjectName(QStringLiteral("FormulaPreviewArea"));
    _preview->setFrameShape(QFrame::NoFrame);
    _preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area leaves the canvas size alone. rebuildPreview sets it, and a canvas wider
    // than the viewport is what brings up the horizontal scroll bar.
    _preview->setWidgetResizable(false);
    _preview->setBackgroundRole(QPalette::AlternateBase); // the surface-container colour
    _preview->setAutoFillBackground(true);
    _preview->viewport()->setBackgroundRole(QPalette::AlternateBase);
    _canvas = new FormulaPreview;
    _preview->setWidget(_canvas);
    _preview->setFixedHeight(int(_previewHeight));
    column->addWidget(_preview);
    // Every change of the text is the new source, rendered again.
    connect(_input, &QPlainTextEdit::textChanged, this, [this] {
        // An unset _formula equals no text, so the first signal turns it into a string, even an
        // empty one. Signals that leave the text as it was stop here.
        const QString text = _input->toPlainText();
        if (_formula && *_formula == text)
            return;
        _formula = text;
        rebuildPreview();
    });
    // Queued, so the focus is asked for after the constructor's caller has had the chance to place
    // the widget in its dialog.
    QMetaObject::invokeMethod(_input, [input = QPointer<QPlainTextEdit>(_input)] {
        if (input)
            input->setFocus(Qt::PopupFocusReason);
    }, Qt::QueuedConnection);
    rebuildPreview();
}

QSize FormulaWidget::sizeHint() const { return {int(kContentWidth), QWidget::sizeHint().height()}; }

QColor FormulaWidget::ink() const { return _settings.textColor.value_or(palette().color(QPalette::WindowText)); }

QString FormulaWidget::title() const { return _settings.title.value_or(QStringLiteral("输入公式")); }

// Renders the current _formula and may run twice for one text: once to find that the height must
// change, and again from the queued call. Only a valid formula updates _width and _height.
void FormulaWidget::rebuildPreview() {
    const int viewportWidth = int(kContentWidth);
    // An unset and an empty formula are treated alike. Raising the counter here drops a height
    // change still queued for the text just deleted.
    if (_formula.value_or(QString()).isEmpty()) {
        // Nothing to typeset: nothing shown, nothing measured.
        ++_heightRequest;
        _shown = Shown::nothing;
        _canvas->clear();
        _canvas->resize(viewportWidth, int(std::lround(_previewHeight)));
        Q_EMIT previewBuilt();
        return;
    }
    const richtext::MathFormulaPtr math =
        richtext::cachedMath(*_formula, richtext::MathStyle::display, kFontSize);
    // A null pointer and an invalid formula both count as an error. The preview keeps its present
    // height, so it doesn't jump while a formula is half typed.
    if (!math || !math->isValid()) {
        _shown = Shown::error;
        _canvas->showError();
        _canvas->resize(viewportWidth, int(_previewHeight));
        Q_EMIT previewBuilt();
        return;
    }
    // The stored measures are capped at kMeasureLimit, while the canvas below uses the formula's
    // full width, so a very wide one can still be scrolled to its end.
    _width = std::min(math->width(), kMeasureLimit);
    _height = std::min(math->height(), kMeasureLimit);
    const double h = std::clamp(_height, kMinPreviewHeight, kMaxPreviewHeight);
    // Comparing doubles exactly works because the queued call stores this very h. The second pass
    // computes the same h from the same text, finds it equal and goes on to show the formula,
    // which ends the repetition.
    if (h != _previewHeight) {
        // This frame shows nothing; the next one has the new height and the formula.
        _shown = Shown::nothing;
        _canvas->clear();
        // Each queued call remembers its number. If requests 5 and 6 are both waiting, call 5
        // finds the counter at 6 and returns, so only the newest height is applied.
        const quint64 request = ++_heightRequest;
        QPointer<FormulaWidget> self(this);
        QMetaObject::invokeMethod(this, [self, request, h] {
            if (!self || request != self->_heightRequest)
                return;
            self->_previewHeight = h;
            self->_preview->setFixedHeight(int(std::lround(h)));
            self->rebuildPreview();
        }, Qt::QueuedConnection);
        Q_EMIT previewBuilt();
        return;
    }
    // This text fits the present height, so a change still waiting for an earlier text must lapse.
    // At height 40, a text wanting 60 followed by one wanting 40 would otherwise jump to 60 and
    // back.
    ++_heightRequest;
    _shown = Shown::formula;
    // Rounded up so that the last fraction isn't cut: a width of 400.3 gives a canvas of 401, and
    // anything narrower than 320 gives 320.
    _canvas->resize(std::max(viewportWidth, int(std::ceil(math->width()))), int(std::lround(_previewHeight)));
    _canvas->showFormula(math, ink());
    Q_EMIT previewBuilt();
}

// Shows the form in a dialog and returns its popup. When no popup opens, done is called with no
// result before this returns nullptr; otherwise it is called when the popup closes.
ui::PopupWindowWidget *FormulaWidget::open(QWidget *context, Settings settings,
                                           std::function<void(std::optional<FormulaResult>)> done) {
    // Shared by the dialog's builder, the confirm action and the closed handler, so the answer
    // doesn't depend on the form still existing at the close. It stays empty unless confirm fills
    // it, so cancelling or closing reports no result.
    auto answer = std::make_shared<std::optional<FormulaResult>>();
    ui::PopupWindowWidget *popup = openMobileDialog(
        [settings, answer](DialogClose close) {
            auto *formula = new FormulaWidget(settings);
            QPointer<FormulaWidget> guard(formula);
            auto confirm = [guard, answer] {
                if (guard)
                    *answer = guard->result();
                return true;
            };
            return new EditDialogCard(formula->title(), formula,
                                      {{QStringLiteral("取消"), {}}, {QStringLiteral("确定"), confirm}}, std::move(close),
                                      int(kMinContentWidth));
        },
        context);
    if (!popup) {
        if (done)
            done(std::nullopt);
        return nullptr;
    }
    // Keeps done to a single call even if closed is emitted more than once.
    auto sent = std::make_shared<bool>(false);
    QObject::connect(popup, &ui::PopupWindowWidget::closed, popup, [done, answer, sent] {
        if (*sent)
            return;
        *sent = true;
        if (done)
            done(*answer);
    });
    return popup;
}

} // namespace zorv::editor
