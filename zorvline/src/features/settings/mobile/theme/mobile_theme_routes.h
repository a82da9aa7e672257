#pragma once
// The theme page's route and the screenshot scenes of the theme page, the colour-scheme sheet
// (its list and its custom palette) and a long action sheet.
class QWidget;

namespace zorv {

// "/mobile/theme".
void installMobileThemeRoutes();
// Screenshot mode only: "mobile_theme_page", "mobile_theme_sheet", "mobile_theme_custom_palette"
// and "mobile_action_sheet_rows" (20 rows), each 390 × 844.
void registerMobileThemeComponents();

// A sheet's card standing at the bottom of a dimmed page, as it shows when opened (for captures).
QWidget *mobileSheetScene(QWidget *card, double heightShare, QWidget *parent = nullptr);

} // namespace zorv
