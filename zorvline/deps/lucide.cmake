# The Lucide icon set of the views, under :/assets/icons/lucide/ (see cmake/LucideIcons.cmake).
include(LucideIcons)
zorv_lucide_resource(zorvline_lucide_icons PREFIX /assets/icons/lucide)
# Drawn with the SVG renderer.
list(APPEND ZORVLINE_EXTRA_LIBS zorvline_lucide_icons Qt6::Svg)
