# The Material icons of the code, file and callout blocks, beside the menu icons under
# :/zorv_richtext/assets/material/.
include(MaterialIcons)
zorv_material_resource(zorv_richtext_block_material_icons PREFIX /zorv_richtext/assets/material ICONS
  link_outlined visibility_outlined cloud_upload_outlined cloud_done_outlined cloud_off_outlined
  insert_drive_file_outlined)
list(APPEND ZORV_RICHTEXT_EXTRA_LIBS zorv_richtext_block_material_icons)
