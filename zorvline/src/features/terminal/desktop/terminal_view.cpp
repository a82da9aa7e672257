#include "features/terminal/desktop/terminal_view.h"
#include "moc_terminal_view.cpp"

#include "core/navigation/navigation_helper.h"
#include "kit/theme/desktop_theme_context.h"
#include "core/utils/small_utils.h"
#include "features/terminal/desktop/terminal_controller.h"
#include "features/terminal/desktop/terminal_emulator.h"
#include "features/terminal/desktop/terminal_emulator_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_tile.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {
namespace {

TerminalView::DirectoryPicker &directoryPicker() {
    static TerminalView::DirectoryPicker picker = [](QWidget *parent, const QString &start) -> std::optional<QString> {
        const QString chosen = QFileDialog::getExistingDirectory(parent, QString(), start);
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen;
    };
    return picker;
}

QString terminalTypeIcon(TerminalType type) {
    switch (type) {
    case TerminalType::claude: return QStringLiteral("bot");
    case TerminalType::cmd: return QStringLiteral("app-window");
    case TerminalType::powershell: return QStringLiteral("brain");
    default: return QStringLiteral("terminal");
    }
}

// A widget that fills itself with a theme colour, with rounded corners and an optional line.
class TerminalPanel : public QWidget {
public:
    using Colour = std::function<QColor(const DesktopTheme &)>;
    TerminalPanel(Colour fill, double radius, Colour line = {}, QWidget *parent = nullptr)
        : QWidget(parent), _fill(std::move(fill)), _line(std::move(line)), _radius(radius) {
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &theme = currentDesktopTheme();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
        p.fillPath(path, _fill(theme));
        if (_line) {
            p.setPen(QPen(_line(theme), 1));
            p.drawPath(path);
        }
    }

private:
    Colour _fill, _line;
    double _radius;
};

// A framed row of the start card: an icon on a soft primary tile, then the content.
QWidget *terminalSelectorShell(const QString &icon, QWidget *content) {
    auto *shell = new TerminalPanel([](const DesktopTheme &c) { return DesktopLayoutTokens::neutralSurfaceSoftColor(c); },
                                    10, [](const DesktopTheme &c) { return DesktopLayoutTokens::line(c, 0.08); });
    auto *row = new QHBoxLayout(shell);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(12);
    row->addWidget(new DesktopIconTile(icon, 34, 18, 8, [](const DesktopTheme &c) {
        return DesktopIconTile::Colours{DesktopLayoutTokens::primarySoft(c), DesktopLayoutTokens::primaryColor(c), {}};
    }));
    row->addWidget(content, 1);
    return shell;
}

DesktopText *styledText(const QString &text, double size, int weight, std::function<QColor(const DesktopTheme &)> colour) {
    return new DesktopText(text, [size, weight, colour](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = colour(c);
        return s;
    });
}

} // namespace

void TerminalView::setDirectoryPicker(DirectoryPicker picker) { directoryPicker() = std::move(picker); }

TerminalView::TerminalView(TerminalController *controller, Settings settings, QWidget *parent)
    : ui::MvcView(controller, parent), _keep(controller->weak_from_this().lock()), _settings(std::move(settings)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setMinimumSize(120, 120);
}

TerminalController *TerminalView::terminalController() const { return static_cast<TerminalController *>(controller()); }

TerminalView::Face TerminalView::currentFace() const {
    TerminalController *c = terminalController();
    if (!c || !c->isStarted)
        return Face::start;
    if (!c->terminal || !c->viewController)
        return Face::starting;
    return Face::running;
}

