/*
 * Draws the import wizard as one card inside a page frame and turns clicks and keys into calls on
 * the controller. The view keeps no wizard state of its own: build() makes a new card from the
 * controller's fields, with a spinner while loading and otherwise the step indicator, the current
 * step's content and the footer, then discards the old card. Source rows and buttons hold a
 * QPointer to the controller and do nothing once it is gone. The kind numbers 0, 1 and 2 stand for
 * local users, spaces and server accounts throughout, and pick the icons and accent colour.
 */
#include "features/import_export/desktop/import/desktop_import_view.h"
#include "moc_desktop_import_view.cpp"
#include "kit/desktop/desktop_dialog.h"

#include "features/import_export/desktop/import/desktop_import_controller.h"
#include "parts/import/widgets/import_widgets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/nav/zorv_app_bar.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

// How one kind of source looks. The accent is a function of the theme, not a fixed colour, so it
// can be evaluated again when the theme changes.
struct ImportKindLook {
    QString icon;    // intro and confirm
    QString rowIcon; // list rows
    ImportColor accent;
};

// The kind must be 0, 1 or 2, as the index is not checked. The table is static, so the returned
// reference stays valid.
const ImportKindLook &importKindLook(int kind) {
    static const ImportKindLook looks[] = {
        {QStringLiteral("smartphone"), QStringLiteral("user-round"), [](const DesktopTheme &t) { return DesktopLayoutTokens::blueColor(t); }},
        {QStringLiteral("folder"), QStringLiteral("folder"), [](const DesktopTheme &t) { return DesktopLayoutTokens::amberColor(t); }},
        {QStringLiteral("cloud"), QStringLiteral("cloud"), [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryStrongColor(t); }},
    };
    return looks[kind];
}

// Centres an icon of half the side in a tinted square: a side of 44 gives an icon of 22, the
// default 36 one of 18.
QWidget *importTintedIcon(const QString &icon, const ImportColor &accent, double side = 36) {
    auto *w = new QWidget;
    w->setFixedSize(int(side), int(side));
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(importIcon(icon, side * 0.5, accent), 0, Qt::AlignCenter);
    auto *tile = new ImportNoteBox(w, accent, 0.12);
    // Clears the box's own margins so that the tile fits tightly around the fixed-size square.
    tile->layout()->setContentsMargins(0, 0, 0, 0);
    return tile;
}

// A selectable source row: tick, tinted icon, title over subtitle, trailing buttons.
class ImportSourceRow : public QWidget {
public:
    // Takes the selection as it stands when the row is built; a toggle goes to the controller,
    // whose update builds new rows. The key given to the selection look includes the kind, so
    // equal ids of two kinds stay apart: "import-source:0:x" and "import-source:1:x".
    ImportSourceRow(int kind, const QString &key, const QString &title, const QString &subtitle, bool selected,
                    std::function<void()> onToggle, QList<QWidget *> trailing = {})
        : _accent(importKindLook(kind).accent), _look(this, QStringLiteral("import-source:%1:").arg(kind) + key, selected),
          _onToggle(std::move(onToggle)) {
        setObjectName(QStringLiteral("ImportSourceRow"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        _check = new ImportCheckBox([](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); });
        _check->setChecked(selected);
        // The tick box reports to the same callback as a click on the row. Its new value is
        // ignored, because the controller flips the key by itself.
        _check->onToggle = [this](bool) { _onToggle(); };
        row->addWidget(_check);
        row->addWidget(importTintedIcon(importKindLook(kind).rowIcon, _accent));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(importText(title, 14, 600,
                                    selected ? ImportColor([](const DesktopTheme &t) { return DesktopLayoutTokens::primaryStrongColor(t); })
                                             : ImportColor()));
        texts->addWidget(importMutedText(subtitle, 12));
        row->addLayout(texts, 1);
        // Adding a widget to the layout makes the row its parent, so trailing buttons are
        // destroyed with the row.
        for (QWidget *w : trailing)
            row->addWidget(w);
        // The background is painted by hand and needs a repaint on a theme change. With the row as
        // context object, the connection ends when the row is destroyed.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
    }
    ImportCheckBox *checkBox() const { return _check; }

protected:
    // Paints the rounded background behind the child widgets, blending from the neutral look to
    // the accent-coloured one by the selection look's current value.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        QColor chosenFill = _accent(t);
        chosenFill.setAlphaF(0.08);
        QColor chosenBorder = _accent(t);
        chosenBorder.setAlphaF(0.6);
        const double k = _look.value();
        p.setPen(QPen(importMixColor(DesktopLayoutTokens::neutralLineColor(t, 0.12), chosenBorder, k), 1));
        p.setBrush(importMixColor(DesktopLayoutTokens::neutralSurfaceSoftColor(t), chosenFill, k));
        // The half-pixel inset keeps the 1 px border inside the widget: at a width of 100 the
        // outline runs from 0.5 to 99.5 and its stroke covers 0 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Toggles on release, and only if the pointer is still over the row, so a press can be
        // called off by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            event->accept();
            _onToggle();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    ImportColor _accent;
    // Supplies the blend factor that paintEvent reads.
    ImportSelectionLook _look;
    std::function<void()> _onToggle;
    ImportCheckBox *_check = nullptr;
};

// The texts take all spare width, which pushes the optional trailing widget to the right edge.
QWidget *importHeading(const QString &title, const QString &subtitle, QWidget *trailing = nullptr) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(importText(title, 20, 700, {}));
    texts->addWidget(importMutedText(subtitle, 13));
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return w;
}

