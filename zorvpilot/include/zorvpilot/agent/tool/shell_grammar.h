#pragma once
// Reads a shell line the way the POSIX shell that runs it ("sh -c", dash on Debian) does,
// without running anything: words with their quotes, escapes and line continuations
// removed, comments dropped, operators, redirections, here-documents (their bodies kept
// as opaque text), and the simple commands between the operators. Reserved words and
// the parentheses and braces of groups only shape the line; the simple commands inside
// them are read like any other. Bash's own forms are read as dash reads them ("&>" is
// "&" and ">"); "$'…'" is marked as an expansion all the same, and "<(…)" as a
// substitution in a line dash refuses.
//
// A reading takes time and memory in proportion to the line: its words, commands and
// separators are kept in flat lists, and the texts of its words in one buffer.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <span>
#include <vector>

namespace zorv::pilot {

struct ShellWord {
    // Where the word's text lies in the reading's `texts`: the word with quotes, escapes
    // and line continuations removed (expansions and substitutions are kept as written;
    // inside a substitution, a long one nested further is shortened to "$(…)", "`…`",
    // "${…}" or "<(…)", since its own commands are read with it).
    std::int32_t textStart = 0;
    std::int32_t textSize = 0;
    bool quoted = false;
    // A parameter expansion, a command substitution or arithmetic outside single quotes.
    bool expands = false;
    // An unquoted "*", "?", bracket expression or brace list (which bash expands).
    bool globs = false;
    // An unquoted "~" that starts the word.
    bool tilde = false;
    // Written as NAME=… with the name unquoted.
    bool assignment = false;
    // What the word is at run time is its text.
    bool literal() const { return !expands && !globs; }
};

struct ShellRedirection {
    // ">", ">>", ">|", "<>", "<", "<<", "<<-", ">&" or "<&", after the descriptor
    // number written before it, if any ("2>").
    QString op;
    // The file, the descriptor, or a here-document's delimiter.
    ShellWord target;
    // How many of its command's assignments and words are written before it.
    std::int32_t after = 0;
    // Whether the redirection opens a file for writing (">&" only when its target is no
    // descriptor).
    bool writesFile = false;
};

struct ShellCommand {
    // 0 for a command of the line itself; n for one inside n substitutions.
    std::int32_t level = 0;
    // Its assignments, then its words, in the reading's `words`.
    std::int32_t firstWord = 0;
    std::int32_t assignmentCount = 0;
    std::int32_t wordCount = 0;
    // Its redirections, in the reading's `redirections`.
    std::int32_t firstRedirection = 0;
    std::int32_t redirectionCount = 0;
};

enum class ShellSeparatorToken : std::uint8_t { amp, and_, or_, semi, pipe };

struct ShellReading {
    QString texts;
    std::vector<ShellWord> words;
    std::vector<ShellRedirection> redirections;
    // The simple commands in the order written; the redirections of a group ("( … ) > f")
    // form a command without words.
    std::vector<ShellCommand> commands;
    // The simple commands inside command substitutions and bash's process substitutions
    // (a backquoted one read after its backslashes are undone), each with its level.
    std::vector<ShellCommand> innerCommands;
    // How many substitutions the line holds.
    std::int32_t substitutions = 0;
    // The separator tokens ("&", "&&", "||", ";", "|"), each after this many commands; a
    // line break separates as ";" does.
    struct Separator {
        std::int32_t afterCommands = 0;
        ShellSeparatorToken token = ShellSeparatorToken::semi;
    };
    std::vector<Separator> separators;
    // The names a "for" loop assigns.
    std::vector<ShellWord> loopNames;
    // More than one command, or an operator or line break that separates commands.
    bool separated = false;
    bool hereDocument = false;
    // A quote, a substitution or a here-document left open.
    bool unclosed = false;
    // Syntax the reading does not follow ("case", a misplaced operator, nesting too deep):
    // the commands may not be what runs.
    bool unreadable = false;
    // An unquoted control character or a space other than blank, tab and line break.
    bool oddCharacters = false;

    QStringView text(const ShellWord &word) const { return QStringView(texts).mid(word.textStart, word.textSize); }
    std::span<const ShellWord> assignmentsOf(const ShellCommand &command) const {
        return std::span<const ShellWord>(words).subspan(std::size_t(command.firstWord),
                                                         std::size_t(command.assignmentCount));
    }
    std::span<const ShellWord> wordsOf(const ShellCommand &command) const {
        return std::span<const ShellWord>(words).subspan(std::size_t(command.firstWord + command.assignmentCount),
                                                         std::size_t(command.wordCount));
    }
    std::span<const ShellRedirection> redirectionsOf(const ShellCommand &command) const {
        return std::span<const ShellRedirection>(redirections)
            .subspan(std::size_t(command.firstRedirection), std::size_t(command.redirectionCount));
    }
    // The command's assignments, words and redirections (operator and target) as texts,
    // in the order written; an empty word is no token.
    QStringList tokensOf(const ShellCommand &command) const;
    // The tokens of the commands, with the separator tokens between them.
    QStringList tokens() const;
};

QString shellSeparatorText(ShellSeparatorToken token);

class ShellGrammar {
public:
    static ShellReading read(QStringView line);
};

} // namespace zorv::pilot