void TerminalView::clearFace() {
    if (_content) {
        layout()->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _content = nullptr;
}

void TerminalView::build() {
    TerminalController *c = terminalController();
    if (!c)
        return;
    const Face face = currentFace();
    if (face == _face && _content && (face != Face::running || _shownTerminal == c->terminal.data())) {
        if (face == Face::start)
            syncStartCard();
        if (face == Face::running && _emulator)
            _emulator->setTerminal(c->terminal, c->viewController);
        return;
    }
    clearFace();
    _face = face;
    _shownTerminal = c->terminal.data();
    switch (face) {
    case Face::start: _content = buildInitScreen(); break;
    case Face::starting: {
        auto *ground = new QWidget;
        auto *box = new QVBoxLayout(ground);
        box->addStretch(1);
        box->addWidget(new NoteProgressIndicator(36), 0, Qt::AlignCenter);
        box->addStretch(1);
        _content = ground;
        break;
    }
    case Face::running: _content = buildTerminal(); break;
    case Face::none: break;
    }
    if (_content)
        layout()->addWidget(_content);
    if (face == Face::start)
        syncStartCard();
    placeFloatingActions();
}

QWidget *TerminalView::buildInitScreen() {
    QPointer<TerminalView> self(this);
    auto *ground = new TerminalPanel([](const DesktopTheme &c) { return DesktopLayoutTokens::neutralSurfaceColor(c); }, 0);
    auto *outer = new QVBoxLayout(ground);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *holder = new QWidget;
    scroll->setWidget(holder);
    holder->setAutoFillBackground(false); // the scroll area turns it on: the ground shows through
    auto *centre = new QVBoxLayout(holder);
    centre->setContentsMargins(16, 16, 16, 16);
    centre->addStretch(1);

    auto *card = new TerminalPanel([](const DesktopTheme &c) { return DesktopLayoutTokens::neutralSurfaceRaisedColor(c); },
                                   14, [](const DesktopTheme &c) { return DesktopLayoutTokens::line(c, 0.08); });
    card->setObjectName(QStringLiteral("TerminalStartCard"));
    card->setMaximumWidth(520);
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    _startCard = card;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(new DesktopIconTile(QStringLiteral("terminal"), 48, 24, 12, [](const DesktopTheme &c) {
        return DesktopIconTile::Colours{DesktopLayoutTokens::primarySoft(c), DesktopLayoutTokens::primaryColor(c), {}};
    }), 0, Qt::AlignLeft);
    column->addSpacing(16);
    column->addWidget(styledText(QStringLiteral("终端"), 18, 600,
                                 [](const DesktopTheme &c) { return DesktopLayoutTokens::neutralTextColor(c); }));
    column->addSpacing(4);
    column->addWidget(styledText(QStringLiteral("选择工作目录和终端类型后启动"), 13, 400,
                                 [](const DesktopTheme &c) { return DesktopLayoutTokens::neutralMutedColor(c); }));
    column->addSpacing(20);

    // The working directory.
    auto *dirContent = new QWidget;
    auto *dirRow = new QHBoxLayout(dirContent);
    dirRow->setContentsMargins(0, 0, 0, 0);
    dirRow->setSpacing(8);
    auto *dirTexts = new QVBoxLayout;
    dirTexts->setSpacing(2);
    dirTexts->addWidget(styledText(QStringLiteral("工作目录"), 12, 400,
                                   [](const DesktopTheme &c) { return DesktopLayoutTokens::neutralMutedColor(c); }));
    _directoryText = new DesktopText(QString());
    _directoryText->setObjectName(QStringLiteral("TerminalDirectoryText"));
    _directoryText->setMinimumWidth(40);
    _directoryText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    dirTexts->addWidget(_directoryText);
    dirRow->addLayout(dirTexts, 1);
    _directoryButton = new DesktopButton({.icon = QStringLiteral("pencil"),
                                          .tooltip = QStringLiteral("更改目录"),
                                          .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                                          .onPressed = [self] {
                                              if (self)
                                                  self->_selectDirectory();
                                          }});
    dirRow->addWidget(_directoryButton, 0, Qt::AlignVCenter);
    column->addWidget(terminalSelectorShell(QStringLiteral("folder"), dirContent));
    column->addSpacing(12);

    // The terminal type and the start button.
    auto *typeContent = new QWidget;
    auto *typeRow = new QHBoxLayout(typeContent);
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->setSpacing(8);
    _typeButton = new DesktopButton({.icon = QStringLiteral("terminal"),
                                     .label = QString(),
                                     .tooltip = QString(),
                                     .style = [](const DesktopTheme &c) {
                                         DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(c);
                                         s.minimumSize = QSizeF(0, 34);
                                         s.padding = QMarginsF(10, 0, 10, 0);
                                         return s;
                                     },
                                     .onPressed = [self] {
                                         if (self)
                                             self->_openTypeMenu();
                                     }});
    _typeButton->setObjectName(QStringLiteral("TerminalTypeButton"));
    _typeButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _typeButton->setMinimumWidth(60);
    typeRow->addWidget(_typeButton, 1);
    _startButton = new DesktopButton({.icon = QStringLiteral("play"),
                                      .label = QStringLiteral("启动"),
                                      .style = [](const DesktopTheme &c) {
                                          DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(c);
                                          s.minimumSize = QSizeF(0, 34);
                                          s.padding = QMarginsF(16, 0, 16, 0);
                                          return s;
                                      },
                                      .onPressed = [self] {
                                          if (self && self->terminalController())
                                              self->terminalController()->connect(self->terminalController()->workPath);
                                      },
                                      .iconSize = 16});
    _startButton->setObjectName(QStringLiteral("TerminalStartButton"));
    typeRow->addWidget(_startButton, 0);
    column->addWidget(terminalSelectorShell(QStringLiteral("terminal"), typeContent));

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card, 100);
    row->addStretch(1);
    centre->addLayout(row);
    centre->addStretch(1);
    return ground;
}

