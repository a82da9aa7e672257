/*
 * Builds the widgets the Markdown import screens show: the dialog frame, the pick buttons, the
 * empty state, the file list, the progress step and the completed step. Each function makes a new
 * widget tree from its arguments and returns it without a parent, so the caller has to place it in
 * a layout or a dialog that takes it over. Nothing is kept here between calls: counts, names and
 * logs are read once while building, so newer values need another call. Colours mostly travel as
 * functions of the theme, and the object names give outside code a way to find the parts.
 */
#include "parts/import/markdown/markdown_import_steps.h"

#include "parts/import/widgets/import_widgets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Gives a function of the theme, not a colour, so one value can go to several widgets and each
// gets the error colour of the theme it passes in.
ImportColor markdownStepsRed() {
    return [](const DesktopTheme &t) { return t.error; };
}

ImportColor markdownStepsGreen() {
    return [](const DesktopTheme &t) { return importGreen(t); };
}

// The list has the stretch and a floor of 60, so it takes the panel's spare height yet stays
// readable in a low window. Its row count is passed apart from its rows, so both have to come from
// the same `logs`.
QWidget *markdownStepsLogPanel(const QString &title, const QStringList &logs) {
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    box->addWidget(importText(title, 13, 600, {}));
    auto *list = new ImportLogList(11, true);
    list->setObjectName(QStringLiteral("MarkdownImportLog"));
    list->setRows(int(logs.size()), importMarkedRows(logs));
    list->setMinimumHeight(60);
    box->addWidget(list, 1);
    auto *panel = new ImportPanel(w, QMarginsF(10, 10, 10, 10));
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return panel;
}

// One column of the result: icon, number and label in a single colour. The side margins of 12 add
// to the caller's spacing of 24, so the contents of two neighbouring columns stand at least 12 +
// 24 + 12 = 48 apart.
QWidget *markdownStepsCounter(const QString &icon, int value, const QString &label, ImportColor color) {
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(12, 0, 12, 0);
    box->setSpacing(2);
    box->addWidget(importIcon(icon, 22, color), 0, Qt::AlignHCenter);
    // The icon is centred by its layout cell, but the two texts fill the column's width and so
    // need their own alignment to be centred.
    auto *n = importText(QString::number(value), 22, 700, color);
    n->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(n);
    auto *l = importText(label, 12, 400, color);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(l);
    return w;
}

} // namespace

// The widgets inside `settings` are passed on to the frame as they are, so a settings value serves
// for one frame only. Content scrolls when the height is low, whatever the caller asks for.
DesktopDialogFrame *markdownImportFrame(MarkdownImportFrameSettings settings, std::function<void()> onClose) {
    DesktopDialogFrameSettings s;
    s.titleView = new DesktopDialogSubtitleTitle(settings.title, settings.subtitle, settings.beside);
    s.icon = settings.icon;
    s.content = settings.content;
    s.actions = settings.actions;
    s.width = settings.width;
    s.height = settings.height;
    s.scrollWhenLow = true;
    s.closeButton = settings.closeButton;
    s.onClose = std::move(onClose);
    return new DesktopDialogFrame(std::move(s));
}

// A `currentFile` that is not set leaves out the spinner row altogether; one set to an empty
// string still shows the row, with no name after the prefix.
QWidget *markdownImportProgressStep(int done, int total, const std::optional<QString> &currentFile, const QStringList &logs) {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("MarkdownImportProgress"));
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(importText(QStringLiteral("导入进度"), 13, 600, {}));
    head->addStretch(1);
    head->addWidget(importMutedText(QString::number(done) + u'/' + QString::number(total), 13));
    box->addLayout(head);
    auto *bar = new ImportProgressBar([](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); },
                                      [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralLineColor(t, 0.12); });
    // The cast comes before the division, so 3 of 8 gives 0.375 where integers would give 0. A
    // total of 0 shows an empty bar and is never divided by.
    bar->setValue(total > 0 ? double(done) / total : 0);
    box->addWidget(bar);
    if (currentFile) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new ImportSpinner(14, [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); }));
        line->addWidget(importText(QStringLiteral("正在处理: ") + *currentFile, 13, 400, {}), 1);
        auto *current = new ImportNoteBox(row, [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); });
        current->setObjectName(QStringLiteral("MarkdownImportCurrentFile"));
        box->addWidget(current);
    }
    // The only stretched item of the column, so extra height goes to the log while the bar and the
    // current file keep theirs.
    box->addWidget(markdownStepsLogPanel(QStringLiteral("导入日志"), logs), 1);
    return view;
}

