#pragma once
// Every diagram kind in the editor's diagram code blocks, a debug page of the screenshot mode
// ("/debug/richtext-diagrams", and "/debug/richtext-diagrams/dark" or "/light" to show it in
// that brightness): flowchart, sequence, a 60-task Gantt chart, a timeline, a 40-node mind
// map, a six-column board, pie, radar and XY charts, with Chinese labels and long names,
// each block switched to its preview.
#include <QWidget>

#include <memory>

namespace zorv {

class DebugBrightness;

class RichTextDiagramsGallery : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/richtext-diagrams");
    static inline const QString brightnessRoute = QStringLiteral("/debug/richtext-diagrams/:brightness");
    // Adds the two routes and their page (screenshot mode only).
    static void registerRoutes();
    // The code of each block: kind name and diagram source.
    static std::vector<std::pair<QString, QString>> samples();

    explicit RichTextDiagramsGallery(const QString &brightness = {}, QWidget *parent = nullptr);
    ~RichTextDiagramsGallery() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Editors;
    std::unique_ptr<DebugBrightness> _brightness;
    std::unique_ptr<Editors> _editors;
    bool _started = false;
};

} // namespace zorv
