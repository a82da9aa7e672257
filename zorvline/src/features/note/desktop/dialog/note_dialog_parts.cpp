/*
 * Builds the widgets that note dialogs are put together from, partly with layouts and child
 * widgets, partly by painting. The row lays out its children once in the constructor and paints
 * only the frame behind them, which follows the selected and hover state. The empty, loading and
 * scroll builders return widgets without a parent, so the caller has to place them. The step
 * indicator has no children: its size hint and its painting add up the same circle, gap, label and
 * bar widths and must be changed together.
 */
#include "features/note/desktop/dialog/note_dialog_parts.h"
#include "moc_note_dialog_parts.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "kit/icons/lucide_icon.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

DesktopSelectableRow::DesktopSelectableRow(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("DesktopSelectableRow"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    const DesktopTheme &theme = currentDesktopTheme();
    // Read once here for the icon and the title, and there is no setter, so a changed selection
    // needs a new row.
    const bool selected = _settings.selected;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    const QColor iconColour = selected ? DesktopLayoutTokens::primaryColor(theme)
                                       : DesktopLayoutTokens::neutralMutedColor(theme);
    row->addWidget(new LucideIcon(_settings.icon, 20, iconColour), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto *title = new DesktopText(_settings.title, [selected](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 14;
        s.weight = selected ? 700 : 600;
        s.color = selected ? DesktopLayoutTokens::primaryColor(c) : DesktopLayoutTokens::neutralTextColor(c);
        return s;
    }, 1);
    title->setObjectName(QStringLiteral("DesktopSelectableRowTitle"));
    texts->addWidget(title);
    // An empty subtitle counts as none: no label is made and the subtitle pointer stays null, so
    // callers of subtitleText() must test it.
    if (_settings.subtitle && !_settings.subtitle->isEmpty()) {
        _subtitle = new DesktopText(*_settings.subtitle, [](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = 12;
            s.color = DesktopLayoutTokens::neutralMutedColor(c);
            return s;
        }, 1);
        texts->addWidget(_subtitle);
    }
    // The stretch gives the texts the spare width, which pushes the trailing widget to the right
    // edge. Adding that widget to the layout makes it a child of this row, which then deletes it.
    row->addLayout(texts, 1);
    if (_settings.trailing)
        row->addWidget(_settings.trailing, 0, Qt::AlignVCenter);
}

void DesktopSelectableRow::paintEvent(QPaintEvent *) {
    const DesktopTheme &theme = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the border inside the
    // widget and on whole pixels: in a row 200 wide the path runs from 0.5 to 199.5, and the
    // stroke covers 0 to 1 and 199 to 200.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Qt::transparent;
    QColor border = DesktopLayoutTokens::line(theme, theme.isDark() ? 0.12 : 0.08);
    if (_settings.selected) {
        fill = DesktopLayoutTokens::primarySoft(theme, 0.12);
        border = DesktopLayoutTokens::primarySoft(theme, 0.55);
    } else if (_hovered) {
        fill = DesktopLayoutTokens::neutralSurfaceHoverColor(theme);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
}

void DesktopSelectableRow::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void DesktopSelectableRow::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void DesktopSelectableRow::mouseReleaseEvent(QMouseEvent *event) {
    // Releasing outside the row does nothing, so a press can be taken back by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _settings.onTap) {
        // The tap may rebuild the list this row is in: run it after the event.
        std::function<void()> tap = _settings.onTap;
        // The row is the context object, so the queued call is dropped if the row is deleted
        // first. The lambda owns its copy of the function, which stays valid when the tap itself
        // deletes the row.
        QMetaObject::invokeMethod(this, [tap] { tap(); }, Qt::QueuedConnection);
    }
    QWidget::mouseReleaseEvent(event);
}

QWidget *noteDialogEmptyState(const QString &icon, const QString &text, const std::optional<QString> &detail,
                              std::optional<int> height) {
    const DesktopTheme &theme = currentDesktopTheme();
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("NoteDialogEmptyState"));
    if (height)
        area->setFixedHeight(*height);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Equal stretches above and below keep the content centred at whatever height the area gets.
    column->addStretch(1);
    column->addWidget(new LucideIcon(icon, 40, DesktopLayoutTokens::neutralFaintColor(theme)), 0, Qt::AlignHCenter);
    auto *label = new DesktopText(text, [](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 14;
        s.color = DesktopLayoutTokens::neutralMutedColor(c);
        return s;
    }, 2);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(label);
    if (detail) {
        auto *second = new DesktopText(*detail, [](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = 12;
            s.color = DesktopLayoutTokens::neutralFaintColor(c);
            return s;
        }, 2);
        second->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(second);
    }
    column->addStretch(1);
    return area;
}

QWidget *noteDialogLoadingState(std::optional<int> height) {
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("NoteDialogLoadingState"));
    if (height)
        area->setFixedHeight(*height);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(new NoteProgressIndicator(32), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return area;
}

// Hands back two things: the scroll area to place and, through rows, the layout to fill. The rows
// pointer is written without a test, so it must not be null.
QScrollArea *noteDialogScrollList(int spacing, QVBoxLayout **rows) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("NoteDialogScrollList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("NoteDialogScrollListRows"));
    inner->setAutoFillBackground(false);
    // The selectors name the two objects so that the transparent background stops there; a rule
    // without a selector would also reach the rows inside.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#NoteDialogScrollList { background: transparent; }"
                                         "QWidget#NoteDialogScrollListRows { background: transparent; }"));
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    // Qt wants the layout to be on the inner widget before this call; a layout added later would
    // leave the widget invisible.
    scroll->setWidget(inner);
    *rows = column;
    return scroll;
}

