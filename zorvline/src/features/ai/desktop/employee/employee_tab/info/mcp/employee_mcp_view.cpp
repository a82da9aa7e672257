/*
 * Shows the MCP servers of an employee as a grid of cards, together with the dialog that adds or
 * edits one. EmployeeMcpView::build() throws its content away and makes it anew from the
 * controller's loading flag, servers, test results and expanded set, so lasting state belongs in
 * the controller and not in the widgets. Card buttons call the controller with the server's id.
 * The dialog collects McpServerFormValues, has McpServerForm::check turn them into an
 * McpServerInput, and passes this on to updateMcpServer or addMcpServer. Tasks are started through
 * fireAndForget, so no button waits for them.
 */
#include "features/ai/desktop/employee/employee_tab/info/mcp/employee_mcp_view.h"
#include "moc_employee_mcp_view.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "features/ai/ui/employee/employee_tab/info/mcp/employee_mcp_controller.h"
#include "features/ai/ui/employee/widget/employee_empty_state.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

namespace {

// The colour is passed as a function of the theme rather than as a value, so it is worked out from
// the theme the label is styled with. The horizontal policy Ignored keeps a long command or URL
// from widening its card; the label gets the width that is there.
DesktopText *mcpText(const QString &text, double size, int weight, std::function<QColor(const DesktopTheme &)> color, int lines = 1,
                     bool mono = false) {
    auto *t = new DesktopText(text, [size, weight, color](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = color(c);
        return s;
    }, lines);
    if (mono) {
        t->setFont(richtext::asFixedPitch(t->font()));
    }
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return t;
}

QColor mcpMuted(const DesktopTheme &c) { return DesktopLayoutTokens::neutralMutedColor(c); }
QColor mcpNeutral(const DesktopTheme &c) { return DesktopLayoutTokens::neutralTextColor(c); }

// A transport other than "stdio" and "sse" gets the network icon, so "http" and unknown values
// look alike.
QString mcpIcon(const QString &transport) {
    if (transport == u"stdio")
        return QStringLiteral("wrench");
    if (transport == u"sse")
        return QStringLiteral("wifi");
    return QStringLiteral("network");
}

DesktopButton *mcpSmallButton(const QString &icon, const QString &label, std::function<void()> onPressed,
                              std::optional<QColor> color = std::nullopt) {
    return new DesktopButton({.icon = icon,
                              .label = label,
                              .style = [color](const DesktopTheme &t) { return EmployeeDetailStyle::secondaryButtonStyle(t, color); },
                              .onPressed = std::move(onPressed),
                              .iconSize = 14,
                              .iconGap = 6});
}

// A wrapping row of widgets, 8 apart.
class McpFlowRow : public QWidget {
public:
    // The row takes the items as its children, so they die with it. It has no layout; resizeEvent
    // places them through place().
    explicit McpFlowRow(QList<QWidget *> items) : _items(std::move(items)) {
        for (QWidget *w : _items)
            w->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return {200, place(400, false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Measures and places in one routine, so heightForWidth and the real placing cannot disagree.
    // Items keep their hinted size. With width 200 and items 90, 80 and 60 wide, all 30 high, the
    // second starts at 98 and ends at 178; the third would end at 186 + 60 = 246 and moves to the
    // next line at y = 30 + 8 = 38, so the result is 68.
    int place(int width, bool apply) const {
        int x = 0, y = 0, line = 0;
        for (QWidget *w : _items) {
            const QSize s = w->sizeHint();
            // x > 0 keeps an item wider than the whole row from wrapping on a line that is still
            // empty, which would add a blank gap above it.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + 8;
                line = 0;
            }
            if (apply)
                w->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 8;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    QList<QWidget *> _items;
};

} // namespace

// ---- grid

McpCardGrid::McpCardGrid(QList<QWidget *> cards, QWidget *parent) : QWidget(parent), _cards(std::move(cards)) {
    setObjectName(QStringLiteral("mcpCardGrid"));
    for (QWidget *c : _cards)
        c->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Two columns share what is left after one gap; an odd leftover is rounded down and stays free at
// the right edge.
int McpCardGrid::cardWidth(int available) { return available >= twoColumnWidth ? (available - gap) / 2 : available; }

// Goes row by row, each row starting below the tallest card of the one before: five cards in two
// columns make the rows 0-1, 2-3 and 4. Cards in a row share the width but keep their own heights.
// heightForWidth and sizeHint pass apply as false, so asking for a size moves nothing.
int McpCardGrid::place(int width, bool apply) const {
    const int w = cardWidth(width);
    const bool two = width >= twoColumnWidth;
    int y = 0;
    for (int i = 0; i < _cards.size(); i += two ? 2 : 1) {
        int row = 0;
        for (int j = 0; j < (two ? 2 : 1) && i + j < _cards.size(); ++j) {
            QWidget *c = _cards[i + j];
            // A card with wrapping text gets higher as it gets narrower, so its height is asked
            // for at the column width; the plain hint serves cards without such a rule.
            const int h = c->hasHeightForWidth() ? c->heightForWidth(w) : c->sizeHint().height();
            row = std::max(row, h);
            if (apply)
                c->setGeometry(j * (w + gap), y, w, h);
        }
        y += row + gap;
    }
    // The loop adds a gap after the last row too, which comes off here; with no cards that would
    // give -gap, hence the floor of 0.
    return std::max(0, y - gap);
}

int McpCardGrid::heightForWidth(int width) const { return place(width, false); }

QSize McpCardGrid::sizeHint() const { return {400, place(std::max(width(), 400), false)}; }

void McpCardGrid::resizeEvent(QResizeEvent *) {
    place(width(), true);
    // sizeHint() depends on the current width, so the parent layout has to hear that the hint may
    // have changed, for example when two columns fall into one and the grid grows taller.
    updateGeometry();
}

// ---- view

EmployeeMcpView::EmployeeMcpView(EmployeeMcpController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("employeeMcpView"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QPointer<EmployeeMcpView> self(this);
    if (!controller->confirmCommand)
        controller->confirmCommand = [self](QString line) -> QCoro::Task<bool> {
            return confirmCommandLine(self, std::move(line));
        };
}

EmployeeMcpController *EmployeeMcpView::mcpController() const { return static_cast<EmployeeMcpController *>(controller()); }

// Asks on the given widget and gives true only when the dialog answers true. A missing widget
// gives false without a dialog, and a dialog that ends without an answer counts as no. The command
// line is shown just as it was passed in.
QCoro::Task<bool> EmployeeMcpView::confirmCommandLine(QWidget *context, QString commandLine) {
    if (!context)
        co_return false;
    auto asking = DesktopConfirmDialog::show(context, QStringLiteral("运行启动命令"),
                                             QStringLiteral("测试连接将在本机运行以下命令:\n") + commandLine, QStringLiteral("运行"),
                                             {.icon = QStringLiteral("terminal")});
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}

QWidget *EmployeeMcpView::cardOf(const QString &id) const {
    if (!_grid)
        return nullptr;
    for (QWidget *c : _grid->cards())
        if (c->property("entryId").toString() == id)
            return c;
    return nullptr;
}

void EmployeeMcpView::build() {
    EmployeeMcpController *c = mcpController();
    if (!c)
        return;
    // The QPointer lets this work on the first build too, when there is nothing to delete. The
    // grid sits inside the content and dies with it, so _grid is cleared before the new content is
    // chosen; only the card branch sets it again.
    delete _content.data();
    _grid = nullptr;
    _emptyShown = _spinnerShown = false;
    QPointer<EmployeeMcpView> self(this);
    auto openAdd = [self] {
        if (self)
            self->showMcpServerDialog();
    };
    QWidget *content = nullptr;
    if (c->loading) {
        _spinnerShown = true;
        content = EmployeeDetailStyle::loadingView();
    } else if (c->servers.isEmpty()) {
        _emptyShown = true;
        auto *add = new DesktopButton({.icon = QStringLiteral("plus"),
                                       .label = QStringLiteral("添加 MCP 服务"),
                                       .style = [](const DesktopTheme &t) {
                                           DesktopButtonStyle s = EmployeeDetailStyle::secondaryButtonStyle(t, DesktopLayoutTokens::primaryStrongColor(t));
                                           s.backgroundColor = stateColorAll(DesktopLayoutTokens::primarySoft(t));
                                           s.borderWidth = 0;
                                           return s;
                                       },
                                       .onPressed = openAdd,
                                       .iconSize = 14});
        add->setObjectName(QStringLiteral("mcpAddEmpty"));
        content = new EmployeeEmptyState({QStringLiteral("network"), QStringLiteral("暂无 MCP 服务"), QStringLiteral("添加 MCP 服务以连接外部工具"), add});
    } else {
        auto *scroll = EmployeeDetailStyle::scrollView();
        auto *page = new QWidget;
        page->setAutoFillBackground(false);
        auto *pv = new QVBoxLayout(page);
        pv->setContentsMargins(16, 16, 16, 16);
        pv->setSpacing(0);
        auto *count = EmployeeDetailStyle::mutedText(QString::number(c->servers.size()) + QStringLiteral(" 个服务"));
        count->setObjectName(QStringLiteral("mcpCount"));
        count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        auto *create = mcpSmallButton(QStringLiteral("plus"), QStringLiteral("创建 MCP"), openAdd);
        create->setObjectName(QStringLiteral("mcpCreate"));
        pv->addWidget(EmployeeDetailStyle::toolbar(count, create));
        QList<QWidget *> cards;
        for (const pilot::AiEmployeeSkillEntity &e : c->servers)
            cards << buildCard(e);
        _grid = new McpCardGrid(cards);
        pv->addWidget(_grid);
        pv->addStretch(1);
        scroll->setWidget(page);
        content = scroll;
    }
    _content = content;
    layout()->addWidget(content);
}

// Makes one card from the entry and from what the controller holds for its id: a running test, the
// last result, the expanded tool list. The closures keep the id and not the entry, which is a
// reference into a list that may change before a press.
QWidget *EmployeeMcpView::buildCard(const pilot::AiEmployeeSkillEntity &entry) {
    EmployeeMcpController *c = mcpController();
    const QString id = entry.uuid;
    const QString transport = EmployeeMcpController::transportOf(entry);
    const bool enabled = entry.enabled != 0;
    const bool running = c->testing.contains(id);
    // The iterator may be read only when hasResult is true; each use of result below tests that
    // first.
    const auto result = c->results.constFind(id);
    const bool hasResult = result != c->results.constEnd();
    QString status;
    EmployeeBadgeTone tone;
    // The first case that fits wins: a running test, then no result, then the last outcome. A
    // server whose failed result is still held while it is tested again thus reads "检测中", not
    // "连接失败". A disabled server that connected reads "已连接", but in the muted tone.
    if (running) {
        status = QStringLiteral("检测中");
        tone = EmployeeBadgeTone::folder;
    } else if (!hasResult) {
        status = enabled ? QStringLiteral("已启用") : QStringLiteral("已停用");
        tone = enabled ? EmployeeBadgeTone::good : EmployeeBadgeTone::muted;
    } else if (result->success) {
        status = QStringLiteral("已连接");
        tone = enabled ? EmployeeBadgeTone::good : EmployeeBadgeTone::muted;
    } else {
        status = QStringLiteral("连接失败");
        tone = EmployeeBadgeTone::warn;
    }
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto *statusBadge = EmployeeDetailStyle::badge(status, tone);
    statusBadge->setObjectName(QStringLiteral("mcpStatus"));
    // The stretch takes the spare width, so a badge keeps its own size and stays at the left of
    // its field.
    auto holder = [](QWidget *w) {
        auto *box = new QWidget;
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(w);
        h->addStretch(1);
        return box;
    };
    v->addWidget(EmployeeDetailStyle::fieldPair(
        EmployeeDetailStyle::fieldRow(QStringLiteral("状态"), {.child = holder(statusBadge)}),
        EmployeeDetailStyle::fieldRow(QStringLiteral("传输"),
                                      {.child = holder(EmployeeDetailStyle::badge(transport.toUpper(), transport == u"sse" ? EmployeeBadgeTone::folder
                                                                                                                           : EmployeeBadgeTone::primary))})));
    const QString detail = EmployeeMcpController::detailText(entry);
    if (!detail.isEmpty()) {
        auto *d = mcpText(detail, 12, 500, mcpNeutral, 2, true);
        d->setObjectName(QStringLiteral("mcpDetail"));
        v->addWidget(EmployeeDetailStyle::fieldRow(transport == u"stdio" ? QStringLiteral("启动命令") : QStringLiteral("服务地址"), {.child = d}));
    }
    if (entry.description && !entry.description->isEmpty())
        v->addWidget(mcpText(*entry.description, 12, 400, mcpMuted, 0));

    QPointer<EmployeeMcpController> guard(c);
    QPointer<EmployeeMcpView> self(this);
    QList<QWidget *> actions;
    DesktopButton *test = nullptr;
    if (running) {
        // Disabled while it runs: a 12-point ring and "检测中".
        auto *busy = new QWidget;
        auto *bh = new QHBoxLayout(busy);
        bh->setContentsMargins(10, 0, 10, 0);
        bh->setSpacing(6);
        bh->addWidget(new ComposerProgressRing(12, 10));
        bh->addWidget(mcpText(QStringLiteral("检测中"), 12, 800, mcpMuted));
        test = new DesktopButton({.style = [](const DesktopTheme &t) { return EmployeeDetailStyle::secondaryButtonStyle(t); }, .content = busy});
    } else {
        test = mcpSmallButton(QStringLiteral("activity"), QStringLiteral("测试连接"), [guard, id] {
            if (guard)
                fireAndForget(guard->testMcpServer(id));
        });
    }
    test->setObjectName(QStringLiteral("mcpTest"));
    actions << test;
    // Tools count only from a successful result; a failed one gives 0, which hides both the button
    // and the list. running plays no part here, so a result still held during a new test keeps its
    // tools on show.
    const int toolCount = hasResult && result->success ? int(result->tools.size()) : 0;
    const bool open = c->expandedTools.contains(id);
    if (toolCount > 0) {
        auto *tools = mcpSmallButton(open ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"),
                                     QString::number(toolCount) + QStringLiteral(" 工具"), [guard, id] {
                                         if (guard)
                                             guard->toggleToolsExpanded(id);
                                     });
        tools->setObjectName(QStringLiteral("mcpTools"));
        actions << tools;
    }
    auto *toggle = new EmployeeDetailToggle(enabled, [guard, id](bool value) {
        if (guard)
            fireAndForget(guard->toggleMcpServer(id, value));
    });
    toggle->setObjectName(QStringLiteral("mcpToggle"));
    toggle->setAccessibleName(QStringLiteral("启用 ") + entry.name);
    actions << toggle;
    // Looks the server up again at the press, so the dialog starts from the controller's present
    // record and stays shut if none is found.
    auto *edit = EmployeeDetailStyle::iconButton(QStringLiteral("edit"), QStringLiteral("编辑"), [self, guard, id] {
        if (self && guard)
            if (const auto found = guard->server(id))
                self->showMcpServerDialog(*found);
    });
    edit->setObjectName(QStringLiteral("mcpEdit"));
    actions << edit;
    auto *remove = EmployeeDetailStyle::iconButton(QStringLiteral("trash-2"), QStringLiteral("删除"), [guard, id] {
        if (guard)
            fireAndForget(guard->deleteMcpServer(id));
    }, DesktopLayoutTokens::roseColor(currentDesktopTheme()));
    remove->setObjectName(QStringLiteral("mcpDelete"));
    actions << remove;
    v->addWidget(new McpFlowRow(actions));

    // An old error is hidden while a new test runs, so the card does not show "检测中" and a failure
    // together. A result without an error text gets a general one.
    if (hasResult && !result->success && !running) {
        auto *error = mcpText(result->error.value_or(QStringLiteral("连接测试失败")), 12, 500,
                              [](const DesktopTheme &t) { return DesktopLayoutTokens::roseColor(t); }, 0);
        error->setObjectName(QStringLiteral("mcpError"));
        v->addWidget(EmployeeDetailStyle::promptBox(error, 0));
    }
    if (hasResult && result->success && open && toolCount > 0) {
        auto *list = new QWidget;
        auto *lv = new QVBoxLayout(list);
        lv->setContentsMargins(0, 0, 0, 0);
        lv->setSpacing(6);
        // Lists at most six names: nine tools give six rows and "还有 3 个工具", six tools give six
        // rows and no extra line.
        for (int i = 0; i < std::min(6, toolCount); ++i) {
            auto *row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(new LucideIcon(QStringLiteral("wrench"), 16, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme())));
            auto *name = mcpText(result->tools[i].name, 12, 700, mcpNeutral);
            name->setObjectName(QStringLiteral("mcpToolName"));
            row->addWidget(name, 1);
            lv->addLayout(row);
        }
        if (toolCount > 6) {
            auto *more = mcpText(QStringLiteral("还有 ") + QString::number(toolCount - 6) + QStringLiteral(" 个工具"), 12, 400, mcpMuted);
            more->setObjectName(QStringLiteral("mcpMoreTools"));
            lv->addWidget(more);
        }
        auto *box = new EmployeeDetailBox(list, [](const DesktopTheme &t) {
            return EmployeeDetailBox::Colours{DesktopLayoutTokens::neutralSurfaceSoftColor(t), DesktopLayoutTokens::line(t)};
        }, 10);
        box->setObjectName(QStringLiteral("mcpToolList"));
        v->addWidget(box);
    }
    QWidget *card = EmployeeDetailStyle::card(body, mcpIcon(transport), entry.name);
    // cardOf() finds the card by this property.
    card->setProperty("entryId", id);
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return card;
}

// Opens the form filled from a given server or, without one, with the default values for adding.
// It does not wait for the dialog. The closures hold copies of the form values and the id plus
// guarded pointers, because the caller's entry, the view and the controller may be gone by the
// time a button is pressed.
void EmployeeMcpView::showMcpServerDialog(std::optional<pilot::AiEmployeeSkillEntity> server) {
    EmployeeMcpController *c = mcpController();
    if (!c)
        return;
    const bool edit = server.has_value();
    const McpServerFormValues values = edit ? McpServerForm::prefill(server->name, server->description,
                                                                     EmployeeMcpController::parseMcpConfig(server->config))
                                            : McpServerFormValues();
    const QString id = edit ? server->uuid : QString();
    QPointer<EmployeeMcpController> guard(c);
    QPointer<EmployeeMcpView> self(this);
    // edit is fixed when the dialog opens and decides between update and add. The id is empty when
    // adding and is not used then.
    auto onSave = [guard, edit, id](const McpServerInput &input) {
        if (!guard)
            return;
        if (edit)
            fireAndForget(guard->updateMcpServer(id, input));
        else
            fireAndForget(guard->addMcpServer(input));
    };
    auto onToast = [self](const QString &text) {
        if (self)
            showShellToast(self, text);
    };
    std::function<QWidget *()> builder = [values, edit, onSave, onToast]() {
        return McpServerDialog::makeFrame(values, edit, onSave, onToast);
    };
    // The coroutine gets its values as parameters, which are copied into its frame. Captures would
    // belong to the temporary lambda, which dies at the end of this statement while the dialog is
    // still open.
    fireAndForget([](QWidget *context, std::function<QWidget *()> b) -> QCoro::Task<> {
        auto shown = showDesktopDialog(context, b);
        co_await std::move(shown);
    }(this, builder));
}

// ---- dialog

namespace {

// value, label and icon are read with fromLatin1 and must stay ASCII; title, text and example are
// read with fromUtf8 and may hold Chinese.
struct McpTransportHint {
    const char *value, *label, *icon, *title, *text, *example;
};

// The order here is the order of the buttons. A further transport also needs a change in
// syncTransport(), which takes any value other than "sse" and "http" for stdio.
const McpTransportHint kMcpTransports[] = {
    {"stdio", "Stdio", "terminal", "Stdio (本地进程)", "通过启动本地子进程通信，适用于本地 MCP 服务器。",
     "示例: npx -y @modelcontextprotocol/server-filesystem ~/Documents"},
    {"sse", "SSE", "activity", "SSE (Server-Sent Events)", "通过 HTTP SSE 长连接通信，适用于远程 MCP 服务器。",
     "示例: http://localhost:3000/sse"},
    {"http", "HTTP", "network", "HTTP (Streamable HTTP)", "通过 HTTP POST + SSE 接收响应，MCP 协议推荐方式。",
     "示例: http://localhost:3000/mcp"},
};


QLineEdit *mcpLine(const QString &text, const QString &hint, const QString &name) {
    auto *e = new QLineEdit(text);
    e->setPlaceholderText(hint);
    e->setObjectName(name);
    EmployeeDetailStyle::styleField(e);
    return e;
}

// Makes a box of fixed height for the given number of lines plus 16 pixels: with a line spacing of
// 17, two lines give 50 and four give 84. Longer text scrolls inside it.
QPlainTextEdit *mcpBox(const QString &text, const QString &hint, int lines, const QString &name) {
    auto *e = new QPlainTextEdit(text);
    e->setPlaceholderText(hint);
    e->setObjectName(name);
    e->setTabChangesFocus(true);
    EmployeeDetailStyle::styleField(e);
    e->setFixedHeight(e->fontMetrics().lineSpacing() * lines + 16);
    return e;
}

// The transport buttons side by side, one under the other in a dialog too narrow for them.
class McpSegmentRow : public QWidget {
public:
    McpSegmentRow() {
        _box = new QBoxLayout(QBoxLayout::LeftToRight, this);
        _box->setContentsMargins(0, 0, 0, 0);
        _box->setSpacing(6);
    }
    void add(QWidget *button) {
        _box->addWidget(button, 1);
        _buttons << button;
        int widest = 0;
        for (QWidget *b : _buttons)
            widest = std::max(widest, b->sizeHint().width());
        // The minimum is the widest single button. An explicit minimum replaces the one the layout
        // would give for all buttons side by side, and so lets the row get narrow enough for
        // resizeEvent to stack them.
        setMinimumWidth(widest);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // Sums the hinted widths and the gaps between them: buttons of 80, 70 and 90 with two gaps
        // of 6 want 252, so at 251 they stack and at 252 they stand side by side. The floor of 0
        // covers a row without buttons.
        int wanted = int(std::max<qsizetype>(0, _buttons.size() - 1)) * _box->spacing();
        for (QWidget *b : _buttons)
            wanted += b->sizeHint().width();
        const QBoxLayout::Direction direction = width() < wanted ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (_box->direction() != direction)
            _box->setDirection(direction);
    }

private:
    QBoxLayout *_box;
    QList<QWidget *> _buttons;
};

// Stacks a label, the field and, if given, a help text. The help must stay the last text added,
// because the dialog finds the URL's help label as the last DesktopText in its field.
QWidget *mcpField(const QString &label, QWidget *field, const QString &help = QString(), QString icon = QString()) {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    if (!icon.isEmpty())
        top->addWidget(new LucideIcon(icon, 14, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme())));
    top->addWidget(mcpText(label, 12, 600, mcpMuted), 1);
    v->addLayout(top);
    v->addWidget(field);
    if (!help.isEmpty())
        v->addWidget(mcpText(help, 11, 400, [](const DesktopTheme &t) { return DesktopLayoutTokens::faintColor(t); }, 0));
    return w;
}

} // namespace

// Builds the fields for both kinds of transport at once and shows one group at a time, so a switch
// loses no typed text.
McpServerDialog::McpServerDialog(McpServerFormValues values, bool edit, QWidget *parent)
    : QWidget(parent), _edit(edit), _transport(values.transport) {
    setObjectName(QStringLiteral("mcpServerDialog"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    _name = mcpLine(values.name, QStringLiteral("输入 MCP 服务名称"), QStringLiteral("mcpName"));
    v->addWidget(mcpField(QStringLiteral("服务名称"), _name));
    _description = mcpBox(values.description, QStringLiteral("输入描述（可选）"), 2, QStringLiteral("mcpDescription"));
    v->addWidget(mcpField(QStringLiteral("描述"), _description));
    v->addWidget(mcpText(QStringLiteral("传输类型"), 12, 700, mcpMuted));
    auto *segments = new McpSegmentRow;
    for (const McpTransportHint &t : kMcpTransports) {
        const QString value = QString::fromLatin1(t.value);
        auto *b = new DesktopButton({.icon = QString::fromLatin1(t.icon),
                                     .label = QString::fromLatin1(t.label),
                                     .style = [this, value](const DesktopTheme &th) {
                                         // _transport is read each time the style is asked for, so
                                         // syncTransport() has just to repaint the buttons to move
                                         // the highlight.
                                         const bool on = _transport == value;
                                         DesktopButtonStyle s = EmployeeDetailStyle::secondaryButtonStyle(
                                             th, on ? std::optional<QColor>(DesktopLayoutTokens::primaryStrongColor(th)) : std::nullopt);
                                         if (on)
                                             s.backgroundColor = stateColorAll(DesktopLayoutTokens::primarySoft(th));
                                         return s;
                                     },
                                     .onPressed = [this, value] { setTransport(value); },
                                     .iconSize = 14,
                                     .iconGap = 6});
        b->setObjectName(QStringLiteral("mcpTransport_") + value);
        b->setProperty("transport", value);
        _segments << b;
        segments->add(b);
    }
    v->addWidget(segments);
    auto *hint = new QWidget;
    auto *hv = new QVBoxLayout(hint);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(4);
    _hintTitle = mcpText(QString(), 12, 700, [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryStrongColor(t); });
    _hintTitle->setObjectName(QStringLiteral("mcpHintTitle"));
    _hintText = mcpText(QString(), 12, 400, mcpMuted, 0);
    hv->addWidget(_hintTitle);
    hv->addWidget(_hintText);
    v->addWidget(new EmployeeDetailBox(hint, [](const DesktopTheme &t) {
        return EmployeeDetailBox::Colours{DesktopLayoutTokens::primarySoft(t, 0.08), DesktopLayoutTokens::primarySoft(t, 0.24)};
    }, 10));

    _stdioFields = new QWidget;
    auto *sv = new QVBoxLayout(_stdioFields);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(12);
    _command = mcpLine(values.command, QStringLiteral("例如: npx"), QStringLiteral("mcpCommand"));
    sv->addWidget(mcpField(QStringLiteral("启动命令"), _command, QStringLiteral("可执行程序名称或路径，需已在系统 PATH 中")));
    _arguments = mcpLine(values.arguments, QStringLiteral("-y @modelcontextprotocol/server-filesystem /path/to/dir"), QStringLiteral("mcpArguments"));
    sv->addWidget(mcpField(QStringLiteral("命令参数"), _arguments, QStringLiteral("空格分隔的参数列表")));
    _environment = mcpBox(values.environment, QStringLiteral("API_KEY=your-api-key"), 4, QStringLiteral("mcpEnvironment"));
    sv->addWidget(mcpField(QStringLiteral("环境变量（可选）"), _environment,
                           QStringLiteral("每行一个，格式: KEY=VALUE\n示例:\nAPI_KEY=your-api-key\nNODE_ENV=production")));
    v->addWidget(_stdioFields);

    _remoteFields = new QWidget;
    auto *rv = new QVBoxLayout(_remoteFields);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(12);
    _url = mcpLine(values.url, QString(), QStringLiteral("mcpUrl"));
    // The blank help text is not empty, so mcpField makes a label for it, which syncTransport()
    // fills. With an empty string there would be no such label, and the next line would pick up
    // the heading instead.
    auto *urlField = mcpField(QStringLiteral("服务 URL"), _url, QStringLiteral(" "), QStringLiteral("link"));
    _urlHelp = urlField->findChildren<DesktopText *>().last();
    rv->addWidget(urlField);
    _headers = mcpBox(values.headers, QStringLiteral("Authorization: Bearer your-token"), 4, QStringLiteral("mcpHeaders"));
    rv->addWidget(mcpField(QStringLiteral("自定义请求头（可选）"), _headers,
                           QStringLiteral("每行一个，格式: Key: Value\n示例:\nAuthorization: Bearer your-token\nX-Api-Key: your-api-key")));
    v->addWidget(_remoteFields);
    v->addStretch(1);
    // Comes last, as it writes to the hint, both field groups and the URL help. Both groups have a
    // parent by then; setVisible(true) on a widget without one would open it as a window of its
    // own.
    syncTransport();
}

void McpServerDialog::setTransport(const QString &transport) {
    _transport = transport;
    syncTransport();
}

// Brings all that depends on _transport in line with it, so it has to run after each change of
// that member.
void McpServerDialog::syncTransport() {
    const McpTransportHint *hint = nullptr;
    for (const McpTransportHint &t : kMcpTransports)
        if (_transport == QLatin1String(t.value))
            hint = &t;
    // A transport not in the table, such as an empty one, gets a general stdio hint, matching the
    // field choice below; no button is highlighted then.
    if (hint) {
        _hintTitle->setText(QString::fromUtf8(hint->title));
        _hintText->setText(QString::fromUtf8(hint->text) + u'\n' + QString::fromUtf8(hint->example));
    } else {
        _hintTitle->setText(QStringLiteral("Stdio (本地进程)"));
        _hintText->setText(QStringLiteral("通过启动本地子进程进行通信。"));
    }
    // Tests for the two remote kinds, so an unknown value shows the command fields.
    const bool stdio = _transport != u"sse" && _transport != u"http";
    _stdioFields->setVisible(stdio);
    _remoteFields->setVisible(!stdio);
    _url->setPlaceholderText(_transport == u"http" ? QStringLiteral("http://localhost:3000/mcp") : QStringLiteral("http://localhost:3000/sse"));
    _urlHelp->setText(_transport == u"http" ? QStringLiteral("远程 MCP 服务的 Streamable HTTP 端点地址") : QStringLiteral("远程 MCP 服务的 SSE 端点地址"));
    for (DesktopButton *b : _segments)
        b->update();
}

// Returns both groups, hidden or not: a command typed before a switch to "http" comes back next to
// the URL, so a reader has to go by transport.
McpServerFormValues McpServerDialog::values() const {
    McpServerFormValues v;
    v.name = _name->text();
    v.description = _description->toPlainText();
    v.transport = _transport;
    v.command = _command->text();
    v.arguments = _arguments->text();
    v.environment = _environment->toPlainText();
    v.url = _url->text();
    v.headers = _headers->toPlainText();
    return v;
}

// Puts the form into a dialog frame with its two buttons. Cancel just closes; save checks the form
// first and, on an error, passes it to onToast and leaves the dialog open with the text as typed.
// Either callback may be empty. The frame comes back without a parent, for whoever shows it to
// take over.
QWidget *McpServerDialog::makeFrame(McpServerFormValues values, bool edit, std::function<void(const McpServerInput &)> onSave,
                                    std::function<void(const QString &)> onToast) {
    auto *dialog = new McpServerDialog(std::move(values), edit);
    QPointer<McpServerDialog> guard(dialog);
    auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                      .onPressed = [guard] {
                                          if (guard)
                                              closeDesktopDialog(guard);
                                      }});
    cancel->setObjectName(QStringLiteral("mcpCancel"));
    auto *save = new DesktopButton({.label = edit ? QStringLiteral("保存") : QStringLiteral("添加"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                    .onPressed = [guard, onSave, onToast] {
                                        if (!guard)
                                            return;
                                        // The checked input is a local copy made before the dialog
                                        // closes, so onSave below needs no widget.
                                        const McpServerForm::Checked checked = McpServerForm::check(guard->values());
                                        if (checked.error) {
                                            if (onToast)
                                                onToast(*checked.error);
                                            return;
                                        }
                                        // The dialog closes first; the controller reports the outcome.
                                        closeDesktopDialog(guard, QVariant(true));
                                        if (onSave)
                                            onSave(checked.input);
                                    }});
    save->setObjectName(QStringLiteral("mcpSave"));
    DesktopDialogFrameSettings s;
    s.title = edit ? QStringLiteral("编辑 MCP 服务") : QStringLiteral("添加 MCP 服务");
    s.icon = QStringLiteral("network");
    s.content = dialog;
    s.actions = {cancel, save};
    s.width = 520;
    s.maxHeight = 640;
    s.scrollable = true;
    auto *frame = new DesktopDialogFrame(s);
    frame->setObjectName(QStringLiteral("mcpServerFrame"));
    QPointer<QLineEdit> name(dialog->nameField());
    // The focus is set from the event loop, after the caller has had the chance to show the frame.
    // With frame as the context the call is dropped if the frame dies first.
    QTimer::singleShot(0, frame, [name] {
        if (name)
            name->setFocus(Qt::OtherFocusReason);
    });
    return frame;
}

} // namespace zorv
