// Build tool: writes the AppStream metainfo (<bundle id>.metainfo.xml) from the application
// record: what software centres show about the application, and how they find its desktop entry.
// write-metainfo OUT RELEASE-DATE
// RELEASE-DATE (YYYY-MM-DD) is the date of the record's version.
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
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write-metainfo OUT RELEASE-DATE\n");
        return 2;
    }
    auto record = app_record::build();
    if (!record) {
        std::fprintf(stderr, "write-metainfo: %s\n", record.error().message.c_str());
        return 1;
    }
    const std::string name = xml_escaped(record->product_name);
    const std::string id = xml_escaped(record->bundle_id);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<component type=\"desktop-application\">\n"
        "  <id>" + id + "</id>\n"
        "  <metadata_license>CC0-1.0</metadata_license>\n"
        "  <project_license>LicenseRef-proprietary</project_license>\n"
        "  <name>" + name + "</name>\n"
        "  <summary>" + xml_escaped(record->summary) + "</summary>\n"
        "  <description>\n"
        "    <p>" + name + " shows the page of its engine, a separately shipped program that does "
        "the real work, in one native window. Around the page it supplies what a page cannot do "
        "alone: a menu bar, native dialogs, a window that keeps its place, one running copy at a "
        "time, a storage key held in the keychain, and an orderly close in which the page is "
        "asked first.</p>\n"
        "    <p>It updates itself from signed releases, installed when it quits.</p>\n"
        "  </description>\n"
        "  <launchable type=\"desktop-id\">" + id + ".desktop</launchable>\n"
        "  <icon type=\"stock\">" + xml_escaped(record->icon_name) + "</icon>\n"
        "  <categories>\n"
        "    <category>Utility</category>\n"
        "  </categories>\n"
        "  <developer_name>" + name + "</developer_name>\n"
        "  <provides>\n"
        "    <binary>varnex</binary>\n"
        "  </provides>\n"
        "  <content_rating type=\"oars-1.1\"/>\n"
        "  <releases>\n"
        "    <release version=\"" + xml_escaped(record->version) + "\" date=\"" +
        xml_escaped(argv[2]) + "\"/>\n"
        "  </releases>\n"
        "</component>\n";
    std::ofstream out(argv[1], std::ios::binary);
    out << xml;
    return out ? 0 : 1;
}