void TerminalView::syncStartCard() {
    TerminalController *c = terminalController();
    if (!c || !_directoryText)
        return;
    const bool hasPath = c->workPath && !c->workPath->isEmpty();
    _directoryText->setText(hasPath ? *c->workPath : QStringLiteral("未选择"));
    _directoryText->setStyleBuilder([hasPath](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 13;
        s.color = hasPath ? DesktopLayoutTokens::neutralTextColor(t) : DesktopLayoutTokens::neutralFaintColor(t);
        return s;
    });
    _directoryText->setToolTip(hasPath ? *c->workPath : QString());
    if (_typeButton) {
        const TerminalType type = c->selectedTerminalType();
        _typeButton->setIcon(terminalTypeIcon(type));
        _typeButton->setLabel(c->startingShellLabel());
    }
}

QWidget *TerminalView::buildTerminal() {
    TerminalController *c = terminalController();
    QPointer<TerminalView> self(this);
    auto *ground = new TerminalPanel([](const DesktopTheme &t) { return DesktopLayoutTokens::neutralSurfaceColor(t); }, 0);
    auto *box = new QVBoxLayout(ground);
    box->setContentsMargins(0, 0, 0, 0);
    _emulator = new TerminalEmulatorView;
    _emulator->setObjectName(QStringLiteral("TerminalEmulatorView"));
    // The terminal's colours are dark whatever the page's brightness, so it keeps its own ground.
    _emulator->setPaintsBackground(true);
    _emulator->setPadding(16);
    _emulator->setTerminal(c->terminal, c->viewController);
    _emulator->setFocusNode(c->focusNode);
    _emulator->setAutofocus(_settings.autofocus);
    _emulator->onSecondaryTapDown = [self](QPoint) {
        if (self)
            self->_secondaryTap();
    };
    QObject::connect(_emulator, &TerminalEmulatorView::focusChanged, this, [](bool focused) {
        LogUtil::print(QStringLiteral("focus changed: ") + (focused ? QStringLiteral("true") : QStringLiteral("false")));
    });
    box->addWidget(_emulator);

    auto *floating = new QWidget(ground);
    floating->setObjectName(QStringLiteral("TerminalFloatingActions"));
    auto *row = new QHBoxLayout(floating);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    struct Action {
        const char *icon;
        const char *tooltip;
        std::function<void()> run;
    };
    const Action actions[] = {
        {"maximize-2", "全屏", [self] { if (self) self->_openFullScreen(); }},
        {"refresh-cw", "重启", [self] { if (self) self->_handleMenuAction(QStringLiteral("restart")); }},
        {"x", "关闭", [self] { if (self) self->_handleMenuAction(QStringLiteral("close")); }},
        {"ellipsis-vertical", "更多选项", [self] { if (self) self->_openMenu(); }},
    };
    for (const Action &a : actions) {
        auto *surface = new TerminalPanel([](const DesktopTheme &t) { return DesktopLayoutTokens::neutralSurfaceRaisedColor(t); },
                                          8, [](const DesktopTheme &t) { return DesktopLayoutTokens::line(t, 0.12); });
        auto *inner = new QHBoxLayout(surface);
        inner->setContentsMargins(2, 2, 2, 2);
        auto *button = new DesktopButton({.icon = QString::fromLatin1(a.icon),
                                          .tooltip = QString::fromUtf8(a.tooltip),
                                          .style = [](const DesktopTheme &t) {
                                              DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                              s.minimumSize = QSizeF(28, 28);
                                              return s;
                                          },
                                          .onPressed = a.run,
                                          .iconSize = 16});
        button->setObjectName(QStringLiteral("TerminalFloating_") + QString::fromLatin1(a.icon));
        inner->addWidget(button);
        row->addWidget(surface);
    }
    floating->adjustSize();
    floating->raise();
    _floating = floating;
    return ground;
}

DesktopButton *TerminalView::floatingButton(const QString &tooltip) const {
    if (!_floating)
        return nullptr;
    for (DesktopButton *b : _floating->findChildren<DesktopButton *>())
        if (b->settings().tooltip == tooltip)
            return b;
    return nullptr;
}

