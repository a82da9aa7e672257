#pragma once
// The rich-text editor's block renderers on fixtures, a debug page of the screenshot mode
// ("/debug/richtext-blocks", and "/debug/richtext-blocks/dark" or "/light" to show it in that
// brightness). The table section: a striped table with a header row, a merged cell and CJK
// cells, a selection over several cells with the floating table toolbar and its cell style
// menu open. The media section: a picture, the two image placeholders, a selected image with
// its floating toolbar and more menu, a video cover card and a load-failure slot, and the
// fullscreen video preview in a frame.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace zorv::richtext {
struct EditorTheme;
}

namespace zorv {

class DebugBrightness;

class RichTextBlocksGallery : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/richtext-blocks");
    static inline const QString brightnessRoute = QStringLiteral("/debug/richtext-blocks/:brightness");
    // Adds the two routes and their page (screenshot mode only).
    static void registerRoutes();

    explicit RichTextBlocksGallery(const QString &brightness = {}, QWidget *parent = nullptr);
    ~RichTextBlocksGallery() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Sections;
    void addMediaSection(QHBoxLayout *row, const richtext::EditorTheme &theme,
                         const std::function<QLabel *(const QString &)> &caption);
    std::unique_ptr<Sections> _sections;
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace zorv
