# The Material icons of the row chrome (the drag handle's dots, the heading collapse arrows),
# beside the menu icons under :/zorv_richtext/assets/material/.
include(MaterialIcons)
zorv_material_resource(zorv_richtext_row_chrome_material_icons PREFIX /zorv_richtext/assets/material ICONS
  drag_indicator chevron_right_rounded expand_more_rounded)
list(APPEND ZORV_RICHTEXT_EXTRA_LIBS zorv_richtext_row_chrome_material_icons)
