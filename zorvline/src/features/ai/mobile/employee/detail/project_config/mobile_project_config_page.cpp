/*
 * Shows the project picker and the project form as one page. The constructor lays out the fixed
 * top bar and an empty body once; build() then replaces the body and the footer from the
 * controller's state, which is loading, form or list. Taps either change that state through the
 * controller or leave the page by popping the route, with the chosen project or NoProjectResult as
 * the answer. Typed text goes straight into the controller, so it survives a rebuild of the
 * widgets. The route builder at the end creates the controller and page and ties their lifetimes
 * together.
 */
#include "features/ai/mobile/employee/detail/project_config/mobile_project_config_page.h"
#include "moc_mobile_project_config_page.cpp"

#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/mobile/employee/detail/project_config/mobile_project_config_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

// Declared here but defined elsewhere in zorv. It has to stay outside the unnamed namespace below,
// or it would name a different function that has no definition.
void showShellToast(QWidget *context, const QString &text);

namespace {

DesktopText *projectConfigText(const QString &text, double size, int weight, bool muted) {
    // The style is a function of the theme, so colours come from whichever theme is passed in.
    // Size, weight and muted are captured by value because the function outlives this call.
    return new DesktopText(text, [size, weight, muted](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = muted ? DesktopLayoutTokens::neutralMutedColor(c) : DesktopLayoutTokens::neutralTextColor(c);
        return s;
    });
}

// The icon button's colours with room for a label (the icon style is a fixed 28 x 28 square).
DesktopButtonStyle projectConfigLabelledStyle(const DesktopTheme &t) {
    DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
    s.kind = DesktopButtonStyle::Kind::text;
    s.fixedSize.reset();
    s.shrinkTapTarget = false;
    s.padding = QMarginsF(8, 0, 8, 0);
    return s;
}

// A labelled action for the cards, at least 48 high and as wide as its content needs. Danger swaps
// the primary colour for rose on both the label and the icon.
DesktopButton *projectConfigChip(const QString &icon, const QString &label, std::function<void()> onPressed, bool danger = false) {
    auto *b = new DesktopButton({.icon = icon, .label = label,
                                 .style = [danger](const DesktopTheme &t) {
                                     DesktopButtonStyle s = projectConfigLabelledStyle(t);
                                     s.minimumSize = QSizeF(0, 48);
                                     const QColor colour = danger ? DesktopLayoutTokens::roseColor(t) : DesktopLayoutTokens::primaryColor(t);
                                     s.foregroundColor = stateColorAll(colour);
                                     s.iconColor = stateColorAll(colour);
                                     return s;
                                 },
                                 .onPressed = std::move(onPressed), .iconSize = 18});
    return b;
}

// A rounded card: primary border while current, a thin line otherwise.
class ProjectConfigCard : public QWidget {
public:
    // The flag is fixed for the card's lifetime; a change of the current project shows because
    // build() creates new cards.
    ProjectConfigCard(bool current, QWidget *parent = nullptr) : QWidget(parent), _current(current) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = _current ? DesktopLayoutTokens::primaryColor(c) : DesktopLayoutTokens::neutralLineColor(c, 0.16);
        if (_current)
            border.setAlphaF(0.5);
        p.setPen(QPen(border, _current ? 1.5 : 1));
        p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(c));
        // The pen is centred on the outline, so half its width falls outside the rectangle. The
        // inset of 1 leaves room for that: a 100 x 60 card is outlined from (1, 1) to (99, 59),
        // and the 1.5 wide pen reaches 0.75 further out, still inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }

private:
    bool _current;
};

} // namespace

