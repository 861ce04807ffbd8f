/*
 * Picks one of three embedded assets by exact path; the page answers to two paths.
 */
#include "PageAssets.h"

#include "EmbeddedPage.h"

namespace PageAssets
{
const Asset* find(std::string_view path)
{
    // Static, so that the pointers handed out stay valid after the call.
    static const Asset page { "text/html; charset=utf-8", EmbeddedPage::indexHtml };
    static const Asset script { "text/javascript; charset=utf-8", EmbeddedPage::appJs };
    static const Asset style { "text/css; charset=utf-8", EmbeddedPage::styleCss };
    if (path == "/" || path == "/index.html")
        return &page;
    if (path == "/app.js")
        return &script;
    if (path == "/style.css")
        return &style;
    return nullptr;
}
}
