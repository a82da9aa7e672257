#pragma once
// Screenshot-only scenes of the network and space pages of the settings window, over a
// fixture: three spaces with long names in CJK folders, a LAN hub on this machine only with
// two joined devices, a device list and a remote folder of 2,000 entries.
namespace zorv {

struct NetworkSettingsDebugPages {
    // "/debug/settings/network/<scene>" (and "-dark", "-light" after the scene): "spaces",
    // "sync", "lan-join", "lan-create", "devices", "devices-detail", "explorer".
    static void registerRoutes();
};

} // namespace zorv
