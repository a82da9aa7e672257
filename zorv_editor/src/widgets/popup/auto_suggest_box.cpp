#include "zorv_editor/widgets/popup/auto_suggest_box.h"

#include "zorv_ui/popup_placement.h"
#include "zorv_ui/popup_card_painter.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/text_scale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zorv::editor {

namespace {

constexpr int kFontPixels = 14;
constexpr int kArrowSize = 24;
constexpr int kRowTextInset = 8;

// One suggestion: its value as text, centre-left; a tap picks it.
class SuggestionRow : public QWidget {
public:
    SuggestionRow(QString value, std::function<void(const QString &)> pick)
        : _value(std::move(value)), _pick(std::move(pick)) {
        setObjectName(QStringLiteral("AutoSuggestRow_") + _value);
        setFixedSize(int(AutoSuggestBox::kListWidth), int(AutoSuggestBox::kRowHeight));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    QString value() const { return _value; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (underMouse()) {
            QColor hover = palette().color(QPalette::WindowText);
            hover.setAlphaF(0.06f);
            p.fillRect(rect(), hover);
        }
        p.setPen(palette().color(QPalette::WindowText));
        const QRect text = rect().adjusted(kRowTextInset, 0, 0, 0);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(_value, Qt::ElideRight, text.width()));
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _pick)
            _pick(_value);
    }

private:
    QString _value;
    std::function<void(const QString &)> _pick;
};

} // namespace

// The list's layer in the window's popup layer: a square card holding the scrolling rows.
class AutoSuggestList : public ui::OverlayLayer {
public:
    explicit AutoSuggestList(AutoSuggestBox *box) : _box(box) {
        setObjectName(QStringLiteral("AutoSuggestList"));
        _card = new QWidget(this);
        _card->setObjectName(QStringLiteral("AutoSuggestCard"));
        _card->setAutoFillBackground(true);
        _card->setBackgroundRole(QPalette::Base);
        auto *box_ = new QVBoxLayout(_card);
        box_->setContentsMargins(0, 0, 0, 0);
        _scroll = new QScrollArea(_card);
        _scroll->setObjectName(QStringLiteral("AutoSuggestScroll"));
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setWidgetResizable(true);
        box_->addWidget(_scroll);
        QPointer<AutoSuggestList> self(this);
        _outside = ui::PointerDownWatcher::subscribe([self](QWidget *, const QPointF &globalPos) {
            if (!self || !self->_box || self->isClosing())
                return;
            const QPoint inLayer = self->mapFromGlobal(globalPos.toPoint());
            if (self->_card->geometry().contains(inLayer))
                return;
            // A press on the box is the box's own (its tap toggles the list).
            const QRectF box = self->_box->boxRect();
            if (box.contains(QPointF(inLayer)))
                return;
            self->_box->hideList();
        });
        fill();
    }

    QWidget *card() const { return _card; }
    QScrollArea *scroll() const { return _scroll; }
    void close() { retire(); }

    // Rows for the current filter.
    void fill() {
        auto *column = new QWidget;
        auto *rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        QPointer<AutoSuggestBox> box = _box;
        _rows = 0;
        for (const QString &value : _box->filteredItems()) {
            rows->addWidget(new SuggestionRow(value, [box](const QString &v) {
                if (box)
                    box->pick(v);
            }));
            ++_rows;
        }
        rows->addStretch(1);
        _scroll->setWidget(column);
        relayout();
    }

    QRegion inputRegion() const override {
        return isClosing() || _rows == 0 ? QRegion() : QRegion(_card->geometry());
    }
    void relayout() override {
        if (!_box)
            return;
        const QRectF r = suggestionListRect(_box->boxRect(), _rows, AutoSuggestBox::kListWidth,
                                            AutoSuggestBox::kRowHeight, AutoSuggestBox::kMaxHeight, QSizeF(size()));
        _card->setGeometry(r.toRect());
        updateInputRegion();
    }

private:
    QPointer<AutoSuggestBox> _box;
    QWidget *_card;
    QScrollArea *_scroll;
    int _rows = 0;
    std::unique_ptr<ui::PointerDownWatcher::Subscription> _outside;
};

