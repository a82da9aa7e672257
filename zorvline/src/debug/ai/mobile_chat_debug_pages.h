#pragma once
// Screenshot mode only: the sheets and dialogs of the phone chat page over a conversation kept
// in memory (an employee, a reply and three files waiting), as routes
// "/debug/mobile/chat/<scene>" ("-dark" after the scene shows it dark without storing it) and
// as screenshot components of 390 × 844.
#include <QString>
#include <QStringList>

namespace zorv {

struct MobileChatDebugPages {
    // "tools", "model", "pending-files", "more-actions", "message-actions", "device-switch",
    // "clear-session".
    static const QStringList &scenes();
    // Before the phone shell's routes: theirs take any "/debug/mobile/<group>/<scene>".
    static void registerRoutes();
    // "mobile_chat_sheet_" + the scene with "-" as "_"; the "_dark" ones too.
    static void registerComponents();
};

} // namespace zorv
