/*
 * Shows the import wizard: choosing an archive, confirming its manifest, the running import and
 * the outcome. The controller's step decides everything, as build() makes a new frame whose
 * content and footer both switch on it. Buttons and Escape call the controller or close the
 * dialog, and the long operations are started without being awaited. Because a rebuild replaces
 * the widgets that may hold the keyboard, the dialog takes the focus for itself when shown and
 * again after a build.
 */
#include "features/import_export/desktop/zip/import/zip_import_dialog.h"
#include "moc_zip_import_dialog.cpp"

#include "parts/import/widgets/import_kit.h"
#include "parts/import/widgets/import_widgets.h"
#include "features/import_export/desktop/zip/export/zip_export_controller.h"
#include "features/import_export/desktop/zip/import/zip_import_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Wraps the fixed teal as a function, since the widgets expect a colour that depends on the theme;
// the theme is ignored, so the accent is the same in each.
ImportColor zipImportAccent() {
    return [](const DesktopTheme &) { return kImportAccentTeal; };
}

ImportColor zipImportError() {
    return [](const DesktopTheme &t) { return t.error; };
}

ImportColor zipImportGrey() {
    return [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); };
}

// Buttons of this dialog: the primary ones in the teal accent.
DesktopButtonStyle zipImportPrimaryStyle(const DesktopTheme &t) {
    // Starts from the theme's primary style and replaces only the background and foreground
    // functions, so the rest of the button still follows the theme.
    DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(t);
    // Copied before the field is overwritten below, because the new function still asks the
    // theme's own one for the disabled state. All other states, hover and pressed included, get
    // the plain teal.
    const StateColor base = s.backgroundColor;
    s.backgroundColor = [base](ControlStates st) -> std::optional<QColor> {
        if (st.testFlag(ControlState::disabled))
            return resolveState(base, st);
        return kImportAccentTeal;
    };
    // The capture copies the old function before the assignment replaces it, the same arrangement
    // as for the background. Enabled text is white in every theme, to go with the fixed teal.
    s.foregroundColor = [base = s.foregroundColor](ControlStates st) -> std::optional<QColor> {
        if (st.testFlag(ControlState::disabled))
            return resolveState(base, st);
        return QColor(Qt::white);
    };
    return s;
}

// Takes over the rows: adding them to the layout makes them children of the card, so pass newly
// made widgets and do not reuse them elsewhere.
QWidget *zipImportCard(const QString &title, QList<QWidget *> rows) {
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    box->addWidget(importText(title, 14, 600, {}));
    for (QWidget *row : rows)
        box->addWidget(row);
    return new ImportPanel(w);
}

// Puts the label at the left and the value at the right edge. The value has twice the stretch of
// the gap, so it gets the larger share of spare width.
QWidget *zipImportInfoRow(const QString &label, const QString &value) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(importMutedText(label, 13));
    row->addStretch(1);
    auto *v = importText(value, 13, 600, {});
    v->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(v, 2);
    return w;
}

} // namespace

ZipImportDialog::ZipImportDialog(ZipImportController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZipImportDialog"));
    // It holds the keyboard when it opens (Escape goes back a step) but is no Tab stop: it shows
    // nothing while it has the keyboard.
    setFocusPolicy(Qt::ClickFocus);
    // Ownership passes to the dialog, which deletes the controller with itself; it must be
    // non-null and allocated with new. Callbacks that may run later hold it through a QPointer for
    // that reason.
    controller->setParent(this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

// Unchecked cast, valid because the constructor accepts only this controller type. The result can
// be null, so build() and keyPressEvent() test it.
ZipImportController *ZipImportDialog::importController() const { return static_cast<ZipImportController *>(controller()); }

QCoro::Task<> ZipImportDialog::show(QWidget *context) {
    co_await importShowDialog<ZipImportDialog, ZipImportController>(context, false);
}

void ZipImportDialog::showEvent(QShowEvent *event) {
    ui::MvcView::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    // The popup layer settles its own focus after showing the card: take it back then.
    QPointer<ZipImportDialog> self(this);
    // A delay of 0 runs the call once control is back in the event loop, after the work that is
    // showing the dialog. With the dialog as context, the call is dropped if it is destroyed
    // first.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->setFocus(Qt::OtherFocusReason);
    });
}

