/*
 * Puts Qt's global clipboard behind two small interfaces, one for whole MIME items and one for
 * plain text. Both implementations fetch the clipboard anew in each call through one helper and
 * report failure when there is none, so they hold no state. Both write operations read the
 * clipboard back before they claim success.
 */
#include "zorv_richtext/input/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace zorv::richtext {

namespace {

QClipboard *applicationClipboard() {
    // The clipboard needs a QGuiApplication. With a plain QCoreApplication, or before an
    // application object exists, the cast yields null and callers take their failure path.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

class QtRichSystemClipboard final : public RichSystemClipboard {
public:
    const QMimeData *open() override {
        QClipboard *clipboard = applicationClipboard();
        return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    }

    bool write(std::unique_ptr<QMimeData> item) override {
        QClipboard *clipboard = applicationClipboard();
        if (!clipboard || !item)
            return false;
        // The formats are copied before the item is released, because the clipboard owns the item
        // from then on.
        const QStringList formats = item->formats();
        clipboard->setMimeData(item.release(), QClipboard::Clipboard);
        // The platform takes the item without a word; it was written when the clipboard
        // now offers what the item holds.
        const QMimeData *now = clipboard->mimeData(QClipboard::Clipboard);
        if (!now)
            return false;
        for (const QString &format : formats)
            if (!now->hasFormat(format))
                return false;
        return true;
    }
};

class QtBasicPlainTextClipboard final : public BasicPlainTextClipboard {
public:
    std::optional<QString> text() override {
        QClipboard *clipboard = applicationClipboard();
        if (!clipboard)
            return std::nullopt;
        return clipboard->text(QClipboard::Clipboard);
    }

    bool setText(const QString &text) override {
        QClipboard *clipboard = applicationClipboard();
        if (!clipboard)
            return false;
        clipboard->setText(text, QClipboard::Clipboard);
        // The comparison is exact, so text that comes back changed counts as a failed write.
        return clipboard->text(QClipboard::Clipboard) == text;
    }
};

} // namespace

std::shared_ptr<RichSystemClipboard> RichSystemClipboard::system() {
    return std::make_shared<QtRichSystemClipboard>();
}

std::shared_ptr<BasicPlainTextClipboard> BasicPlainTextClipboard::system() {
    return std::make_shared<QtBasicPlainTextClipboard>();
}

} // namespace zorv::richtext