MobileProjectConfigPage::MobileProjectConfigPage(MobileProjectConfigController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    QPointer<MobileProjectConfigPage> self(this);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    auto *bar = new QWidget;
    bar->setFixedHeight(52);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    auto *back = new DesktopButton({.icon = QStringLiteral("arrow-left"), .tooltip = QStringLiteral("返回"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                    .onPressed = [self] {
                                        if (!self)
                                            return;
                                        // Back works in two steps: from the form it returns to the
                                        // list and drops the edit, and from the list it leaves the
                                        // page without a result. If there is no route to return
                                        // to, it does nothing.
                                        if (self->configController()->formMode())
                                            self->configController()->cancelEdit();
                                        else if (Routes::of(self).canPop())
                                            Routes::of(self).pop();
                                    },
                                    .iconSize = 20});
    back->setObjectName(QStringLiteral("projectConfigBack"));
    row->addWidget(back);
    _title = projectConfigText(QStringLiteral("项目配置"), 17, 600, false);
    _title->setObjectName(QStringLiteral("projectConfigTitle"));
    row->addWidget(_title, 1, Qt::AlignVCenter);
    auto *plus = new DesktopButton({.icon = QStringLiteral("plus"), .tooltip = QStringLiteral("新建项目"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                    .onPressed = [self] {
                                        if (self)
                                            self->configController()->enterCreateMode();
                                    },
                                    .iconSize = 24});
    plus->setObjectName(QStringLiteral("projectConfigPlus"));
    // Kept as a member so that build() can hide the button while the form is open.
    _plus = plus;
    row->addWidget(plus);
    _column->addWidget(bar);
    auto *holder = new QWidget;
    _body = new QVBoxLayout(holder);
    _body->setContentsMargins(0, 0, 0, 0);
    // The holder takes all spare height, so the footer that build() appends to the same column
    // ends up at the bottom edge.
    _column->addWidget(holder, 1);
    // A handler set before the page was made is kept. The default one checks self because the
    // controller stores the function and could call it after the page is gone.
    if (!controller->onToast)
        controller->onToast = [self](const QString &text) {
            if (self)
                showShellToast(self, text);
        };
}

MobileProjectConfigController *MobileProjectConfigPage::configController() const {
    // The cast checks nothing at run time. The constructor accepts only this controller type, and
    // a controller that takes its place must be of that type too.
    return static_cast<MobileProjectConfigController *>(controller());
}

// Closes the page with an answer. The opener tells the cases apart by the type inside the
// QVariant: NoProjectResult for no project, ProjectEntity for a project. Going back gives neither.
void MobileProjectConfigPage::choose(const QVariant &result) {
    if (Routes::of(this).canPop())
        Routes::of(this).pop(result);
}

void MobileProjectConfigPage::build() {
    MobileProjectConfigController *c = configController();
    _title->setText(c->title());
    _plus->setVisible(!c->formMode());
    // Deleting a widget also takes it out of its layout, so the column does not pile up old
    // content. _footer is assigned only in form mode yet deleted on each build, so the pointer has
    // to turn null when its widget dies, as a QPointer does.
    delete _content;
    delete _footer;
    QWidget *content = nullptr;
    // Loading is tested before form mode, so a load that runs while the form is open replaces the
    // fields with this text, while the footer below is still built. The fields are refilled from
    // the controller once loading ends.
    if (c->loading()) {
        auto *t = projectConfigText(QStringLiteral("加载中..."), 14, 400, true);
        t->setAlignment(Qt::AlignCenter);
        content = t;
    } else if (c->formMode()) {
        content = form();
    } else {
        content = projectList();
    }
    _content = content;
    _body->addWidget(content);
    if (c->formMode()) {
        QPointer<MobileProjectConfigPage> self(this);
        auto *footer = new QWidget;
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(16, 8, 16, 16);
        auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                          .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                          .onPressed = [self] {
                                              if (self)
                                                  self->configController()->cancelEdit();
                                          }});
        auto *save = new DesktopButton({.label = c->saving() ? QStringLiteral("…") : QStringLiteral("保存"),
                                        .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                        .onPressed = c->saving() ? std::function<void()>() : std::function<void()>([self] {
                                            if (self)
                                                fireAndForget(self->configController()->saveProject());
                                        })});
        save->setObjectName(QStringLiteral("projectConfigSave"));
        row->addWidget(cancel, 1);
        row->addWidget(save, 1);
        _footer = footer;
        _column->addWidget(footer);
    }
}