// Escape closes the dialog at the first step and goes back from confirm. Auto-repeat is passed to
// the base class, so holding the key on the confirm step does not go back and then close the
// dialog at once.
void ZipImportDialog::keyPressEvent(QKeyEvent *event) {
    ZipImportController *c = importController();
    if (event->key() != Qt::Key_Escape || event->isAutoRepeat() || !c)
        return ui::MvcView::keyPressEvent(event);
    // Accepted before the step is looked at: during progress and on the complete step Escape does
    // nothing, and the key does not travel on to a parent that might act on it.
    event->accept();
    if (c->step == ImportStep::selectFile)
        closeDesktopDialog(this);
    else if (c->step == ImportStep::confirm)
        c->previousStep();
}

// Makes the entire frame from the current state each time, so nothing from the previous step has
// to be cleaned up by hand. Widgets inside must not keep state that has to survive a step or a
// progress report.
void ZipImportDialog::build() {
    ZipImportController *c = importController();
    if (!c)
        return;
    QPointer<ZipImportDialog> self(this);
    // Must be read before the frame is replaced, since the focused widget may be part of the old
    // one. It also holds when nothing has the focus; that test comes first, so isAncestorOf() is
    // not given a null pointer.
    const bool hadFocus = !QApplication::focusWidget() || isAncestorOf(QApplication::focusWidget()) ||
                          QApplication::focusWidget() == this;
    auto *title = new QWidget;
    auto *titleBox = new QVBoxLayout(title);
    titleBox->setContentsMargins(0, 0, 0, 0);
    titleBox->setSpacing(2);
    titleBox->addWidget(importText(QStringLiteral("导入ZIP"), 16, 600, {}));
    // Left out during progress, where the view shows the same text under the ring. Here only a
    // successful end is coloured; a failure stays grey, and the complete view below shows it in
    // the error colour.
    if (!c->statusMessage.isEmpty() && c->step != ImportStep::progress) {
        const bool good = c->step == ImportStep::complete && c->result && c->result->success;
        auto *message = importText(c->statusMessage, 12, 400,
                                   good ? ImportColor([](const DesktopTheme &t) { return importGreen(t); }) : zipImportGrey(), 2);
        message->setObjectName(QStringLiteral("ZipImportHeaderMessage"));
        titleBox->addWidget(message);
    }
    auto *content = new QWidget;
    auto *contentBox = new QVBoxLayout(content);
    contentBox->setContentsMargins(0, 0, 0, 0);
    contentBox->setSpacing(16);
    // The first step has no indicator; it appears once an archive has been accepted.
    if (c->step != ImportStep::selectFile) {
        auto *steps = new ImportStepIndicator({.labels = {QStringLiteral("选择文件"), QStringLiteral("确认"), QStringLiteral("导入")},
                                               .circle = 28,
                                               .filledCurrent = true,
                                               .stretchLines = false,
                                               .connector = 40,
                                               .accent = zipImportAccent()});
        steps->setObjectName(QStringLiteral("ZipImportSteps"));
        // Four steps map onto three labels: confirm is index 1, while progress and complete are
        // both index 2. Index 0, "选择文件", is never current, because the indicator is absent at that
        // step.
        steps->setCurrent(c->step == ImportStep::confirm ? 1 : 2);
        contentBox->addWidget(steps);
    }
    contentBox->addWidget(buildContent());
    DesktopDialogFrameSettings s;
    s.titleView = title;
    s.icon = QStringLiteral("upload");
    s.iconColor = kImportAccentTeal; // the dialog's accent, not the theme's primary
    s.content = content;
    s.actions = buildFooter();
    s.width = dialogWidth;
    s.scrollable = true;
    s.maxHeight = 600;
    // Without the button while an import runs, and also at the end, where "完成" in the footer
    // closes the dialog.
    s.closeButton = !c->isImporting && c->step != ImportStep::complete;
    s.onClose = [self] {
        if (self)
            closeDesktopDialog(self);
    };
    auto *frame = new DesktopDialogFrame(std::move(s));
    // Tested first, because the settings above can ask for a frame without a close button.
    if (frame->closeButton())
        frame->closeButton()->setToolTip(QStringLiteral("关闭 (ESC)"));
    importReplaceFrame(this, _frame, frame);
    // Done after the swap, when the old focused widget can no longer hold the keyboard. Without it
    // Escape would stop reaching keyPressEvent() after a change of step. If another part of the
    // window had the focus, it is left there.
    if (hadFocus && isVisible())
        setFocus(Qt::OtherFocusReason);
}

