/*
 * Shows one spec as a header with status icon, title and buttons, then optional chips, the
 * creation time and the Markdown body. build() puts all of it under one _body widget and remakes
 * that only when a field in the signature or the viewer controller has changed. Status clicks and
 * deletion go through the controller to its callbacks, so the view never edits the record itself.
 * The menu and the dialog are coroutines that work on a copy of the spec taken before they
 * suspend, because the record or the view may be gone when they resume.
 */
#include "features/ai/desktop/employee/message_tab/detail_panel/spec_detail_view.h"
#include "moc_spec_detail_view.cpp"

#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/spec_detail_controller.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

QLabel *specDetailChip(const QString &text, const QColor &fg, const QColor &bg, const QString &icon = QString()) {
    QLabel *chip = card_parts::label((icon.isEmpty() ? QString() : QString()) + text, {11, 600, fg});
    // chipTexts() finds the chips by this object name.
    chip->setObjectName(QStringLiteral("specChip"));
    // HexArgb writes the alpha into the colour string; the plain name would drop it and turn the
    // 12 percent tints into solid colours.
    chip->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 2px 8px;").arg(bg.name(QColor::HexArgb)));
    return chip;
}

DesktopButtonStyle specDetailIconStyle(const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); }

} // namespace

SpecDetailView::SpecDetailView(SpecDetailController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("SpecDetailView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

// The constructor takes only a SpecDetailController, which the cast relies on; a null controller
// stays null.
SpecDetailController *SpecDetailView::detailController() const { return static_cast<SpecDetailController *>(controller()); }

// Lists the labels of the menu's entries without opening it. The conditions and their order repeat
// those in openMoreMenu(), so a change to one belongs in both. A completed spec with detail
// content gives only the save label, and an open spec without content only the delete label.
QStringList SpecDetailView::moreLabels() const {
    SpecDetailController *c = detailController();
    QStringList labels;
    if (!c || !c->spec)
        return labels;
    if (c->spec->hasDetailContent())
        labels << QStringLiteral("保存到笔记");
    if (!ItemStatusConfig::isCompleted(c->spec->status))
        labels << QStringLiteral("删除");
    return labels;
}

QStringList SpecDetailView::chipTexts() const {
    QStringList texts;
    // The search is recursive, so it also reaches the tag chip, which sits deeper in the tree
    // inside the scroll area. Before the first build there is no body and the list is empty.
    if (_body)
        for (QLabel *l : _body->findChildren<QLabel *>(QStringLiteral("specChip")))
            texts << l->text();
    return texts;
}

void SpecDetailView::build() {
    SpecDetailController *c = detailController();
    if (!c)
        return;
    // The hover flag changes nothing shown: the same record keeps the body (and its viewer).
    const QString signature = !c->spec ? QStringLiteral("none")
                                       : QStringList{c->spec->id, c->spec->title, c->spec->content, c->spec->status, c->spec->priority,
                                                     c->spec->tags, c->spec->createTime.toString(Qt::ISODateWithMs)}
                                             .join(QChar(1));
    // The viewer is compared as well, because a new onInit replaces it while the record may stay
    // the same, and the old body would go on showing a disposed viewer.
    if (_body && signature == _signature && c->viewerController() == _viewer)
        return;
    _signature = signature;
    _viewer = c->viewerController();
    delete _body;
    // Both buttons are children of the deleted body, so their pointers must be cleared before
    // anything can read them, also on the path without a spec, which makes no new ones.
    _read = _more = nullptr;
    _body = new QWidget;
    layout()->addWidget(_body);
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(16, 14, 12, 12);
    column->setSpacing(10);
    const DesktopTheme &t = currentDesktopTheme();
    if (!c->spec) {
        QLabel *missing = card_parts::label(QStringLiteral("Spec 不存在"), {13, 400, DesktopLayoutTokens::mutedColor(t)});
        missing->setObjectName(QStringLiteral("specMissing"));
        column->addWidget(missing, 1, Qt::AlignCenter);
        return;
    }
    // The status callback keeps this copy and so sends the record as it was drawn; a changed
    // status alters the signature, and the rebuild then captures the new one.
    const SpecItemData spec = *c->spec;
    const bool done = ItemStatusConfig::isCompleted(spec.status);
    // Callbacks hold guarded pointers, as the controller or the view may be destroyed before they
    // run.
    QPointer<SpecDetailController> guard(c);
    QPointer<SpecDetailView> self(this);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    // A click goes to the controller's toggleStatus; the icon changes only when the record does
    // and build() runs again.
    header->addWidget(buildStatusIcon(schemeOf(this), spec.status, 22, [guard, spec] {
                          if (guard)
                              guard->toggleStatus(spec);
                      }),
                      0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    QLabel *title = card_parts::label(spec.title, {15, 700, done ? DesktopLayoutTokens::mutedColor(t) : DesktopLayoutTokens::textColor(t),
                                                   false, true});
    title->setObjectName(QStringLiteral("specDetailTitle"));
    // A completed spec is marked twice in its title, by the muted colour above and by the
    // strike-through here.
    if (done) {
        QFont f = title->font();
        f.setStrikeOut(true);
        title->setFont(f);
    }
    titles->addWidget(title);
    titles->addWidget(buildStatusBadge(schemeOf(this), spec.status), 0, Qt::AlignLeft);
    header->addLayout(titles, 1);
    // The read button exists only with detail content, so _read stays null otherwise.
    if (spec.hasDetailContent()) {
        // The click handler is an ordinary function and cannot await, so the coroutine is started
        // and left to run by itself.
        auto *read = new DesktopButton({.icon = QStringLiteral("eye"), .tooltip = QStringLiteral("阅读全文"), .style = specDetailIconStyle,
                                        .onPressed = [self] {
                                            if (self)
                                                fireAndForget(self->showFullContent());
                                        }});
        read->setObjectName(QStringLiteral("specReadButton"));
        _read = read;
        header->addWidget(read, 0, Qt::AlignTop);
    }
    auto *more = new DesktopButton({.icon = QStringLiteral("ellipsis-vertical"), .tooltip = QStringLiteral("更多"), .style = specDetailIconStyle,
                                    .onPressed = [self] {
                                        if (self)
                                            fireAndForget(self->openMoreMenu());
                                    }});
    more->setObjectName(QStringLiteral("specMoreButton"));
    _more = more;
    header->addWidget(more, 0, Qt::AlignTop);
    column->addLayout(header);

    // Medium priority counts as the normal case and gets no chip. Medium with tags "api" shows
    // only the tag, high without tags shows only the priority chip, and medium without tags leaves
    // out the whole row.
    if (!spec.tags.isEmpty() || spec.priority != u"medium") {
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        if (spec.priority == u"high") {
            QColor bg = DesktopLayoutTokens::roseColor(t);
            bg.setAlphaF(0.12);
            chips->addWidget(specDetailChip(QStringLiteral("高优先级"), DesktopLayoutTokens::roseColor(t), bg));
        } else if (spec.priority == u"low") {
            QColor bg = DesktopLayoutTokens::violetColor(t);
            bg.setAlphaF(0.12);
            chips->addWidget(specDetailChip(QStringLiteral("低优先级"), DesktopLayoutTokens::violetColor(t), bg));
        }
        if (!spec.tags.isEmpty()) {
            auto *tag = new QWidget;
            auto *tagRow = new QHBoxLayout(tag);
            tagRow->setContentsMargins(0, 0, 0, 0);
            tagRow->setSpacing(3);
            tagRow->addWidget(card_parts::icon(QStringLiteral("tag"), 12, DesktopLayoutTokens::mutedColor(t)));
            tagRow->addWidget(specDetailChip(spec.tags, DesktopLayoutTokens::mutedColor(t), DesktopLayoutTokens::neutralSurfaceSoftColor(t)));
            chips->addWidget(tag);
        }
        chips->addStretch(1);
        auto *chipRow = new QWidget;
        // The row has its layout before it is handed to the scroll area, as QScrollArea requires
        // of its widget.
        chipRow->setLayout(chips);
        auto *scroll = new QScrollArea;
        scroll->setWidget(chipRow);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The fixed height keeps the row at the size of its chips plus two pixels; a scroll area
        // would otherwise take extra height from the body below. Chips too wide for the panel
        // scroll sideways.
        scroll->setFixedHeight(chipRow->sizeHint().height() + 2);
        makeTransparentScrollArea(scroll);
        makeThinScrollBars(scroll);
        column->addWidget(scroll);
    }
    auto *created = new QHBoxLayout;
    created->setSpacing(4);
    created->addWidget(card_parts::icon(QStringLiteral("clock"), 12, DesktopLayoutTokens::faintColor(t)));
    QLabel *when = card_parts::label(SpecDetailController::formatDateTime(spec.createTime), {11, 400, DesktopLayoutTokens::faintColor(t)});
    when->setObjectName(QStringLiteral("specCreateTime"));
    created->addWidget(when);
    created->addStretch(1);
    column->addLayout(created);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(DesktopAiTeamStyle::line(t).name(QColor::HexArgb)));
    column->addWidget(divider);

    // The body takes the remaining height through its stretch of 1. A controller that has not been
    // initialised has no viewer yet and gets the placeholder, until a build finds one and the
    // viewer comparison above lets it through.
    if (spec.hasDetailContent() && c->viewerController()) {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        makeTransparentScrollArea(scroll);
        makeThinScrollBars(scroll);
        scroll->setWidget(new MarkdownContentViewerView(c->viewerController(), QStringLiteral("spec_") + spec.id));
        column->addWidget(scroll, 1);
    } else {
        // The placeholder has the same stretch as the viewer, so the header and the time stay at
        // the top.
        auto *none = new QWidget;
        none->setObjectName(QStringLiteral("specNoContent"));
        auto *noneBox = new QVBoxLayout(none);
        noneBox->addStretch(1);
        noneBox->addWidget(DesktopAiTeamStyle::tonalIcon([](const DesktopTheme &c) { return DesktopLayoutTokens::mutedColor(c); },
                                                         QStringLiteral("newspaper"), 22, 48),
                           0, Qt::AlignHCenter);
        noneBox->addWidget(card_parts::label(QStringLiteral("暂无详细内容"), {13, 400, DesktopLayoutTokens::mutedColor(t)}), 0,
                           Qt::AlignHCenter);
        noneBox->addStretch(1);
        column->addWidget(none, 1);
    }
}

QCoro::Task<> SpecDetailView::openMoreMenu() {
    SpecDetailController *c = detailController();
    if (!c || !c->spec || !_more)
        co_return;
    // Everything needed after the menu closes is copied or guarded here, before the first
    // suspension.
    QPointer<SpecDetailView> self(this);
    QPointer<SpecDetailController> guard(c);
    const SpecItemData spec = *c->spec;
    const DesktopTheme t = currentDesktopTheme();
    QList<DesktopPopupMenuEntry> entries;
    if (spec.hasDetailContent())
        entries << desktopPopupMenuItem(QStringLiteral("notebook-pen"), QStringLiteral("保存到笔记"), QStringLiteral("save"), {.context = t});
    if (!ItemStatusConfig::isCompleted(spec.status))
        entries << desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), QStringLiteral("delete"), {.context = t, .danger = true});
    // A completed spec without detail content has no entries, so the button opens nothing.
    if (entries.isEmpty())
        co_return;
    // The menu is anchored at the button's lower right corner: for a 28 by 28 button whose top
    // left is at (500, 100) on the screen, that is (528, 128).
    const QPointF at = _more->mapToGlobal(QPointF(_more->width(), _more->height()));
    auto opening = showDesktopMenu(this, entries, DesktopMenuPosition::at(this, at));
    const QVariant chosen = co_await std::move(opening);
    // The tab may have been closed while the menu was open, so both the view and the controller
    // are checked before either is used.
    if (!self || !guard)
        co_return;
    // The choice is matched by the value given to its entry, not by its label; a result that is
    // neither value ends the coroutine without any action.
    if (chosen == QStringLiteral("save")) {
        auto saving = guard->saveToNote(spec);
        co_await std::move(saving);
    } else if (chosen == QStringLiteral("delete")) {
        // The last step on purpose: the delete callback may close this tab, and nothing after it
        // touches the view or the controller.
        guard->deleteSpec(spec);
    }
}

