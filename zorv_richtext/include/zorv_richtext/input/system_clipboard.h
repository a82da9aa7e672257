#pragma once
// The two clipboards the editor talks to: the rich system clipboard, whose one item
// carries several representations (a QMimeData), and the basic plain-text clipboard.
// Both are interfaces so that a failing clipboard can stand in for the system's.
#include <QString>

#include <memory>
#include <optional>

class QMimeData;

namespace zorv::richtext {

class RichSystemClipboard {
public:
    virtual ~RichSystemClipboard() = default;
    // The clipboard's item, valid until the clipboard changes; null when there is no
    // rich clipboard to read.
    virtual const QMimeData *open() = 0;
    // Replaces the clipboard's content with the item; false when it was not written.
    virtual bool write(std::unique_ptr<QMimeData> item) = 0;

    // The application's clipboard (QGuiApplication's); it has nothing to offer and
    // writes nothing without a GUI application.
    static std::shared_ptr<RichSystemClipboard> system();
};

class BasicPlainTextClipboard {
public:
    virtual ~BasicPlainTextClipboard() = default;
    // Nothing when the clipboard cannot be read.
    virtual std::optional<QString> text() = 0;
    virtual bool setText(const QString &text) = 0;

    static std::shared_ptr<BasicPlainTextClipboard> system();
};

} // namespace zorv::richtext
