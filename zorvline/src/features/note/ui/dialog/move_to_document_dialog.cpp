#include "features/note/ui/dialog/move_to_document_dialog.h"
#include "moc_move_to_document_dialog.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "features/note/ui/dialog/move_to_document_controller.h"
#include "features/note/ui/dialog/note_dialog_parts.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

DesktopButton *moveDialogTextButton(const QString &label, bool primary) {
    return new DesktopButton({.label = label,
                              .style = [primary](const DesktopTheme &c) {
                                  return primary ? DesktopLayoutTokens::primaryButtonStyle(c)
                                                 : DesktopLayoutTokens::secondaryButtonStyle(c);
                              }});
}

} // namespace

MoveToDocumentDialog::MoveToDocumentDialog(MoveToDocumentController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MoveToDocumentDialog"));
    controller->setParent(this);
    QPointer<MoveToDocumentDialog> self(this);

    auto *titleBlock = new QWidget;
    auto *titleRow = new QHBoxLayout(titleBlock);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    auto *titleColumn = new QVBoxLayout;
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(6);
    auto *title = new DesktopText(QStringLiteral("移动到文档"),
                                  [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogTitleStyle(c); }, 1);
    titleColumn->addWidget(title, 0, Qt::AlignLeft);
    _steps = new NoteDialogStepIndicator(QStringLiteral("选择仓库"), QStringLiteral("选择分组"));
    titleColumn->addWidget(_steps, 0, Qt::AlignLeft);
    titleRow->addLayout(titleColumn, 1);
    _back = new DesktopButton({.icon = QStringLiteral("arrow-left"),
                               .tooltip = QStringLiteral("返回选择仓库"),
                               .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                               .onPressed =
                                   [self] {
                                       if (self)
                                           self->moveController()->backToRepositories();
                                   },
                               .iconSize = 18});
    _back->setObjectName(QStringLiteral("MoveToDocumentBack"));
    titleRow->addWidget(_back, 0, Qt::AlignVCenter);

    _cancel = moveDialogTextButton(QStringLiteral("取消"), false);
    _cancel->setObjectName(QStringLiteral("MoveToDocumentCancel"));
    _cancel->setOnPressed([self] {
        if (self)
            self->moveController()->cancel(self);
    });
    _confirm = moveDialogTextButton(QStringLiteral("确定"), true);
    _confirm->setObjectName(QStringLiteral("MoveToDocumentConfirm"));

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("MoveToDocumentBody"));
    _bodyLayout = new QVBoxLayout(body);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    _bodyLayout->setSpacing(0);

    DesktopDialogFrameSettings s;
    s.titleView = titleBlock;
    s.icon = QStringLiteral("folder-input");
    s.content = body;
    s.actions = {_cancel, _confirm};
    s.width = dialogWidth;
    s.height = dialogHeight;
    s.scrollable = false;
    _frame = new DesktopDialogFrame(std::move(s));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_frame);
    // Rows and icons take the theme's colours when they are made: a new theme makes them again.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [self] {
        if (self)
            self->build();
    });
    build();
}

MoveToDocumentController *MoveToDocumentDialog::moveController() const {
    return static_cast<MoveToDocumentController *>(controller());
}

