// Build tool: writes the bundle's Contents/Info.plist from the application record.
// write-plist OUT EXECUTABLE-NAME
#include <cstdio>
#include <fstream>
#include <string>

#include "app-record/record.hpp"

namespace {

std::string xml_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write-plist OUT EXECUTABLE-NAME\n");
        return 2;
    }
    auto record = app_record::build();
    if (!record) {
        std::fprintf(stderr, "write-plist: %s\n", record.error().message.c_str());
        return 1;
    }
    auto entry = [](const char* key, const std::string& value) {
        return std::string("\t<key>") + key + "</key>\n\t<string>" + xml_escaped(value) + "</string>\n";
    };
    std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n" +
        entry("CFBundleName", record->product_name) +
        entry("CFBundleIdentifier", record->bundle_id) +
        entry("CFBundleExecutable", argv[2]) +
        entry("CFBundleShortVersionString", record->version) +
        entry("CFBundleVersion", record->version) +
        entry("CFBundlePackageType", "APPL") + "</dict>\n</plist>\n";
    std::ofstream out(argv[1], std::ios::binary);
    out << plist;
    return out ? 0 : 1;
}
