#pragma once
// The notes the search benchmarks search: 0.5 to 4 KB of Chinese text each, one in three holding
// "会议" and nearly all "会" in other words (例会, 机会, 社会), so each key of "会议" finds other
// notes; the same for the real program's benchmark and the in-process one.
#include <QString>

namespace zorv::test {

inline constexpr int kSearchBenchNotes = 100000;

inline QString searchBenchNoteTitle(int i) {
    static const char *const topics[] = {"项目周报", "会议记录", "读书笔记", "旅行计划", "客户沟通", "设计评审"};
    return QString::fromUtf8(topics[i % 6]) + u' ' + QString::number(i);
}

// The text of note `i`: 5 to 40 sentences, a line break after every fourth.
inline QString searchBenchNoteText(int i) {
    static const char *const sentences[] = {
        "本周例会讨论了项目进度与下一阶段的资源安排，大家对交付时间达成一致。",
        "会议纪要：确认需求评审结论，前端与后端分别提交接口文档和测试计划。",
        "这是一个难得的机会，我们需要在季度末之前完成用户调研并整理反馈。",
        "客户提出了新的性能指标，团队将在下周一前给出可行的优化方案。",
        "周五的部门会议改到下午三点，请各位提前准备好各自负责模块的汇报。",
        "读书笔记：关于时间管理的几点体会，先做重要的事，再处理紧急的事。",
        "社会调查的数据已经整理完毕，异常值较多的样本需要再核对一遍。",
        "旅行计划：四月去杭州，住在西湖附近，顺便拜访几位多年未见的老朋友。",
    };
    const int count = 5 + int((unsigned(i) * 7919u) % 36u);
    const bool meeting = i % 3 == 0;
    QString text;
    for (int j = 0; j < count; ++j) {
        int pick = int((unsigned(i) * 31u + unsigned(j) * 17u) % 8u);
        if (!meeting && (pick == 1 || pick == 4))
            pick = pick == 1 ? 3 : 5;
        text += QString::fromUtf8(sentences[pick]);
        if (j % 4 == 3)
            text += u'\n';
    }
    return text;
}

} // namespace zorv::test
