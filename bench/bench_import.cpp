// Finding people in pasted text: a backup of about 5 MB between sentences,
// and texts of the same size full of "[" that are no JSON, against a bare
// parse and a bare pass over the text measured in the same run. The last
// argument is the size in MB: 1 against 5 shows how the time grows.
#include "core/doc_schema.h"
#include "core/import_data.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>

using mf::Json;
namespace ds = mf::doc_schema;
namespace im = mf::import_data;

namespace {

constexpr std::size_t MB = 1048576;

// A backup text of about `bytes`, with people, groups, templates and history.
std::string backup_text(std::size_t bytes) {
    Json doc = ds::blank_doc();
    std::size_t size = 0;
    for (int i = 0; size < bytes; ++i) {
        const std::string k = std::to_string(i);
        Json p = {
            {"id", "p" + k},
            {"fullName", "山田 太郎" + k},
            {"nickname", "たろう[" + k + "]"},
            {"platform", "YouTube"},
            {"streamUrl", "https://www.youtube.com/@taro" + k},
            {"xUrl", "https://x.com/taro" + k},
            {"otherLinks", Json::array({Json{{"label", "BOOTH"}, {"url", "https://t" + k + ".booth.pm/"}},
                                        Json{{"label", "ブログ"}, {"url", "https://example.com/" + k}}})},
            {"memo", "[配信] 毎週 [土] 21時, \"歌枠\""}};
        size += p.dump().size() + 60;
        doc["profiles"].push_back(std::move(p));
        if (i % 50 == 0)
            doc["groups"].push_back({{"id", "g" + k}, {"name", "組" + k}, {"member_ids", {"p" + k}}});
    }
    doc["templates"].push_back(
        {{"id", "t1"}, {"name", "型"}, {"block", "{fullName}\n[{nickname}]\n{links}"}});
    for (int i = 0; i < 50; ++i) {
        std::string copied = "コピー [";
        copied += std::to_string(i);
        copied += "]";
        doc["history"].push_back({{"at", "2024-05-01T10:00:00"}, {"count", 2}, {"text", copied}});
    }
    return ds::dump_doc(ds::normalize_doc(doc));
}

std::string pasted_backup(std::size_t bytes) {
    return "いつもお世話になっております。以下がバックアップです。\n" + backup_text(bytes) +
           "\nよろしくお願いします。[以上]";
}

std::string filled(std::string_view unit, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes)
        out += unit;
    return out;
}

const char* const BRACKET_TEXTS[] = {
    "[",                             // nothing but "["
    "[{[x] [1, [ {\"name\": [{ ",    // prose with brackets and half lists
    "[{\"name\":1,\"a\":",           // lists of maps opened, never closed
    "[{\"name\":1},[{\"name\":2}],", // closed lists of people inside lists left open
};

void check_found(const Json& found, std::size_t expected) {
    if (found.size() != expected)
        throw std::runtime_error("extract_profiles found " + std::to_string(found.size()) +
                                 " people, expected " + std::to_string(expected));
}

void BM_ExtractPastedBackup(benchmark::State& state) {
    const std::string text = pasted_backup(static_cast<std::size_t>(state.range(0)) * MB);
    const std::size_t people =
        ds::detail::parse_json(text.substr(text.find('{'), text.rfind('}') - text.find('{') + 1))["profiles"]
            .size();
    check_found(im::extract_profiles(text), people);
    for (auto _ : state)
        benchmark::DoNotOptimize(im::extract_profiles(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["people"] = static_cast<double>(people);
}
BENCHMARK(BM_ExtractPastedBackup)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The backup file itself, JSON as a whole: parsed once and dug into.
void BM_ExtractWholeBackup(benchmark::State& state) {
    const std::string text = backup_text(static_cast<std::size_t>(state.range(0)) * MB);
    const std::size_t people = ds::detail::parse_json(text)["profiles"].size();
    check_found(im::extract_profiles(text), people);
    for (auto _ : state)
        benchmark::DoNotOptimize(im::extract_profiles(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExtractWholeBackup)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The floor: parsing the backup alone, as a whole, with the reader.
void BM_Floor_ParseBackup(benchmark::State& state) {
    const std::string text = backup_text(static_cast<std::size_t>(state.range(0)) * MB);
    for (auto _ : state)
        benchmark::DoNotOptimize(ds::detail::parse_json(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Floor_ParseBackup)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_ExtractBracketText(benchmark::State& state) {
    const std::string text =
        filled(BRACKET_TEXTS[state.range(0)], static_cast<std::size_t>(state.range(1)) * MB);
    const Json found = im::extract_profiles(text);
    // Only the last text holds lists of people, each of one.
    check_found(found, state.range(0) == 3 ? 1 : 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(im::extract_profiles(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExtractBracketText)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 5}})
    ->ArgNames({"text", "MB"})
    ->Unit(benchmark::kMillisecond);

// The floor: one pass that only finds every "[".
void BM_Floor_FindBrackets(benchmark::State& state) {
    const std::string text = filled(BRACKET_TEXTS[1], static_cast<std::size_t>(state.range(0)) * MB);
    for (auto _ : state) {
        std::size_t n = 0;
        for (const char* p = text.data();
             (p = static_cast<const char*>(std::memchr(p, '[', text.data() + text.size() - p))); ++p)
            ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Floor_FindBrackets)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