QWidget *importEmpty(const QString &icon, const QString &title, const QString &description) {
    auto *e = new DesktopEmptyState({.icon = icon, .title = title, .description = description, .padding = QMarginsF(0, 24, 0, 24)});
    e->setObjectName(QStringLiteral("ImportEmptyNotice"));
    return e;
}

// Stacks the parts in list order and becomes their parent; the step pages are put together with
// it.
QWidget *importColumn(QList<QWidget *> parts, int spacing = 10) {
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    for (QWidget *p : parts)
        box->addWidget(p);
    return w;
}

// The label is UTF-8 text: "📄 文档" with 3 gives "📄 文档 3".
QString importCountChip(const char *label, int count) { return QString::fromUtf8(label) + u' ' + QString::number(count); }

} // namespace

// Makes the view the controller's parent, so the controller is destroyed with it. Only the frame
// is created here; the card comes from build().
DesktopImportView::DesktopImportView(DesktopImportController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("DesktopImportView"));
    // Lets the view itself take the focus, without which keyPressEvent would depend on a focused
    // child.
    setFocusPolicy(Qt::StrongFocus);
    controller->setParent(this);
    _cardHost = importPageFrame(this, QStringLiteral("导入数据"), false);
}

// The cast is unchecked and relies on the constructor accepting no other controller type.
DesktopImportController *DesktopImportView::importController() const { return static_cast<DesktopImportController *>(controller()); }

void DesktopImportView::showEvent(QShowEvent *event) {
    ui::MvcView::showEvent(event);
    // Takes the focus on every show, so the wizard's keys work without a click first.
    setFocus(Qt::OtherFocusReason);
}

// Escape goes back a step and closes the page on the first one; Left goes back, Right goes
// forward. Keys not used here go on to the base class.
void DesktopImportView::keyPressEvent(QKeyEvent *event) {
    DesktopImportController *c = importController();
    // Repeats of a held key are not acted on: holding Right would otherwise run through the steps
    // and start the import from the confirm step.
    if (!c || event->isAutoRepeat())
        return ui::MvcView::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        if (c->currentStep == ImportSourceStep::intro)
            c->close();
        else
            c->previousStep();
        return;
    case Qt::Key_Left:
        // There is no earlier step, so the key is left unaccepted for the base class.
        if (c->currentStep == ImportSourceStep::intro)
            break;
        event->accept();
        c->previousStep();
        return;
    case Qt::Key_Right:
        event->accept();
        // Same path as the footer's main button, so on the confirm step this starts the import.
        c->nextStep();
        return;
    default:
        break;
    }
    ui::MvcView::keyPressEvent(event);
}

