#pragma once

#include <cstddef>
#include <string_view>

// The web remote's page, built into the program: no file is read from disk when it is served,
// and no path from a request reaches the file system.
namespace PageAssets
{
    struct Asset
    {
        std::string_view contentType;
        std::string_view body;
    };
    // The asset served at `path` ("/", "/app.js", "/style.css"); nullptr for every other path.
    const Asset* find(std::string_view path);
}
