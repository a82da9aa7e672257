/*
 * Hand-paints the step indicator and the server cards, and assembles the test box, the fields, the
 * notices and the two key dialogs from the shared settings controls. The painted widgets get their
 * state in the constructor and have no setter, so a new step or selection means a new widget; the
 * test box is likewise built for one status. User actions leave through the callbacks the caller
 * passes in, while the dialogs are coroutines that resume once the dialog is closed. Theme colours
 * are looked up again at every paint, but the status colours are the same in each theme.
 */
#include "features/settings/ui/space/create/space_create_widgets.h"
#include "moc_space_create_widgets.cpp"
#include "kit/theme/text_scale.h"

#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/icons/lucide_icon.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

// The plain shades colour icons, outlines and the title of the test box; the dark ones colour the
// longer texts beside them, such as the test message and the warning in the key help.
QColor SpaceStatusColors::orange() { return QColor(0xF5, 0x9E, 0x0B); }
QColor SpaceStatusColors::darkOrange() { return QColor(0xB4, 0x53, 0x09); }
QColor SpaceStatusColors::green() { return QColor(0x16, 0xA3, 0x4A); }
QColor SpaceStatusColors::darkGreen() { return QColor(0x15, 0x80, 0x3D); }
QColor SpaceStatusColors::red() { return QColor(0xDC, 0x26, 0x26); }
QColor SpaceStatusColors::darkRed() { return QColor(0xB9, 0x1C, 0x1C); }

// ---- step indicator

