#include "zorvpilot/agent/tool/builtin/code_symbols_tool.h"

#include "symbol_parser/c_cpp_parser.h"
#include "symbol_parser/dart_parser.h"
#include "symbol_parser/generic_parser.h"
#include "symbol_parser/go_parser.h"
#include "symbol_parser/java_parser.h"
#include "symbol_parser/js_ts_parser.h"
#include "symbol_parser/python_parser.h"
#include "symbol_parser/rust_parser.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/on_worker.h"
#include "zorvpilot/agent/tool/tool_path.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <stdexcept>

namespace zorv::pilot {

namespace {

const char *const kSymbolTypes[] = {"class",     "function",  "method", "variable",  "import", "enum",       "mixin",
                                    "extension", "typedef",   "getter", "setter",    "constructor", "interface", "struct",
                                    "trait",     "namespace", "annotation", "type",  "macro",  "decorator",  "impl"};

// A text argument, absent when missing or null; another kind is a type error.
std::optional<QString> codeSymbolsTextArgument(const Json &arguments, const char *key) {
    if (!arguments.is_object())
        return std::nullopt;
    const auto it = arguments.find(key);
    if (it == arguments.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::invalid_argument(std::string("type '") + it->type_name() + "' is not a subtype of type 'String?' for \"" +
                                    key + "\"");
    return QString::fromStdString(it->get<std::string>());
}

std::unique_ptr<SymbolParser> createSymbolParser(Language language, const QString &content, const QStringList &lines) {
    switch (language) {
    case Language::dart:
        return std::make_unique<DartParser>(content, lines);
    case Language::python:
        return std::make_unique<PythonParser>(content, lines);
    case Language::javascript:
        return std::make_unique<JsTsParser>(content, lines, false);
    case Language::typescript:
        return std::make_unique<JsTsParser>(content, lines, true);
    case Language::java:
        return std::make_unique<JavaParser>(content, lines);
    case Language::cpp:
    case Language::c:
        return std::make_unique<CCppParser>(content, lines);
    case Language::go:
        return std::make_unique<GoParser>(content, lines);
    case Language::rust:
        return std::make_unique<RustParser>(content, lines);
    case Language::kotlin:
    case Language::swift:
    case Language::unknown:
        break;
    }
    return std::make_unique<GenericParser>(content, lines);
}

// Exists, read, parse and list: the blocking part of a call. The file read is the
// resolved path the permission check judged; the texts name the path as passed.
tool::ToolResult codeSymbolsOnFile(const QString &path, const QString &symbolType,
                                   const std::optional<QString> &namePattern) {
    const QString resolved = resolveToolPath(path);
    const QFileInfo info(resolved);
    if (!info.exists() || !info.isFile())
        return tool::ToolResult::error(QStringLiteral("File not found: ") + path);
    QFile file(resolved);
    if (!file.open(QIODevice::ReadOnly))
        return tool::ToolResult::error(QStringLiteral("Failed to read file: ") + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return tool::ToolResult::error(QStringLiteral("Failed to read file: ") + file.errorString());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return tool::ToolResult::error(QStringLiteral("Failed to read file: invalid UTF-8 data in ") + path);
    if (text.isEmpty())
        return tool::ToolResult::success(QStringLiteral("File is empty: ") + path);
    const QList<CodeSymbol> symbols = CodeSymbolsTool::parseSymbols(path, text, namePattern, symbolType);
    if (symbols.isEmpty())
        return tool::ToolResult::success(QStringLiteral("No symbols found matching filters in ") + path);
    return tool::ToolResult::success(CodeSymbolsTool::formatListing(path, detectLanguage(path), symbols));
}

QString optionalNumber(const std::optional<int> &value) { return value ? QString::number(*value) : QStringLiteral("null"); }
QString optionalText(const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); }

} // namespace

QString CodeSymbol::toString() const {
    return QStringLiteral("CodeSymbol(name: %1, type: %2, line: %3-%4, parent: %5, access: %6)")
        .arg(name, type, QString::number(startLine), optionalNumber(endLine), optionalText(parent), optionalText(access));
}

std::size_t qHash(const CodeSymbol &symbol, std::size_t seed) noexcept {
    return qHashMulti(seed, symbol.name, symbol.type, symbol.startLine, symbol.endLine ? *symbol.endLine : -1,
                      symbol.endLine.has_value());
}

Language detectLanguage(const QString &path) {
    const QString lower = path.toLower();
    const auto ends = [&](std::initializer_list<const char *> suffixes) {
        for (const char *suffix : suffixes)
            if (lower.endsWith(QLatin1String(suffix)))
                return true;
        return false;
    };
    if (ends({".dart"}))
        return Language::dart;
    if (ends({".py"}))
        return Language::python;
    if (ends({".ts", ".tsx"}))
        return Language::typescript;
    if (ends({".js", ".jsx", ".mjs"}))
        return Language::javascript;
    if (ends({".java"}))
        return Language::java;
    if (ends({".kt", ".kts"}))
        return Language::kotlin;
    if (ends({".swift"}))
        return Language::swift;
    if (ends({".cpp", ".hpp", ".cc", ".cxx", ".hxx"}))
        return Language::cpp;
    if (ends({".c"}))
        return Language::c;
    if (ends({".go"}))
        return Language::go;
    if (ends({".rs"}))
        return Language::rust;
    if (ends({".h"}))
        return Language::cpp;
    return Language::unknown;
}

QString languageDisplayName(Language language) {
    switch (language) {
    case Language::dart: return QStringLiteral("Dart");
    case Language::python: return QStringLiteral("Python");
    case Language::javascript: return QStringLiteral("JavaScript");
    case Language::typescript: return QStringLiteral("TypeScript");
    case Language::java: return QStringLiteral("Java");
    case Language::cpp: return QStringLiteral("C/C++");
    case Language::go: return QStringLiteral("Go");
    case Language::rust: return QStringLiteral("Rust");
    case Language::kotlin: return QStringLiteral("Kotlin");
    case Language::swift: return QStringLiteral("Swift");
    case Language::c: return QStringLiteral("C");
    case Language::unknown: break;
    }
    return QStringLiteral("Unknown");
}

QString CodeSymbolsTool::name() const { return QStringLiteral("code_symbols"); }

QString CodeSymbolsTool::permissionType() const { return QStringLiteral("file_read"); }

std::optional<QString> CodeSymbolsTool::permissionArgKey() const { return QStringLiteral("path"); }

Json CodeSymbolsTool::resolveArguments(Json arguments) const { return resolveToolPathArguments(std::move(arguments), {"path"}); }

QString CodeSymbolsTool::description() const {
    return QStringLiteral("解析源代码文件中的代码符号（类、函数、方法、变量、import 等）。支持 Dart、Python、JavaScript、TypeScript、Java、C/C++、Go、Rust。\n"
                          "\n"
                          "返回符号名称、类型、行号范围和签名。\n"
                          "\n"
                          "用途：\n"
                          "- 在编辑前了解文件结构\n"
                          "- 查找特定函数或类定义\n"
                          "- 不读取完整文件即可了解概览\n"
                          "\n"
                          "支持的语言：dart, python, javascript, typescript, java, c, c++, go, rust\n"
                          "支持的符号类型：class, function, method, variable, import, enum, mixin, extension, typedef, getter, "
                          "setter, constructor, interface, struct, trait, namespace, annotation, type, macro, decorator, impl");
}

Json CodeSymbolsTool::inputJsonSchema() const {
    Json types = Json::array();
    for (const char *type : kSymbolTypes)
        types.push_back(type);
    types.push_back("all");
    Json path = Json::object();
    path["type"] = "string";
    path["description"] = "源代码文件的绝对路径。";
    Json symbolType = Json::object();
    symbolType["type"] = "string";
    symbolType["enum"] = types;
    symbolType["description"] = "按符号类型过滤。默认：\"all\"。";
    Json namePattern = Json::object();
    namePattern["type"] = "string";
    namePattern["description"] = "用于过滤符号名称的正则表达式，仅返回匹配的符号。";
    Json properties = Json::object();
    properties["path"] = path;
    properties["symbol_type"] = symbolType;
    properties["name_pattern"] = namePattern;
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = properties;
    schema["required"] = Json::array({"path"});
    return schema;
}

QList<CodeSymbol> CodeSymbolsTool::parseSymbols(const QString &path, const QString &text,
                                                const std::optional<QString> &namePattern, const QString &symbolType) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    const std::unique_ptr<SymbolParser> parser = createSymbolParser(detectLanguage(path), text, lines);
    return parser->parse(namePattern, symbolType);
}

QString CodeSymbolsTool::formatListing(const QString &path, Language language, const QList<CodeSymbol> &symbols) {
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    QString out = QStringLiteral("## Symbols in ") + path.mid(slash + 1) + QLatin1Char('\n');
    out += QStringLiteral("Language: ") + languageDisplayName(language) + QStringLiteral(" | Total: ") +
           QString::number(symbols.size()) + QLatin1Char('\n');
    out += QLatin1Char('\n');
    for (const CodeSymbol &symbol : symbols) {
        out += QStringLiteral("  [") + symbol.type + QStringLiteral("] ") + symbol.name;
        if (symbol.parent)
            out += QStringLiteral(" [") + *symbol.parent + QLatin1Char(']');
        if (symbol.access)
            out += QStringLiteral(" (") + *symbol.access + QLatin1Char(')');
        out += QStringLiteral(" (line ") + QString::number(symbol.startLine) + QLatin1Char('-') +
               (symbol.endLine ? QString::number(*symbol.endLine) : QStringLiteral("?")) + QStringLiteral(")\n");
        if (symbol.signature && !symbol.signature->isEmpty())
            out += QStringLiteral("    ") + *symbol.signature + QLatin1Char('\n');
    }
    return SymbolParser::trimmed(out);
}

QCoro::Task<tool::ToolResult> CodeSymbolsTool::execute(Json arguments) {
    const std::optional<QString> path = codeSymbolsTextArgument(arguments, "path");
    if (!path || path->isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("path is required"));
    const QString symbolType = codeSymbolsTextArgument(arguments, "symbol_type").value_or(QStringLiteral("all"));
    const std::optional<QString> namePattern = codeSymbolsTextArgument(arguments, "name_pattern");
    std::function<tool::ToolResult()> work = [file = *path, symbolType, namePattern] {
        return codeSymbolsOnFile(file, symbolType, namePattern);
    };
    tool::ToolResult result = co_await onWorker<tool::ToolResult>(std::move(work));
    co_return result;
}

} // namespace zorv::pilot
