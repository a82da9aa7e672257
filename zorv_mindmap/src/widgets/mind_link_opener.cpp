/*
 * Opens a link from a node with the system handler and reports how it went. Web and mail schemes
 * go straight through, other schemes ask the user first, and both the question and the opening can
 * be replaced by callbacks.
 */
#include "zorv_mindmap/widgets/mind_link_opener.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace zorv::mindmap {

bool MindLinkOpener::isSafeScheme(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

MindLinkOpener::Result MindLinkOpener::open(const QString &link, QWidget *parent) {
    const QString text = link.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return Result::invalid;
    if (!isSafeScheme(url)) {
        // Without a callback a message box asks, with Cancel as the default button, so a stray
        // Enter declines.
        const bool agreed =
            confirmOpen ? confirmOpen(parent, url)
                        : QMessageBox::question(parent, QStringLiteral("打开链接"),
                                                QStringLiteral("这个链接不是网页或邮件地址：\n%1\n确定要打开吗？")
                                                    .arg(url.toDisplayString()),
                                                QMessageBox::Open | QMessageBox::Cancel,
                                                QMessageBox::Cancel) == QMessageBox::Open;
        if (!agreed)
            return Result::declined;
    }
    const bool launched = openUrl ? openUrl(url) : QDesktopServices::openUrl(url);
    return launched ? Result::opened : Result::failed;
}

} // namespace zorv::mindmap
