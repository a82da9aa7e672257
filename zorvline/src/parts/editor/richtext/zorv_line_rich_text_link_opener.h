#pragma once
// Opens the target of a link activated in a rich-text note: only http and https addresses,
// in the external browser first, then by the platform's default way; invalid text and
// launches that fail end with a short toast. Nothing is thrown to the editor.
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace zorv::richtext {
struct DocumentPosition;
}

namespace zorv {

class ZorvLineRichTextLinkOpener {
public:
    enum class LaunchMode { externalApplication, platformDefault };
    // Whether the launch succeeded; may throw.
    using Launcher = std::function<bool(const QUrl &url, LaunchMode mode)>;
    using Notify = std::function<void(const QString &text)>;

    // Without a launcher the desktop's URL handler; without notify the App's toast overlay.
    explicit ZorvLineRichTextLinkOpener(Launcher launcher = {}, Notify notify = {});
    // The one instance the hosts share.
    static const ZorvLineRichTextLinkOpener &shared();

    // True when the link was opened; the position only goes into log lines.
    bool open(const QString &linkText, const richtext::DocumentPosition *position = nullptr) const;
    // The http(s) address of a link text, or none.
    static std::optional<QUrl> normalize(const QString &linkText);

private:
    bool launch(const QUrl &url, LaunchMode mode) const;
    void notifyFailure(const QString &text) const;
    Launcher _launcher;
    Notify _notify;
};

} // namespace zorv
