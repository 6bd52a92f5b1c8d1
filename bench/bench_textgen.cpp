// Rendering and link cleanup, each against a floor measured in the same run.
#include "features/platforms/platforms.h"
#include "features/template/sites.h"
#include "features/template/template.h"

#include "base/text.h"

#include "ratios.h"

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
            links.push_back(
                {{"label", "BOOTH" + std::to_string(j)}, {"url", "https://shop" + k + ".booth.pm/"}});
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

// One render of 50 people with one built-in template, by the template's
// place among the twelve, each against its own floor below: the two figures
// always describe the same output.
void BM_Render50(benchmark::State& state) {
    const Json list = people(50);
    const Json t = mf::tpl::all_builtins()[static_cast<std::size_t>(state.range(0))];
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = mf::tpl::render(list, t, kDay);
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Render50)->DenseRange(0, 11)->Unit(benchmark::kMicrosecond);

// The floor: building the same output text by plain concatenation of its
// lines, without any template work.
void BM_Floor_Concat50(benchmark::State& state) {
    const Json list = people(50);
    const Json t = mf::tpl::all_builtins()[static_cast<std::size_t>(state.range(0))];
    const std::string whole = mf::tpl::render(list, t, kDay);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= whole.size(); ++i) {
        if (i == whole.size() || whole[i] == '\n') {
            lines.push_back(whole.substr(start, i - start));
            start = i + 1;
        }
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i)
                out += '\n';
            out += lines[i];
        }
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Floor_Concat50)->DenseRange(0, 11)->Unit(benchmark::kMicrosecond);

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

// X's weighted count of the standard output for 50 people (links, kana,
// kanji), against counting its code points, the count a description gets.
void BM_XCount50(benchmark::State& state) {
    const std::string out = mf::tpl::render(people(50), mf::tpl::default_template(), kDay);
    for (auto _ : state)
        benchmark::DoNotOptimize(mf::tpl::x_count(out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_XCount50)->Unit(benchmark::kMicrosecond);

void BM_Floor_CodePoints50(benchmark::State& state) {
    const std::string out = mf::tpl::render(people(50), mf::tpl::default_template(), kDay);
    for (auto _ : state)
        benchmark::DoNotOptimize(mf::text::char_count(out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_Floor_CodePoints50)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<mf::bench::Ratio> ratios;
    for (int i = 0; i < 12; ++i)
        ratios.push_back({"BM_Render50/" + std::to_string(i), "BM_Floor_Concat50/" + std::to_string(i)});
    ratios.push_back({"BM_NormalizeUrl10k", "BM_CopyLinks10k"});
    ratios.push_back({"BM_XCount50", "BM_Floor_CodePoints50"});
    return mf::bench::run_with_ratios(argc, argv, std::move(ratios));
}
