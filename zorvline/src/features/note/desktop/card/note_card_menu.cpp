/*
 * Builds the popup menu of a note card, carries out the picked row and shows the details and
 * delete dialogs. NoteCardMenu::openAt takes a new list of plain entry records from
 * noteCardMenuEntries, and noteCardMenuItems wraps each record in a builder that later yields a
 * divider, a pressable row or a nested anchor. A picked row closes the root menu and then runs its
 * entry's action with the row's window as context. The actions hold the card controller weakly and
 * check it when they run, because the card can go while the menu or a dialog is open. Most of them
 * end in NoteCardSlots; editing and deleting call the controller itself.
 */
#include "features/note/desktop/card/note_card_menu.h"
#include "moc_note_card_menu.cpp"
#include "kit/theme/text_scale.h"

#include "features/note/service/note_service.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_slots.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorv_ui/custom_menu_anchor.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Callers pass a weak pointer that turns into null once the controller is destroyed, so a late
// pick is dropped here without a message.
void noteCardRunSlot(QWidget *context, NoteCardController *card, NoteCardAction action) {
    if (card)
        NoteCardSlots::run(context, *card, action);
}

NoteCardMenuEntry noteCardEntry(const QString &icon, const QString &label, std::function<void(QWidget *)> action) {
    NoteCardMenuEntry e;
    e.icon = icon;
    e.label = label;
    e.action = std::move(action);
    return e;
}


// An entry without an icon gets no placeholder, so its label starts at the row's left edge, as in
// the copy and export submenus.
QWidget *noteCardRowContent(const NoteCardMenuEntry &entry, bool submenu) {
    const DesktopTheme &t = currentDesktopTheme();
    auto *content = new QWidget;
    // Mouse events pass the icon and label and reach the button that holds this content, so the
    // row acts as one target.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (!entry.icon.isEmpty()) {
        // Danger is tested before disabled, so a disabled danger entry keeps the error colour.
        // With neither, the colour stays unset and desktopMenuIcon chooses.
        std::optional<QColor> colour;
        if (entry.danger)
            colour = t.error;
        else if (!entry.enabled)
            colour = DesktopPopupMenuColours::disabled;
        row->addWidget(desktopMenuIcon(entry.icon, colour));
    }
    auto *label = new DesktopMenuText(entry.label);
    label->setObjectName(QStringLiteral("NoteCardMenuLabel"));
    row->addWidget(label, 1);
    if (submenu)
        row->addWidget(desktopMenuIcon(QStringLiteral("chevron-right"), DesktopLayoutTokens::neutralMutedColor(t)));
    return content;
}

// Declared ahead because items and item lists build each other: an entry with children asks for a
// list again.
QList<ui::CustomMenuAnchor::ItemBuilder> noteCardMenuItems(const QList<NoteCardMenuEntry> &entries, double width,
                                                          QPointer<ui::CustomMenuController> root);

