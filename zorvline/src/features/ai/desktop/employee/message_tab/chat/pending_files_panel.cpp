/*
 * Shows the files waiting to be sent in a panel that pops up above a chip. PendingFilesPanel is a
 * plain view: it builds its rows once from the settings it gets and reports clicks through
 * callbacks. PendingFilesPopup holds the live side: open() creates the overlay window and stack,
 * then rebuild() makes a panel from the chat controller's pendingFiles and places it. Each change
 * to that list goes through the controller first and is then shown by building a new panel, or by
 * closing the popup when no file remains.
 */
#include "features/ai/desktop/employee/message_tab/chat/pending_files_panel.h"
#include "moc_pending_files_panel.cpp"

#include "features/ai/ui/chat/chat_view_controller.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/ui/employee/message_tab/chat/pending_files.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/popup_stack.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Text and icon share one colour in every state, the strong primary colour if none is given. Only
// the background reacts to hovering, with the overlay held transparent so that it adds no second
// tint.
DesktopButtonStyle pendingTextButton(const DesktopTheme &c, std::optional<QColor> colour) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::text;
    s.padding = QMarginsF(8, 0, 8, 0);
    s.minimumSize = QSizeF(0, 28);
    s.radius = 6;
    const QColor fg = colour.value_or(DesktopLayoutTokens::primaryStrongColor(c));
    s.foregroundColor = [fg](ControlStates) -> std::optional<QColor> { return fg; };
    s.iconColor = s.foregroundColor;
    const QColor hover = DesktopLayoutTokens::neutralSurfaceHoverColor(c);
    s.backgroundColor = [hover](ControlStates st) -> std::optional<QColor> {
        return st.testFlag(ControlState::hovered) ? hover : QColor(Qt::transparent);
    };
    s.overlayColor = [](ControlStates) -> std::optional<QColor> { return QColor(Qt::transparent); };
    s.textStyle = DesktopTextStyle{std::nullopt, 12.0, 600, std::nullopt, 0.0};
    s.iconSize = 14;
    return s;
}

QWidget *pendingDivider() {
    auto *line = new QFrame;
    line->setFixedHeight(1);
    // HexArgb keeps the alpha of the line colour, which the default name() would drop.
    line->setStyleSheet(QStringLiteral("background: %1;").arg(DesktopAiTeamStyle::line(currentDesktopTheme()).name(QColor::HexArgb)));
    return line;
}

