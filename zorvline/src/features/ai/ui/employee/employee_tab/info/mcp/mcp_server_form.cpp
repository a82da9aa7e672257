/*
 * Converts between the text fields of the MCP server dialog and the structured values of a
 * server's configuration. prefill goes from stored JSON to text, and check goes back from text to
 * an McpServerInput after validating the required fields. Both directions share the same rules:
 * joinArguments writes what splitArguments reads, and the environment and header writers match the
 * line parser. The functions keep no state between calls.
 */
#include "features/ai/ui/employee/employee_tab/info/mcp/mcp_server_form.h"

#include "zorvline_shared/json.h"

namespace zorv {

std::optional<QStringList> McpServerForm::splitArguments(const QString &text) {
    QStringList out;
    QString current;
    // Tracks whether an argument has begun, separately from its text, so that "" in quotes counts
    // as an empty argument while plain spaces produce none.
    bool inArgument = false;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (!quote.isNull()) {
            if (ch == quote) {
                // A closing quote doesn't end the argument, only unquoted whitespace does: a"b c"d
                // becomes the single argument ab cd. Backslash escapes work only inside double
                // quotes and only before a double quote or another backslash; anywhere else, as in
                // C:\dir, the backslash is kept.
                quote = QChar();
            } else if (quote == u'"' && ch == u'\\' && i + 1 < text.size() &&
                       (text.at(i + 1) == u'"' || text.at(i + 1) == u'\\')) {
                current += text.at(++i);
            } else {
                current += ch;
            }
            continue;
        }
        if (ch.isSpace()) {
            if (inArgument)
                out << current;
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (ch == u'"' || ch == u'\'')
            quote = ch;
        else
            current += ch;
    }
    // An unclosed quote keeps what it holds.
    if (inArgument)
        out << current;
    // Blank text gives no value instead of an empty list.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QString McpServerForm::joinArguments(const QStringList &args) {
    QStringList parts;
    for (const QString &a : args) {
        // Chooses the form splitArguments reads back unchanged. An empty argument needs quotes or
        // it would vanish; a backslash alone needs none, as it is literal outside quotes.
        bool plain = !a.isEmpty();
        for (const QChar ch : a)
            if (ch.isSpace() || ch == u'"' || ch == u'\'') {
                plain = false;
                break;
            }
        if (plain) {
            parts << a;
        } else if (a.contains(u'"') && !a.contains(u'\'')) {
            // Nothing is escaped inside single quotes, so this form serves only arguments without
            // a single quote: say "hi" becomes 'say "hi"'.
            parts << u'\'' + a + u'\'';
        } else {
            QString escaped = a;
            // Backslashes are doubled first; in the other order the ones added before the quotes
            // would be doubled too, and the quote would end the argument early.
            escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
            parts << u'"' + escaped + u'"';
        }
    }
    return parts.join(u' ');
}

namespace {

std::optional<pilot::McpTextMap> mcpFormLines(const QString &text, QChar separator, bool trimSides) {
    pilot::McpTextMap out;
    for (const QString &raw : text.trimmed().split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype at = line.indexOf(separator);
        // Skips lines without a separator as well as those with nothing before it, such as "=x".
        // Splitting at the first separator leaves later ones in the value: "A=b=c" gives "A" and
        // "b=c".
        if (at <= 0)
            continue;
        QString key = line.left(at), value = line.mid(at + 1);
        if (trimSides) {
            key = key.trimmed();
            value = value.trimmed();
        }
        bool replaced = false;
        // A repeated key keeps its first position and takes the last value: "A=1", "B=2", "A=3"
        // gives A=3, B=2.
        for (auto &entry : out)
            if (entry.first == key) {
                entry.second = value;
                replaced = true;
            }
        if (!replaced)
            out.emplace_back(key, value);
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

QString mcpFormText(const pilot::McpTextMap &map, const QString &separator) {
    QStringList lines;
    for (const auto &[k, v] : map)
        lines << k + separator + v;
    return lines.join(u'\n');
}

QString mcpJsonText(const Json &value) {
    // dump() would put quotes around a string, so strings are taken directly; a number such as 80
    // becomes "80".
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

pilot::McpTextMap mcpJsonMap(const Json &object) {
    pilot::McpTextMap out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.emplace_back(QString::fromStdString(it.key()), mcpJsonText(it.value()));
    return out;
}

} // namespace

// Environment values keep the spaces after the separator, since they may matter: "A= x" gives "
// x". Headers are trimmed on both sides, which also undoes the ": " that headersText writes.
std::optional<pilot::McpTextMap> McpServerForm::parseEnvironment(const QString &text) { return mcpFormLines(text, u'=', false); }

std::optional<pilot::McpTextMap> McpServerForm::parseHeaders(const QString &text) { return mcpFormLines(text, u':', true); }

QString McpServerForm::environmentText(const pilot::McpTextMap &env) { return mcpFormText(env, QStringLiteral("=")); }

QString McpServerForm::headersText(const pilot::McpTextMap &headers) { return mcpFormText(headers, QStringLiteral(": ")); }

McpServerFormValues McpServerForm::prefill(const QString &name, const std::optional<QString> &description,
                                           const std::optional<Json> &config) {
    McpServerFormValues v;
    v.name = name;
    v.description = description.value_or(QString());
    // Without a usable configuration only name and description are filled, and the transport keeps
    // its default.
    if (!config || !config->is_object())
        return v;
    const Json &c = *config;
    auto text = [&](const char *key) {
        const auto it = c.find(key);
        return it != c.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    const QString transport = text("transportType");
    v.transport = transport.isEmpty() ? QStringLiteral("stdio") : transport;
    v.command = text("command");
    if (const auto args = c.find("args"); args != c.end() && args->is_array()) {
        QStringList list;
        for (const Json &a : *args)
            list << mcpJsonText(a);
        v.arguments = joinArguments(list);
    }
    if (const auto env = c.find("env"); env != c.end() && env->is_object())
        v.environment = environmentText(mcpJsonMap(*env));
    v.url = text("url");
    if (const auto headers = c.find("headers"); headers != c.end() && headers->is_object())
        v.headers = headersText(mcpJsonMap(*headers));
    return v;
}

// Stops at the first failed rule and leaves `input` unfilled, so callers must look at `error`
// before using it. Only the fields of the chosen transport are copied: a URL typed before
// switching to stdio is neither checked nor passed on.
McpServerForm::Checked McpServerForm::check(const McpServerFormValues &values) {
    Checked out;
    const QString name = values.name.trimmed();
    if (name.isEmpty()) {
        out.error = QStringLiteral("请输入服务名称");
        return out;
    }
    const bool stdio = values.transport == u"stdio";
    if (stdio && values.command.trimmed().isEmpty()) {
        out.error = QStringLiteral("请输入启动命令");
        return out;
    }
    if (!stdio && values.url.trimmed().isEmpty()) {
        out.error = QStringLiteral("请输入服务 URL");
        return out;
    }
    McpServerInput &in = out.input;
    in.name = name;
    const QString description = values.description.trimmed();
    if (!description.isEmpty())
        in.description = description;
    in.transportType = values.transport;
    if (stdio) {
        in.command = values.command.trimmed();
        // Blank arguments become no value, as does an environment or header text without a usable
        // line.
        in.args = splitArguments(values.arguments.trimmed());
        in.env = parseEnvironment(values.environment);
    } else {
        in.url = values.url.trimmed();
        in.headers = parseHeaders(values.headers);
    }
    return out;
}

} // namespace zorv
