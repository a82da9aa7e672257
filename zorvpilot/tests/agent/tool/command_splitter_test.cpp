#include "zorvpilot/agent/tool/command_splitter.h"

#include <gtest/gtest.h>

using namespace zorv::pilot;

namespace {

QStringList splitterWords(std::initializer_list<const char *> words) {
    QStringList list;
    for (const char *w : words)
        list.append(QString::fromUtf8(w));
    return list;
}

} // namespace

TEST(CommandSplitter, TokenizesSplitsAndTellsCompoundLines) {
    struct Case {
        const char *line;
        QStringList tokens;
        QStringList parts;
        bool compound;
    };
    const std::vector<Case> cases = {
        {"ls -la", splitterWords({"ls", "-la"}), splitterWords({"ls -la"}), false},
        {"a && b || c; d | e & f", splitterWords({"a", "&&", "b", "||", "c", ";", "d", "|", "e", "&", "f"}),
         splitterWords({"a", "b", "c", "d", "e", "f"}), true},
        // Quotes are removed; quoted separators and blanks stay inside the word.
        {"echo \"x && y\"", splitterWords({"echo", "x && y"}), splitterWords({"echo x && y"}), false},
        {"echo 'a;b' \"c|d\"", splitterWords({"echo", "a;b", "c|d"}), splitterWords({"echo a;b c|d"}), false},
        {"echo a\\;b", splitterWords({"echo", "a;b"}), splitterWords({"echo a;b"}), false},
        {"echo 'it\\'s'", splitterWords({"echo", "it\\s"}), splitterWords({"echo it\\s"}), false},
        {"cat f > out.txt && ls", splitterWords({"cat", "f", ">", "out.txt", "&&", "ls"}),
         splitterWords({"cat f > out.txt", "ls"}), true},
        {"make 2>err.log", splitterWords({"make", "2>", "err.log"}), splitterWords({"make 2> err.log"}), false},
        {"ls file2.txt", splitterWords({"ls", "file2.txt"}), splitterWords({"ls file2.txt"}), false},
        // File descriptor duplications redirect; they do not end the command.
        {"cmd 2>&1 | less", splitterWords({"cmd", "2>&", "1", "|", "less"}),
         splitterWords({"cmd 2>& 1", "less"}), true},
        {"cmd 2>&1", splitterWords({"cmd", "2>&", "1"}), splitterWords({"cmd 2>& 1"}), false},
        {"echo x >&2", splitterWords({"echo", "x", ">&", "2"}), splitterWords({"echo x >& 2"}), false},
        // "&>" is bash's; sh reads "&" (run in the background) and then ">".
        {"make &>log && ls", splitterWords({"make", "&", ">", "log", "&&", "ls"}), splitterWords({"make", "> log", "ls"}),
         true},
        {"make &>>log & ls", splitterWords({"make", "&", ">>", "log", "&", "ls"}),
         splitterWords({"make", ">> log", "ls"}), true},
        {"cat a >> b < c", splitterWords({"cat", "a", ">>", "b", "<", "c"}), splitterWords({"cat a >> b < c"}), false},
        {"echo a\\", splitterWords({"echo", "a\\"}), splitterWords({"echo a\\"}), false},
        {"&& ls ;", splitterWords({"&&", "ls", ";"}), splitterWords({"ls"}), true},
        {";;|", splitterWords({";", ";", "|"}), QStringList{}, true},
        {"", QStringList{}, QStringList{}, false},
        {"   \t ", QStringList{}, QStringList{}, false},
        {"echo ''", splitterWords({"echo"}), splitterWords({"echo"}), false},
        // Unterminated quotes keep what they hold.
        {"echo \"a; b", splitterWords({"echo", "a; b"}), splitterWords({"echo a; b"}), false},
        {"echo 'x | y", splitterWords({"echo", "x | y"}), splitterWords({"echo x | y"}), false},
        // CJK and emoji, also in surrogate pairs next to operators.
        {"echo 你好世界 && cat 文件.txt", splitterWords({"echo", "你好世界", "&&", "cat", "文件.txt"}),
         splitterWords({"echo 你好世界", "cat 文件.txt"}), true},
        {"echo 🚀|wc -c", splitterWords({"echo", "🚀", "|", "wc", "-c"}), splitterWords({"echo 🚀", "wc -c"}), true},
        {"grep \"标题 🎉;\" 笔记.md", splitterWords({"grep", "标题 🎉;", "笔记.md"}),
         splitterWords({"grep 标题 🎉; 笔记.md"}), false},
        // An unquoted line break runs the next line as a command of its own; a quoted one does not.
        {"ls\nrm -rf ~/x", splitterWords({"ls", ";", "rm", "-rf", "~/x"}), splitterWords({"ls", "rm -rf ~/x"}), true},
        // A carriage return is part of a word to the shell.
        {"ls\r\nrm x", splitterWords({"ls\r", ";", "rm", "x"}), splitterWords({"ls\r", "rm x"}), true},
        {"echo 'a\nb'", splitterWords({"echo", "a\nb"}), splitterWords({"echo a\nb"}), false},
        // A word that starts with "#" comments to the end of its line, quotes and backslashes included.
        {"ls #'\ntouch x\n#'", splitterWords({"ls", ";", "touch", "x", ";"}), splitterWords({"ls", "touch x"}), true},
        {"ls #\\\ntouch x", splitterWords({"ls", ";", "touch", "x"}), splitterWords({"ls", "touch x"}), true},
        {"ls a#b", splitterWords({"ls", "a#b"}), splitterWords({"ls a#b"}), false},
        // A backslash before a line break joins the lines, inside a word too.
        {"ec\\\nho a \\\n b", splitterWords({"echo", "a", "b"}), splitterWords({"echo a b"}), false},
        // Reserved words, groups and function definitions only shape the line.
        {"if a; then b; fi", splitterWords({"a", ";", "b", ";"}), splitterWords({"a", "b"}), true},
        {"(a) > f", splitterWords({"a", ";", ">", "f"}), splitterWords({"a", "> f"}), true},
        {"f() { a; }", splitterWords({"a", ";"}), splitterWords({"a"}), true},
        {"for i in 1 2; do a $i; done", splitterWords({";", "a", "$i", ";"}), splitterWords({"a $i"}), true},
        // A here-document's body is no command; a substitution is part of its word.
        {"cat <<EOF\nx; y\nEOF\nls", splitterWords({"cat", "<<", "EOF", ";", "ls"}), splitterWords({"cat << EOF", "ls"}),
         true},
        {"echo $(a; b) c", splitterWords({"echo", "$(a; b)", "c"}), splitterWords({"echo $(a; b) c"}), false},
        {"echo \"`a; b`\"", splitterWords({"echo", "`a; b`"}), splitterWords({"echo `a; b`"}), false},
    };
    for (const Case &c : cases) {
        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(ShellTokenizer::tokenize(line), c.tokens) << c.line;
        EXPECT_EQ(CommandSplitter::split(line), c.parts) << c.line;
        EXPECT_EQ(CommandSplitter::isCompound(line), c.compound) << c.line;
    }
}

