/*
 * Builds the popup menu of actions for a downloaded chat file and reports which one was picked.
 * One function lists the actions for a kind and so fixes the menu order, another gives an action's
 * icon, label and group, and show() joins the two, drawing a divider where the group changes. An
 * action travels through the menu as its integer value and is cast back from the QVariant that the
 * menu returns.
 */
#include "features/ai/ui/chat_message_bubble/file_action_menu.h"

#include "kit/desktop/desktop_menu.h"

#include <QPointer>

namespace zorv {

FileActionConfig FileActionMenu::configOf(FileAction action) {
    switch (action) {
    case FileAction::read:
        return {QStringLiteral("scroll-text"), QStringLiteral("阅读文件"), 1};
    case FileAction::saveToNote:
        return {QStringLiteral("file-plus"), QStringLiteral("存到笔记"), 1};
    case FileAction::saveToLocal:
        return {QStringLiteral("download"), QStringLiteral("保存到本地"), 2};
    case FileAction::openWithSystem:
        return {QStringLiteral("external-link"), QStringLiteral("用系统应用打开"), 2};
    case FileAction::openDirectory:
        return {QStringLiteral("folder-open"), QStringLiteral("打开所在目录"), 2};
    case FileAction::copyPath:
        return {QStringLiteral("copy"), QStringLiteral("复制文件路径"), 3};
    case FileAction::share:
        break;
    }
    // share leaves the switch by break and takes this return, so the function also ends with a
    // value after the last case.
    return {QStringLiteral("share-2"), QStringLiteral("分享文件"), 3};
}

QList<FileAction> FileActionMenu::_getAvailableActions(const QString &kind) {
    QList<FileAction> actions;
    // An image can be read but not saved to a note; a kind named in neither test, such as "audio",
    // gets just the four actions added below.
    if (kind == u"markdown" || kind == u"image" || kind == u"other")
        actions << FileAction::read;
    if (kind == u"markdown" || kind == u"other")
        actions << FileAction::saveToNote;
    actions << FileAction::saveToLocal << FileAction::openWithSystem << FileAction::openDirectory << FileAction::copyPath;
    return actions;
}

QCoro::Task<std::optional<FileAction>> FileActionMenu::show(QWidget *context, QString kind) {
    QList<DesktopPopupMenuEntry> entries;
    std::optional<int> lastGroup;
    for (FileAction action : _getAvailableActions(kind)) {
        const FileActionConfig config = configOf(action);
        // For "markdown" the groups run 1, 1, 2, 2, 2, 3, which gives two dividers. lastGroup is
        // empty at the first entry, so the menu never starts with one.
        if (lastGroup && *lastGroup != config.group)
            entries << desktopPopupMenuDivider(1);
        lastGroup = config.group;
        entries << desktopPopupMenuItem(config.icon, config.label, int(action));
    }
    DesktopMenuConstraints constraints;
    constraints.minWidth = 200;
    // Anchored to the whole overlay: the menu opens at the window's top left corner.
    const DesktopMenuPosition overlay{0, 0, 0, 0};
    const QVariant chosen = co_await showDesktopMenu(context, entries, overlay, constraints);
    // Dismissal has to be tested before the conversion: toInt() on an invalid QVariant gives 0,
    // which is also the value of FileAction::read.
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return FileAction(chosen.toInt());
}

} // namespace zorv
