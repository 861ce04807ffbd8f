# cmake -DOUTPUT=<header> -DNAMESPACE=<name> -DINPUTS="<name>=<file>;..." -P EmbedText.cmake
# Writes a header declaring, in NAMESPACE, one std::string_view per input holding the file's bytes.
# Bytes are written as numbers, so any file content is safe inside the C++ source.
set(text "#pragma once\n// Made by cmake/EmbedText.cmake at build time: do not edit.\n#include <string_view>\nnamespace ${NAMESPACE}\n{\n")
foreach(entry IN LISTS INPUTS)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 file)
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND text "    inline constexpr char ${name}Bytes[] = { ${bytes} 0 };\n")
    string(APPEND text "    inline constexpr std::string_view ${name} { ${name}Bytes, ${size} };\n")
endforeach()
string(APPEND text "}\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