// Rebuilds the whole card instead of changing widgets in place, so anything a widget must remember
// belongs in the controller.
void DesktopImportView::build() {
    DesktopImportController *c = importController();
    if (!c)
        return;
    // Must be read before the old card is hidden: the focused widget is often a button inside it,
    // and hiding it moves the focus away.
    const bool hadFocus = hasFocus() || (QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()));
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("ImportWizardCard"));
    // With the panel's 24 margins on both sides this comes to 868, within the panel's own limit of
    // 880.
    card->setMaximumWidth(820);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(20);
    // Steps and footer are left out while loading, so there is nothing to click until the sources
    // have arrived.
    if (c->isLoading()) {
        auto *spinner = new ImportSpinner(32, [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); });
        spinner->setObjectName(QStringLiteral("ImportWizardLoading"));
        box->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        // The labels follow the order of ImportSourceStep, because the current step is passed as
        // the enum's number; server, 3, marks the fourth label.
        auto *steps = new ImportStepIndicator({.labels = {QStringLiteral("介绍"), QStringLiteral("本地"), QStringLiteral("空间"),
                                                          QStringLiteral("服务器"), QStringLiteral("确认")},
                                               .circle = 28,
                                               .filledCurrent = true,
                                               .stretchLines = true,
                                               .accent = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); }});
        steps->setObjectName(QStringLiteral("ImportWizardSteps"));
        steps->setCurrent(int(c->currentStep));
        box->addWidget(steps);
        box->addWidget(buildStepContent());
        box->addWidget(buildFooter());
    }
    auto *surface = new ImportPanel(card, QMarginsF(24, 24, 24, 24));
    surface->setMaximumWidth(880);
    if (_card) {
        // The click that led to this rebuild may come from a button or row in the old card, so
        // that card is only scheduled for deletion and its handler can finish. Hiding it takes it
        // out of the layout at once, so the two cards never show together.
        _card->hide();
        _card->deleteLater();
    }
    _card = surface;
    _cardHost->layout()->addWidget(surface);
    // Gives the focus to the view itself, not to a new button, so the wizard's keys go on working
    // after each step. Without focus beforehand, none is taken from elsewhere.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

QWidget *DesktopImportView::buildStepContent() {
    switch (importController()->currentStep) {
    case ImportSourceStep::intro:
        return buildIntro();
    case ImportSourceStep::local:
        return buildLocal();
    case ImportSourceStep::space:
        return buildSpace();
    case ImportSourceStep::server:
        return buildServer();
    case ImportSourceStep::confirm:
        return buildConfirm();
    }
    // Reached only for a value outside the enum; build() adds the result to the layout without a
    // check, so it must not be null.
    return new QWidget;
}

QWidget *DesktopImportView::buildIntro() {
    auto *grid = new QWidget;
    auto *g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(12);
    // Same order as the kinds, since the loop index also selects the icon and accent.
    const std::pair<const char *, const char *> cards[] = {
        {"本地数据", "从旧版本导入全量数据"}, {"其它空间", "从其他空间导入数据"}, {"服务器账户", "从云服务同步数据"}};
    for (int i = 0; i < 3; ++i) {
        auto *c = new QWidget;
        auto *box = new QVBoxLayout(c);
        box->setContentsMargins(12, 16, 12, 16);
        box->setSpacing(8);
        box->addWidget(importTintedIcon(importKindLook(i).icon, importKindLook(i).accent, 44), 0, Qt::AlignHCenter);
        auto *title = importText(QString::fromUtf8(cards[i].first), 15, 600, {});
        title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        box->addWidget(title);
        auto *d = importMutedText(QString::fromUtf8(cards[i].second), 12, 2);
        d->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        box->addWidget(d);
        g->addWidget(new ImportPanel(c, QMarginsF(0, 0, 0, 0)), 0, i);
        // Equal stretch shares the spare width evenly between the three columns, whatever the
        // length of their texts.
        g->setColumnStretch(i, 1);
    }
    return importColumn({importHeading(QStringLiteral("导入数据"), QStringLiteral("从多种来源导入您的笔记数据")), grid}, 16);
}

