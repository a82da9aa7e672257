#pragma once
// The rich-text editor view on a fixture, a debug page of the screenshot mode
// ("/debug/richtext-editor", and "/debug/richtext-editor/dark" or "/light" to show it in
// that brightness): headings 1 to 6, marked text, a link, inline embeds, bullet, ordered
// and task lists, quotes and a code block, with a selection over three blocks and find
// highlights on the left, and a focused editor with its caret on the right, above the other
// block kinds (code in more languages, a failed file, callouts, an embed, a divider).
#include <QWidget>

#include <memory>
#include <optional>

namespace zorv {

class DebugBrightness;

class RichTextEditorGallery : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/richtext-editor");
    static inline const QString brightnessRoute = QStringLiteral("/debug/richtext-editor/:brightness");
    // Adds the two routes and their page (screenshot mode only).
    static void registerRoutes();

    explicit RichTextEditorGallery(const QString &brightness = {}, QWidget *parent = nullptr);
    ~RichTextEditorGallery() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Editors;
    std::unique_ptr<Editors> _editors;
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace zorv
