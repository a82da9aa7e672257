/*
 * Asks the user for a link address in a popup and hands the answer to a callback. One shared form
 * holds the field, buttons and finishing logic; two subclasses lay it out, as a centred dialog or
 * as a full-width sheet at the bottom for mobile. Button clicks, Return and a downward swipe on
 * the sheet go through finish(), which passes on the first result. The show function picks the
 * variant, pushes it on the overlay host as a route, and joins the form's result with the route's
 * closing so that the caller hears one answer.
 */
#include "zorv_richtext/widgets/link_edit_dialog.h"

#include "zorv_richtext/widgets/editor_tokens.h"
#include "widgets/material_icon_button.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace zorv::richtext {

namespace {

const char *const kTitle = "链接地址";
// Least downward travel, in widget coordinates, between press and release that dismisses the
// sheet.
constexpr double kSwipeDistance = 60;

QColor lowSurface(const EditorTheme &theme) { return theme.surfaceContainer.value_or(theme.surface); }

QColor borderTint(const EditorTheme &theme) {
    return withAlphaOf(theme.outlineVariant.value_or(theme.outline), theme.isDark ? 96 : 112);
}

// The key becomes the object name, which lets the button be found with findChild.
QPushButton *textButton(const QString &label, const QColor &color, const char *key, QWidget *parent) {
    auto *button = new QPushButton(label, parent);
    button->setObjectName(QString::fromLatin1(key));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 12px; }")
                              .arg(color.name(QColor::HexArgb)));
    return button;
}

} // namespace

// A replaceable function, so the inset can be supplied without a real input method. Without an
// input method it gives 0.
std::function<double()> ZorvLinkEditSheet::keyboardInset = [] {
    return QGuiApplication::inputMethod() ? QGuiApplication::inputMethod()->keyboardRectangle().height() : 0.0;
};

// The label colour on a filled button: white on a dark fill, near-black on a light one (the
// dark theme's primary is light).
static QColor linkEditOnFilledColor(const QColor &fill) {
    // QColor::lightness() is the mean of the largest and smallest channel, 0 to 255. #1976D2 gives
    // (210 + 25) / 2 = 117, so white text; #90CAF9 gives (249 + 144) / 2 = 196, so near-black.
    return fill.lightness() > 160 ? QColor(0x1F, 0x1F, 0x1F) : QColor(Qt::white);
}

// Creates the field and buttons as children but puts them in no layout; each subclass does that
// with title() and buttonRow(). Three kinds of result leave the form: the trimmed text, an empty
// string for removal, and nullopt for cancelling.
LinkEditForm::LinkEditForm(const QString &initialUrl, bool canRemove, const EditorTheme &theme, bool filledApply,
                           QWidget *parent)
    : QWidget(parent), _theme(theme) {
    _field = new QLineEdit(initialUrl, this);
    _field->setObjectName(QStringLiteral("zorv-link-edit-field"));
    _field->setAccessibleName(QString::fromUtf8(kTitle));
    _field->setPlaceholderText(QStringLiteral("https://example.com"));
    _field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    stylePanelTextField(_field, theme,
                        QStringLiteral("border: 1px solid %1; border-radius: 4px; padding: 6px 8px;")
                            .arg(borderTint(theme).name(QColor::HexArgb)),
                        QStringLiteral("border: 1.5px solid %1;").arg(theme.primary.name(QColor::HexArgb)));
    connect(_field, &QLineEdit::returnPressed, this, [this] { finish(_field->text().trimmed()); });
    if (canRemove) {
        _remove = textButton(QStringLiteral("移除"), popupMenuErrorColor(theme), "zorv-link-edit-remove", this);
        // An empty string, not nullopt: the link is to be removed, whereas nullopt leaves it
        // alone. Applying a blank field also yields an empty string.
        connect(_remove, &QAbstractButton::clicked, this, [this] { finish(QString()); });
    }
    _cancel = textButton(QStringLiteral("取消"), theme.primary, "zorv-link-edit-cancel", this);
    connect(_cancel, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    const QColor onPrimary = linkEditOnFilledColor(theme.primary);
    auto *apply = textButton(QStringLiteral("应用"), filledApply ? onPrimary : theme.primary,
                             "zorv-link-edit-apply", this);
    // Replaces the whole style sheet set by textButton(), so the colour and border have to be
    // repeated here.
    if (filledApply)
        apply->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                            "border-radius: 18px; padding: 8px 20px; }")
                                 .arg(onPrimary.name(QColor::HexArgb), theme.primary.name(QColor::HexArgb)));
    _apply = apply;
    connect(_apply, &QAbstractButton::clicked, this, [this] { finish(_field->text().trimmed()); });
}

