#pragma once
// Five mock screens that try out other looks for parts of the task detail
// pages: the task information card (two looks), a task item as a dashboard, a
// countdown timer and a dense task list. Fixed sample content; the views lay
// out in plain columns from the top and never scroll.
class QWidget;

namespace zorv {

// Registers "task_info_style_card", "task_info_style_minimal", "task_node_style_dashboard",
// "task_timer_style_neu" and "task_list_style_dense", in that order.
void registerTaskDetailRedesigns();

} // namespace zorv