// Picks the widget by the entry's shape: a divider first, then a plain row when there are no
// children, else an anchor with its own submenu. The root controller is handed down unchanged
// through the levels, so a row in a submenu closes the top menu and not just its own panel. The
// action of an entry with children is never used.
QWidget *noteCardMenuItem(const NoteCardMenuEntry &entry, double width, QPointer<ui::CustomMenuController> root) {
    if (entry.divider)
        return new DesktopMenuDivider;
    // The entry is captured by value because the submenu's builder calls this after the function
    // has returned, when the reference parameter may no longer be valid.
    auto makeRow = [entry, width](std::function<void()> onPressed) {
        DesktopButton::Settings s;
        s.content = noteCardRowContent(entry, !entry.children.isEmpty());
        s.style = [width, danger = entry.danger](const DesktopTheme &t) {
            return desktopMenuItemStyle(t, danger, width);
        };
        if (entry.enabled)
            s.onPressed = std::move(onPressed);
        auto *b = new DesktopButton(std::move(s));
        b->setObjectName(QStringLiteral("NoteCardMenuRow"));
        b->setProperty("menuLabel", entry.label);
        b->setEnabled(entry.enabled);
        return b;
    };
    if (entry.children.isEmpty()) {
        auto action = entry.action;
        // Made without a handler first, since the handler needs a pointer to the finished row.
        DesktopButton *row = makeRow({});
        QPointer<DesktopButton> self(row);
        if (entry.enabled)
            row->setOnPressed([root, action, self] {
                // The window is read before the menu closes, so the action's context does not
                // depend on the row outliving the menu.
                QWidget *context = self ? self->window() : nullptr;
                if (root)
                    root->close();
                if (action)
                    action(context);
            });
        return row;
    }
    auto *controller = new ui::CustomMenuController;
    ui::CustomMenuAnchor::Settings s;
    s.controller = controller;
    s.menuOffset = QPointF(7, 0);
    s.styleBuilder = [](QWidget *, bool) {
        return desktopMenuPanelStyle(currentDesktopTheme(), NoteCardMenu::submenuWidth);
    };
    s.items = noteCardMenuItems(entry.children, NoteCardMenu::submenuWidth, root);
    s.builder = [makeRow](QWidget *, ui::CustomMenuController *c) -> QWidget * {
        QPointer<ui::CustomMenuController> pc(c);
        // Pressing a submenu's row only toggles its panel; the root menu stays open.
        DesktopButton *row = makeRow([pc] {
            if (pc)
                pc->isOpen() ? pc->close() : pc->open();
        });
        openSubmenuOnHover(row, c);
        return row;
    };
    auto *anchor = new ui::CustomMenuAnchor(s);
    anchor->setObjectName(QStringLiteral("NoteCardSubmenu"));
    anchor->setProperty("menuLabel", entry.label);
    // The anchor's settings needed the controller before the anchor existed, so it was made
    // without a parent. From here it is deleted together with the anchor.
    controller->setParent(anchor);
    return anchor;
}

// Each builder keeps its own copy of the entry, so the list passed in may be a temporary, as it is
// in openAt. No widget is made until a builder is called.
QList<ui::CustomMenuAnchor::ItemBuilder> noteCardMenuItems(const QList<NoteCardMenuEntry> &entries, double width,
                                                          QPointer<ui::CustomMenuController> root) {
    QList<ui::CustomMenuAnchor::ItemBuilder> out;
    for (const NoteCardMenuEntry &e : entries)
        out.append([e, width, root](QWidget *) -> QWidget * { return noteCardMenuItem(e, width, root); });
    return out;
}

DesktopText *noteInfoText(const QString &text) {
    return new DesktopText(text, [](const DesktopTheme &t) { return DesktopLayoutTokens::dialogBodyStyle(t); }, 0);
}

} // namespace

// Asked twice: when the entries are built, to enable the row, and again when the row is picked.
bool noteCardCanOpenHistory(const NoteCardController *card) {
    return card && card->note && !card->note->deleted && !card->note->uuid.isEmpty();
}