// The switch has no default, so a compiler that checks enum switches can point out a step added
// later. The last return only serves a value outside the enum.
QWidget *ZipImportDialog::buildContent() {
    switch (importController()->step) {
    case ImportStep::selectFile:
        return buildSelectFileView();
    case ImportStep::confirm:
        return buildConfirmView();
    case ImportStep::progress:
        return buildProgressView();
    case ImportStep::complete:
        return buildCompleteView();
    }
    return new QWidget;
}

// Also the place where a failed choice ends up: the controller stays at this step and sets
// errorMessage, which is shown under the button so that another file can be picked.
QWidget *ZipImportDialog::buildSelectFileView() {
    ZipImportController *c = importController();
    QPointer<ZipImportController> guard(c);
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("ZipImportSelectFileView"));
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 8, 0, 8);
    box->setSpacing(16);
    box->addWidget(new ImportNoteBox(QStringLiteral("info"), QStringLiteral("选择之前导出的ZIP文件。导入时请确保数据格式兼容。"),
                                     zipImportAccent(), [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); }));
    auto *pick = new DesktopButton({.icon = QStringLiteral("folder"),
                                    .label = QStringLiteral("选择ZIP文件"),
                                    .style = zipImportPrimaryStyle,
                                    .onPressed = [guard] {
                                        // A button callback cannot co_await, so the task is
                                        // started and left to run by itself. Its outcome comes
                                        // back through the controller's fields, not through this
                                        // call.
                                        if (guard)
                                            fireAndForget(guard->selectZipFile());
                                    }});
    box->addWidget(pick, 0, Qt::AlignHCenter);
    if (c->errorMessage) {
        auto *error = new ImportNoteBox(QStringLiteral("circle-alert"), *c->errorMessage, zipImportError());
        error->setObjectName(QStringLiteral("ZipImportError"));
        box->addWidget(error);
    }
    return view;
}

QWidget *ZipImportDialog::buildConfirmView() {
    ZipImportController *c = importController();
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("ZipImportConfirmView"));
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    // The controller stores the manifest before it moves to this step, so the cards are normally
    // there. The test keeps the view from reading an empty optional, and the warning below is
    // shown either way.
    if (c->manifest) {
        box->addWidget(zipImportCard(QStringLiteral("📦 文件信息"),
                                     {zipImportInfoRow(QStringLiteral("导出版本"), c->manifest->version),
                                      zipImportInfoRow(QStringLiteral("导出时间"), c->manifest->getExportTimeString()),
                                      zipImportInfoRow(QStringLiteral("应用版本"), c->manifest->appVersion)}));
        // The summary is worded for the empty case too: an archive with all counts at 0 shows
        // "无数据" and not a blank card.
        box->addWidget(zipImportCard(QStringLiteral("📊 数据统计"), {importMutedText(c->getDataStatsSummary(), 13, 0)}));
        box->addWidget(zipImportCard(QStringLiteral("ℹ️ 导入说明"),
                                     {importText(QStringLiteral("导入时将自动合并数据："), 13, 600, {}),
                                      importMutedText(QStringLiteral("• 新增数据将直接创建"), 13, 0),
                                      importMutedText(QStringLiteral("• 已有数据将更新为最新版本"), 13, 0),
                                      importMutedText(QStringLiteral("• 通过mergeRows实现智能合并"), 13, 0)}));
    }
    box->addWidget(new ImportNoteBox(QStringLiteral("triangle-alert"), QStringLiteral("导入过程中请勿关闭应用"), zipImportError()));
    return view;
}