AutoSuggestBox::AutoSuggestBox(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _field(new QLineEdit(this)) {
    setObjectName(QStringLiteral("AutoSuggestBox"));
    _field->setObjectName(QStringLiteral("AutoSuggestField"));
    _field->setText(_settings.value.value_or(QString()));
    _field->setFrame(false);
    _field->setTextMargins(4, 4, kArrowSize, 8);
    QFont font = _field->font();
    font.setPixelSize(ui::scaledTextPixels(kFontPixels));
    _field->setFont(font);
    _field->installEventFilter(this);
    connect(_field, &QLineEdit::textEdited, this, &AutoSuggestBox::textEdited);
    connect(_field, &QLineEdit::returnPressed, this, &AutoSuggestBox::hideList);
    restyle();
}

AutoSuggestBox::~AutoSuggestBox() {
    if (_list)
        _list->close();
}

QSize AutoSuggestBox::sizeHint() const {
    return {int(_settings.width), _field->sizeHint().height()};
}

QStringList AutoSuggestBox::filteredItems() const {
    const QString text = _field->text();
    if (text.isEmpty())
        return _settings.items;
    QStringList out;
    for (const QString &item : _settings.items)
        if (item.contains(text, Qt::CaseSensitive))
            out.append(item);
    return out;
}

bool AutoSuggestBox::isListShowing() const { return _list && !_list->isClosing(); }

QWidget *AutoSuggestBox::list() const { return isListShowing() ? _list->card() : nullptr; }

QRectF AutoSuggestBox::listRect() const {
    return isListShowing() ? QRectF(_list->card()->geometry()) : QRectF();
}

bool AutoSuggestBox::isActive() const { return _field->hasFocus() || isListShowing(); }

QRectF AutoSuggestBox::boxRect() const {
    ui::PopupOverlay *overlay = ui::PopupOverlay::find(this);
    if (!overlay)
        return {};
    return {QPointF(overlay->mapFromGlobal(mapToGlobal(QPoint(0, 0)))), QSizeF(size())};
}

QRectF AutoSuggestBox::arrowRect() const {
    return QRectF(width() - kArrowSize, (height() - kArrowSize) / 2.0 + 1, kArrowSize, kArrowSize);
}

void AutoSuggestBox::showList() {
    if (isListShowing()) {
        _list->fill();
        return;
    }
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(this);
    if (!overlay)
        return;
    auto *list = new AutoSuggestList(this);
    _list = list;
    overlay->addLayer(list);
    restyle();
}

void AutoSuggestBox::hideList() {
    if (_list)
        _list->close();
    _list = nullptr;
    restyle();
}

void AutoSuggestBox::toggleList() {
    if (isListShowing())
        hideList();
    else
        showList();
}

void AutoSuggestBox::textEdited(const QString &text) {
    if (text.isEmpty()) {
        hideList();
        return;
    }
    showList();
    if (_settings.items.contains(text) && _settings.onChanged)
        _settings.onChanged(text);
    if (_list)
        _list->fill();
}

void AutoSuggestBox::pick(const QString &value) {
    _field->setText(value);
    const auto onChanged = _settings.onChanged; // the owner may rebuild the box
    QPointer<AutoSuggestBox> self(this);
    if (onChanged)
        onChanged(value);
    if (self)
        self->hideList();
}

void AutoSuggestBox::restyle() {
    const bool active = isActive();
    if (active != _active || !_field->property("styled").toBool()) {
        _active = active;
        _field->setProperty("styled", true);
        QColor ink = palette().color(QPalette::WindowText);
        ink.setAlphaF(active ? 1.0f : 0.6f);
        // Active: the field's underline; inactive: no frame at all.
        _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; %2 }")
                                  .arg(ink.name(QColor::HexArgb),
                                       active ? QStringLiteral("border-bottom: 1px solid %1;").arg(ink.name(QColor::HexArgb))
                                              : QString()));
    }
    update();
}

void AutoSuggestBox::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _field->setGeometry(rect());
    if (_list)
        _list->relayout();
}

void AutoSuggestBox::paintEvent(QPaintEvent *) {
    if (!isActive())
        return;
    // The drop-down arrow at the right end, in the field's ink.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = arrowRect();
    QPainterPath arrow;
    arrow.moveTo(r.center() + QPointF(-5, -2.5));
    arrow.lineTo(r.center() + QPointF(5, -2.5));
    arrow.lineTo(r.center() + QPointF(0, 2.5));
    arrow.closeSubpath();
    p.fillPath(arrow, palette().color(QPalette::WindowText));
}

void AutoSuggestBox::mousePressEvent(QMouseEvent *event) {
    // The arrow shows the list (the field covers the rest of the box).
    if (isActive() && arrowRect().contains(event->position())) {
        event->accept();
        showList();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool AutoSuggestBox::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _field) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            restyle();
            break;
        case QEvent::MouseButtonPress: {
            auto *press = static_cast<QMouseEvent *>(event);
            if (press->button() != Qt::LeftButton)
                break;
            const QPointF inBox = _field->mapTo(this, press->position().toPoint());
            if (isActive() && arrowRect().contains(inBox)) {
                showList();
                return true;
            }
            toggleList();
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zorv::editor