QWidget *MobileProjectConfigPage::projectList() {
    MobileProjectConfigController *c = configController();
    QPointer<MobileProjectConfigPage> self(this);
    // With no projects the no-project card is left out as well; the page then offers only creating
    // one or going back.
    if (c->projects().isEmpty()) {
        auto *empty = new QWidget;
        auto *v = new QVBoxLayout(empty);
        v->addStretch(1);
        auto *t = projectConfigText(QStringLiteral("暂无项目"), 15, 500, true);
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        auto *create = new DesktopButton({.icon = QStringLiteral("plus"), .label = QStringLiteral("新建项目"),
                                          .style = [](const DesktopTheme &th) { return DesktopLayoutTokens::secondaryButtonStyle(th); },
                                          .onPressed = [self] {
                                              if (self)
                                                  self->configController()->enterCreateMode();
                                          }});
        v->addWidget(create, 0, Qt::AlignHCenter);
        v->addStretch(1);
        return empty;
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width. With the horizontal bar off, anything wider would be
    // cut, which is why the long texts below use an Ignored width policy.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *v = new QVBoxLayout(list);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);

    // No project.
    {
        const bool current = c->noProjectIsCurrent();
        auto *card = new ProjectConfigCard(current);
        card->setObjectName(QStringLiteral("projectConfigNoProject"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 8, 8);
        auto *tap = new DesktopButton({.icon = QStringLiteral("folder"), .label = current ? QStringLiteral("无项目  ·  当前") : QStringLiteral("无项目"),
                                       .style = [](const DesktopTheme &t) {
                                           DesktopButtonStyle s = projectConfigLabelledStyle(t);
                                           s.alignment = Qt::AlignLeft | Qt::AlignVCenter;
                                           s.minimumSize = QSizeF(0, 44);
                                           return s;
                                       },
                                       .onPressed = [self] {
                                           // Tapping this card answers at once, even when no
                                           // project is already the current choice. The extra chip
                                           // is shown only when it would change something.
                                           if (self)
                                               self->choose(QVariant::fromValue(NoProjectResult{}));
                                       }});
        tap->setObjectName(QStringLiteral("projectConfigNoProjectTap"));
        // Ignored drops the label's size hint, so the text cannot force the card wider than the
        // screen.
        tap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(tap, 1);
        if (!current)
            row->addWidget(projectConfigChip(QStringLiteral("circle-check"), QStringLiteral("选择"), [self] {
                if (self)
                    self->choose(QVariant::fromValue(NoProjectResult{}));
            }));
        v->addWidget(card);
    }
    for (const pilot::ProjectEntity &project : c->projects()) {
        const bool current = c->isCurrent(project);
        auto *card = new ProjectConfigCard(current);
        card->setObjectName(QStringLiteral("projectConfigCard"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(12, 8, 8, 4);
        column->setSpacing(2);
        const QString title = project.title + (current ? QStringLiteral("  ·  当前") : QString());
        auto *top = new DesktopButton({.icon = QStringLiteral("folder"), .label = title,
                                       .style = [](const DesktopTheme &t) {
                                           DesktopButtonStyle s = projectConfigLabelledStyle(t);
                                           s.alignment = Qt::AlignLeft | Qt::AlignVCenter;
                                           s.minimumSize = QSizeF(0, 40);
                                           return s;
                                       },
                                       .onPressed = [self, project] {
                                           // Unlike the no-project card, tapping a project's title
                                           // opens the form; choosing it takes the chip below. The
                                           // handler holds its own copy of the project, so a
                                           // reload that replaces the list cannot leave it with a
                                           // dangling reference.
                                           if (self)
                                               self->configController()->enterEditMode(project);
                                       }});
        top->setObjectName(QStringLiteral("projectConfigCardTitle"));
        top->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        column->addWidget(top);
        // The second line prefers the description and falls back to the work path. An empty
        // description counts as absent: with "" and "/srv/app" the path is shown, and with neither
        // there is no line.
        const QString second = project.description && !project.description->isEmpty() ? *project.description
                                                                                        : project.workPath.value_or(QString());
        if (!second.isEmpty()) {
            auto *line = projectConfigText(second, 12, 400, true);
            line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            column->addWidget(line);
        }
        auto *actions = new QHBoxLayout;
        // The current project has no choose chip, so its card offers only editing and deleting.
        if (!current)
            actions->addWidget(projectConfigChip(QStringLiteral("circle-check"), QStringLiteral("选择"), [self, project] {
                if (self)
                    self->choose(QVariant::fromValue(project));
            }));
        actions->addWidget(projectConfigChip(QStringLiteral("edit"), QStringLiteral("编辑"), [self, project] {
            if (self)
                self->configController()->enterEditMode(project);
        }));
        actions->addStretch(1);
        actions->addWidget(projectConfigChip(QStringLiteral("trash-2"), QStringLiteral("删除"), [self, project] {
            if (!self)
                return;
            // The page and project are passed as parameters, not captured. A coroutine copies its
            // parameters into its own frame, but captures live in the lambda object, which is a
            // temporary here and would be gone after the first suspension.
            fireAndForget([](QPointer<MobileProjectConfigPage> page, pilot::ProjectEntity p) -> QCoro::Task<> {
                DesktopConfirmOptions options;
                options.danger = true;
                const std::optional<bool> sure = co_await DesktopConfirmDialog::show(
                    page, QStringLiteral("确认删除"), QStringLiteral("确定要删除项目\"") + p.title + QStringLiteral("\"吗？"),
                    QStringLiteral("删除"), options);
                // An answer without a value counts as no. The page is tested again because it can
                // be destroyed while the dialog is open.
                if (sure.value_or(false) && page)
                    co_await page->configController()->deleteProject(p);
            }(self, project));
        }, true));
        column->addLayout(actions);
        v->addWidget(card);
    }
    v->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

QWidget *MobileProjectConfigPage::form() {
    MobileProjectConfigController *c = configController();
    QPointer<MobileProjectConfigController> guarded(c);
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(16);
    // Pairs each field's texts with a pointer to the controller member it edits, so one loop can
    // build, fill and connect them. The order of the list is the order on screen.
    struct Field {
        QString label, hint, icon;
        QString MobileProjectConfigController::*text;
    };
    const QList<Field> fields = {
        {QStringLiteral("项目名称"), QStringLiteral("输入项目名称"), QStringLiteral("tag"), &MobileProjectConfigController::name},
        {QStringLiteral("描述"), QStringLiteral("输入项目描述（可选）"), QStringLiteral("file-text"), &MobileProjectConfigController::description},
        {QStringLiteral("工作路径"), QStringLiteral("项目工作目录路径（可选）"), QStringLiteral("folder"), &MobileProjectConfigController::workPath},
        {QStringLiteral("Git 地址"), QStringLiteral("Git 仓库地址（可选）"), QStringLiteral("link"), &MobileProjectConfigController::gitUrl},
    };
    DesktopTextField *first = nullptr;
    for (const Field &f : fields) {
        DesktopFieldDecorationOptions o;
        o.labelText = f.label;
        o.hintText = f.hint;
        o.prefixIcon = f.icon;
        auto *field = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o));
        // Filled before the signal is connected, so setting the starting text is not reported back
        // as an edit.
        field->setText(c->*(f.text));
        // Copied out because f and the list end with this function, while the handler lives as
        // long as the field.
        const auto member = f.text;
        // With box as context the connection ends when the form is destroyed. The handler stores
        // the text without calling updateView, since a rebuild on each key press would replace the
        // field being typed in.
        QObject::connect(field, &DesktopTextField::textChanged, box, [guarded, member](const QString &text) {
            if (guarded)
                (guarded.data()->*member) = text;
        });
        v->addWidget(field);
        if (!first)
            first = field;
    }
    v->addStretch(1);
    // Focus is queued because build() puts the form into the page only after this function
    // returns. Using the field as context drops the call if the field is deleted first. Since each
    // build makes a new form, any rebuild in form mode moves the focus back to the name.
    if (first)
        QMetaObject::invokeMethod(first, [first] { first->setFocus(); }, Qt::QueuedConnection);
    return box;
}

// Registers the builder for this route; it has to run before the route is opened.
void installMobileProjectConfigRoute() {
    Routes::setBuilder(QStringLiteral("/mobile/ai/project-config"), [](QWidget *, const RouteState &state) -> QWidget * {
        std::optional<QString> current;
        const QVariant uuid = state.arguments.value(QStringLiteral("currentProjectUuid"));
        // A missing argument yields an invalid QVariant, so current stays unset and the no-project
        // card is marked as current. An empty string is passed on, but leads to the same card.
        if (uuid.typeId() == QMetaType::QString)
            current = uuid.toString();
        auto *controller = new MobileProjectConfigController(current);
        auto *page = new MobileProjectConfigPage(controller);
        // The page needs the controller in its constructor, so the controller is created first
        // without a parent. Making the page its parent afterwards means it is deleted along with
        // the page.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