// ---- step indicator

namespace {
// The circle's diameter, the bar's length and the space between neighbouring parts. They stay
// fixed while the label font follows the text scale.
constexpr double kNoteStepCircle = 18;
constexpr double kNoteStepBar = 28;
constexpr double kNoteStepGap = 6;

QFont noteStepFont(bool bold) {
    QFont f = QApplication::font();
    f.setPixelSize(scaledTextPixels(12));
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}
} // namespace

NoteDialogStepIndicator::NoteDialogStepIndicator(QString first, QString second, QWidget *parent)
    : QWidget(parent), _labels{std::move(first), std::move(second)} {
    setObjectName(QStringLiteral("NoteDialogStepIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NoteDialogStepIndicator::setStep(int step) {
    if (_step == step)
        return;
    _step = step;
    updateGeometry();
    update();
}

// Both labels are measured in bold although only the current one is drawn so, which keeps the hint
// the same at each step. Labels 40 and 50 wide give 2 × 24 + 90 + 40 = 178, plus 2 for a 1 px
// margin at each side: 180 by 20.
QSize NoteDialogStepIndicator::sizeHint() const {
    double width = 0;
    for (int i = 0; i < 2; ++i) {
        const QFontMetricsF metrics(noteStepFont(true));
        width += kNoteStepCircle + kNoteStepGap + metrics.horizontalAdvance(_labels[i]);
    }
    width += 2 * kNoteStepGap + kNoteStepBar;
    return QSize(int(std::ceil(width)) + 2, int(kNoteStepCircle) + 2);
}

void NoteDialogStepIndicator::paintEvent(QPaintEvent *) {
    const DesktopTheme &theme = currentDesktopTheme();
    const QColor accent = DesktopLayoutTokens::primaryColor(theme);
    const QColor idle = DesktopLayoutTokens::line(theme, theme.isDark() ? 0.22 : 0.14);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double x = 1;
    const double cy = height() / 2.0;
    for (int i = 0; i < 2; ++i) {
        const int number = i + 1;
        // At step 2 the first circle is finished and the second is current; a step of 3 would show
        // both as finished.
        const bool finished = number < _step;
        const bool current = number == _step;
        const QRectF circle(x, cy - kNoteStepCircle / 2, kNoteStepCircle, kNoteStepCircle);
        p.setPen(Qt::NoPen);
        p.setBrush(finished || current ? accent : idle);
        p.drawEllipse(circle);
        const QColor onCircle = finished || current ? DesktopLayoutTokens::onPrimaryColor(theme)
                                                    : DesktopLayoutTokens::neutralMutedColor(theme);
        if (finished) {
            // Inset by 3 on each side, the 18 px circle leaves exactly the 12 px the icon asks
            // for.
            LucideIconRenderer::paint(p, circle.adjusted(3, 3, -3, -3),
                                      LucideIconRequest{QStringLiteral("check"), 12, onCircle});
        } else {
            p.setPen(onCircle);
            p.setFont(noteStepFont(true));
            p.drawText(circle, Qt::AlignCenter, QString::number(number));
        }
        x += kNoteStepCircle + kNoteStepGap;
        const QFont labelFont = noteStepFont(current);
        const QFontMetricsF metrics(labelFont);
        p.setFont(labelFont);
        p.setPen(current ? DesktopLayoutTokens::neutralTextColor(theme) : DesktopLayoutTokens::neutralMutedColor(theme));
        const double labelWidth = metrics.horizontalAdvance(_labels[i]);
        // The 2 extra pixels are slack, so that the rectangle does not clip the edge of the last
        // glyph.
        p.drawText(QRectF(x, 0, labelWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, _labels[i]);
        x += labelWidth + kNoteStepGap;
        if (i == 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(_step >= 2 ? accent : idle);
            p.drawRoundedRect(QRectF(x, cy - 1, kNoteStepBar, 2), 1, 1);
            x += kNoteStepBar + kNoteStepGap;
        }
    }
}

} // namespace zorv