// Rows appear in the order of the loaded list; the order of choice matters only on the confirm
// page and in the import.
QWidget *DesktopImportView::buildLocal() {
    DesktopImportController *c = importController();
    // The callbacks capture this guard and a copy of the source, not a reference into the list,
    // which a reload replaces.
    QPointer<DesktopImportController> guard(c);
    QList<QWidget *> parts{importHeading(QStringLiteral("选择本地用户数据"), QStringLiteral("选择要从旧版本导入的本地用户数据"))};
    if (c->localSources.isEmpty())
        parts.append(importEmpty(QStringLiteral("archive"), QStringLiteral("暂无本地用户数据"), QStringLiteral("请先创建本地用户数据")));
    for (const LocalImportSource &s : c->localSources)
        parts.append(new ImportSourceRow(0, s.sourceId(), s.sourceName(), s.compactSummary(), c->selectedLocalSources.contains(s.sourceId()), [guard, s] {
            if (guard)
                guard->toggleLocalSource(s);
        }));
    return importColumn(parts);
}

// Built like the local step, with kind 1 and the space's name as the row title.
QWidget *DesktopImportView::buildSpace() {
    DesktopImportController *c = importController();
    QPointer<DesktopImportController> guard(c);
    QList<QWidget *> parts{importHeading(QStringLiteral("选择其它空间"), QStringLiteral("从同一设备上的其他空间导入数据"))};
    if (c->spaceSources.isEmpty())
        parts.append(importEmpty(QStringLiteral("folder"), QStringLiteral("暂无其它空间"), QStringLiteral("请先创建其它空间")));
    for (const SpaceImportSource &s : c->spaceSources)
        parts.append(new ImportSourceRow(1, s.sourceId(), s.spaceName, s.compactSummary(), c->selectedSpaceSources.contains(s.sourceId()), [guard, s] {
            if (guard)
                guard->toggleSpaceSource(s);
        }));
    return importColumn(parts);
}

// Shows the saved accounts with the user name over the server address. Besides the toggle, each
// row has edit and delete buttons, and the heading holds the add button.
QWidget *DesktopImportView::buildServer() {
    DesktopImportController *c = importController();
    QPointer<DesktopImportController> guard(c);
    auto *add = new DesktopButton({.icon = QStringLiteral("plus"),
                                   .label = QStringLiteral("添加账户"),
                                   .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                   .onPressed =
                                       [guard] {
                                           // The dialog runs as a coroutine that outlasts the
                                           // click, so it is started without waiting; the list
                                           // refreshes when it finishes.
                                           if (guard)
                                               fireAndForget(guard->addAccount());
                                       }});
    QList<QWidget *> parts{importHeading(QStringLiteral("选择服务器账户"), QStringLiteral("从云服务同步数据"), add)};
    if (c->accounts.isEmpty())
        parts.append(importEmpty(QStringLiteral("cloud-off"), QStringLiteral("暂无服务器账户"), QStringLiteral("请先添加服务器账户")));
    for (const ImportAccount &a : c->accounts) {
        // Makes one icon button and names it after its icon, so the two buttons of a row are
        // "ImportAccount_edit" and "ImportAccount_trash-2".
        auto icon = [](const QString &name, const QString &tip, std::function<void()> press) {
            auto *b = new DesktopButton({.icon = name,
                                         .tooltip = tip,
                                         .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                         .onPressed = std::move(press)});
            b->setObjectName(QStringLiteral("ImportAccount_") + name);
            return b;
        };
        auto *row = new ImportSourceRow(2, a.uuid.value_or(QString()), a.username, a.server, c->selectedAccounts.contains(a.uuid.value_or(QString())),
                                        [guard, a] {
                                            if (guard)
                                                guard->toggleAccount(a);
                                        },
                                        {icon(QStringLiteral("edit"), QStringLiteral("编辑"),
                                              [guard, a] {
                                                  if (guard)
                                                      fireAndForget(guard->editAccount(a));
                                              }),
                                         icon(QStringLiteral("trash-2"), QStringLiteral("删除"), [guard, a] {
                                             if (guard)
                                                 fireAndForget(guard->deleteAccount(a));
                                         })});
        // Tags the row with its account's uuid, so a row can be told from the others without
        // reading its texts.
        row->setProperty("accountUuid", a.uuid.value_or(QString()));
        parts.append(row);
    }
    return importColumn(parts);
}