void TerminalView::placeFloatingActions() {
    if (!_floating || !_content)
        return;
    const int scrollBar = 14; // keep clear of the emulator's scroll bar
    // Too narrow for the row (a list card in a small window): only the menu, which holds every action.
    QList<QWidget *> surfaces;
    for (int i = 0; i < _floating->layout()->count(); ++i)
        if (QWidget *w = _floating->layout()->itemAt(i)->widget())
            surfaces << w;
    int full = 0;
    for (QWidget *w : surfaces)
        full += w->sizeHint().width();
    full += std::max<int>(0, int(surfaces.size()) - 1) * _floating->layout()->spacing();
    const bool compact = _content->width() < full + 2 * 12 + scrollBar;
    for (int i = 0; i + 1 < surfaces.size(); ++i)
        surfaces[i]->setVisible(!compact);
    _floating->adjustSize();
    _floating->move(_content->width() - _floating->width() - 12 - scrollBar, 12);
    _floating->raise();
}

void TerminalView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    placeFloatingActions();
    QPointer<TerminalView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->placeFloatingActions();
    });
}

void TerminalView::_selectDirectory() {
    TerminalController *c = terminalController();
    if (!c)
        return;
    QPointer<TerminalView> self(this);
    const std::optional<QString> chosen = directoryPicker()(this, c->workPath.value_or(QString()));
    if (self && chosen && !chosen->isEmpty())
        c->setWorkingDirectory(*chosen);
}

void TerminalView::_openTypeMenu() {
    TerminalController *c = terminalController();
    if (!c || !_typeButton)
        return;
    QList<DesktopPopupMenuEntry> entries;
    const DesktopTheme theme = currentDesktopTheme();
    for (TerminalType t : PlatformUtils::getAvailableTerminals())
        entries.append(desktopPopupMenuItem(terminalTypeIcon(t), terminalTypeLabel(t), terminalStoredText(t), {.context = theme}));
    const QPoint bottomLeft = _typeButton->mapToGlobal(QPoint(0, _typeButton->height() + 4));
    const DesktopMenuPosition where = DesktopMenuPosition::at(this, bottomLeft);
    QPointer<TerminalView> self(this);
    fireAndForget([self, entries, where]() -> QCoro::Task<> {
        const QVariant chosen = co_await showDesktopMenu(self, entries, where);
        if (!self || !chosen.isValid())
            co_return;
        const auto type = PlatformUtils::getTerminalType(chosen.toString());
        if (type && self->terminalController())
            self->terminalController()->setTerminalType(*type);
    });
}

void TerminalView::_openMenu() {
    const DesktopTheme theme = currentDesktopTheme();
    QList<DesktopPopupMenuEntry> entries{
        desktopPopupMenuItem(QStringLiteral("maximize-2"), QStringLiteral("全屏"), QStringLiteral("fullscreen"), {.context = theme}),
        desktopPopupMenuDivider(),
        desktopPopupMenuItem(QStringLiteral("refresh-cw"), QStringLiteral("重启"), QStringLiteral("restart"), {.context = theme}),
        desktopPopupMenuItem(QStringLiteral("x"), QStringLiteral("关闭"), QStringLiteral("close"), {.context = theme, .danger = true}),
        desktopPopupMenuDivider(),
        desktopPopupMenuItem(QStringLiteral("copy"), QStringLiteral("复制选择"), QStringLiteral("copy"), {.context = theme}),
        desktopPopupMenuItem(QStringLiteral("clipboard-paste"), QStringLiteral("粘贴"), QStringLiteral("paste"), {.context = theme}),
    };
    DesktopButton *anchor = floatingButton(QStringLiteral("更多选项"));
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(anchor->width(), anchor->height() + 4)) : mapToGlobal(QPoint(width(), 0));
    DesktopMenuPosition where = DesktopMenuPosition::at(this, at);
    QPointer<TerminalView> self(this);
    fireAndForget([self, entries, where]() -> QCoro::Task<> {
        DesktopMenuConstraints constraints;
        constraints.minWidth = 180;
        const QVariant chosen = co_await showDesktopMenu(self, entries, where, constraints);
        if (self && chosen.isValid())
            self->_handleMenuAction(chosen.toString());
    });
}

void TerminalView::_handleMenuAction(const QString &value) {
    TerminalController *c = terminalController();
    if (!c)
        return;
    if (value == u"restart") {
        c->restart();
    } else if (value == u"close") {
        const auto onClose = _settings.onClose;
        c->close();
        if (onClose)
            onClose();
    } else if (value == u"copy") {
        fireAndForget(c->copySelection());
    } else if (value == u"paste") {
        fireAndForget(c->paste());
    } else if (value == u"fullscreen") {
        _openFullScreen();
    }
}

void TerminalView::_openFullScreen() {
    if (TerminalController *c = terminalController())
        NavigationHelper::navigateToTerminalFullScreen(this, c->terminalId);
}

void TerminalView::_secondaryTap() {
    TerminalController *c = terminalController();
    if (!c)
        return;
    if (c->viewController && c->viewController->hasSelection())
        fireAndForget(c->copySelection());
    else
        fireAndForget(c->paste());
}

} // namespace zorv