// A missing key and a value that isn't a string both give an empty text, so callers need only one
// check.
QString pendingText(const Json &file, const char *key) {
    const auto it = file.find(key);
    return it != file.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

PendingFilesPanel::PendingFilesPanel(PendingFilesPanelSettings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("pendingFilesPanel"));
    const DesktopTheme &c = currentDesktopTheme();
    auto *column = new QVBoxLayout(this);
    // The one-pixel margin leaves the border drawn by paintEvent() uncovered by the child widgets.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 8, 8, 8);
    QLabel *title = card_parts::label(headerText(), {13, 700, DesktopLayoutTokens::textColor(c)});
    title->setObjectName(QStringLiteral("pendingFilesTitle"));
    headerRow->addWidget(title, 1);
    // The handlers here and below capture copies of the callbacks rather than the panel, so they
    // don't reach into its settings, and an unset callback makes the click do nothing.
    const auto onClose = _settings.onClose;
    auto *close = new DesktopButton({.icon = QStringLiteral("x"),
                                     .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                     .onPressed = [onClose] {
                                         if (onClose)
                                             onClose();
                                     },
                                     .iconSize = 18});
    close->setObjectName(QStringLiteral("pendingFilesClose"));
    _close = close;
    headerRow->addWidget(close);
    column->addWidget(header);
    column->addWidget(pendingDivider());

    auto *rows = new QWidget;
    auto *rowsBox = new QVBoxLayout(rows);
    rowsBox->setContentsMargins(6, 4, 6, 4);
    rowsBox->setSpacing(2);
    const auto onRemove = _settings.onRemove;
    for (const Json &file : _settings.files) {
        const QString id = pendingText(file, "fileId");
        QString name = pendingText(file, "fileName");
        // A nameless file still gets a row, so it can be seen and removed.
        if (name.isEmpty())
            name = QStringLiteral("未知文件");
        const auto size = file.find("fileSize");
        // A size that is missing or not an integer is shown as 0 bytes.
        const qint64 bytes = size != file.end() && size->is_number_integer() ? size->get<qint64>() : 0;
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("pendingFileRow"));
        auto *rowBox = new QHBoxLayout(row);
        rowBox->setContentsMargins(8, 6, 4, 6);
        rowBox->setSpacing(10);
        rowBox->addWidget(card_parts::icon(QStringLiteral("file"), 20, DesktopLayoutTokens::primaryColor(c)));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel *nameLabel = card_parts::label(name, {13, 500, DesktopLayoutTokens::textColor(c), false, false, true});
        nameLabel->setObjectName(QStringLiteral("pendingFileName"));
        texts->addWidget(nameLabel);
        texts->addWidget(card_parts::label(PendingFiles::sizeText(bytes), {11, 400, DesktopLayoutTokens::mutedColor(c)}));
        rowBox->addLayout(texts, 1);
        auto *remove = new DesktopButton({.icon = QStringLiteral("x"),
                                          .tooltip = QStringLiteral("移除"),
                                          .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                          .onPressed = [onRemove, id] {
                                              if (onRemove)
                                                  onRemove(id);
                                          },
                                          .iconSize = 16});
        remove->setObjectName(QStringLiteral("pendingFileRemove"));
        // Keeps the file's id on the button, where removeButton() looks it up.
        remove->setProperty("fileId", id);
        rowBox->addWidget(remove);
        rowsBox->addWidget(row);
    }
    auto *scroll = new QScrollArea;
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    // A short list takes just the height it needs; from kMaxRowsHeight on the rows scroll while
    // header and footer stay in place.
    scroll->setFixedHeight(std::min(kMaxRowsHeight, rows->sizeHint().height()));
    column->addWidget(scroll);
    column->addWidget(pendingDivider());

    auto *footer = new QWidget;
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(8, 6, 8, 6);
    const auto onAdd = _settings.onAddFiles;
    auto *add = new DesktopButton({.icon = QStringLiteral("plus"),
                                   .label = QStringLiteral("添加文件"),
                                   .style = [](const DesktopTheme &t) { return pendingTextButton(t, std::nullopt); },
                                   .onPressed = [onAdd] {
                                       if (onAdd)
                                           onAdd();
                                   }});
    add->setObjectName(QStringLiteral("pendingFilesAdd"));
    _add = add;
    footerRow->addWidget(add);
    footerRow->addStretch(1);
    const auto onClear = _settings.onClearAll;
    auto *clear = new DesktopButton({.label = QStringLiteral("清空全部"),
                                     .style = [](const DesktopTheme &t) {
                                         return pendingTextButton(t, DesktopLayoutTokens::roseColor(t));
                                     },
                                     .onPressed = [onClear] {
                                         if (onClear)
                                             onClear();
                                     }});
    clear->setObjectName(QStringLiteral("pendingFilesClear"));
    _clear = clear;
    footerRow->addWidget(clear);
    column->addWidget(footer);
}

QString PendingFilesPanel::headerText() const {
    return QStringLiteral("待发送文件 (") + QString::number(_settings.files.size()) + QStringLiteral(")");
}

// Reads the names back from the row labels, so a nameless file appears with its placeholder.
QStringList PendingFilesPanel::fileNames() const {
    QStringList names;
    for (QLabel *l : findChildren<QLabel *>(QStringLiteral("pendingFileName")))
        names << l->text();
    return names;
}

// If several rows carry the same id, the first one found is returned; an unknown id gives null.
QWidget *PendingFilesPanel::removeButton(const QString &fileId) const {
    for (QWidget *w : findChildren<QWidget *>(QStringLiteral("pendingFileRemove")))
        if (w->property("fileId").toString() == fileId)
            return w;
    return nullptr;
}

void PendingFilesPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &c = currentDesktopTheme();
    QPainterPath path;
    // The half-pixel inset centres the 1 px pen on whole pixels, so the outline stays sharp and
    // isn't cut off at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, DesktopLayoutTokens::neutralSurfaceRaisedColor(c));
    p.setPen(QPen(DesktopLayoutTokens::floatingPanelLineColor(c), 1));
    p.drawPath(path);
}

// --- popup ---

int PendingFilesPopup::panelWidth(int windowWidth, int chipLeft) {
    // The space from the chip to the window's right edge, less a 16 px gap, held between 280 and
    // 400. A window 1200 wide with the chip at 900 gives 284; with the chip at 100 the 1084 left
    // over is cut to 400.
    return std::clamp(windowWidth - chipLeft - 16, 280, 400);
}

// Only stores its arguments. The popup has no window or panel until open() has set _popup and
// _stack and called rebuild().
PendingFilesPopup::PendingFilesPopup(QWidget *chip, ChatViewControllerBase *chat, std::function<QCoro::Task<>()> pickFiles)
    : _chip(chip), _chat(chat), _pickFiles(std::move(pickFiles)) {
    setObjectName(QStringLiteral("pendingFilesPopup"));
}

PendingFilesPopup *PendingFilesPopup::current(QWidget *context) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::find(context);
    if (!overlay)
        return nullptr;
    // A closed popup may still exist as a child object, so finding one isn't enough; it must also
    // be open.
    for (PendingFilesPopup *p : overlay->findChildren<PendingFilesPopup *>())
        if (p->isOpen())
            return p;
    return nullptr;
}