// Makes a new label on each call, so a subclass calls it once while building its column.
QLabel *LinkEditForm::title(double pixelSize) {
    auto *label = new QLabel(QString::fromUtf8(kTitle), this);
    label->setObjectName(QStringLiteral("zorv-link-edit-title"));
    label->setFont(popupFont(_theme, pixelSize, 500));
    setPanelLabelColor(label, _theme.onSurface);
    return label;
}

// The returned layout has no parent yet; the caller must add it to its own layout, which then owns
// it. _remove is null when there is no link to remove.
QHBoxLayout *LinkEditForm::buttonRow() {
    // Trailing, 8 apart: remove (for an existing link), cancel, apply.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    if (_remove)
        buttons->addWidget(_remove);
    buttons->addWidget(_cancel);
    buttons->addWidget(_apply);
    return buttons;
}

// QWidget ignores presses by default, and an ignored press travels on to the parent. Accepting it
// keeps a click on the form's empty area within the form.
void LinkEditForm::mousePressEvent(QMouseEvent *event) { event->accept(); }

// Only the first call counts. The flag is set before the callback runs, so a call made from within
// the callback returns at once.
void LinkEditForm::finish(const std::optional<QString> &result) {
    if (_finished)
        return;
    _finished = true;
    if (onFinished)
        onFinished(result);
}

