#pragma once
// The note workspace over a fixture of 60 notes, a debug page of the screenshot mode:
// "/debug/note-workspace/list" shows the workspace with its list; "/debug/note-workspace/detail"
// opens a note among five tabs, one of them for a deleted note, with a search typed in the
// list. "-dark" after either shows it dark without storing the brightness. The notes
// (long Chinese titles, tags, pictures, the three kinds) are added to the current space once.
#include "kit/theme/debug_brightness.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace zorv {

class NoteWorkspaceDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/note-workspace/:variant");
    static constexpr int kFixtureNotes = 60;
    // Adds the route and its page (screenshot mode only).
    static void registerRoutes();
    // Adds the fixture notes to the current space unless they are there; the ids of the
    // notes in list order (newest first).
    static QCoro::Task<QStringList> seedCurrentSpace();

    explicit NoteWorkspaceDebugPage(const QString &variant, QWidget *parent = nullptr);
    ~NoteWorkspaceDebugPage() override;

private:
    QCoro::Task<> build(QString variant);
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace zorv