SpaceStepIndicator::SpaceStepIndicator(QStringList labels, int current, QWidget *parent)
    : SettingsPainted(parent), _labels(std::move(labels)), _current(current) {
    setObjectName(QStringLiteral("SpaceStepIndicator"));
    setMinimumHeight(58);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Spreads the dots evenly between two 28 px margins. At width 320 with four labels the span is
// 264, so the centres lie at x = 28, 116, 204 and 292. A single label is centred instead, which
// also avoids dividing by n - 1 = 0, and the lower bound of 1 covers an empty list.
QPointF SpaceStepIndicator::dotCentre(int step) const {
    const int n = std::max<int>(1, int(_labels.size()));
    const double margin = 28;
    const double span = std::max(0.0, width() - 2 * margin);
    const double x = n == 1 ? width() / 2.0 : margin + span * step / double(n - 1);
    return QPointF(x, 16);
}

// Lines are drawn first, then each dot with its label. A step below _current is done, the one
// equal to it is active and the rest are pending; a _current at or past the label count simply
// shows every step as done.
void SpaceStepIndicator::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    const QColor accent = DesktopLayoutTokens::primaryColor(t);
    const QColor neutral = DesktopLayoutTokens::neutralSurfaceHoverColor(t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = int(_labels.size());
    for (int i = 0; i + 1 < n; ++i) {
        const QPointF a = dotCentre(i), b = dotCentre(i + 1);
        QPainterPath line;
        // The line starts and ends 22 px from the dot centres, which leaves 6 px beside a dot of
        // radius 16; the 44 is both ends together. At width 160 four dots stand about 35 px apart,
        // so the length would be negative: the clamp to 0 makes the line vanish instead of running
        // backwards.
        line.addRoundedRect(QRectF(a.x() + 22, a.y() - 1.5, std::max(0.0, b.x() - a.x() - 44), 3), 2, 2);
        p.fillPath(line, i < _current ? accent : neutral);
    }
    for (int i = 0; i < n; ++i) {
        const QPointF c = dotCentre(i);
        const QRectF dot(c.x() - 16, c.y() - 16, 32, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(i <= _current ? accent : neutral);
        p.drawEllipse(dot);
        if (i < _current) {
            LucideIconRenderer::paint(p, dot.adjusted(6, 6, -6, -6), LucideIconRequest{QStringLiteral("check"), 20, Qt::white});
        } else {
            QFont f = font();
            // The number keeps a fixed 14 px because the dot around it has a fixed size; the label
            // below follows the text scale.
            f.setPixelSize(14);
            f.setBold(true);
            p.setFont(f);
            p.setPen(i == _current ? Qt::white : DesktopLayoutTokens::textColor(t));
            p.drawText(dot, Qt::AlignCenter, QString::number(i + 1));
        }
        QFont lf = font();
        lf.setPixelSize(scaledTextPixels(11));
        lf.setWeight(i == _current ? QFont::DemiBold : QFont::Normal);
        p.setFont(lf);
        p.setPen(i <= _current ? accent : DesktopLayoutTokens::mutedColor(t));
        p.drawText(QRectF(c.x() - 40, c.y() + 20, 80, 18), Qt::AlignHCenter | Qt::AlignTop, _labels.at(i));
    }
}

// ---- server card

const QList<SpaceServerCard::Choice> &SpaceServerCard::choices() {
    // Built once and kept for the whole run, so references to the entries stay valid. An empty
    // value stands for local storage without sync; the other values are identifiers and must not
    // be changed along with the display texts.
    static const QList<Choice> list{
        {std::nullopt, QStringLiteral("不同步"), QStringLiteral("仅本地存储"), QStringLiteral("archive")},
        {QStringLiteral("official"), QStringLiteral("官方同步"), QStringLiteral("Zorvline官方服务器"), QStringLiteral("cloud")},
        {QStringLiteral("private"), QStringLiteral("私有化部署"), QStringLiteral("私有化部署服务器"),
         QStringLiteral("briefcase-business")},
        {QStringLiteral("s3"), QStringLiteral("S3同步"), QStringLiteral("Amazon S3兼容存储"), QStringLiteral("cloud")},
        {QStringLiteral("webdav"), QStringLiteral("WebDAV同步"), QStringLiteral("WebDAV协议同步"), QStringLiteral("cloud-sync")},
    };
    return list;
}

SpaceServerCard::SpaceServerCard(Choice choice, bool selected, std::function<void()> onTap, QWidget *parent)
    : SettingsPainted(parent), _choice(std::move(choice)), _selected(selected), _onTap(std::move(onTap)) {
    // The parameters were moved into the members, so the body has to read _choice and _onTap. The
    // object name is the server value, or "none" for the choice without one, which makes a card
    // findable by name.
    setObjectName(_choice.value.value_or(QStringLiteral("none")));
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(72);
    // A card without a callback gets no keyboard handling and keeps the arrow cursor, so it is
    // display only.
    if (_onTap)
        makeKeyboardTappable(this, [this] {
            if (_onTap)
                _onTap();
        });
}

namespace {
// This font and the subtitle font are used by both minimumSizeHint and paintEvent. Changing a size
// or weight in only one of those places would make the measured width differ from the drawn one
// and cut titles short.
QFont spaceServerCardTitleFont(const QFont &base) {
    QFont title = base;
    title.setPixelSize(scaledTextPixels(14));
    title.setWeight(QFont::DemiBold);
    return title;
}
QFont spaceServerCardSubtitleFont(const QFont &base) {
    QFont sub = base;
    sub.setPixelSize(scaledTextPixels(11));
    return sub;
}
} // namespace

QSize SpaceServerCard::minimumSizeHint() const {
    const QFontMetrics tm(spaceServerCardTitleFont(font())), sm(spaceServerCardSubtitleFont(font()));
    // Tile (14 + 40 + 12), title, the right margin and room for the selection mark.
    const int width = 14 + 40 + 12 + tm.horizontalAdvance(_choice.title) + 1 + 14 + 28;
    return QSize(std::max(120, width), std::max(64, tm.height() + sm.height() + 2 + 16));
}

void SpaceServerCard::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    const QColor accent = DesktopLayoutTokens::primaryColor(t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double lw = _selected ? 2 : 1;
    QPainterPath path;
    // A pen is centred on its path, so the path is inset by half the line width. Without that, the
    // outer half of the border would be clipped at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(lw / 2, lw / 2, -lw / 2, -lw / 2), 12, 12);
    p.fillPath(path, _selected ? colorAtAlpha(accent, 0.08) : DesktopLayoutTokens::neutralSurfaceColor(t));
    p.setPen(QPen(_selected ? accent : DesktopLayoutTokens::neutralLineColor(t, 0.14), lw));
    p.drawPath(path);
    const QRectF tile(14, (height() - 40) / 2.0, 40, 40);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    p.fillPath(tilePath, _selected ? colorAtAlpha(accent, 0.14) : DesktopLayoutTokens::neutralSurfaceHoverColor(t));
    LucideIconRenderer::paint(p, tile.adjusted(8, 8, -8, -8),
                              LucideIconRequest{_choice.icon, 24, _selected ? accent : DesktopLayoutTokens::mutedColor(t)});
    const double left = tile.right() + 12;
    // The check mark takes 20 px plus an 8 px gap, hence 28 less for the text when selected. Both
    // lines are elided to what is left, with the width clamped at 0 for a very narrow card.
    const double right = width() - 14 - (_selected ? 28 : 0);
    const QFont title = spaceServerCardTitleFont(font());
    const QFont sub = spaceServerCardSubtitleFont(font());
    const QFontMetrics tm(title), sm(sub);
    // Centres the two lines and their 2 px gap as one block. In a card 72 high with line heights
    // 20 and 16, the title starts at 17 and the subtitle at 39.
    const double top = (height() - tm.height() - sm.height() - 2) / 2.0;
    p.setFont(title);
    p.setPen(_selected ? accent : DesktopLayoutTokens::textColor(t));
    p.drawText(QRectF(left, top, right - left, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(_choice.title, Qt::ElideRight, int(std::max(0.0, right - left))));
    p.setFont(sub);
    p.setPen(DesktopLayoutTokens::mutedColor(t));
    p.drawText(QRectF(left, top + tm.height() + 2, right - left, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(_choice.subtitle, Qt::ElideRight, int(std::max(0.0, right - left))));
    if (_selected)
        LucideIconRenderer::paint(p, QRectF(width() - 14 - 20, height() / 2.0 - 10, 20, 20),
                                  LucideIconRequest{QStringLiteral("circle-check"), 20, accent});
}

// The tap counts on release and only if the pointer is still over the card, so dragging off it
// cancels. Nothing touches the card after the callback; keep it so, since a callback may replace
// the cards.
void SpaceServerCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

// ---- connection test box

SpaceConnectionTestBox spaceConnectionTestBox(ConnectionTestStatus status, const std::optional<QString> &message,
                                              bool canTest, std::function<void()> onTest, double buttonHeight) {
    // The switch has no default branch, so a new status needs its own case here; otherwise the
    // icon and the colours would keep their empty initial values.
    QString icon;
    SettingsColor color, line, messageColor;
    double lineAlpha = 1;
    switch (status) {
    case ConnectionTestStatus::idle:
        icon = QStringLiteral("cloud");
        // Colours are passed as functions of the theme, so they are worked out for the theme they
        // are called with and not fixed at the moment the box is built.
        color = [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralLineColor(t, 0.5); };
        line = [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralLineColor(t, 1); };
        lineAlpha = 0.14;
        messageColor = SettingsInk::muted();
        break;
    case ConnectionTestStatus::testing:
        icon = QStringLiteral("loader-circle");
        color = SettingsInk::fixed(SpaceStatusColors::orange());
        line = [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralLineColor(t, 1); };
        lineAlpha = 0.14;
        messageColor = SettingsInk::muted();
        break;
    case ConnectionTestStatus::success:
        icon = QStringLiteral("circle-check");
        color = SettingsInk::fixed(SpaceStatusColors::green());
        line = color;
        lineAlpha = 0.5;
        messageColor = SettingsInk::fixed(SpaceStatusColors::darkGreen());
        break;
    case ConnectionTestStatus::failed:
        icon = QStringLiteral("triangle-alert");
        color = SettingsInk::fixed(SpaceStatusColors::red());
        line = color;
        lineAlpha = 0.5;
        messageColor = SettingsInk::fixed(SpaceStatusColors::darkRed());
        break;
    }
    // The box is created without a parent, so the caller has to place it in a layout or take
    // ownership of it.
    auto *box = new SettingsTintBox(line, 0.0, lineAlpha, 12);
    box->setObjectName(QStringLiteral("SpaceConnectionTest"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(settingsIcon(icon, 20, color));
    row->addWidget(settingsText(QStringLiteral("服务器连接测试"), 14, 600, color), 1);
    DesktopButton *button = nullptr;
    // While a test runs there is no button at all, so this box can't start a second one; callers
    // must check testButton for null. The callback is moved into the button, and onTest must not
    // be used after this point.
    if (status != ConnectionTestStatus::testing) {
        button = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("wifi"),
                                 .label = QStringLiteral("测试连接")},
                                std::move(onTest));
        button->setObjectName(QStringLiteral("SpaceTestButton"));
        button->setFixedHeight(int(buttonHeight));
        button->setEnabled(canTest);
        row->addWidget(button);
    }
    column->addLayout(row);
    // Depends on whether a message is present, not on its length: an empty but present text still
    // adds its row and spacing.
    if (message) {
        DesktopText *text = settingsText(*message, 13, 400, messageColor, 4);
        text->setObjectName(QStringLiteral("SpaceTestMessage"));
        column->addWidget(text);
    }
    if (status == ConnectionTestStatus::testing) {
        auto *bar = new QProgressBar;
        // A range of 0 to 0 puts QProgressBar into its busy state, an endless animation, as the
        // test reports no progress. The chunk colour in the style sheet is the same as
        // SpaceStatusColors::orange and has to be changed together with it.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        bar->setStyleSheet(QStringLiteral("QProgressBar{border:none;border-radius:2px;background:rgba(128,128,128,60);}"
                                          "QProgressBar::chunk{background:#F59E0B;border-radius:2px;}"));
        column->addWidget(bar);
    }
    return {box, button};
}

// ---- fields and notices

DesktopTextField *spaceWizardField(DesktopTextController *input, const QString &label, const QString &hint,
                                   const QString &icon, bool obscured, std::function<void()> onEdit) {
    DesktopTextField *field = settingsBoundField(input, {.label = label, .hint = hint, .prefixIcon = icon});
    if (obscured) {
        field->edit()->setEchoMode(QLineEdit::Password);
        // Sets the mask character to 8226, the bullet U+2022. It works by replacing the exact text
        // "padding: 0px;" in the field's own style sheet; if that text is ever written
        // differently, nothing is replaced and the style's default mask character appears.
        field->edit()->setStyleSheet(field->edit()->styleSheet().replace(
            QStringLiteral("padding: 0px;"), QStringLiteral("padding: 0px; lineedit-password-character: 8226;")));
        // This call replaces the whole set of hints, so all three must be named: input methods
        // should neither learn, predict nor capitalise a password.
        field->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
    // Connected after the field has been bound, so signals emitted during the binding don't reach
    // onEdit. The field is also the context object, which ends the connection when the field is
    // destroyed.
    if (onEdit)
        QObject::connect(field, &DesktopTextField::textChanged, field, [onEdit](const QString &) { onEdit(); });
    return field;
}

// Only the decoration and the visibility change; text, echo mode and connections of the field stay
// as they were. The decoration is made again from the current theme, so a theme change in the
// meantime is picked up.
void spaceWizardShowField(DesktopTextField *field, const QString &label, const QString &hint, const QString &icon) {
    DesktopFieldDecorationOptions d;
    d.labelText = label;
    d.hintText = hint;
    d.prefixIcon = icon;
    field->setDecoration(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), d));
    field->show();
}

QWidget *spaceNotice(const QString &icon, const QString &text, SettingsColor color, SettingsColor textColor) {
    auto *box = new SettingsTintBox(color, 0.08, 0.4, 12);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    // Aligned to the top so that the icon stays beside the first line when the text wraps.
    row->addWidget(settingsIcon(icon, 18, color), 0, Qt::AlignTop);
    row->addWidget(settingsText(text, 14, 400, textColor, 4), 1);
    return box;
}

// ---- key dialogs

QCoro::Task<std::optional<QString>> showSpaceImportKeyDialog(QWidget *context) {
    // The builder is a local of the coroutine and therefore lives in its frame until the awaited
    // dialog has closed.
    std::function<QWidget *()> build = []() -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(settingsText(QStringLiteral("请输入密钥"), 12, 500, SettingsInk::muted()));
        auto *edit = new QPlainTextEdit;
        edit->setObjectName(QStringLiteral("SpaceImportKeyInput"));
        edit->setPlaceholderText(QStringLiteral("粘贴或输入密钥"));
        // Without this, Tab would insert a tab character into the key and keyboard users couldn't
        // reach the buttons.
        edit->setTabChangesFocus(true);
        const int line = edit->fontMetrics().lineSpacing();
        edit->setFixedHeight(line * 3 + 16);
        column->addWidget(edit);
        // The handlers and the focus timer hold a QPointer, since the edit may be gone by the time
        // they run.
        QPointer<QPlainTextEdit> input(edit);
        auto *cancel = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("取消")}, [input] {
            if (input)
                closeDesktopDialog(input);
        });
        auto *ok = settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("确定")}, [input] {
            if (!input)
                return;
            // Only the ends are trimmed; line breaks inside the key stay. Input of nothing but
            // blanks leaves the dialog open, so confirming never hands back an empty key.
            const QString text = input->toPlainText().trimmed();
            if (!text.isEmpty())
                closeDesktopDialog(input, text);
        });
        ok->setObjectName(QStringLiteral("SpaceImportKeyConfirm"));
        DesktopDialogFrameSettings f;
        f.title = QStringLiteral("导入密钥");
        f.content = content;
        f.actions = {cancel, ok};
        f.width = 420;
        auto *frame = new DesktopDialogFrame(f);
        frame->setObjectName(QStringLiteral("SpaceImportKeyDialog"));
        // Delayed by one turn of the event loop, because the edit isn't part of a shown window yet
        // while the dialog is being built.
        QTimer::singleShot(0, edit, [input] {
            if (input)
                input->setFocus();
        });
        return frame;
    };
    const QVariant result = co_await showDesktopDialog(context, build, true);
    // Cancel closes the dialog without a value, so anything other than a QString means that no key
    // was given.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<> showSpaceKeyHelpDialog(QWidget *context) {
    std::function<QWidget *()> build = []() -> QWidget * {
        auto *content = new QWidget;
        content->setFixedWidth(400);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        // Captures by reference, which is fine only because it is called within this builder and
        // never stored.
        auto block = [&](const QString &heading, const QString &text) {
            auto *w = new QWidget;
            auto *c = new QVBoxLayout(w);
            c->setContentsMargins(0, 0, 0, 0);
            c->setSpacing(4);
            c->addWidget(settingsText(heading, 14, 600, SettingsInk::primary()));
            c->addWidget(settingsText(text, 13, 400, SettingsInk::text(), 0));
            column->addWidget(w);
        };
        block(QStringLiteral("Key（密钥标识）"), QStringLiteral("Key用于区分网盘不同存储位置。每个存储位置都有唯一的Key标识。"));
        block(QStringLiteral("密钥（加密密钥）"),
              QStringLiteral("密钥用于加密数据，确保数据安全。相同Key必须使用相同密钥，否则无法正确解密数据。"));
        auto *warning = new SettingsTintBox(SettingsInk::fixed(SpaceStatusColors::orange()), 0.1, 0.5, 8);
        auto *row = new QHBoxLayout(warning);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        row->addWidget(settingsIcon(QStringLiteral("triangle-alert"), 20, SettingsInk::fixed(SpaceStatusColors::orange())),
                       0, Qt::AlignTop);
        row->addWidget(settingsText(QStringLiteral("重要提示：网盘同一Key空间不能修改密钥，否则会导致数据无法解密。"), 13, 400,
                                    SettingsInk::fixed(SpaceStatusColors::darkOrange()), 0),
                       1);
        column->addWidget(warning);
        // Closing needs a widget inside the dialog to find it by; the content serves as that,
        // guarded in case it has already been destroyed.
        QPointer<QWidget> guard(content);
        auto *ok = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("我知道了")}, [guard] {
            if (guard)
                closeDesktopDialog(guard);
        });
        DesktopDialogFrameSettings f;
        f.title = QStringLiteral("密钥帮助");
        f.icon = QStringLiteral("info");
        f.content = content;
        f.actions = {ok};
        f.width = 448;
        auto *frame = new DesktopDialogFrame(f);
        frame->setObjectName(QStringLiteral("SpaceKeyHelpDialog"));
        return frame;
    };
    co_await showDesktopDialog(context, build, true);
}

} // namespace zorv
