/*
 * Builds the data that drives highlighting for each language: word sets, comment markers, quote
 * characters and flags, packed into one Grammar value. Each builder fills a value of its own, some
 * starting from another builder's result and overriding fields, and builtInGrammars pairs the
 * results with names. A field that a builder leaves alone keeps its default from Grammar, so a
 * language says nothing about features it lacks. The builders share no state. They sit in an
 * unnamed namespace, which keeps short names such as go or json from clashing with other
 * translation units.
 */
#include "highlight/highlight_grammars.h"

namespace zorv::richtext::highlight {

namespace {

// Turns a space-separated list into a set. Callers spread long lists over adjacent string
// literals, which the compiler joins with nothing between them, so each piece but the last must
// end in a space: without it, "default" and "deferred" in the Dart list would become the one word
// defaultdeferred. Order is lost and a word listed twice is stored once.
QSet<QString> words(const char *list) {
    QSet<QString> out;
    // Only the space character separates words, not a tab or line break. SkipEmptyParts keeps a
    // doubled or trailing space from putting an empty word into the set.
    for (const QString &word : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts))
        out.insert(word);
    return out;
}

Grammar cLike() {
    Grammar g;
    g.lineComments = {QStringLiteral("//")};
    g.blockComments = {{QStringLiteral("/*"), QStringLiteral("*/")}};
    g.stringQuotes = QStringLiteral("\"'");
    return g;
}

Grammar dart() {
    Grammar g = cLike();
    g.tripleQuotes = true;
    g.annotations = true;
    g.typesByCapital = true;
    // Marks raw strings such as r'\d+', where the letter belongs to the string and is not an
    // identifier.
    g.stringPrefixes = words("r");
    // Contextual words such as get, show and hide are listed with the reserved ones, although Dart
    // also accepts them as ordinary identifiers.
    g.keywords = words("abstract as assert async await base break case catch class const continue covariant default "
                       "deferred do dynamic else enum export extends extension external factory final finally for "
                       "get hide if implements import in interface is late library mixin new on operator part "
                       "required rethrow return sealed set show static super switch sync this throw try typedef var "
                       "when while with yield");
    g.literals = words("true false null");
    // typesByCapital already covers names like String; the lower-case int, double, num, bool and
    // void are the ones that depend on this list.
    g.types = words("int double num bool void String List Map Set Future Stream Object Iterable Function Never");
    g.builtIns = words("print identical identityHashCode");
    // In each grammar that sets introducers, the same words also stand in keywords, so a word
    // added here belongs in both lists. functionIntroducers stays empty for Dart because its
    // functions start with a return type or a name, not with a fixed word.
    g.classIntroducers = words("class enum mixin extension typedef");
    return g;
}

Grammar javascript() {
    Grammar g = cLike();
    // Assignment replaces the inherited pair, so both quotes are repeated; the backquote adds
    // template literals, which may span lines.
    g.stringQuotes = QStringLiteral("\"'`");
    // In JavaScript $ is an ordinary identifier character, as in $el or item$. That differs from
    // PHP and the shell, where it leads a variable and dollarVariables is set instead.
    g.dollarInIdentifiers = true;
    g.keywords = words("as async await break case catch class const continue debugger default delete do else export "
                       "extends finally for from function get if import in instanceof let new of return set static "
                       "super switch this throw try typeof var void while with yield");
    g.literals = words("true false null undefined NaN Infinity");
    g.builtIns = words("console window document globalThis Math JSON Promise Array Object String Number Boolean "
                       "Symbol Map Set WeakMap WeakSet Date RegExp Error parseInt parseFloat require module exports "
                       "setTimeout setInterval clearTimeout clearInterval fetch");
    g.functionIntroducers = words("function");
    g.classIntroducers = words("class");
    return g;
}

// Starts from the finished JavaScript grammar, so a change to the quotes, literals, built-ins or
// function introducers there takes effect here too.
Grammar typescript() {
    Grammar g = javascript();
    g.annotations = true;
    // += unites the two sets. A plain assignment would drop the inherited JavaScript keywords,
    // such as const and return.
    g.keywords += words("abstract declare enum implements interface keyof namespace private protected public "
                        "readonly type satisfies infer is asserts override");
    // void is also among the inherited keywords: the word sets of a grammar are not kept disjoint.
    g.types = words("any boolean number string symbol unknown never object bigint void");
    // Replaces the inherited set, so class has to be listed again.
    g.classIntroducers = words("class interface enum type namespace");
    return g;
}

// Does not start from cLike, because // is floor division in Python: with that marker set, the 2
// in 7 // 2 would count as comment text.
Grammar python() {
    Grammar g;
    g.lineComments = {QStringLiteral("#")};
    g.stringQuotes = QStringLiteral("\"'");
    g.tripleQuotes = true;
    g.annotations = true;
    // Set lookup is case-sensitive, so r and R need separate entries, and a two-letter prefix
    // needs one for each order of its letters, as with rb and br.
    g.stringPrefixes = words("r R b B f F u U rb br Rb bR fr rf Fr rF");
    g.keywords = words("and as assert async await break class continue def del elif else except finally for from "
                       "global if import in is lambda match case nonlocal not or pass raise return try while with "
                       "yield");
    g.literals = words("True False None Ellipsis NotImplemented");
    // self and cls are only conventional parameter names in Python, but are listed here to be
    // marked like the real built-ins.
    g.builtIns = words("abs all any bin bool bytes callable chr classmethod dict dir divmod enumerate eval exec "
                       "filter float format frozenset getattr globals hasattr hash help hex id input int isinstance "
                       "issubclass iter len list locals map max min next object oct open ord pow print property "
                       "range repr reversed round set setattr slice sorted staticmethod str sum super tuple type "
                       "vars zip self cls __import__");
    g.functionIntroducers = words("def");
    g.classIntroducers = words("class");
    return g;
}

Grammar java() {
    Grammar g = cLike();
    g.annotations = true;
    g.typesByCapital = true;
    g.tripleQuotes = true;
    g.keywords = words("abstract assert break case catch class const continue default do else enum extends final "
                       "finally for goto if implements import instanceof interface native new package private "
                       "protected public return static strictfp super switch synchronized this throw throws "
                       "transient try var volatile while record sealed permits yield non-sealed");
    g.literals = words("true false null");
    // Holds just the primitives and void; class names such as String come under typesByCapital. As
    // in Dart, no word introduces a method, so functionIntroducers stays empty.
    g.types = words("boolean byte char double float int long short void");
    g.classIntroducers = words("class interface enum record");
    return g;
}

Grammar kotlin() {
    Grammar g = cLike();
    g.annotations = true;
    g.typesByCapital = true;
    g.tripleQuotes = true;
    g.keywords = words("abstract actual annotation as break by catch class companion const constructor continue "
                       "crossinline data do dynamic else enum expect external final finally for fun get if import "
                       "in infix init inline inner interface internal is lateinit noinline object open operator out "
                       "override package private protected public reified return sealed set super suspend tailrec "
                       "this throw try typealias val var vararg when where while");
    g.literals = words("true false null");
    g.types = words("Int Long Short Byte Double Float Boolean Char String Unit Any Nothing Array List Map Set");
    g.builtIns = words("println print listOf mapOf setOf mutableListOf mutableMapOf arrayOf require check error "
                       "lazy repeat");
    g.functionIntroducers = words("fun");
    // object is included because object Foo declares a named singleton, much as class Foo declares
    // a class.
    g.classIntroducers = words("class interface object typealias");
    return g;
}

Grammar swift() {
    Grammar g = cLike();
    g.annotations = true;
    g.typesByCapital = true;
    g.tripleQuotes = true;
    // Swift has no single-quoted literals, so the inherited apostrophe is removed and cannot open
    // a string.
    g.stringQuotes = QStringLiteral("\"");
    g.keywords = words("actor associatedtype async await break case catch class continue convenience default defer "
                       "deinit didSet do dynamic else enum extension fallthrough fileprivate final for func get "
                       "guard if import in indirect infix init inout internal is lazy let mutating nonisolated "
                       "nonmutating open operator optional override postfix precedencegroup prefix private "
                       "protocol public repeat required rethrows return self Self set some static struct "
                       "subscript super switch throw throws try typealias unowned var weak where while willSet any");
    g.literals = words("true false nil");
    g.types = words("Int Int8 Int16 Int32 Int64 UInt Double Float Bool String Character Array Dictionary Set "
                    "Optional Void Any AnyObject Never");
    g.builtIns = words("print debugPrint fatalError precondition assert min max abs zip stride");
    g.functionIntroducers = words("func");
    g.classIntroducers = words("class struct enum protocol extension actor typealias");
    return g;
}

// typesByCapital stays off because a capital in Go marks any exported name, functions included:
// Println in fmt.Println is not a type.
Grammar go() {
    Grammar g = cLike();
    // The backquote opens Go's raw strings, which may span lines; the single quote stays for runes
    // such as 'a'.
    g.stringQuotes = QStringLiteral("\"'`");
    g.keywords = words("break case chan const continue default defer else fallthrough for func go goto if import "
                       "interface map package range return select struct switch type var");
    g.literals = words("true false nil iota");
    g.types = words("bool byte complex64 complex128 error float32 float64 int int8 int16 int32 int64 rune string "
                    "uint uint8 uint16 uint32 uint64 uintptr any");
    g.builtIns = words("append cap clear close complex copy delete imag len make max min new panic print println "
                       "real recover");
    g.functionIntroducers = words("func");
    // type alone is enough: in type Point struct the name follows type, while struct comes after
    // the name.
    g.classIntroducers = words("type");
    return g;
}

Grammar rust() {
    Grammar g = cLike();
    // The single quote inherited from cLike is right for a character such as 'x', but a lifetime
    // such as 'a has no closing quote. The flag tells the two apart, so that &'a str does not
    // start a string.
    g.lifetimes = true;
    g.typesByCapital = true;
    g.hashPreprocessor = true; // #[attributes]
    // Covers byte strings, raw strings and their combination, as in b"x", r"x" and br"x".
    g.stringPrefixes = words("b r br");
    g.keywords = words("as async await break const continue crate dyn else enum extern fn for if impl in let loop "
                       "match mod move mut pub ref return self Self static struct super trait type union unsafe "
                       "use where while macro_rules");
    g.literals = words("true false None Some Ok Err");
    g.types = words("i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64 bool char str String Vec "
                    "Option Result Box Rc Arc HashMap HashSet");
    // Macro names are listed without their exclamation mark: println stands for println!.
    g.builtIns = words("println print eprintln format vec panic assert assert_eq assert_ne unreachable todo "
                       "unimplemented matches write writeln");
    g.functionIntroducers = words("fn");
    g.classIntroducers = words("struct enum trait union type impl mod");
    return g;
}

// Built from an empty Grammar, since // is not a comment in SQL. One table serves several
// dialects, which is why it holds both comment markers, three quote characters and types such as
// jsonb next to tinyint.
Grammar sql() {
    Grammar g;
    g.lineComments = {QStringLiteral("--"), QStringLiteral("#")};
    g.blockComments = {{QStringLiteral("/*"), QStringLiteral("*/")}};
    g.stringQuotes = QStringLiteral("'\"`");
    g.multilineStrings = true;
    // Standard SQL writes a quote inside a string by doubling it, and a backslash is plain text.
    // So 'C:\' is a complete string; with escapes on, its last quote would be skipped and the
    // string would run on into the following text.
    g.noEscapes = true;
    // SELECT and select are the same word in SQL. The lists of both case-insensitive grammars,
    // this one and PHP, are written in lower case throughout; keep added words that way.
    g.caseInsensitive = true;
    g.commentNeedsWordStart = true;
    g.keywords = words("add all alter and any as asc autoincrement begin between by cascade case check collate column "
                       "commit constraint create cross database default delete desc distinct drop else end escape "
                       "except exists explain foreign from full glob group having if ignore in index inner insert "
                       "intersect into is join key left like limit natural not of offset on or order outer over "
                       "partition pragma primary raise recursive references rename replace returning right "
                       "rollback row rows select set table temp temporary then to transaction trigger union "
                       "unique update using vacuum values view when where window with without");
    g.literals = words("true false null");
    g.types = words("int integer smallint bigint tinyint real double float numeric decimal char varchar text blob "
                    "boolean date time timestamp datetime serial json jsonb uuid");
    g.builtIns = words("count sum avg min max coalesce ifnull nullif length lower upper substr substring trim "
                       "round abs now cast date_trunc group_concat string_agg row_number rank");
    return g;
}

Grammar json() {
    Grammar g;
    g.lineComments = {QStringLiteral("//")};
    g.blockComments = {{QStringLiteral("/*"), QStringLiteral("*/")}};
    g.stringQuotes = QStringLiteral("\"");
    // Separates names from values: in {"id": "x"} the string "id" is followed by a colon and is a
    // key, while "x" is an ordinary string.
    g.stringKeys = true;
    g.literals = words("true false null");
    return g;
}

// Sets its own mode because a default Grammar has Mode::code. stringQuotes stays empty, so the
// yaml mode gets no quote characters from this table.
Grammar yaml() {
    Grammar g;
    g.mode = Grammar::Mode::yaml;
    g.lineComments = {QStringLiteral("#")};
    // The tilde is YAML's short form of null.
    g.literals = words("true false null yes no on off ~");
    return g;
}

Grammar ini() {
    Grammar g;
    g.mode = Grammar::Mode::ini;
    // Both markers are listed because INI dialects differ on which one starts a comment.
    g.lineComments = {QStringLiteral("#"), QStringLiteral(";")};
    g.literals = words("true false yes no on off");
    return g;
}

// Comment markers and quotes stay empty, so the css mode gets none from this table.
Grammar css() {
    Grammar g;
    g.mode = Grammar::Mode::css;
    // Keeps names such as border-color in one piece; without it the dash would split them.
    g.dashInIdentifiers = true;
    // important is stored without the exclamation mark that precedes it in a style sheet.
    g.keywords = words("inherit initial unset auto none important");
    return g;
}

Grammar bash() {
    Grammar g;
    g.lineComments = {QStringLiteral("#")};
    // In a shell, # opens a comment only at the start of a word: echo a#b prints a#b.
    g.commentNeedsWordStart = true;
    g.stringQuotes = QStringLiteral("\"'`");
    g.multilineStrings = true;
    // Inside single quotes a shell takes a backslash literally, so 'a\' is complete at its second
    // quote. Double-quoted strings do have escapes, and the flag does not concern them.
    g.noEscapes = true;
    g.dollarVariables = true;
    g.keywords = words("if then else elif fi case esac for select while until do done in function time coproc "
                       "return break continue local export readonly declare typeset unset shift");
    g.literals = words("true false");
    // Mixes true shell built-ins such as cd with common external programs such as grep and git.
    g.builtIns = words("alias bg bind builtin caller cd command compgen complete dirs disown echo enable eval exec "
                       "exit fc fg getopts hash help history jobs kill let logout popd printf pushd pwd read set "
                       "source test trap type ulimit umask wait sudo grep sed awk cat ls cp mv rm mkdir chmod chown "
                       "find xargs curl git");
    // Serves the form function name; the form name() has no leading word to list.
    g.functionIntroducers = words("function");
    return g;
}

Grammar php() {
    Grammar g = cLike();
    g.lineComments = {QStringLiteral("//"), QStringLiteral("#")};
    g.multilineStrings = true;
    g.dollarVariables = true;
    g.caseInsensitive = true;
    // Restates the default, as cLike does not turn annotations on.
    g.annotations = false;
    // PHP keywords ignore case, so ECHO and echo both match this lower-case entry.
    g.keywords = words("abstract and array as break callable case catch class clone const continue declare default "
                       "do echo else elseif empty enddeclare endfor endforeach endif endswitch endwhile enum "
                       "extends final finally fn for foreach function global goto if implements include "
                       "include_once instanceof insteadof interface isset list match namespace new or print "
                       "private protected public readonly require require_once return static switch throw trait "
                       "try unset use var while xor yield");
    g.literals = words("true false null");
    g.types = words("int float bool string void mixed object iterable never self parent");
    g.builtIns = words("count strlen str_replace explode implode array_map array_filter in_array json_encode "
                       "json_decode sprintf printf var_dump isset");
    g.functionIntroducers = words("function");
    g.classIntroducers = words("class interface trait enum");
    return g;
}

// Ruby's block comments are delimited by =begin and =end, and its line comments by #, so nothing
// of cLike's comment setup applies.
Grammar ruby() {
    Grammar g;
    g.lineComments = {QStringLiteral("#")};
    g.blockComments = {{QStringLiteral("=begin"), QStringLiteral("=end")}};
    g.stringQuotes = QStringLiteral("\"'`");
    g.multilineStrings = true;
    g.rubySymbols = true;
    // Ruby class and module names must start with a capital, which is why there is no types list.
    g.typesByCapital = true;
    // Includes methods such as require, attr_accessor and raise, which Ruby code uses like
    // keywords.
    g.keywords = words("alias and begin break case class def defined? do else elsif end ensure for if in module "
                       "next not or redo rescue retry return self super then undef unless until when while yield "
                       "__FILE__ __LINE__ __method__ require require_relative include extend attr_accessor "
                       "attr_reader attr_writer private protected public lambda proc raise");
    g.literals = words("true false nil");
    g.builtIns = words("puts print p pp gets format sprintf loop");
    g.functionIntroducers = words("def");
    g.classIntroducers = words("class module");
    return g;
}

Grammar cpp() {
    Grammar g = cLike();
    g.hashPreprocessor = true;
    // Encoding prefixes and the raw marker R, so that in L"x" the L is part of the string and not
    // an identifier.
    g.stringPrefixes = words("L u U u8 R");
    g.keywords = words("alignas alignof and asm auto break case catch class co_await co_return co_yield concept "
                       "const consteval constexpr constinit const_cast continue decltype default delete do "
                       "dynamic_cast else enum explicit export extern final for friend goto if inline mutable "
                       "namespace new noexcept not operator or override private protected public register "
                       "reinterpret_cast requires return sizeof static static_assert static_cast struct switch "
                       "template this thread_local throw try typedef typeid typename union using virtual volatile "
                       "while");
    g.literals = words("true false nullptr NULL");
    // typesByCapital is off and standard type names are lower-case, so types have to be listed by
    // name, here or in builtIns.
    g.types = words("bool char char8_t char16_t char32_t double float int long short signed unsigned void wchar_t "
                    "size_t ssize_t int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t");
    g.builtIns = words("std string vector map set unordered_map unique_ptr shared_ptr make_unique make_shared move "
                       "forward printf malloc free memcpy strlen cout cin endl");
    g.classIntroducers = words("class struct union enum namespace concept");
    return g;
}

Grammar cs() {
    Grammar g = cLike();
    g.hashPreprocessor = true;
    g.typesByCapital = true;
    // @ starts a verbatim string and $ an interpolated one, as in @"C:\dir" and $"{x}". These
    // prefixes are symbols and not letters, but use the same set.
    g.stringPrefixes = words("@ $");
    g.keywords = words("abstract as async await base break case catch checked class const continue default delegate "
                       "do else enum event explicit extern finally fixed for foreach goto if implicit in interface "
                       "internal is lock namespace new operator out override params private protected public "
                       "readonly record ref return sealed sizeof stackalloc static struct switch this throw try "
                       "typeof unchecked unsafe using var virtual void volatile when where while yield get set init");
    g.literals = words("true false null");
    g.types = words("bool byte char decimal double dynamic float int long object sbyte short string uint ulong "
                    "ushort nint nuint");
    g.classIntroducers = words("class struct interface enum record namespace");
    return g;
}

Grammar scala() {
    Grammar g = cLike();
    g.annotations = true;
    g.typesByCapital = true;
    g.tripleQuotes = true;
    // The standard interpolators: in s"$x" the s belongs to the string.
    g.stringPrefixes = words("s f raw");
    g.keywords = words("abstract case catch class def do else enum export extends final finally for forSome given "
                       "if implicit import lazy match new object override package private protected return "
                       "sealed super then this throw trait try type using val var while with yield");
    g.literals = words("true false null");
    g.types = words("Int Long Short Byte Double Float Boolean Char String Unit Any AnyRef Nothing Option List Map "
                    "Seq Set");
    g.builtIns = words("println print require assert Some None");
    g.functionIntroducers = words("def");
    g.classIntroducers = words("class object trait enum type");
    return g;
}

// Like xml and plaintext below, needs nothing but its mode. The assignment is still required,
// because the default would select Mode::code with empty tables.
Grammar markdown() {
    Grammar g;
    g.mode = Grammar::Mode::markdown;
    return g;
}

Grammar xml() {
    Grammar g;
    g.mode = Grammar::Mode::xml;
    return g;
}

Grammar plaintext() {
    Grammar g;
    g.mode = Grammar::Mode::plain;
    return g;
}

} // namespace

// Returns a vector and not a map, so the registration order survives. Nothing here checks for a
// repeated name, so a new entry needs one that is not yet taken.
std::vector<std::pair<QString, Grammar>> builtInGrammars() {
    std::vector<std::pair<QString, Grammar>> out;
    // Takes the grammar by value and moves it into the vector, so the temporary from each builder
    // is handed over without copying its sets.
    auto add = [&out](const char *name, Grammar g) { out.emplace_back(QString::fromLatin1(name), std::move(g)); };
    add("plaintext", plaintext());
    add("dart", dart());
    add("javascript", javascript());
    add("typescript", typescript());
    add("python", python());
    add("java", java());
    add("kotlin", kotlin());
    add("swift", swift());
    add("go", go());
    add("rust", rust());
    add("sql", sql());
    add("json", json());
    add("yaml", yaml());
    add("xml", xml());
    add("css", css());
    add("markdown", markdown());
    add("bash", bash());
    // Same table under a second name, built by a second call, so the two entries are independent
    // values.
    add("shell", bash());
    add("php", php());
    add("ruby", ruby());
    add("cpp", cpp());
    add("cs", cs());
    add("scala", scala());
    add("ini", ini());
    return out;
}

} // namespace zorv::richtext::highlight