TEST(CommandSplitter, SeparatorTokensAreTheFiveOperators) {
    const std::vector<std::pair<ShellSeparator, const char *>> separators = {
        {ShellSeparator::amp, "&"}, {ShellSeparator::and_, "&&"}, {ShellSeparator::or_, "||"},
        {ShellSeparator::semi, ";"}, {ShellSeparator::pipe, "|"}};
    for (const auto &[separator, token] : separators) {
        EXPECT_EQ(ShellSeparators::token(separator), QString::fromLatin1(token));
        EXPECT_TRUE(ShellSeparators::isSeparator(QString::fromLatin1(token))) << token;
    }
    for (const char *other : {">", "<", ">>", "2>", "2>&", ">&", "&>", "&&&", "", "；"})
        EXPECT_FALSE(ShellSeparators::isSeparator(QString::fromUtf8(other))) << other;
    EXPECT_EQ(CommandSplitter::splitTokenList(splitterWords({"|", "a", "b", ";", ";", "c", "&"})),
              (QList<QStringList>{splitterWords({"a", "b"}), splitterWords({"c"})}));
}

TEST(CommandSplitter, FindsSubstitutionOutsideSingleQuotes) {
    const std::vector<std::pair<const char *, bool>> cases = {
        {"ls $(rm -rf ~/x)", true},
        {"ls `rm -rf ~/x`", true},
        {"echo \"$(id)\"", true},
        {"echo \"`id`\"", true},
        {"diff <(ls a) >(cat)", true},
        {"echo '$(id)' '`id`'", false},
        {"echo \\$(id) \\`id\\`", false},
        {"echo \"<(x)\"", false},
        {"echo $HOME ${PATH} $((1+2))", true}, // arithmetic expansion opens with "$(" too
        {"ls -la 文件", false},
        {"echo 'unterminated $(x)", false},
        {"echo \"unterminated $(x)", true},
        // Also in the body of a here-document, unless its delimiter is quoted.
        {"cat <<EOF\n$(id)\nEOF", true},
        {"cat <<'EOF'\n$(id)\nEOF", false},
        {"echo ${x:-$(id)}", true},
        {"ls # $(id)", false},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(CommandSplitter::hasSubstitution(QString::fromUtf8(line)), expected) << line;
}