// The note's kind is read once, here. A rich text note gives ten entries, counting the divider;
// other kinds give nine, without the copy submenu and with image export alone. A null card is
// treated as not rich and gets a disabled history row.
QList<NoteCardMenuEntry> noteCardMenuEntries(NoteCardController *card) {
    QPointer<NoteCardController> c(card);
    const bool rich = card && card->isRichTextNote();
    QList<NoteCardMenuEntry> out;
    out << noteCardEntry(QStringLiteral("square-pen"), QStringLiteral("编辑笔记"), [c](QWidget *context) {
        if (c)
            c->openNote(context);
    });
    NoteCardMenuEntry history = noteCardEntry(QStringLiteral("history"), QStringLiteral("历史版本"), [c](QWidget *context) {
        // The row was enabled when the menu was built, but the note can be deleted or the card
        // destroyed while the menu is open; then a toast tells the user.
        if (!noteCardCanOpenHistory(c)) {
            showShellToast(context, QStringLiteral("当前笔记无法查看历史版本"));
            return;
        }
        noteCardRunSlot(context, c, NoteCardAction::showHistory);
    });
    history.enabled = noteCardCanOpenHistory(card);
    out << history;
    if (rich) {
        NoteCardMenuEntry copy = noteCardEntry(QStringLiteral("copy"), QStringLiteral("复制"), {});
        copy.children << noteCardEntry({}, QStringLiteral("复制纯文本"),
                                       [c](QWidget *x) { noteCardRunSlot(x, c, NoteCardAction::copyAsText); })
                      << noteCardEntry({}, QStringLiteral("复制富文本"),
                                       [c](QWidget *x) { noteCardRunSlot(x, c, NoteCardAction::copyAsRichText); })
                      << noteCardEntry({}, QStringLiteral("复制 Markdown"),
                                       [c](QWidget *x) { noteCardRunSlot(x, c, NoteCardAction::copyAsMarkdown); });
        out << copy;
    }
    NoteCardMenuEntry exportMenu = noteCardEntry(QStringLiteral("download"), QStringLiteral("导出"), {});
    // Added for every kind of note, so the export entry always has a child and becomes a submenu,
    // never a plain row with an empty action.
    exportMenu.children << noteCardEntry({}, QStringLiteral("导出为图片"),
                                         [c](QWidget *x) { noteCardRunSlot(x, c, NoteCardAction::exportAsPng); });
    if (rich)
        exportMenu.children << noteCardEntry({}, QStringLiteral("导出为 Markdown"),
                                             [c](QWidget *x) { noteCardRunSlot(x, c, NoteCardAction::exportAsMarkdown); })
                            << noteCardEntry({}, QStringLiteral("导出为 PDF"),
                                             [c](QWidget *x) { noteCardRunSlot(x, c, NoteCardAction::exportAsPdf); });
    out << exportMenu;
    out << noteCardEntry(QStringLiteral("info"), QStringLiteral("详情"), [c](QWidget *context) {
        if (c)
            fireAndForget(showNoteInfoDialog(context, c));
    });
    out << noteCardEntry(QStringLiteral("share-2"), QStringLiteral("分享笔记"), [c](QWidget *context) {
        if (c && c->note)
            noteCardRunSlot(context, c, NoteCardAction::showShare);
    });
    out << noteCardEntry(QStringLiteral("folder-open"), QStringLiteral("移动到文档"),
                         [c](QWidget *x) { noteCardRunSlot(x, c, NoteCardAction::moveNoteToDocument); });
    out << noteCardEntry(QStringLiteral("bot"), QStringLiteral("发送到AI员工"), [c](QWidget *context) {
        if (c && c->note)
            noteCardRunSlot(context, c, NoteCardAction::sendToEmployee);
    });
    // The other fields stay at their defaults, as noteCardMenuItem returns before reading them.
    NoteCardMenuEntry divider;
    divider.divider = true;
    out << divider;
    NoteCardMenuEntry remove = noteCardEntry(QStringLiteral("trash-2"), QStringLiteral("删除笔记"), [c](QWidget *context) {
        if (c)
            fireAndForget(showNoteDeleteConfirmation(context, c));
    });
    remove.danger = true;
    out << remove;
    return out;
}

QCoro::Task<> showNoteDeleteConfirmation(QWidget *context, NoteCardController *card) {
    // Taken before the first suspension: the card may be destroyed while the dialog waits for an
    // answer.
    QPointer<NoteCardController> c(card);
    DesktopConfirmOptions options;
    options.danger = true;
    options.icon = QStringLiteral("trash-2");
    const std::optional<bool> confirmed =
        co_await DesktopConfirmDialog::show(context, QStringLiteral("删除"), QStringLiteral("确定要删除这个笔记吗？"),
                                            QStringLiteral("确认删除"), options);
    // A dialog that ends without an answer gives an empty optional, which compares unequal to true
    // and so counts as a refusal.
    if (confirmed == true && c)
        fireAndForget(c->deleteNote());
}

