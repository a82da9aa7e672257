#include "zorvline_shared/error_report.h"

#include <cstdio>
#include <cxxabi.h>
#include <mutex>
#include <typeinfo>

namespace zorv {
namespace {
std::mutex g_handlerMutex;
UncaughtErrorHandler g_uncaught;
ToolkitErrorHook g_toolkit;

QString demangle(const char *name) {
    int status = 0;
    char *d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString out = QString::fromUtf8(status == 0 && d ? d : name);
    std::free(d);
    return out;
}

void dumpToStderr(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
} // namespace

QString typeName(const std::type_info &type) { return demangle(type.name()); }

ErrorDescription describeException(const std::exception &error) {
    return {demangle(typeid(error).name()), QString::fromUtf8(error.what())};
}

ErrorDescription describeException(std::exception_ptr error) {
    if (!error)
        return {QStringLiteral("Null"), QStringLiteral("null")};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describeException(e);
    } catch (...) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        return {type ? demangle(type->name()) : QStringLiteral("unknown"), QStringLiteral("unknown error")};
    }
}

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    std::swap(g_uncaught, handler);
    return handler;
}

void reportUncaughtError(std::exception_ptr error, const QString &stackTrace) {
    UncaughtErrorHandler handler;
    {
        std::lock_guard lock(g_handlerMutex);
        handler = g_uncaught;
    }
    bool handled = false;
    if (handler) {
        try {
            handled = handler(error, stackTrace);
        } catch (...) {
            handled = false;
        }
    }
    if (!handled) {
        const ErrorDescription d = describeException(error);
        dumpToStderr(QStringLiteral("Unhandled exception:\n") + d.typeName + QStringLiteral(": ") + d.text +
                     (stackTrace.isEmpty() ? QString() : u'\n' + stackTrace));
    }
}

ToolkitErrorHook setToolkitErrorHook(ToolkitErrorHook hook) {
    std::lock_guard lock(g_handlerMutex);
    std::swap(g_toolkit, hook);
    return hook;
}

void reportToolkitError(const ToolkitErrorReport &report) {
    ToolkitErrorHook hook;
    {
        std::lock_guard lock(g_handlerMutex);
        hook = g_toolkit;
    }
    if (hook)
        hook(report);
    else
        dumpToolkitErrorToConsole(report);
}

void dumpToolkitErrorToConsole(const ToolkitErrorReport &report) {
    const ErrorDescription d = describeException(report.exception);
    QString text = QStringLiteral("Exception caught by ") +
                   (report.library.isEmpty() ? QStringLiteral("the toolkit") : report.library) +
                   QStringLiteral("\n") + d.typeName + QStringLiteral(": ") + d.text;
    if (!report.context.isEmpty())
        text += QStringLiteral("\nThe error was thrown ") + report.context;
    if (report.stackTrace)
        text += u'\n' + *report.stackTrace;
    dumpToStderr(text);
}

} // namespace zorv
