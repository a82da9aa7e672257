#pragma once
// Screenshot mode only: the import and export screens at each step over fixture states
// ("/debug/import/<scene>", "-dark" or "-light" after the scene). Scenes: zip-export,
// zip-export-progress, zip-export-complete, zip-import, zip-import-error, zip-import-confirm,
// zip-import-progress, zip-import-complete, note-md, note-md-importing, note-md-completed,
// doc-md, doc-md-repo, doc-md-group, doc-md-importing, doc-md-completed, zorvdoc, zorvdoc-scanning,
// zorvdoc-confirm, zorvdoc-importing, zorvdoc-completed, wizard-intro, wizard-local,
// wizard-space, wizard-server, wizard-confirm, account, account-edit and progress (an ended
// batch with 300 log lines).
#include <QString>

namespace zorv {

struct ImportDebugPages {
    static inline const QString route = QStringLiteral("/debug/import/:scene");
    static void registerRoutes();
};

} // namespace zorv
