# The Material icons of the editor's menus and floating toolbars, under
# :/zorv_richtext/assets/material/ ("_outlined" names take the outlined style).
include(MaterialIcons)
zorv_material_resource(zorv_richtext_material_icons PREFIX /zorv_richtext/assets/material ICONS
  check content_copy_outlined delete_outlined format_align_left)
list(APPEND ZORV_RICHTEXT_EXTRA_LIBS zorv_richtext_material_icons)