// Sums up the selection: a figure for each kind, then a section for each kind with something
// chosen, listed in the order chosen. It changes nothing; the footer's button starts the import.
QWidget *DesktopImportView::buildConfirm() {
    DesktopImportController *c = importController();
    QList<QWidget *> parts{importHeading(QStringLiteral("确认导入"), QStringLiteral("请确认以下数据源将被导入"))};
    auto *figures = new QWidget;
    auto *row = new QHBoxLayout(figures);
    row->setContentsMargins(0, 0, 0, 0);
    // In kind order, because the index also picks the icon and accent of each figure.
    const std::pair<const char *, qsizetype> counts[] = {
        {"本地数据", c->selectedLocalSources.size()}, {"空间数据", c->selectedSpaceSources.size()}, {"服务器账户", c->selectedAccounts.size()}};
    for (int i = 0; i < 3; ++i) {
        auto *f = new QVBoxLayout;
        f->setSpacing(2);
        f->addWidget(importIcon(importKindLook(i).icon, 22, importKindLook(i).accent), 0, Qt::AlignHCenter);
        auto *n = importText(QString::number(counts[i].second), 20, 700, importKindLook(i).accent);
        n->setObjectName(QStringLiteral("ImportConfirmFigure"));
        n->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        f->addWidget(n);
        auto *l = importMutedText(QString::fromUtf8(counts[i].first), 12);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        f->addWidget(l);
        row->addLayout(f, 1);
    }
    parts.append(new ImportPanel(figures));
    // The footer still offers the start button in this case; startImport() then answers with a
    // toast and starts nothing.
    if (c->totalSelectedCount() == 0) {
        parts.append(importEmpty(QStringLiteral("archive"), QStringLiteral("未选择任何数据源"), QStringLiteral("请返回上一步选择数据源")));
    } else {
        parts.append(importText(QStringLiteral("已选择的数据源"), 15, 600, {}));
        auto section = [](int kind, const char *title) {
            auto *w = new QWidget;
            auto *r = new QHBoxLayout(w);
            r->setContentsMargins(0, 6, 0, 0);
            r->setSpacing(6);
            r->addWidget(importIcon(importKindLook(kind).icon, 16, [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); }));
            r->addWidget(importText(QString::fromUtf8(title), 14, 700, {}), 1);
            return w;
        };
        // Shows a source's name and, under it, one chip for each count above zero.
        auto entry = [](const QString &name, const DataStats &stats) {
            auto *w = new QWidget;
            auto *b = new QVBoxLayout(w);
            b->setContentsMargins(0, 0, 0, 0);
            b->setSpacing(4);
            auto *r = new QHBoxLayout;
            r->setSpacing(6);
            r->addWidget(importIcon(QStringLiteral("circle-check"), 16, [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); }));
            r->addWidget(importText(name, 13, 500, {}), 1);
            b->addLayout(r);
            auto *chips = new QWidget;
            auto *flow = new ImportFlowLayout(chips, 6);
            // The indent equals the 16 px tick icon plus the spacing of 6, so the chips line up
            // with the name above.
            chips->setContentsMargins(22, 0, 0, 0);
            const std::pair<const char *, int> list[] = {{"📝 笔记", stats.noteCount}, {"📄 文档", stats.docCount}, {"✅ 任务", stats.taskCount},
                                                         {"🔗 链接", stats.linkCount}, {"📁 文件", stats.fileCount}};
            int shown = 0;
            for (const auto &[label, count] : list) {
                // A source with 12 notes, 2 files and nothing else gets just two chips, for notes
                // and for files.
                if (count <= 0)
                    continue;
                auto *chip = importText(importCountChip(label, count), 12, 600, {});
                chip->setObjectName(QStringLiteral("ImportConfirmChip"));
                flow->addWidget(new ImportNoteBox(chip, [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); }, 0.08));
                ++shown;
            }
            // Until it is added to the layout the chip holder has no parent, so an empty one must
            // be deleted here or it would leak.
            if (shown > 0)
                b->addWidget(chips);
            else
                delete chips;
            return w;
        };
        // The keys are in the outer loop to keep the order of choice, and a key with no source in
        // the list adds no entry.
        if (!c->selectedLocalSources.isEmpty()) {
            parts.append(section(0, "本地数据"));
            for (const QString &key : c->selectedLocalSources)
                for (const LocalImportSource &s : c->localSources)
                    if (s.sourceId() == key)
                        parts.append(entry(s.sourceName(), s.stats));
        }
        if (!c->selectedSpaceSources.isEmpty()) {
            parts.append(section(1, "空间数据"));
            for (const QString &key : c->selectedSpaceSources)
                for (const SpaceImportSource &s : c->spaceSources)
                    if (s.sourceId() == key)
                        parts.append(entry(s.spaceName, s.stats));
        }
        if (!c->selectedAccounts.isEmpty()) {
            parts.append(section(2, "服务器账户"));
            for (const QString &key : c->selectedAccounts)
                for (const ImportAccount &a : c->accounts)
                    if (a.uuid.value_or(QString()) == key) {
                        // Accounts have no figures to show, so the entry gives the user name and
                        // server instead of chips.
                        auto *w = new QWidget;
                        auto *r = new QHBoxLayout(w);
                        r->setContentsMargins(0, 0, 0, 0);
                        r->setSpacing(10);
                        r->addWidget(importTintedIcon(QStringLiteral("cloud"), importKindLook(2).accent, 32));
                        auto *t = new QVBoxLayout;
                        t->setSpacing(1);
                        t->addWidget(importText(a.username, 13, 700, {}));
                        t->addWidget(importMutedText(a.server, 12));
                        r->addLayout(t, 1);
                        r->addWidget(importIcon(QStringLiteral("circle-check"), 16, [](const DesktopTheme &th) { return DesktopLayoutTokens::primaryColor(th); }));
                        parts.append(w);
                    }
        }
    }
    // Added whether or not anything is selected.
    parts.append(new ImportNoteBox(QStringLiteral("triangle-alert"), QStringLiteral("导入过程中请勿关闭应用"), [](const DesktopTheme &t) { return t.error; }));
    return importColumn(parts);
}

