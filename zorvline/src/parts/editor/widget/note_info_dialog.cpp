/*
 * Takes a snapshot of a note's details and shows it in a dialog. NoteInfoFields::of() copies the
 * values out of the controller, buildNoteInfoCard() lays them out as text lines inside a dialog
 * frame, and showNoteInfoDialog() hands that builder to the dialog host and waits for it. Since
 * the card works from copies, it does not follow later changes to the note.
 */
#include "parts/editor/widget/note_info_dialog.h"

#include "core/utils/zorv_date_utils.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/editor/base/zorv_note_controller.h"
#include "parts/editor/provider/note_item_provider.h"
#include "parts/editor/richtext/rich_text_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

namespace zorv {

NoteInfoFields NoteInfoFields::of(const ZorvNoteController &controller) {
    NoteInfoFields f;
    f.name = controller.noteTitle();
    f.uuid = controller.noteId();
    // A note without content counts as length 0 and is shown as "0.00kb".
    f.contentLength = controller.noteContent().value_or(QString()).size();
    f.createTime = controller.createTime();
    f.updateTime = controller.updateTime();
    return f;
}

QString NoteInfoFields::sizeText(qsizetype length) {
    // The cast to double keeps the fraction: 1536 gives "1.50kb", where integer division would
    // lose the half.
    return QString::number(double(length) / 1024.0, 'f', 2) + QStringLiteral("kb");
}

QString NoteInfoFields::timeText(const std::optional<Moment> &time) {
    if (!time)
        return QStringLiteral("--");
    return ZorvDateUtils::getDateTimeString(*time);
}

namespace {

QLabel *noteInfoLine(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

QWidget *buildNoteInfoCard(const NoteInfoFields &fields) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("NoteInfoContent"));
    // 320 wide, narrower in a small window (its lines wrap).
    content->setMaximumWidth(320);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(noteInfoLine(QStringLiteral("笔记名称：") + fields.name, content));
    auto *uuidRow = new QHBoxLayout;
    uuidRow->setSpacing(4);
    auto *uuid = noteInfoLine(QStringLiteral("笔记UUID：") + fields.uuid, content);
    uuid->setObjectName(QStringLiteral("NoteInfoUuid"));
    uuid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stretch 1 gives the uuid all the spare width and leaves the copy button at its own size.
    uuidRow->addWidget(uuid, 1);
    DesktopButton::Settings copy;
    copy.icon = QStringLiteral("copy");
    copy.iconSize = 18;
    copy.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
    // The handler runs long after this function has returned, when the fields reference may be
    // dead, so it holds its own copy of the uuid.
    const QString uuidText = fields.uuid;
    auto *copyButton = new DesktopButton(std::move(copy), content);
    copyButton->setObjectName(QStringLiteral("NoteInfoCopyUuid"));
    QPointer<QWidget> where(content);
    copyButton->setOnPressed([uuidText, where] {
        QGuiApplication::clipboard()->setText(uuidText);
        showRichTextToast(QStringLiteral("UUID已复制"), where);
    });
    uuidRow->addWidget(copyButton, 0, Qt::AlignVCenter);
    column->addLayout(uuidRow);
    column->addWidget(noteInfoLine(QStringLiteral("笔记大小：") + NoteInfoFields::sizeText(fields.contentLength), content));
    column->addWidget(noteInfoLine(QStringLiteral("笔记创建时间：") + NoteInfoFields::timeText(fields.createTime), content));
    column->addWidget(noteInfoLine(QStringLiteral("笔记修改时间：") + NoteInfoFields::timeText(fields.updateTime), content));

    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("详情信息");
    s.content = content;
    // 356 in all, which leaves 36 beyond the content's maximum width of 320.
    s.width = 320 + 36;
    // Both buttons do the same: the dialog only shows data, so confirming and cancelling just
    // close it.
    for (const QString &text : {QStringLiteral("取消"), QStringLiteral("确定")}) {
        DesktopButton::Settings b;
        b.label = text;
        b.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
        auto *button = new DesktopButton(std::move(b));
        // The handler needs a pointer to its own button, so it is set after construction and not
        // through the settings.
        QPointer<DesktopButton> self(button);
        button->setOnPressed([self] {
            if (self)
                closeDesktopDialog(self);
        });
        s.actions.push_back(button);
    }
    auto *frame = new DesktopDialogFrame(std::move(s));
    frame->setObjectName(QStringLiteral("NoteInfoDialog"));
    return frame;
}

// The fields are taken by value because a coroutine's parameters are copied into its frame; a
// reference could dangle while the dialog is open.
QCoro::Task<> showNoteInfoDialog(QWidget *context, NoteInfoFields fields) {
    // Named: g++ 12 destroys a lambda written inside a co_await expression twice, and with it
    // the references its copy of the fields holds (the note's own uuid text).
    std::function<QWidget *()> builder = [fields] { return buildNoteInfoCard(fields); };
    co_await showDesktopDialog(context, builder);
}

} // namespace zorv
