// Profiles and storage over 10 000 people, each against a floor measured in
// the same run.
#include "base/text.h"
#include "core/doc_schema.h"
#include "core/model.h"
#include "core/safeio.h"
#include "core/store.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <unordered_map>

using mf::Json;
namespace model = mf::model;

namespace {

constexpr int N = 10000;

Json raw_records() {
    static const char* family[] = {"山田", "鈴木", "佐藤", "たなか", "タカハシ", "Smith", "ｲﾄｳ", "渡辺"};
    static const char* given[] = {"太郎", "花子", "ゆい", "ケンタ", "Alex", "ＨＡＮＡ", "翔", "みく"};
    std::mt19937 rng(42);
    Json list = Json::array();
    for (int i = 0; i < N; ++i) {
        const std::string k = std::to_string(i);
        Json r = {{"id", "p" + k},
                  {"name", std::string(family[rng() % 8]) + "\u3000" + given[rng() % 8] + k},
                  {"nickname", i % 3 ? std::string(given[rng() % 8]) + k : ""},
                  {"url", "https://www.youtube.com/@s" + k},
                  {"twitter", i % 4 ? "https://x.com/s" + k : ""},
                  {"links", Json{{"BOOTH", "https://s" + k + ".booth.pm/"}}}};
        list.push_back(std::move(r));
    }
    return list;
}

const Json& profiles() {
    static const Json p = model::normalize_profiles(raw_records());
    return p;
}

void BM_NormalizeProfiles(benchmark::State& state) {
    const Json raw = raw_records();
    for (auto _ : state)
        benchmark::DoNotOptimize(model::normalize_profiles(raw));
}
BENCHMARK(BM_NormalizeProfiles)->Unit(benchmark::kMillisecond);

void BM_Floor_CopyRecords(benchmark::State& state) {
    const Json raw = raw_records();
    for (auto _ : state) {
        Json copy = raw;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_Floor_CopyRecords)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    const Json& list = profiles();
    model::search(list, "x"); // the memo fills once, as after the first keystroke
    const char* queries[] = {"山", "山田", "ﾀﾛ", "alex1", "ゆい12"};
    int q = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(model::search(list, queries[q++ % 5]));
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_Floor_PrefoldedScan(benchmark::State& state) {
    std::vector<std::string> names;
    std::vector<std::string> nicks;
    for (const Json& p : profiles()) {
        names.push_back(mf::text::fold(p["fullName"].get<std::string>()));
        nicks.push_back(mf::text::fold(p["nickname"].get<std::string>()));
    }
    const char* queries[] = {"山", "山田", "ﾀﾛ", "alex1", "ゆい12"};
    int q = 0;
    for (auto _ : state) {
        const std::string query = mf::text::fold(queries[q++ % 5]);
        std::size_t hits = 0;
        for (std::size_t i = 0; i < names.size(); ++i)
            hits += names[i].find(query) != std::string::npos || (!nicks[i].empty() && nicks[i] == query);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_Floor_PrefoldedScan)->Unit(benchmark::kMicrosecond);

void BM_SortByName(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(model::sorted_profiles(profiles(), "name"));
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

void BM_Floor_SortNames(benchmark::State& state) {
    std::vector<std::string> names;
    for (const Json& p : profiles())
        names.push_back(p["fullName"].get<std::string>());
    for (auto _ : state) {
        auto copy = names;
        std::stable_sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_Floor_SortNames)->Unit(benchmark::kMillisecond);

void BM_DuplicateIndexAndLookups(benchmark::State& state) {
    const Json& list = profiles();
    for (auto _ : state) {
        const auto index = model::duplicate_index(list);
        std::size_t hits = 0;
        for (const Json& p : list)
            hits += model::duplicate_hits(p, list, p["id"].get<std::string>(), &index).size();
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_DuplicateIndexAndLookups)->Unit(benchmark::kMillisecond);

void BM_Floor_HashPrefolded(benchmark::State& state) {
    std::vector<std::string> keys;
    for (const Json& p : profiles())
        for (const char* f : {"fullName", "nickname", "streamUrl", "xUrl"})
            keys.push_back(std::string(f) + '\0' + mf::text::fold(p[f].get<std::string>()));
    for (auto _ : state) {
        std::unordered_map<std::string, std::vector<std::size_t>> index;
        for (std::size_t i = 0; i < keys.size(); ++i)
            index[keys[i]].push_back(i / 4);
        std::size_t hits = 0;
        for (const auto& k : keys)
            hits += index.find(k)->second.size();
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_Floor_HashPrefolded)->Unit(benchmark::kMillisecond);

// ---- storage -------------------------------------------------------------

struct Folder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "mf-bench-store";
    Folder() {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        mf::store::set_data_dir(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

Json big_doc() {
    Json doc = mf::doc_schema::blank_doc();
    doc["profiles"] = profiles();
    return doc;
}

void BM_StoreLoad(benchmark::State& state) {
    Folder f;
    mf::store::save_doc(big_doc());
    for (auto _ : state)
        benchmark::DoNotOptimize(mf::store::load_doc());
}
BENCHMARK(BM_StoreLoad)->Unit(benchmark::kMillisecond);

void BM_Floor_BareParse(benchmark::State& state) {
    const std::string text = mf::doc_schema::dump_doc(mf::doc_schema::normalize_doc(big_doc()));
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(text));
}
BENCHMARK(BM_Floor_BareParse)->Unit(benchmark::kMillisecond);

void BM_StoreSave(benchmark::State& state) {
    Folder f;
    const Json doc = big_doc();
    mf::store::save_doc(doc);
    for (auto _ : state)
        mf::store::save_doc(doc);
}
BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond);

void BM_Floor_DumpAndFlushedWrite(benchmark::State& state) {
    Folder f;
    const Json doc = mf::doc_schema::normalize_doc(big_doc());
    const auto target = f.path / "floor.json";
    for (auto _ : state) {
        const std::string text = doc.dump(2);
        mf::platform::real_file_system().write_flushed(target, text, {});
    }
}
BENCHMARK(BM_Floor_DumpAndFlushedWrite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