// Counts the UTF-16 units of the text, not encoded bytes: 1536 units give "1.50kb". Missing
// content gives "0.00kb".
QString noteInfoSizeText(const std::optional<QString> &content) {
    const double kb = double(content.value_or(QString()).size()) / 1024.0;
    return QString::number(kb, 'f', 2) + QStringLiteral("kb");
}

QCoro::Task<> showNoteInfoDialog(QWidget *context, NoteCardController *card) {
    if (!card || !card->note)
        co_return;
    QPointer<NoteCardController> c(card);
    QPointer<QWidget> ctx(context);
    // A copy, so the dialog keeps showing the note as it was when asked for, whatever edit events
    // change on the card meanwhile.
    ZorvNote note = *card->note;
    // List rows leave the content out: the size is that of the stored note.
    if (!note.noteContent && !note.uuid.isEmpty()) {
        NoteServiceImpl &service = card->noteService();
        const std::optional<ZorvNote> stored = co_await service.queryNoteByUuid(note.uuid);
        // Either object can be destroyed during the query, so the raw parameters are not used
        // after this point.
        if (!c || !ctx)
            co_return;
        // Only the content comes from the store; title and times stay those of the card's record.
        // If no row is found, the size reads as zero.
        if (stored)
            note.noteContent = stored->noteContent;
    }
    std::function<QWidget *()> builder = [note]() -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("NoteInfoContent"));
        auto *col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        col->addWidget(noteInfoText(QStringLiteral("笔记名称：") + note.title.value_or(QString())));
        auto *uuidRow = new QWidget;
        auto *h = new QHBoxLayout(uuidRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        h->addWidget(noteInfoText(QStringLiteral("笔记UUID：")));
        auto *uuid = new QLabel(note.uuid);
        uuid->setObjectName(QStringLiteral("NoteInfoUuid"));
        uuid->setTextInteractionFlags(Qt::TextSelectableByMouse);
        uuid->setWordWrap(true);
        // A plain QLabel is used so that the text can be selected; its font and colour are set
        // once, when the dialog is built.
        QFont f = uuid->font();
        f.setPixelSize(scaledTextPixels(13));
        uuid->setFont(f);
        QPalette pal = uuid->palette();
        pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralTextColor(currentDesktopTheme()));
        uuid->setPalette(pal);
        h->addWidget(uuid, 1);
        DesktopButton::Settings copy;
        copy.icon = QStringLiteral("copy");
        copy.iconSize = 16;
        copy.tooltip = QStringLiteral("复制 UUID");
        copy.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
        auto *copyButton = new DesktopButton(copy);
        copyButton->setObjectName(QStringLiteral("NoteInfoCopyUuid"));
        QPointer<DesktopButton> pb(copyButton);
        const QString id = note.uuid;
        copyButton->setOnPressed([pb, id] {
            QApplication::clipboard()->setText(id);
            if (pb)
                showShellToast(pb, QStringLiteral("UUID已复制"));
        });
        h->addWidget(copyButton);
        col->addWidget(uuidRow);
        col->addWidget(noteInfoText(QStringLiteral("笔记大小：") + noteInfoSizeText(note.noteContent)));
        // A missing time leaves the line with its caption only.
        const auto time = [](const std::optional<Moment> &m) {
            return m ? ZorvDateUtils::getDateTimeString(*m) : QString();
        };
        col->addWidget(noteInfoText(QStringLiteral("笔记创建时间：") + time(note.createTime)));
        col->addWidget(noteInfoText(QStringLiteral("笔记修改时间：") + time(note.updateTime)));
        DesktopDialogFrameSettings s;
        s.title = QStringLiteral("详情信息");
        s.icon = QStringLiteral("info");
        s.width = 360;
        s.content = content;
        // In a low window the wrapped lines scroll instead of squeezing the UUID's row.
        s.scrollable = true;
        DesktopButton::Settings ok;
        ok.label = QStringLiteral("确定");
        ok.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
        auto *okButton = new DesktopButton(ok);
        okButton->setObjectName(QStringLiteral("NoteInfoOk"));
        s.actions = {okButton};
        auto *frame = new DesktopDialogFrame(s);
        frame->setObjectName(QStringLiteral("NoteInfoDialog"));
        // Set last, because the frame takes the button among its actions and the handler needs the
        // frame.
        okButton->setOnPressed([frame] { closeDesktopDialog(frame); });
        return frame;
    };
    co_await showDesktopDialog(ctx, builder);
}