// The buttons depend on the step: intro has only the main one, the three source steps have back,
// skip and next, and confirm has back and start.
QWidget *DesktopImportView::buildFooter() {
    DesktopImportController *c = importController();
    QPointer<DesktopImportController> guard(c);
    QList<QWidget *> buttons;
    const ImportSourceStep step = c->currentStep;
    if (step != ImportSourceStep::intro)
        buttons.append(new DesktopButton({.label = QStringLiteral("上一步"),
                                          .style =
                                              [](const DesktopTheme &t) {
                                                  // Changes a copy of the shared secondary style, so
                                                  // only this button gets the border and the skip
                                                  // button keeps the plain look.
                                                  DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                                  s.borderWidth = 1;
                                                  s.borderColor = stateColorAll(DesktopLayoutTokens::neutralLineColor(t, 0.2));
                                                  return s;
                                              },
                                          .onPressed =
                                              [guard] {
                                                  if (guard)
                                                      guard->previousStep();
                                              }}));
    // Null on intro and confirm, the same two steps on which skipStep() does nothing, so no dead
    // button is shown.
    const char *skip = step == ImportSourceStep::local   ? "跳过本地数据"
                       : step == ImportSourceStep::space ? "跳过空间数据"
                       : step == ImportSourceStep::server ? "跳过服务器账户"
                                                          : nullptr;
    if (skip)
        buttons.append(new DesktopButton({.label = QString::fromUtf8(skip),
                                          .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                          .onPressed =
                                              [guard] {
                                                  if (guard)
                                                      guard->skipStep();
                                              }}));
    const QString primary = step == ImportSourceStep::intro     ? QStringLiteral("开始")
                            : step == ImportSourceStep::confirm ? QStringLiteral("开始导入")
                                                                : QStringLiteral("下一步");
    // One button serves every step: only its label changes, and nextStep() decides whether to move
    // on or to start the import.
    buttons.append(new DesktopButton({.label = primary,
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                      .onPressed =
                                          [guard] {
                                              if (guard)
                                                  guard->nextStep();
                                          }}));
    // Right-aligned; a narrow window puts the buttons on more rows instead of widening the card.
    auto *actions = new DesktopDialogActions(buttons);
    actions->setObjectName(QStringLiteral("ImportWizardFooter"));
    return actions;
}

} // namespace zorv