QCoro::Task<> SpecDetailView::showFullContent() {
    SpecDetailController *c = detailController();
    if (!c || !c->spec)
        co_return;
    const SpecItemData spec = *c->spec;
    QWidget *window = this->window();
    // The window is measured once, when the dialog opens: a 1000 by 800 window gives a dialog of
    // 920 by 736, and later resizing does not change these numbers.
    const QSize size = window ? window->size() : QSize(800, 600);
    // The builder captures values and not the view, so it does not depend on the view still being
    // there.
    auto builder = [spec, size]() -> QWidget * {
        // The dialog gets a viewer controller of its own, so disposing the panel's viewer does not
        // affect the text being read.
        auto viewer = std::make_shared<MarkdownViewerController>(spec.content, schemeColor(schemeOf(nullptr).onSurface), 14.0, false);
        return new DesktopDialogFrame({.title = spec.title,
                                       .icon = QStringLiteral("newspaper"),
                                       .content = new MarkdownContentViewerView(viewer, QStringLiteral("spec_full_") + spec.id),
                                       .width = size.width() * 0.92,
                                       .height = size.height() * 0.92,
                                       .scrollable = false});
    };
    auto showing = showDesktopDialog(this, builder);
    co_await std::move(showing);
}

// The hover flag makes the controller update its view, but build() finds the same signature and
// returns, so moving the pointer in and out does not remake the body.
void SpecDetailView::enterEvent(QEnterEvent *event) {
    ui::MvcView::enterEvent(event);
    if (SpecDetailController *c = detailController())
        c->setHovered(true);
}

void SpecDetailView::leaveEvent(QEvent *event) {
    ui::MvcView::leaveEvent(event);
    if (SpecDetailController *c = detailController())
        c->setHovered(false);
}

} // namespace zorv
