// Rendering and link cleanup, each against a floor measured in the same run.
#include "features/platforms/platforms.h"
#include "features/template/template.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using mf::Json;

namespace {

Json people(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        Json links = Json::array();
        for (int j = 0; j < i % 4; ++j)
            links.push_back({{"label", "BOOTH" + std::to_string(j)}, {"url", "https://shop" + k + ".booth.pm/"}});
        list.push_back({{"id", "p" + k},
                        {"fullName", "配信者 " + k + "号"},
                        {"nickname", i % 3 ? "ニック" + k : ""},
                        {"platform", i % 2 ? "YouTube" : "Twitch"},
                        {"streamUrl", "https://www.youtube.com/@streamer" + k},
                        {"xUrl", i % 5 ? "https://x.com/streamer" + k : ""},
                        {"otherLinks", links}});
    }
    return list;
}

const mf::tpl::Date kDay{std::chrono::year{2026}, std::chrono::month{9}, std::chrono::day{3}};

void BM_RenderAllBuiltins50(benchmark::State& state) {
    const Json list = people(50);
    const Json builtins = mf::tpl::all_builtins();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const Json& t : builtins) {
            std::string out = mf::tpl::render(list, t, kDay);
            bytes += out.size();
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_RenderAllBuiltins50)->Unit(benchmark::kMicrosecond);

// The floor: building the same twelve output texts by plain concatenation of
// their lines, without any template work.
void BM_ConcatSameOutput(benchmark::State& state) {
    const Json list = people(50);
    std::vector<std::vector<std::string>> pieces;
    for (const Json& t : mf::tpl::all_builtins()) {
        const std::string out = mf::tpl::render(list, t, kDay);
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= out.size(); ++i) {
            if (i == out.size() || out[i] == '\n') {
                lines.push_back(out.substr(start, i - start));
                start = i + 1;
            }
        }
        pieces.push_back(std::move(lines));
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& lines : pieces) {
            std::string out;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (i)
                    out += '\n';
                out += lines[i];
            }
            bytes += out.size();
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ConcatSameOutput)->Unit(benchmark::kMicrosecond);

std::vector<std::string> mixed_links(int n) {
    const std::vector<std::string> shapes = {
        "https://www.youtube.com/watch?v=ID&si=abc&t=42",
        "  <https://x.com/user/status/1?s=20&t=xyz>  ",
        "twitch.tv/streamer",
        "\u3000「https://booth.pm/ja/items/1?utm_source=x&utm_medium=y」",
        "https://lit.link/name",
        "@handle",
        "mailto:someone@example.com",
        "//live.nicovideo.jp/watch/lv1",
        "https://www.instagram.com/name/?igsh=abcdef",
        "https://example.com/path?q=%E3%81%82+b&fbclid=1",
    };
    std::vector<std::string> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.push_back(shapes[i % shapes.size()] + (i % 3 ? "" : std::to_string(i)));
    return out;
}

void BM_NormalizeUrl10k(benchmark::State& state) {
    const auto links = mixed_links(10000);
    for (auto _ : state)
        for (const auto& l : links)
            benchmark::DoNotOptimize(mf::platforms::normalize_url(l));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(links.size()));
}
BENCHMARK(BM_NormalizeUrl10k)->Unit(benchmark::kMillisecond);

// The floor for link cleanup: copying each link once.
void BM_CopyLinks10k(benchmark::State& state) {
    const auto links = mixed_links(10000);
    for (auto _ : state)
        for (const auto& l : links) {
            std::string copy = l;
            benchmark::DoNotOptimize(copy);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(links.size()));
}
BENCHMARK(BM_CopyLinks10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
