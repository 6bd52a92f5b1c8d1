// Profiles and storage over 10 000 people, each against a floor measured in
// the same run; the ratios are printed at the end. The search and the
// keystroke are the held Document's (keys kept with it); the figures of the
// plain functions, which fold and copy on every call, stand beside them.
#include "base/text.h"
#include "core/doc_schema.h"
#include "core/document.h"
#include "core/model.h"
#include "core/safeio.h"
#include "core/store.h"

#include "ratios.h"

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

const char* const QUERIES[] = {"山", "山田", "ﾀﾛ", "alex1", "ゆい12"};

// The held Document, asked once so that its keys exist, as after the window's
// first refresh.
mf::document::Document& held() {
    static mf::document::Document* d = [] {
        auto* made = new mf::document::Document;
        Json doc = mf::doc_schema::blank_doc();
        doc["profiles"] = profiles();
        made->replace(std::move(doc));
        made->search_positions("x");
        return made;
    }();
    return *d;
}

// The search of the saved list: the hits' positions in list order.
void BM_Search(benchmark::State& state) {
    const auto& d = held();
    int q = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(d.search_positions(QUERIES[q++ % 5]));
}
BENCHMARK(BM_Search)->Unit(benchmark::kMicrosecond);

// For comparison: the plain function, which copies every hit.
void BM_SearchCopies(benchmark::State& state) {
    const Json& list = profiles();
    model::search(list, "x"); // the memo fills once, as after the first keystroke
    int q = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(model::search(list, QUERIES[q++ % 5]));
}
BENCHMARK(BM_SearchCopies)->Unit(benchmark::kMicrosecond);

// The floor: a scan of folded names and nicknames made beforehand.
void BM_Floor_PrefoldedScan(benchmark::State& state) {
    std::vector<std::string> names;
    std::vector<std::string> nicks;
    for (const Json& p : profiles()) {
        names.push_back(mf::text::fold(p["fullName"].get<std::string>()));
        nicks.push_back(mf::text::fold(p["nickname"].get<std::string>()));
    }
    int q = 0;
    for (auto _ : state) {
        const std::string query = mf::text::fold(QUERIES[q++ % 5]);
        std::vector<std::size_t> hits;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i].find(query) != std::string::npos || (!nicks[i].empty() && nicks[i] == query))
                hits.push_back(i);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_Floor_PrefoldedScan)->Unit(benchmark::kMicrosecond);

constexpr std::size_t CARDS = 200; // the cards the result list shows at most

// What a keystroke asks of the core once the search field's pause is over:
// the hits by name, and for each card shown its texts and duplicate mark.
// The widgets' part is measured by scripts/bench-window.
void BM_KeystrokeCore(benchmark::State& state) {
    const auto& d = held();
    const Json& list = d.profiles();
    int q = 0;
    std::size_t marks = 0;
    for (auto _ : state) {
        const auto hits =
            d.ordered_positions(d.search_positions(QUERIES[q++ % 5]), mf::document::SortOrder::Name);
        for (std::size_t i = 0; i < hits.size() && i < CARDS; ++i) {
            benchmark::DoNotOptimize(model::display_name(list[hits[i]]));
            benchmark::DoNotOptimize(model::summary_line(list[hits[i]]));
            marks += !d.duplicate_reason_at(hits[i]).empty();
        }
    }
    benchmark::DoNotOptimize(marks);
}
BENCHMARK(BM_KeystrokeCore)->Unit(benchmark::kMicrosecond);

// For comparison: the same with the plain functions, which copy the hits,
// sort copies and build the duplicate index over everyone each time.
void BM_KeystrokeCorePlain(benchmark::State& state) {
    const Json& list = profiles();
    model::search(list, "x");
    int q = 0;
    std::size_t marks = 0;
    for (auto _ : state) {
        const Json hits = model::sorted_profiles(model::search(list, QUERIES[q++ % 5]), "name");
        const auto index = model::duplicate_index(list);
        for (std::size_t i = 0; i < hits.size() && i < CARDS; ++i) {
            const Json& p = hits[i];
            benchmark::DoNotOptimize(model::display_name(p));
            benchmark::DoNotOptimize(model::summary_line(p));
            marks += !model::duplicate_hits(p, list, p["id"].get<std::string>(), &index).empty();
        }
    }
    benchmark::DoNotOptimize(marks);
}
BENCHMARK(BM_KeystrokeCorePlain)->Unit(benchmark::kMicrosecond);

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

// The kept index of the held Document, built once before the window's first
// frame: folded keys, readings, the duplicate and id tables. Its floor is the
// hashing of keys folded beforehand.
void BM_ProfileIndexBuild(benchmark::State& state) {
    const Json& list = profiles();
    for (auto _ : state) {
        model::ProfileIndex index;
        index.build(list);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_ProfileIndexBuild)->Unit(benchmark::kMillisecond);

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

// The floor: parsing the text of the same data.json, already in memory.
void BM_Floor_BareParse(benchmark::State& state) {
    Folder f;
    mf::store::save_doc(big_doc());
    const std::string text = mf::safeio::read_bytes(mf::store::data_path());
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(text));
}
BENCHMARK(BM_Floor_BareParse)->Unit(benchmark::kMillisecond);

// A save once data.json and its backup exist and today's snapshot is made:
// the save of every change after the first of the day.
void BM_StoreSave(benchmark::State& state) {
    Folder f;
    const Json doc = big_doc();
    mf::store::save_doc(doc);
    mf::store::save_doc(doc);
    for (auto _ : state)
        mf::store::save_doc(doc);
}
BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond);

// The floor: one dump and the flushed writes such a save must make, the new
// data.json and the backup of the earlier one, each to a temporary file that
// is forced to disk and renamed over its target.
void BM_Floor_DumpAndFlushedWrites(benchmark::State& state) {
    Folder f;
    const Json doc = mf::doc_schema::normalize_doc(big_doc());
    auto& fs = mf::platform::real_file_system();
    const auto tmp = f.path / "floor.tmp";
    for (auto _ : state) {
        const std::string text = mf::doc_schema::dump_doc(doc);
        for (const char* target : {"data.json", "data.bak.json"}) {
            fs.write_flushed(tmp, text, {});
            fs.replace(tmp, f.path / target);
        }
    }
}
BENCHMARK(BM_Floor_DumpAndFlushedWrites)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return mf::bench::run_with_ratios(argc, argv,
                                      {{"BM_Search", "BM_Floor_PrefoldedScan", 2.0},
                                       {"BM_SearchCopies", "BM_Floor_PrefoldedScan"},
                                       {"BM_KeystrokeCore", "BM_Floor_PrefoldedScan"},
                                       {"BM_KeystrokeCorePlain", "BM_Floor_PrefoldedScan"},
                                       {"BM_NormalizeProfiles", "BM_Floor_CopyRecords"},
                                       {"BM_SortByName", "BM_Floor_SortNames"},
                                       {"BM_DuplicateIndexAndLookups", "BM_Floor_HashPrefolded"},
                                       {"BM_ProfileIndexBuild", "BM_Floor_HashPrefolded"},
                                       {"BM_StoreLoad", "BM_Floor_BareParse", 2.0},
                                       {"BM_StoreSave", "BM_Floor_DumpAndFlushedWrites", 3.0}});
}
