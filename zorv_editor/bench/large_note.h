/*
 * Builds the JSON text of a note as one array by joining strings, choosing each block's kind from
 * its index modulo 10. The same count therefore gives the same text on each call, and a block's
 * kind can be told from its index. The benchmarks turn the text into a document and pick caret
 * positions by index, so the order of the cases matters to them.
 */
#pragma once
// A stored note for the editor's benchmarks.
#include <string>

namespace zorv::editor::bench {

// A stored note of `blocks` blocks: paragraphs with styled runs, links and formulas,
// headings, list and to-do items, code, images, dividers and a small table now and then.
inline std::string largeNote(int blocks) {
    std::string out = "[";
    for (int i = 0; i < blocks; ++i) {
        if (i)
            out += ',';
        const std::string n = std::to_string(i);
        // Two cases share the paragraph, so 10,000 blocks hold 2,000 paragraphs and 1,000 of each
        // other kind. Block 5003, where the controller benchmarks place the caret, is a list item
        // (5003 % 10 = 3); reordering the cases changes what they measure.
        switch (i % 10) {
        case 0:
            out += R"({"type":"title","level":1,"text":"标题 )" + n + R"("})";
            break;
        case 1:
        case 2:
            out += R"({"type":"text","level":0,"text":"段落 )" + n +
                   R"( 的开头，","children":[{"type":"text","level":0,"text":"粗体 bold","bold":true},)"
                   R"({"type":"text","level":0,"text":" 然后是一个链接 ","color":4294198070},)"
                   R"({"type":"text","level":0,"text":"link","url":"https://example.com/)" + n + R"("},)"
                   R"({"type":"text","level":0,"text":"E=mc^2","itemType":"formula"},)"
                   R"({"type":"text","level":0,"text":" 以及结尾的普通文字 😀。"}]})";
            break;
        case 3:
            out += R"({"type":"text","level":0,"itemType":"li","text":"列表项 )" + n + R"("})";
            break;
        case 4:
            out += R"({"type":"text","level":0,"itemType":"check","checked":true,"text":"待办 )" + n + R"("})";
            break;
        case 5:
            // In a raw string \n stays two characters, which JSON then reads as an escaped
            // newline.
            out += R"({"type":"code","level":0,"code":"for (int i = 0; i < )" + n +
                   R"(; ++i) {\n    sum += i;\n}\n","language":"cpp"})";
            break;
        case 6:
            out += R"({"type":"image","level":0,"id":"asset-)" + n +
                   R"(","file":"/home/u/assets/a.png","width":1280,"height":720,"showWidth":640.0,"showHeight":null})";
            break;
        case 7:
            out += R"({"type":"line","level":0})";
            break;
        case 8:
            out += R"({"type":"quote","level":0,"text":"引用 )" + n + R"( 简洁胜于复杂。","italic":true})";
            break;
        default:
            out += R"({"type":"table","level":0,"alignments":{"1":"center"},"rows":[[{"type":"text","level":0,"text":"名称"},)"
                   R"({"type":"text","level":0,"text":"数量"}],[{"type":"text","level":0,"text":"苹果"},{"type":"text","level":0,"text":")" +
                   n + R"("}]]})";
            break;
        }
    }
    return out + "]";
}

} // namespace zorv::editor::bench