ZorvLinkEditDialog::ZorvLinkEditDialog(const QString &initialUrl, bool canRemove, EditorTheme theme, QWidget *parent)
    : LinkEditForm(initialUrl, canRemove, theme, false, parent) {
    setObjectName(QStringLiteral("zorv-link-edit-dialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    column->addWidget(title(20));
    _field->setMinimumWidth(320);
    column->addWidget(_field);
    column->addLayout(buttonRow());
}

void ZorvLinkEditDialog::paintEvent(QPaintEvent *) {
    paintPanelSurface(this, 10, lowSurface(_theme), borderTint(_theme));
}

ZorvLinkEditSheet::ZorvLinkEditSheet(const QString &initialUrl, bool canRemove, EditorTheme theme, QWidget *parent)
    : LinkEditForm(initialUrl, canRemove, theme, true, parent) {
    setObjectName(QStringLiteral("zorv-link-edit-sheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 16);
    column->setSpacing(0);
    auto *handle = new QWidget(this);
    handle->setObjectName(QStringLiteral("zorv-link-edit-handle"));
    handle->setFixedSize(32, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                              .arg(theme.outlineVariant.value_or(theme.outline).name(QColor::HexArgb)));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(title(16));
    column->addSpacing(12);
    column->addWidget(_field);
    column->addSpacing(16);
    column->addLayout(buttonRow());
}

// Sits the sheet on the window's bottom edge, with the keyboard height added to its bottom margin
// so the controls stay above the keyboard. An inset of 300 makes the margin 316; a resulting
// height of 500 in an 800-high window puts the top at 300. The margin must be set before the
// height is asked for, since the height includes it. heightForWidth() is -1 when the layout has no
// such dependency, hence the size hint.
void ZorvLinkEditSheet::placeIn(const QSize &window) {
    const int keyboard = int(std::max(0.0, keyboardInset ? keyboardInset() : 0.0));
    // The cast relies on the constructor having installed a QVBoxLayout.
    QVBoxLayout *column = static_cast<QVBoxLayout *>(layout());
    column->setContentsMargins(20, 10, 20, 16 + keyboard);
    const int height = std::min(window.height(), heightForWidth(window.width()) > 0
                                                     ? heightForWidth(window.width())
                                                     : sizeHint().height());
    setGeometry(0, window.height() - height, window.width(), height);
}

void ZorvLinkEditSheet::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box = rect();
    path.addRoundedRect(box.adjusted(0, 0, 0, 20), 10, 10); // square bottom corners: drawn below the edge
    painter.setClipRect(rect());
    painter.fillPath(path, lowSurface(_theme));
}

void ZorvLinkEditSheet::mousePressEvent(QMouseEvent *event) {
    _pressY = event->position().y();
    event->accept();
}

// Only the end points are compared: pressed at y 10, a release at 70 dismisses and one at 69 does
// not. Without a recorded press nothing happens.
void ZorvLinkEditSheet::mouseReleaseEvent(QMouseEvent *event) {
    // Swiping the sheet down dismisses it.
    if (_pressY && event->position().y() - *_pressY >= kSwipeDistance)
        finish(std::nullopt);
    _pressY.reset();
    event->accept();
}

// Returns the id of the pushed route, or 0 when no overlay host or window is found; in that case
// onResult is not called.
quint64 showZorvLinkEditDialog(QWidget *context, const QString &initialUrl, bool canRemove, LinkEditResult onResult,
                               EditorTheme theme) {
    EditorOverlayHost *host = context ? EditorOverlayHost::of(context) : nullptr;
    if (!host || !host->window())
        return 0;
    const bool mobile = EditorTokens::resolve(context).isMobile;
    QWidget *window = host->window();
    LinkEditForm *form = nullptr;
    if (mobile) {
        auto *sheet = new ZorvLinkEditSheet(initialUrl, canRemove, theme);
        sheet->placeIn(window->size());
        form = sheet;
    } else {
        auto *dialog = new ZorvLinkEditDialog(initialUrl, canRemove, theme);
        // The size must be settled first, because centring uses it: a 400 by 200 dialog in an 800
        // by 600 window lands at (200, 200).
        dialog->adjustSize();
        const QSize size = dialog->size();
        dialog->setGeometry(QRect(QPoint((window->width() - size.width()) / 2, (window->height() - size.height()) / 2),
                                  size));
        form = dialog;
    }
    // The result is reported once: by a button, or as none when the route closes otherwise.
    auto state = std::make_shared<std::pair<bool, quint64>>(false, 0);
    // Shared by the form and the route. The state holds whether a result was reported and the
    // route id; it is on the heap because both callbacks outlive this function.
    auto report = [state, onResult](const std::optional<QString> &result) {
        if (state->first)
            return;
        state->first = true;
        if (onResult)
            onResult(result);
    };
    QPointer<EditorOverlayHost> hostRef(host);
    // Reports before removing the route, so that a nullopt from onClosed during removal finds the
    // flag set and cannot displace the real result. The id is read from the shared state because
    // it is not known until push() returns. The QPointer covers a host destroyed earlier.
    form->onFinished = [report, state, hostRef](const std::optional<QString> &result) {
        report(result);
        if (hostRef)
            hostRef->remove(state->second);
    };
    EditorOverlayHost::RouteOptions options;
    options.name = kLinkEditRouteName;
    options.barrierDismissible = true;
    options.barrierColor = QColor(0, 0, 0, mobile ? 80 : 60);
    options.onClosed = [report] { report(std::nullopt); };
    state->second = host->push(form, std::move(options));
    form->show();
    form->field()->setFocus(Qt::OtherFocusReason);
    // With the old address selected, typing or pasting replaces it.
    form->field()->selectAll();
    return state->second;
}

} // namespace zorv::richtext