void MoveToDocumentDialog::build() {
    MoveToDocumentController *c = moveController();
    if (!c || !_frame)
        return;
    // The keyboard in the list or on the back button stays in the dialog while the body is made
    // again: the dialog holds it, and the new list takes it back on the same row (a list read
    // again) or on its first (a step taken).
    QWidget *focus = QApplication::focusWidget();
    if (NoteDialogRowList *list = shownList())
        _listFocus = list->focusState();
    if (focus && ((_body && _body->isAncestorOf(focus)) || (focus == _back && c->currentStep != 2)))
        setFocus(Qt::OtherFocusReason);
    _steps->setStep(c->currentStep);
    _back->setVisible(c->currentStep == 2);
    QPointer<MoveToDocumentDialog> self(this);
    const bool chosen = c->selectedGroupId.has_value();
    _confirm->setOnPressed(chosen ? std::function<void()>([self] {
        if (self)
            self->moveController()->confirm(self);
    })
                                  : std::function<void()>());
    _confirm->setEnabled(chosen);
    if (_body) {
        _bodyLayout->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    _body = buildBody();
    _bodyLayout->addWidget(_body);
    if (NoteDialogRowList *list = shownList()) {
        // Tab goes from the header through the list to the buttons.
        const QString shows = c->currentStep == 1 ? QStringLiteral("repositories")
                                                  : QStringLiteral("groups of ") + c->selectedRepository.value_or(ZorvDocRepository()).uuid;
        if (shows != _listShows) {
            // Another list: its first row, or back in the repositories the one whose groups showed.
            _listFocus.key = c->currentStep == 1 ? _shownRepository : QString();
            _listFocus.index = -1;
            _listShows = shows;
        }
        if (c->currentStep == 2 && c->selectedRepository)
            _shownRepository = c->selectedRepository->uuid;
        list->restoreFocusState(_listFocus);
        setTabOrder(_back, list);
        setTabOrder(list, _cancel);
        setTabOrder(_cancel, _confirm);
    }
}

NoteDialogRowList *MoveToDocumentDialog::shownList() const {
    if (!_body)
        return nullptr;
    if (auto *list = qobject_cast<NoteDialogRowList *>(_body.data()))
        return list;
    return _body->findChild<NoteDialogRowList *>();
}

QWidget *MoveToDocumentDialog::buildBody() {
    MoveToDocumentController *c = moveController();
    if (c->isLoading())
        return noteDialogLoadingState();
    QPointer<MoveToDocumentController> controller(c);
    if (c->currentStep == 1) {
        if (c->repositories.isEmpty())
            return noteDialogEmptyState(QStringLiteral("folder"), QStringLiteral("暂无文档仓库"), std::nullopt);
        QVBoxLayout *rows = nullptr;
        QScrollArea *list = noteDialogScrollList(8, &rows);
        for (const ZorvDocRepository &repository : c->repositories) {
            DesktopSelectableRow::Settings row;
            row.selected = c->selectedRepository && c->selectedRepository->uuid == repository.uuid;
            row.icon = QStringLiteral("folder");
            row.title = repository.title.value_or(QStringLiteral("未命名仓库"));
            row.subtitle = repository.description;
            row.trailing = new LucideIcon(QStringLiteral("chevron-right"), 18,
                                          DesktopLayoutTokens::neutralFaintColor(currentDesktopTheme()));
            row.key = repository.uuid;
            row.onTap = [controller, repository] {
                if (controller)
                    fireAndForget(controller->selectRepository(repository));
            };
            rows->addWidget(new DesktopSelectableRow(std::move(row)));
        }
        rows->addStretch(1);
        return list;
    }
    const QString repositoryTitle =
        c->selectedRepository ? c->selectedRepository->title.value_or(QString()) : QString();
    if (c->groups.isEmpty())
        return noteDialogEmptyState(QStringLiteral("folder"),
                                    QStringLiteral("\"") + repositoryTitle + QStringLiteral("\" 下暂无文档组"), std::nullopt);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *where = new QWidget;
    auto *whereRow = new QHBoxLayout(where);
    whereRow->setContentsMargins(0, 0, 0, 0);
    whereRow->setSpacing(8);
    whereRow->addWidget(new LucideIcon(QStringLiteral("folder"), 16,
                                       DesktopLayoutTokens::primaryColor(currentDesktopTheme())));
    auto *whereText = new DesktopText(QStringLiteral("仓库: ") + repositoryTitle, [](const DesktopTheme &t) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogBodyStyle(t);
        s.weight = 600;
        return s;
    }, 1);
    whereText->setObjectName(QStringLiteral("MoveToDocumentRepository"));
    whereRow->addWidget(whereText, 1);
    auto *panel = new DesktopDialogPanel(where, QMarginsF(12, 10, 12, 10),
                                         DesktopLayoutTokens::neutralSurfaceSoftColor(currentDesktopTheme()));
    column->addWidget(panel);
    QVBoxLayout *rows = nullptr;
    QScrollArea *list = noteDialogScrollList(8, &rows);
    for (const ZorvDocGroup &group : c->groups) {
        DesktopSelectableRow::Settings row;
        row.selected = c->selectedGroupId == group.uuid;
        row.icon = row.selected ? QStringLiteral("circle-check") : QStringLiteral("circle");
        row.title = group.title.value_or(QStringLiteral("未命名分组"));
        const QString uuid = group.uuid;
        row.key = uuid;
        row.onTap = [controller, uuid] {
            if (controller)
                fireAndForget(controller->selectGroup(uuid));
        };
        rows->addWidget(new DesktopSelectableRow(std::move(row)));
    }
    rows->addStretch(1);
    column->addWidget(list, 1);
    return page;
}

QCoro::Task<std::optional<QString>> MoveToDocumentDialog::show(QWidget *context) {
    auto builder = []() -> QWidget * { return new MoveToDocumentDialog(new MoveToDocumentController); };
    const QVariant result = co_await showDesktopDialog(context, builder, true);
    if (result.typeId() == QMetaType::QString)
        co_return result.toString();
    co_return std::nullopt;
}

} // namespace zorv