PendingFilesPopup *PendingFilesPopup::open(QWidget *chip, ChatViewControllerBase *chat, std::function<QCoro::Task<>()> pickFiles) {
    ui::PopupOverlay *overlay = chip ? ui::PopupOverlay::of(chip) : nullptr;
    // Returns null without creating anything when there is no chip, overlay or chat, so callers
    // must check the result.
    if (!overlay || !chat)
        return nullptr;
    auto *popup = new PendingFilesPopup(chip, chat, std::move(pickFiles));
    auto *stack = new ui::PopupStack;
    stack->setObjectName(QStringLiteral("pendingFilesStack"));
    popup->_stack = stack;
    popup->_popup = overlay->showPopup(stack, true);
    // Ties the popup's lifetime to its window: when the window is destroyed, this object goes with
    // it.
    popup->setParent(popup->_popup);
    // Nothing is left to show once the conversation has gone.
    QPointer<PendingFilesPopup> guard(popup);
    connect(chat, &QObject::destroyed, popup, [guard] {
        if (guard)
            guard->close();
    });
    popup->rebuild();
    return popup;
}

bool PendingFilesPopup::isOpen() const { return _popup && _popup->isOpen(); }

void PendingFilesPopup::close() {
    if (_popup)
        _popup->close();
}

// Places the panel in overlay coordinates, left-aligned with the chip and with its bottom 4 px
// above it: a chip top at 700 and a height of 300 put the panel's top at 396. The width passed in
// counts only in the fallback without chip or overlay; otherwise panelWidth() decides.
QRect PendingFilesPopup::panelRect(const QSize &panelSize) const {
    ui::PopupOverlay *overlay = _chip ? ui::PopupOverlay::find(_chip) : nullptr;
    if (!_chip || !overlay)
        return QRect(QPoint(0, 0), panelSize);
    QWidget *window = _chip->window();
    const QPoint chipTopLeft = overlay->mapFrom(window, _chip->mapTo(window, QPoint(0, 0)));
    const int width = panelWidth(overlay->width(), chipTopLeft.x());
    const int height = panelSize.height();
    return QRect(chipTopLeft.x(), chipTopLeft.y() - 4 - height, width, height);
}

void PendingFilesPopup::rebuild() {
    if (!_stack || !_chat)
        return;
    // A rebuild can be started by a click on a button inside this very panel, so deletion waits
    // for the event loop instead of destroying the button while its handler runs.
    if (_panel)
        _panel->deleteLater();
    // The callbacks hold weak pointers, because popup and chat can each go away while a panel or a
    // file pick still refers to them.
    QPointer<PendingFilesPopup> self(this);
    QPointer<ChatViewControllerBase> chat = _chat;
    PendingFilesPanelSettings s;
    s.files = _chat->pendingFiles;
    s.onRemove = [self, chat](const QString &id) {
        if (!self || !chat)
            return;
        PendingFiles::removePendingFile(*chat, id);
        // Taking one of three files leaves a new panel with two rows and a new count; taking the
        // last one closes the popup.
        if (chat->pendingFiles.isEmpty())
            self->close();
        else
            self->rebuild();
    };
    s.onClearAll = [self, chat] {
        if (!self || !chat)
            return;
        PendingFiles::clearPendingFiles(*chat);
        self->close();
    };
    s.onAddFiles = [self] {
        if (!self || !self->_pickFiles)
            return;
        // The popup is passed as a parameter, not captured: a coroutine copies its parameters into
        // its own frame, whereas captures would die with this temporary lambda at the first
        // suspension.
        fireAndForget([](QPointer<PendingFilesPopup> me) -> QCoro::Task<> {
            auto picking = me->_pickFiles();
            co_await std::move(picking);
            // Picking can take as long as the user likes, and the popup may be gone by then. If it
            // still exists, the rebuild shows whatever the chat now holds, also when nothing was
            // added.
            if (me)
                me->rebuild();
        }(self));
    };
    s.onClose = [self] {
        if (self)
            self->close();
    };
    auto *panel = new PendingFilesPanel(std::move(s));
    _panel = panel;
    // The height comes from the finished panel's size hint, so the panel must be built before it
    // can be placed.
    const QRect r = panelRect(QSize(400, panel->sizeHint().height()));
    ui::PopupPosition position;
    position.topLeft = QPointF(r.topLeft());
    position.size = QSizeF(r.size());
    static_cast<ui::PopupStack *>(_stack.data())->addPopup(panel, position);
    // Must follow the placement: with fewer rows the panel is shorter and its top moves down, as
    // the bottom stays fixed above the chip.
    if (_popup)
        _popup->updateInputRegion();
}

ui::PopupWindowWidget *PendingFilesPopup::window() const { return _popup; }

} // namespace zorv
