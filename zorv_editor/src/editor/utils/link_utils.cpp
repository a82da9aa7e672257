/*
 * Finds the link under the mouse pointer and serves the card shown for it: placing the card and
 * opening, copying or editing the link. Everything starts from the controller's hoverPosition; the
 * three actions read the link first and then clear that position, so the next build yields no
 * card. Opening passes through classify, and answers from host dialogs arrive in callbacks that
 * test the controller's alive token before touching it.
 */
#include "zorv_editor/editor/utils/link_utils.h"

#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "zorvline_shared/log_util.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zorv::editor {

std::optional<BlockLink> LinkUtils::hoverLink(const ZorvEditController &controller) {
    const auto &hover = controller.cursorState.hoverPosition;
    if (!hover || !hover->block || !hover->textPosition)
        return std::nullopt;
    return hover->block->getLink(*hover->textPosition);
}

// The block reports its caret rectangle in its own coordinates, and this moves it to view
// coordinates. With top padding 10, block top 300 and scroll offset 250, the vertical shift is 10
// + 300 - 250 + 2 = 62.
std::optional<QRectF> LinkUtils::getHoverLinkStartCursorRect(const ZorvEditController &controller, const BlockLink &link) {
    if (!link.block)
        return std::nullopt;
    const auto rect = link.block->getCursorRect(TextPosition{link.offset, TextAffinity::downstream});
    if (!rect)
        return std::nullopt;
    const QMarginsF padding = controller.padding();
    return rect->translated(padding.left(), padding.top() + link.block->top - controller.scrollOffset() + 2);
}

std::vector<PopupPositionWidget> LinkUtils::buildLinkFloatWidgets(const ZorvEditController &controller) {
    const auto link = hoverLink(controller);
    if (!link)
        return {};
    const auto rect = getHoverLinkStartCursorRect(controller, *link);
    if (!rect)
        return {};
    PopupPositionWidget card;
    card.key = kCardKey;
    card.left = rect->left();
    // The card's lower edge lies on the link's top, so it opens above the link: a card 40 high
    // over a link at y 200 starts at 160.
    card.bottom = rect->top();
    card.width = kCardWidth;
    card.height = kCardHeight;
    card.layer = 0;
    card.keepInside = true;
    card.child = link->url;
    return {card};
}

// A scheme is required: text without one is refused, http, https and mailto open directly, and
// another valid scheme such as ftp needs the user's consent first.
LinkOpening LinkUtils::classify(const QString &url) {
    if (url.trimmed().isEmpty())
        return LinkOpening::refuse;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return LinkOpening::refuse;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return LinkOpening::open;
    return LinkOpening::ask;
}

void LinkUtils::openLink(ZorvEditController &controller, const QString &url) {
    const LinkOpening opening = classify(url);
    if (opening == LinkOpening::refuse) {
        LogUtil::print(QStringLiteral("[ZorvEdit] not a link address: ") + url.left(200));
        return;
    }
    EditHost *host = controller.host("open link");
    if (!host)
        return;
    const QUrl parsed(url, QUrl::StrictMode);
    if (opening == LinkOpening::open) {
        host->openUrl(parsed);
        return;
    }
    // The answer may come after the controller is gone, and the callback holds it by reference, so
    // the token is tested before the controller is used. The host is asked for again instead of
    // being kept from before the question.
    std::weak_ptr<int> alive = controller.aliveToken();
    host->confirmOpenLink(parsed, [&controller, alive, parsed](bool agreed) {
        if (!agreed || alive.expired())
            return;
        if (EditHost *again = controller.host("open link"))
            again->openUrl(parsed);
    });
}

void LinkUtils::openHoverLink(ZorvEditController &controller) {
    const auto link = hoverLink(controller);
    // The address is copied out before the reset below, because hoverLink reads hoverPosition.
    // Without a hovered link it is empty, and openLink refuses it with a log line.
    const QString url = link ? link->url : QString();
    controller.cursorState.hoverPosition.reset();
    controller.updateWidgetState();
    openLink(controller, url);
}

void LinkUtils::copyHoverLink(ZorvEditController &controller) {
    const auto link = hoverLink(controller);
    const QString url = link ? link->url : QString();
    controller.cursorState.hoverPosition.reset();
    controller.updateWidgetState();
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(url);
}

void LinkUtils::editHoverLink(YsEditController &controller) {
    const auto link = hoverLink(controller);
    controller.cursorState.hoverPosition.reset();
    controller.updateWidgetState();
    if (!link || !link->block)
        return;
    EditHost *host = controller.host("edit link");
    if (!host)
        return;
    // The run is found again by its place and address when the dialog closes: the document
    // may have changed meanwhile.
    const int index = controller.blockManager.indexOfBlockByBlock(*link->block);
    const int start = link->offset;
    // The range is half-open: a link at offset 5 with length 4 covers 5 to 9.
    const int end = link->offset + link->length;
    const QString oldUrl = link->url;
    LinkDialog dialog;
    dialog.title = QStringLiteral("编辑链接");
    dialog.initial = LinkInput{link->text, link->url};
    dialog.hintsFromValues = true;
    std::weak_ptr<int> alive = controller.aliveToken();
    host->askLink(dialog, [&controller, alive, index, start, end, oldUrl](std::optional<LinkInput> edited) {
        if (!edited || alive.expired())
            return;
        if (controller.ysTree().replaceLink(index, start, end, oldUrl, edited->text, edited->url))
            controller.record();
    });
}

} // namespace zorv::editor