QWidget *ZipImportDialog::buildProgressView() {
    ZipImportController *c = importController();
    QPointer<ZipImportController> guard(c);
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("ZipImportProgressView"));
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 16, 0, 16);
    box->setSpacing(16);
    auto *ring = new ImportProgressRing(96, 8, zipImportAccent(),
                                        [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralLineColor(t, 0.12); });
    // Ring and text are given the same value, read once. A later progress report shows up through
    // updateView() and a new build, not by changing this ring.
    ring->setValue(c->progress);
    // Uses the export controller's formatting, so both dialogs write a percentage the same way;
    // that is what its header is included for here.
    ring->setCentreText(ZipExportController::percentText(c->progress));
    box->addWidget(ring, 0, Qt::AlignHCenter);
    auto *status = importText(c->statusMessage, 13, 400, {}, 2);
    status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(status);
    box->addWidget(new DesktopButton({.icon = QStringLiteral("x"),
                                      .label = QStringLiteral("取消导入"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::dangerButtonStyle(t); },
                                      .onPressed =
                                          [guard] {
                                              // Only asks for the cancel. This view remains, with
                                              // the controller's cancelling message, until
                                              // startImport() finishes and moves to the complete
                                              // step.
                                              if (guard)
                                                  guard->cancelImport();
                                          }}),
                   0, Qt::AlignHCenter);
    return view;
}

QWidget *ZipImportDialog::buildCompleteView() {
    ZipImportController *c = importController();
    // An import that ended in an exception leaves no result, and is shown as a failure like one
    // whose result reports no success.
    const bool good = c->result && c->result->success;
    const ImportColor ink = good ? ImportColor([](const DesktopTheme &t) { return importGreen(t); }) : zipImportError();
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("ZipImportCompleteView"));
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 12, 0, 12);
    box->setSpacing(12);
    box->addWidget(new ImportNoteBox(importIcon(good ? QStringLiteral("check") : QStringLiteral("x"), 32, ink), ink, 0.14), 0,
                   Qt::AlignHCenter);
    auto *status = importText(c->statusMessage, 14, 600, ink, 0);
    status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(status);
    // An import that stopped part way says what the space holds from it.
    if (c->result && c->result->stats.isNotEmpty())
        box->addWidget(zipImportCard(good ? QStringLiteral("导入统计") : QStringLiteral("已导入"),
                                     {importMutedText(c->getImportResultSummary(), 13, 0)}));
    return view;
}

// Chooses the buttons from the same step as buildContent(), so both must be extended together when
// a step is added.
QList<QWidget *> ZipImportDialog::buildFooter() {
    ZipImportController *c = importController();
    QPointer<ZipImportDialog> self(this);
    QPointer<ZipImportController> guard(c);
    auto secondary = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
    // Shared by the cancel and finish buttons, each holding its own copy. The guarded pointer
    // makes a press after the dialog is gone do nothing.
    auto close = [self] {
        if (self)
            closeDesktopDialog(self);
    };
    switch (c->step) {
    case ImportStep::selectFile:
        return {new DesktopButton({.label = QStringLiteral("取消"), .style = secondary, .onPressed = close})};
    case ImportStep::confirm:
        return {new DesktopButton({.label = QStringLiteral("上一步"),
                                   .style = secondary,
                                   .onPressed =
                                       [guard] {
                                           if (guard)
                                               guard->previousStep();
                                       }}),
                new DesktopButton({.icon = QStringLiteral("download"),
                                   .label = QStringLiteral("开始导入"),
                                   .style = zipImportPrimaryStyle,
                                   .onPressed =
                                       [guard] {
                                           if (guard)
                                               fireAndForget(guard->startImport());
                                       }})};
    // No footer during the import: its cancel button is part of the progress view, and closing is
    // not offered.
    case ImportStep::progress:
        return {};
    case ImportStep::complete:
        return {new DesktopButton({.label = QStringLiteral("完成"), .style = zipImportPrimaryStyle, .onPressed = close})};
    }
    return {};
}

} // namespace zorv
