/*
 * Hands out one shared table of libgumbo functions; a failed load throws HtmlParseError and leaves
 * the next call to retry.
 */
#include "gumbo_functions.h"

#include "zorv_html/html_document.h"

namespace zorv::html {

const GumboFunctions& gumbo()
{
    static LazyLibrary library("libgumbo.so.1");
    try {
        static const GumboFunctions functions(library);
        return functions;
    } catch (const LazyLibraryError& e) {
        throw HtmlParseError(e.what());
    }
}

}  // namespace zorv::html
