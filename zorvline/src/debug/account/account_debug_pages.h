#pragma once
// Screenshot-only scenes of the account screens, "/debug/account/<scene>"
// ("-dark" or "-light" after the scene sets the brightness while shown):
//   popup, popup-signed-out, user-info-dialog, edit-profile, edit-profile-errors,
//   change-avatar, crop, change-password, change-password-2, login-dialog, and the route
//   pages page-login, page-sign, page-verify, page-forgot, page-reset, page-welcome,
//   page-user-info (signed in).
// A signed-in scene holds a session of its own with a sample account (no server is asked)
// and shows a sample profile.
namespace zorv {

struct AccountDebugPages {
    static void registerRoutes();
};

} // namespace zorv
