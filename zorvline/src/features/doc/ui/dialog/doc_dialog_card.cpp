/*
 * Builds the document dialogs from three pieces: a card that stacks title, content and actions and
 * paints its own background, a content widget that bounds its size, and a button factory that
 * picks the style by kind. The confirm question puts them together in a builder, shows the result
 * as a desktop dialog and turns the value it closes with into yes, no or no answer.
 */
#include "features/doc/ui/dialog/doc_dialog_card.h"
#include "moc_doc_dialog_card.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

DocDialogCard::DocDialogCard(const QString &title, QWidget *content, const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DocDialogCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(0);
    _title = new DesktopText(title, [](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 18;
        s.weight = 700;
        s.color = DesktopLayoutTokens::neutralTextColor(t);
        return s;
    });
    _title->setObjectName(QStringLiteral("DocDialogTitle"));
    column->addWidget(_title, 0, Qt::AlignLeft);
    column->addSpacing(16);
    // The content gets the spare height, since it alone has a stretch. Without content the two
    // spacings remain, 16 + 20 = 36 between title and buttons.
    if (content)
        column->addWidget(content, 1);
    column->addSpacing(20);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The stretch before the buttons takes the free width and so pushes them to the right edge.
    row->addStretch(1);
    for (QWidget *a : actions)
        row->addWidget(a);
    column->addLayout(row);
    // The background is drawn by hand in paintEvent from the current theme, so a theme change
    // needs a repaint. QWidget::update is overloaded; qOverload<> picks the one without arguments.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void DocDialogCard::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    const PopupMenuShape shape = DesktopLayoutTokens::popupMenuShape(t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on the path, so half of its width would fall outside the widget and be cut
    // off. A border 1 wide moves the rectangle in by 0.5 on each side.
    const double half = shape.sideWidth / 2;
    p.setPen(QPen(shape.sideColor, shape.sideWidth));
    p.setBrush(DesktopLayoutTokens::neutralBackgroundColor(t));
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), shape.radius, shape.radius);
}

// Sets the limits between which a layout may size the content. The minimum is capped by the
// preferred size so that it can't exceed the maximum: 400 wide gives 160 to 400, but 120 wide
// gives 120 to 120. A height of 300 gives 120 to 300 in the same way.
DocDialogContent::DocDialogContent(int preferredWidth, std::optional<int> preferredHeight, QWidget *parent)
    : QWidget(parent), _preferredWidth(preferredWidth), _preferredHeight(preferredHeight) {
    setMaximumWidth(preferredWidth);
    setMinimumWidth(std::min(160, preferredWidth));
    if (preferredHeight) {
        setMaximumHeight(*preferredHeight);
        setMinimumHeight(std::min(120, *preferredHeight));
    }
}

QSize DocDialogContent::sizeHint() const {
    // With neither a preferred height nor a layout the hint is 0 high.
    const int height = _preferredHeight ? *_preferredHeight : (layout() ? layout()->sizeHint().height() : 0);
    return QSize(_preferredWidth, height);
}

DesktopButton *docDialogButton(const QString &label, DocDialogButtonKind kind, std::function<void()> onPressed) {
    return new DesktopButton({.label = label,
                              .style = [kind](const DesktopTheme &c) {
                                  // Each kind is listed and there is no default, so a compiler
                                  // that checks switches can point here when a kind is added.
                                  // Secondary leaves the switch for the return below.
                                  switch (kind) {
                                  case DocDialogButtonKind::primary:
                                      return DesktopLayoutTokens::primaryButtonStyle(c);
                                  case DocDialogButtonKind::danger:
                                      return DesktopLayoutTokens::dangerButtonStyle(c);
                                  case DocDialogButtonKind::secondary:
                                      break;
                                  }
                                  return DesktopLayoutTokens::secondaryButtonStyle(c);
                              },
                              .onPressed = std::move(onPressed)});
}

// The texts are taken by value because the coroutine goes on after the caller's arguments may be
// gone.
QCoro::Task<std::optional<bool>> showDocConfirmDialog(QWidget *context, QString title, QString text,
                                                      QString confirmLabel, DocDialogButtonKind confirmKind) {
    auto builder = [title, text, confirmLabel, confirmKind]() -> QWidget * {
        auto *body = new DesktopText(text, [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogBodyStyle(c); }, 0);
        body->setObjectName(QStringLiteral("DocConfirmText"));
        body->setMinimumWidth(320);
        auto *holder = new QWidget;
        // The buttons are made before the card that goes into the holder, so they get a guarded
        // pointer to the holder, which does nothing once the dialog is destroyed.
        QPointer<QWidget> h(holder);
        auto *cancel = docDialogButton(QStringLiteral("取消"), DocDialogButtonKind::secondary, [h] {
            if (h)
                closeDesktopDialog(h, false);
        });
        cancel->setObjectName(QStringLiteral("DocConfirmCancel"));
        auto *confirm = docDialogButton(confirmLabel, confirmKind, [h] {
            if (h)
                closeDesktopDialog(h, true);
        });
        confirm->setObjectName(QStringLiteral("DocConfirmAccept"));
        auto *card = new DocDialogCard(title, body, {cancel, confirm}, holder);
        card->setObjectName(QStringLiteral("DocConfirmDialog"));
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(card);
        holder->setMaximumWidth(440);
        return holder;
    };
    const QVariant result = co_await showDesktopDialog(context, builder);
    // toBool() would turn an empty result into false, the same as a press on the cancel button, so
    // the type is checked first to keep a dismissal apart.
    if (result.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return result.toBool();
}

} // namespace zorv
