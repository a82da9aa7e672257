# The editor view (src/widgets/) draws with QtWidgets and its toolbar icons with the SVG
# renderer; the model and controller headers stay free of both.
list(APPEND ZORV_RICHTEXT_EXTRA_LIBS Qt6::Widgets Qt6::Svg)
# The 57 Lucide icons of the editor's toolbars, under :/zorv_richtext/assets/lucide/.
include(LucideIcons)
zorv_lucide_resource(zorv_richtext_lucide_icons PREFIX /zorv_richtext/assets/lucide ICONS
  align-center-horizontal align-end-horizontal align-horizontal-justify-center align-start-horizontal
  arrow-down arrow-left arrow-right arrow-up text-align-center text-align-justify text-align-start
  text-align-end badge bold lightbulb check chevron-down chevron-right chevron-up eraser code minus
  columns-3 puzzle paperclip square-function heading indent-decrease indent-increase image plus italic
  link ellipsis list-ordered paint-bucket palette quote refresh-cw redo-2 remove-formatting rows-3
  strikethrough table table-columns-split trash-2 table-cells-merge table-rows-split table-cells-split
  list-checks type underline undo-2 list video workflow smile)
list(APPEND ZORV_RICHTEXT_EXTRA_LIBS zorv_richtext_lucide_icons)