// `stopped` counts by being set, not by its text: it turns the badge red, changes the headline and
// adds the reason above the counters. Whether failures are listed depends on `failCount` alone, so
// a stopped run can show both boxes and names passed with a count of 0 are not shown.
QWidget *markdownImportCompletedStep(int successCount, int failCount, const QStringList &failedNames,
                                     const QStringList &logs, const QString &failedTitle,
                                     const std::optional<QString> &stopped) {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("MarkdownImportCompleted"));
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    const ImportColor badge = stopped ? markdownStepsRed() : markdownStepsGreen();
    box->addWidget(new ImportNoteBox(importIcon(stopped ? QStringLiteral("x") : QStringLiteral("check"), 28, badge), badge, 0.14), 0,
                   Qt::AlignHCenter);
    auto *done = importText(stopped ? QStringLiteral("导入未完成") : QStringLiteral("导入完成！"), 16, 600, {});
    done->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(done);
    if (stopped) {
        auto *why = new ImportNoteBox(QStringLiteral("circle-alert"), *stopped, markdownStepsRed());
        why->setObjectName(QStringLiteral("MarkdownImportStopped"));
        box->addWidget(why);
    }
    auto *counters = new QHBoxLayout;
    counters->setSpacing(24);
    counters->addStretch(1);
    counters->addWidget(markdownStepsCounter(QStringLiteral("circle-check"), successCount, QStringLiteral("成功"), markdownStepsGreen()));
    counters->addWidget(markdownStepsCounter(QStringLiteral("circle-x"), failCount, QStringLiteral("失败"), markdownStepsRed()));
    counters->addStretch(1);
    box->addLayout(counters);
    if (failCount > 0) {
        auto *list = new QWidget;
        auto *lines = new QVBoxLayout(list);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(3);
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(importIcon(QStringLiteral("triangle-alert"), 16, markdownStepsRed()));
        head->addWidget(importText(failedTitle, 13, 600, markdownStepsRed()), 1);
        lines->addLayout(head);
        // At most three names are listed, and `mid` accepts a shorter list. The remainder is
        // worked out from `failCount`, not from the names: 5 failures give three names and a line
        // for 2 more, exactly 3 give no such line. The two arguments therefore have to describe
        // the same failures.
        for (const QString &name : failedNames.mid(0, 3))
            lines->addWidget(importText(QStringLiteral("• ") + name, 12, 400, markdownStepsRed()));
        if (failCount > 3)
            lines->addWidget(importText(QStringLiteral("...还有 ") + QString::number(failCount - 3) + QStringLiteral(" 个"), 12, 400,
                                        markdownStepsRed()));
        auto *failed = new ImportNoteBox(list, markdownStepsRed());
        failed->setObjectName(QStringLiteral("MarkdownImportFailed"));
        box->addWidget(failed);
    }
    box->addWidget(markdownStepsLogPanel(QStringLiteral("详细日志"), logs), 1);
    return view;
}

// While `busy`, both buttons are built with an empty handler and the callbacks are dropped when
// this returns, so ending the busy state means building the buttons again. Equal stretch and
// expanding width let the two share the row.
QWidget *markdownImportPickButtons(std::function<void()> pickFiles, std::function<void()> pickFolder, bool busy) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Captures nothing and works from the theme it is given, so both buttons can hold a copy of
    // it.
    auto outlined = [](const DesktopTheme &t) {
        DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
        s.borderWidth = 1;
        s.borderColor = stateColorAll(DesktopLayoutTokens::neutralLineColor(t, 0.2));
        return s;
    };
    auto *files = new DesktopButton({.icon = QStringLiteral("file"), .label = QStringLiteral("选择文件"), .style = outlined,
                                     .onPressed = busy ? std::function<void()>() : std::move(pickFiles)});
    auto *folder = new DesktopButton({.icon = QStringLiteral("folder-open"), .label = QStringLiteral("选择文件夹"), .style = outlined,
                                      .onPressed = busy ? std::function<void()>() : std::move(pickFolder)});
    files->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    folder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(files, 1);
    row->addWidget(folder, 1);
    return w;
}

// Equal stretches above and below keep the icon and text in the middle. The size policy matches
// that of the panel from markdownImportScrollList, so either can fill the same place in a layout.
QWidget *markdownImportEmptyState() {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("MarkdownImportEmpty"));
    auto *box = new QVBoxLayout(w);
    box->addStretch(1);
    box->addWidget(importIcon(QStringLiteral("archive"), 40, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralFaintColor(t); }),
                   0, Qt::AlignHCenter);
    auto *t = importMutedText(QStringLiteral("暂无文件"), 13);
    t->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(t);
    box->addStretch(1);
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return w;
}

// Takes over the row widgets and stacks them in the order given, with a divider before each row
// but the first: 3 rows get 2 dividers, and an empty list gives an empty panel.
QWidget *markdownImportScrollList(QList<QWidget *> rows) {
    auto *inner = new QWidget;
    auto *box = new QVBoxLayout(inner);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            // A plain widget does not paint its palette's background unless told to, so without
            // this the divider would be an invisible gap. Its colour is read from the current
            // theme once, when the list is built.
            divider->setAutoFillBackground(true);
            QPalette p = divider->palette();
            p.setColor(QPalette::Window, DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.1));
            divider->setPalette(p);
            box->addWidget(divider);
        }
        box->addWidget(rows[i]);
    }
    // Holds the rows at the top when they are too few to fill the view.
    box->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("MarkdownImportList"));
    // The inner widget follows the width of the view, so rows are laid out to fit; with the
    // horizontal bar off, a row that cannot shrink that far is cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after `setWidget`, which turns background filling on for the widget it is given.
    // With both fills off, the panel behind shows through.
    inner->setAutoFillBackground(false);
    auto *panel = new ImportPanel(scroll, QMarginsF(1, 1, 1, 1));
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return panel;
}

// `primary` is captured by value because the style function outlives this call.
DesktopButton *markdownImportButton(const QString &label, std::function<void()> onPressed, bool primary) {
    return new DesktopButton({.label = label,
                              .style =
                                  [primary](const DesktopTheme &t) {
                                      return primary ? DesktopLayoutTokens::primaryButtonStyle(t)
                                                     : DesktopLayoutTokens::secondaryButtonStyle(t);
                                  },
                              .onPressed = std::move(onPressed)});
}

} // namespace zorv
