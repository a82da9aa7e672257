#pragma once
// The rich-text editor's interactions on one page of the screenshot mode,
// "/debug/richtext-editor/<variant>" (and ".../<variant>/dark" or "/light"): a long note in
// Chinese in a real editor, with the variant's menu, drag or overlay put on screen.
// Variants: "drop" (an image dragged over the editor: the drop highlight), "block-menu" (a
// row's block menu), "drag" (a block dragged with its preview and drop line), "context-menu",
// "slash" (opened near the bottom), "link" (the hover card) and "formula" (the formula popup).
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

class DebugBrightness;

namespace richtext {
class ZorvRichTextEditor;
}

class RichTextInteractionGallery : public QWidget {
    Q_OBJECT
public:
    // What a variant puts on screen once the editor is shown and laid out.
    using Scene = std::function<void(richtext::ZorvRichTextEditor &editor)>;
    struct Variant {
        QString name;
        Scene scene;
    };
    // The variants, in route order; another variant is one more entry here.
    static const std::vector<Variant> &variants();
    // Adds "/debug/richtext-editor/<variant>" and its brightness routes (screenshot mode only).
    // Registered before the editor gallery, whose brightness route would take them.
    static void registerRoutes();

    explicit RichTextInteractionGallery(const QString &variant, const QString &brightness = {},
                                        QWidget *parent = nullptr);
    ~RichTextInteractionGallery() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct State;
    std::unique_ptr<State> _state;
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace zorv