NoteCardMenu::NoteCardMenu(QWidget *card, NoteCardController *controller)
    : QObject(card), _card(card), _controller(controller), _menuController(new ui::CustomMenuController(this)) {
    // Notes the moment of each close, whichever way it came about, for closedJustNow.
    connect(_menuController, &ui::CustomMenuController::openChanged, this, [this](bool open) {
        if (!open)
            _closedAtMs = QDateTime::currentMSecsSinceEpoch();
    });
}

// True for under 300 ms after a close: closed at 1000, it holds at 1299 and no longer at 1300. A
// negative time means no close has been recorded.
bool NoteCardMenu::closedJustNow() const {
    return _closedAtMs >= 0 && QDateTime::currentMSecsSinceEpoch() - _closedAtMs < 300;
}

// The anchor is a child of the card widget, not of this object, so it has to be deleted here. The
// menu is closed first, while anchor and controller both still exist.
NoteCardMenu::~NoteCardMenu() {
    if (_anchor) {
        _menuController->close();
        delete _anchor;
    }
}

ui::CustomMenuAnchor *NoteCardMenu::anchor() const { return _anchor; }

bool NoteCardMenu::isOpen() const { return _menuController->isOpen(); }

void NoteCardMenu::close() { _menuController->close(); }

// Each opening builds new entries and a new anchor, so the rows match the note's present kind and
// state.
void NoteCardMenu::openAt(QPoint topLeft) {
    if (!_card)
        return;
    // Successive anchors share one controller, so it is closed before the next anchor takes it
    // over.
    _menuController->close();
    // Deferred deletion lets the old anchor finish an event it may still be handling.
    if (_anchor)
        _anchor->deleteLater();
    ui::CustomMenuAnchor::Settings s;
    s.controller = _menuController;
    s.styleBuilder = [](QWidget *, bool) { return desktopMenuPanelStyle(currentDesktopTheme(), width); };
    s.items = noteCardMenuItems(noteCardMenuEntries(_controller), width,
                                QPointer<ui::CustomMenuController>(_menuController));
    // A point-sized trigger: the menu opens below it with its start edge on the point.
    s.builder = [](QWidget *, ui::CustomMenuController *) -> QWidget * {
        auto *dot = new QWidget;
        dot->setFixedSize(1, 1);
        return dot;
    };
    auto *anchor = new ui::CustomMenuAnchor(s, _card);
    anchor->setObjectName(QStringLiteral("NoteCardMenuAnchor"));
    // The dot lies over the card and must not take clicks meant for it.
    anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Placed one pixel higher so that the trigger's lower edge falls on the point: for (40, 120)
    // it covers row 119 and ends at 120.
    anchor->setGeometry(topLeft.x(), topLeft.y() - 1, 1, 1);
    // Qt does not show a child added to an already visible parent by itself.
    anchor->show();
    _anchor = anchor;
    _menuController->open();
    // A menu the pointer opened takes the keyboard: Down goes into it, Escape closes it.
    anchor->holdKeyboard();
}

} // namespace zorv
