#pragma once
// What the build tools that write files from the application record share (write-plist,
// write-desktop-entry, write-metainfo): the argument check, the record or a clear failure, XML
// text, and the output file.

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "app-record/record.hpp"

namespace app_record::build_tool {

// Text for XML element content and attribute values.
inline std::string xml_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The file's text from the record and the tool's second argument, or a failure to print.
using Make = std::function<platform::Result<std::string>(const Record&, const char* argument)>;

// `name OUT ARGUMENT`: writes what `make` gives to OUT. Status 2 for a wrong call, 1 when the
// record, `make` or the write fails.
inline int run(int argc, char** argv, const char* name, const char* argument_name,
               const Make& make) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT %s\n", name, argument_name);
        return 2;
    }
    auto record = build();
    if (!record) {
        std::fprintf(stderr, "%s: %s\n", name, record.error().message.c_str());
        return 1;
    }
    auto text = make(*record, argv[2]);
    if (!text) {
        std::fprintf(stderr, "%s: %s\n", name, text.error().message.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << *text;
    return out ? 0 : 1;
}

}  // namespace app_record::build_tool
