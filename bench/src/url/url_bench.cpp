// In-process URL parsing speed: every request of a JSON Lines corpus as `new URL(input, base)`
// would run it (the base parsed too, when there is one). One untimed pass warms the caches, as
// node-inprocess.js warms its compiler, then three passes are timed; bench/url alternates
// processes.
//   url-bench CORPUS
// Prints "<urls per second> <requests> <successes>", the rate the median of the timed passes.

#include "platform/url/url.hpp"
#include "tools/url/json_request.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: url-bench CORPUS\n");
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string all = ss.str();

    struct Item {
        std::string input, base;
        bool has_base;
    };
    std::vector<Item> items;
    varnex_url::RequestReader reader;
    varnex_url::Request req;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        if (nl == std::string::npos) nl = all.size();
        std::string_view line(all.data() + pos, nl - pos);
        pos = nl + 1;
        if (line.empty() || !reader.read(line, req) || !req.has_input || !req.base_ok) continue;
        items.push_back({req.input, req.base, req.has_base});
    }

    std::vector<double> rates;
    size_t ok = 0;
    size_t sink = 0;
    for (int pass = 0; pass < 4; ++pass) {
        ok = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (const auto& it : items) {
            if (it.has_base) {
                auto b = platform::url::parse(it.base);
                if (!b) continue;
                auto u = platform::url::parse(it.input, &*b);
                if (u) {
                    ++ok;
                    sink += u->href().size();
                }
            } else {
                auto u = platform::url::parse(it.input);
                if (u) {
                    ++ok;
                    sink += u->href().size();
                }
            }
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (pass > 0) rates.push_back(items.size() / s);
    }
    std::sort(rates.begin(), rates.end());
    std::printf("%.0f %zu %zu\n", rates[rates.size() / 2], items.size(), ok);
    return sink == 0 ? 1 : 0;
}
