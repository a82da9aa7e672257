#pragma once
// The chat benchmarks' reply: CJK Markdown with a heading, a list, a table and code, repeated
// and cut to `n` characters.
#include <QString>

namespace zorv::bench {

inline QString cjkMarkdownReply(int n) {
    static const QString unit = QStringLiteral(
        "## 本周进展\n\n我整理了项目周报里的风险项，**重点**如下：\n\n- 接口联调延期（负责人：王芳）\n- 测试环境不足 😅\n\n"
        "| 项目 | 负责人 | 截止 |\n|---|---|---|\n| 接口 | 王芳 | 周五 |\n\n```cpp\nint main() { return 0; }\n```\n\n");
    QString out;
    while (out.size() < n)
        out += unit;
    out.truncate(n);
    return out;
}

} // namespace zorv::bench
