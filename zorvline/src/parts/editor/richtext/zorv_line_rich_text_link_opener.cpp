/*
 * Turns a link's text into an http or https address and hands it to a launcher, trying two launch
 * modes in turn. `open` runs the sequence: `normalize` filters the text, `launch` calls the
 * injected launcher or the desktop's handler, and each failure is both shown to the user and
 * logged with the document position. The object keeps no state between calls, which lets the hosts
 * share one constant instance.
 */
#include "parts/editor/richtext/zorv_line_rich_text_link_opener.h"

#include "zorv_richtext/document_position.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "zorvline_shared/log_util.h"

#include <QDesktopServices>

namespace zorv {
namespace {

// Only for log lines; a null position is legal and is written as "null".
QString linkOpenerPositionText(const richtext::DocumentPosition *position) {
    if (!position)
        return QStringLiteral("null");
    return QStringLiteral("DocumentPosition(blockId: ") + position->blockId + QStringLiteral(", blockIndex: ") +
           QString::number(position->blockIndex) + QStringLiteral(", offset: ") + QString::number(position->offset) +
           u')';
}

// The gate that keeps other schemes, such as "file" or "mailto", from the launcher. An address
// without a host is refused too.
std::optional<QUrl> validHttpUri(const std::optional<QUrl> &url) {
    if (!url)
        return std::nullopt;
    const QString scheme = url->scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return std::nullopt;
    if (url->host().trimmed().isEmpty())
        return std::nullopt;
    if (url->scheme() == scheme)
        return url;
    QUrl lowered = *url;
    lowered.setScheme(scheme);
    return lowered;
}

// Strict mode makes malformed text invalid where the default mode would try to repair it.
std::optional<QUrl> parsedLink(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

ZorvLineRichTextLinkOpener::ZorvLineRichTextLinkOpener(Launcher launcher, Notify notify)
    : _launcher(std::move(launcher)), _notify(std::move(notify)) {}

// Built on the first call with neither launcher nor notifier, so it uses the desktop's handler and
// the toast.
const ZorvLineRichTextLinkOpener &ZorvLineRichTextLinkOpener::shared() {
    static const ZorvLineRichTextLinkOpener opener;
    return opener;
}

std::optional<QUrl> ZorvLineRichTextLinkOpener::normalize(const QString &linkText) {
    const QString trimmed = linkText.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // "//host/page" has no scheme of its own and gets "https:" in front.
    const QString candidate = trimmed.startsWith(QStringLiteral("//")) ? QStringLiteral("https:") + trimmed : trimmed;
    std::optional<QUrl> url = parsedLink(candidate);
    if (!url)
        return std::nullopt;
    if (url->scheme().isEmpty())
        url = parsedLink(QStringLiteral("https://") + trimmed);
    return validHttpUri(url);
}

bool ZorvLineRichTextLinkOpener::launch(const QUrl &url, LaunchMode mode) const {
    if (_launcher)
        return _launcher(url, mode);
    // The desktop's handler is both the external application and the default.
    return QDesktopServices::openUrl(url);
}

// A notifier that throws a standard exception is only logged, so that `open` can still write its
// own log line and return false.
void ZorvLineRichTextLinkOpener::notifyFailure(const QString &text) const {
    try {
        if (_notify) {
            _notify(text);
            return;
        }
        showRichTextToast(text);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("富文本链接失败提示显示异常: ") + QString::fromUtf8(e.what()));
    }
}

bool ZorvLineRichTextLinkOpener::open(const QString &linkText,
                                      const richtext::DocumentPosition *position) const {
    const std::optional<QUrl> url = normalize(linkText);
    if (!url) {
        notifyFailure(QStringLiteral("链接地址无效"));
        LogUtil::print(QStringLiteral("富文本链接地址无效: \"") + linkText + QStringLiteral("\", position: ") +
                       linkOpenerPositionText(position));
        return false;
    }
    // Made before the launch so that both failure paths below can log it.
    const QString address = url->toString(QUrl::FullyEncoded);
    try {
        // The second mode is tried only when the first returns false; an exception from the first
        // goes straight to the handler below.
        if (launch(*url, LaunchMode::externalApplication))
            return true;
        if (launch(*url, LaunchMode::platformDefault))
            return true;
        notifyFailure(QStringLiteral("无法打开链接"));
        LogUtil::print(QStringLiteral("富文本链接打开失败: ") + address + QStringLiteral(", position: ") +
                       linkOpenerPositionText(position));
        return false;
    } catch (const std::exception &e) {
        notifyFailure(QStringLiteral("无法打开链接"));
        LogUtil::print(QStringLiteral("富文本链接打开异常: ") + address + QStringLiteral(", position: ") +
                       linkOpenerPositionText(position) + QStringLiteral(", error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace zorv
