/*
 * Builds the entries of an object block's menu and turns a chosen entry back into a callback. The
 * link between the two halves is the entry's value string: objectMoreMenuEntries() writes the enum
 * number and an optional argument into it, and dispatchObjectMenuSelection() splits it at the
 * colons and calls the matching handler in the settings. Both sides must therefore change together
 * when a format changes.
 */
#include "widgets/object/object_block_toolbar.h"

namespace zorv::richtext {

namespace {

EditorPopupMenuEntry menuItem(QString value, QString icon, QString label, bool enabled = true, bool selected = false,
                              bool destructive = false) {
    EditorPopupMenuEntry entry;
    entry.value = std::move(value);
    entry.content.icon = std::move(icon);
    entry.content.label = std::move(label);
    entry.content.enabled = enabled;
    entry.content.selected = selected;
    entry.content.destructive = destructive;
    return entry;
}

// Encodes an action as "action:<n>", or "action:<n>:<value>" when a value is given. The test is
// for a null string, not an empty one, so an empty non-null value would still add the colon.
// Values must not contain a colon, since the dispatcher reads just the part after the second one.
QString actionValue(ObjectBlockAction action, const QString &value = {}) {
    QString out = QStringLiteral("action:%1").arg(int(action));
    if (!value.isNull())
        out += QLatin1Char(':') + value;
    return out;
}

} // namespace

std::vector<EditorPopupMenuEntry> objectMoreMenuEntries(const ObjectBlockToolbarSettings &s) {
    std::vector<EditorPopupMenuEntry> items;
    // Anything that is not an image gets the video word here, but the word is used only in
    // branches that require an image or a video.
    const QString kind = s.isImage ? QStringLiteral("图片") : QStringLiteral("视频");
    // Adds a divider only after earlier entries, so the menu does not open with one when the
    // preceding sections are absent.
    auto group = [&items] {
        if (!items.empty())
            items.push_back(EditorPopupMenuEntry::divider());
    };
    // These entries do not depend on editable, so a read-only image or video can still offer them.
    if (s.onMediaResourceAction && (s.isImage || s.isVideo)) {
        items.push_back(menuItem(QStringLiteral("media:%1").arg(int(MediaResourceAction::openPath)),
                                 QStringLiteral("folder_open_outlined"), QStringLiteral("打开") + kind + QStringLiteral("路径")));
        items.push_back(menuItem(QStringLiteral("media:%1").arg(int(MediaResourceAction::copyPath)),
                                 QStringLiteral("content_copy_outlined"), QStringLiteral("复制") + kind + QStringLiteral("路径")));
        if (s.isImage)
            items.push_back(menuItem(QStringLiteral("media:%1").arg(int(MediaResourceAction::copyImage)),
                                     QStringLiteral("image_outlined"), QStringLiteral("复制内存图片")));
    }
    // Duplication is offered for editable blocks of other kinds, videos included, but not for
    // images.
    if (s.editable && !s.isImage) {
        group();
        items.push_back(menuItem(actionValue(ObjectBlockAction::duplicate), QStringLiteral("copy_all_outlined"),
                                 QStringLiteral("创建块副本")));
    }
    if (s.editable) {
        group();
        // The move entries stay in the menu at the ends of the document; the canMove checks only
        // decide whether they are enabled.
        items.push_back(menuItem(actionValue(ObjectBlockAction::moveUp), QStringLiteral("arrow_upward"), QStringLiteral("上移块"),
                                 BlockDragHandleSpec::canMoveUp(s.blockCount, s.blockIndex, s.editable)));
        items.push_back(menuItem(actionValue(ObjectBlockAction::moveDown), QStringLiteral("arrow_downward"),
                                 QStringLiteral("下移块"),
                                 BlockDragHandleSpec::canMoveDown(s.blockCount, s.blockIndex, s.editable)));
    }
    if (s.editable && (s.isImage || s.isVideo)) {
        group();
        if (s.isImage && s.onEditImageDescription) {
            items.push_back(menuItem(QStringLiteral("editImageDescription"), QStringLiteral("closed_caption_outlined"),
                                     QStringLiteral("修改图片描述")));
            // Added only together with the description entry, so that the alignments below do not
            // get two dividers in a row.
            items.push_back(EditorPopupMenuEntry::divider());
        }
        const struct {
            const char *value;
            const char *icon;
            QString label;
        } alignments[] = {{"left", "format_align_left", kind + QStringLiteral("左对齐")},
                          {"center", "format_align_center", kind + QStringLiteral("居中")},
                          {"right", "format_align_right", kind + QStringLiteral("右对齐")}};
        for (const auto &a : alignments) {
            // The current alignment is shown selected and disabled, since choosing it again would
            // change nothing. Without a stored alignment the comparison is false for all three, so
            // they are all enabled.
            const bool current = s.alignment == QLatin1String(a.value);
            items.push_back(menuItem(actionValue(ObjectBlockAction::setImageBlockAlignment, QLatin1String(a.value)),
                                     QLatin1String(a.icon), a.label, !current, current));
        }
        // No value is passed, so the string has only two parts and the dispatcher leaves
        // intent.value at its default; that is what tells clearing apart from setting. Enabled
        // only while an alignment is stored.
        items.push_back(menuItem(actionValue(ObjectBlockAction::setImageBlockAlignment), QStringLiteral("format_clear"),
                                 QStringLiteral("清除") + kind + QStringLiteral("对齐"), s.alignment.has_value()));
        items.push_back(EditorPopupMenuEntry::divider());
        // The width travels as text and becomes a number in the dispatcher: "240" arrives as 240.0
        // in intent.value.
        items.push_back(menuItem(actionValue(ObjectBlockAction::setImageDisplayWidth, QStringLiteral("240")),
                                 QStringLiteral("photo_size_select_small"), kind + QStringLiteral("宽度：小")));
        items.push_back(menuItem(actionValue(ObjectBlockAction::setImageDisplayWidth, QStringLiteral("360")),
                                 QStringLiteral("photo_size_select_large"), kind + QStringLiteral("宽度：中")));
        items.push_back(menuItem(actionValue(ObjectBlockAction::setImageDisplayWidth, QStringLiteral("520")),
                                 QStringLiteral("fit_screen"), kind + QStringLiteral("宽度：大")));
        items.push_back(EditorPopupMenuEntry::divider());
        items.push_back(menuItem(actionValue(ObjectBlockAction::resetImageSize), QStringLiteral("restart_alt"),
                                 QStringLiteral("重置") + kind + QStringLiteral("尺寸")));
    }
    if (s.editable) {
        group();
        items.push_back(menuItem(actionValue(ObjectBlockAction::delete_), QStringLiteral("delete_outlined"),
                                 QStringLiteral("删除块"), true, false, true));
    }
    return items;
}

// Handlers are optional: a choice whose callback is empty is dropped. The settings should describe
// the same block as when the menu was built, because the block index comes from them and not from
// the value.
void dispatchObjectMenuSelection(const ObjectBlockToolbarSettings &s, const QString &value) {
    // For example, "action:<n>:center" gives three parts and "media:<n>" two, while
    // "editImageDescription" stays whole and is compared as a full string.
    const QStringList parts = value.split(QLatin1Char(':'));
    if (parts.value(0) == QLatin1String("action") && parts.size() >= 2) {
        if (!s.onObjectAction)
            return;
        ObjectBlockActionIntent intent;
        intent.action = ObjectBlockAction(parts[1].toInt());
        intent.blockIndex = s.blockIndex;
        if (parts.size() >= 3) {
            // Only the display width carries a number; other arguments, such as "left", are passed
            // on as text.
            if (intent.action == ObjectBlockAction::setImageDisplayWidth)
                intent.value = parts[2].toDouble();
            else
                intent.value = parts[2];
        }
        s.onObjectAction(intent);
    } else if (value == QLatin1String("editImageDescription")) {
        if (s.onEditImageDescription)
            s.onEditImageDescription();
    } else if (parts.value(0) == QLatin1String("media") && parts.size() == 2) {
        if (s.onMediaResourceAction)
            s.onMediaResourceAction(MediaResourceAction(parts[1].toInt()));
    }
}

} // namespace zorv::richtext
