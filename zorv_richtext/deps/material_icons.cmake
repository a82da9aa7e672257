# The Material icons of the editor's menus and floating toolbars, under
# :/zorv_richtext/assets/material/ ("_outlined" names take the outlined style).
include(MaterialIcons)
zorv_material_resource(zorv_richtext_material_icons PREFIX /zorv_richtext/assets/material ICONS
  check content_copy_outlined delete_outlined format_align_left folder_open_outlined image_outlined
  copy_all_outlined arrow_upward arrow_downward closed_caption_outlined format_align_center format_align_right
  format_clear photo_size_select_small photo_size_select_large fit_screen restart_alt
  open_in_full more_horiz close play_arrow_rounded videocam_outlined
  account_tree_outlined unfold_less unfold_more chevron_right expand_more keyboard_arrow_up keyboard_arrow_down
  text_fields_outlined text_fields subject short_text search
  title format_list_bulleted check_box_outlined format_quote code table_chart smart_display_outlined auto_awesome search_off
  content_copy content_cut content_paste delete_outline select_all notes horizontal_rule table_chart_outlined
  attach_file functions info_outlined)
list(APPEND ZORV_RICHTEXT_EXTRA_LIBS zorv_richtext_material_icons)
