// The selection and the output with many people: one click with everyone
// selected, "全選択" and "選択解除", moving a selected row, and switching
// the template, at 1 000, 10 000 and 50 000 people (realistic records with
// one to four further links). Each step is timed in two ways: the window's
// own time (the handler and the event processing right after it, which is
// what holds up the next key or click), and the time until the output box
// shows the new text. The targets are set in the first: one frame (16 ms)
// at 10 000 people, 100 ms at 50 000.
#include "base/text.h"
#include "core/doc_schema.h"
#include "core/model.h"
#include "core/platform/platform.h"
#include "core/store.h"
#include "gui/app_gui.h"
#include "gui/app_start.h"
#include "gui/output_panel.h"
#include "gui/selection_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFont>
#include <QTemporaryDir>

#include "gui_app.h"
#include "ratios.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using mf::Json;
namespace gui = mf::gui;
namespace model = mf::model;

namespace {

const char* const FAMILY[] = {"山田", "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "中村",
                              "小林", "加藤", "吉田", "山本", "星野", "月城", "桜井", "白石"};
const char* const GIVEN[] = {"太郎", "花子", "ひかり", "そら", "みなと", "こはる",
                             "れん", "ゆい", "翔",     "美咲", "蓮",     "陽菜"};
const char* const LINK_LABELS[] = {"BOOTH", "note", "ブログ", "FANBOX"};

Json people(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        const std::string handle = "streamer" + k;
        Json links = Json::array();
        for (int j = 0; j <= i % 4; ++j)
            links.push_back({{"label", LINK_LABELS[j]}, {"url", "https://" + handle + ".example.jp/" + k}});
        const std::string name = std::string(FAMILY[i % 16]) + "\u3000" + GIVEN[(i / 16) % 12] + k;
        list.push_back(model::make_profile(name, i % 5 ? std::string(GIVEN[i % 12]) + k : "", "YouTube",
                                           "https://www.youtube.com/@" + handle,
                                           i % 3 ? "https://x.com/" + handle : "", links,
                                           "p" + std::to_string(1000000 + i)));
    }
    return list;
}

gui::MainWindow& window() {
    static gui::MainWindow& w = mf::bench::kept_window(mf::doc_schema::blank_doc());
    return w;
}

// The window holding `n` people, nobody selected.
gui::MainWindow& window_with(int n) {
    static int held = -1;
    gui::MainWindow& w = window();
    if (held != n) {
        Json doc = mf::doc_schema::blank_doc();
        doc["profiles"] = people(n);
        w.document().replace(std::move(doc));
        held = n;
    }
    w.deselect_all();
    QApplication::processEvents();
    return w;
}

mf::document::Selection& selection(gui::MainWindow& w) {
    return w.selection();
}

// Runs `step` with the window's own time as the benchmark's time: the
// handler and the event processing right after it, which is what holds up
// the next key or click. The output may come later, made away from the
// window and put into the box by pieces: the counter "longest_pass_ms" is
// the longest single pass of the event loop until then (how long the window
// does not answer at worst), "shown_ms" the time until the box is whole.
void settle(gui::OutputPanel& out) {
    while (!out.settled())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QApplication::processEvents();
}

template <class Step, class Prepare>
void timed(benchmark::State& state, gui::MainWindow& w, Step step, Prepare prepare) {
    gui::OutputPanel& out = *w.findChild<gui::OutputPanel*>();
    double shown_ms = 0;
    double longest_ms = 0;
    for (auto _ : state) {
        prepare();
        settle(out);
        w.document().finish_saves(); // a setting's save from the step before
        QElapsedTimer clock;
        clock.start();
        step();
        QApplication::processEvents();
        const auto own = clock.nsecsElapsed();
        state.SetIterationTime(static_cast<double>(own) / 1e9);
        longest_ms = std::max(longest_ms, static_cast<double>(own) / 1e6);
        while (!out.settled() && clock.elapsed() < 60000) {
            QElapsedTimer pass;
            pass.start();
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            longest_ms = std::max(longest_ms, static_cast<double>(pass.nsecsElapsed()) / 1e6);
        }
        shown_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["shown_ms"] = benchmark::Counter(shown_ms / static_cast<double>(state.iterations()));
    state.counters["longest_pass_ms"] = benchmark::Counter(longest_ms);
}

template <class Step> void timed(benchmark::State& state, gui::MainWindow& w, Step step) {
    timed(state, w, step, [] {});
}

// One card's click with everyone selected: the last person out and in again.
void BM_ClickEveryoneSelected(benchmark::State& state) {
    gui::MainWindow& w = window_with(static_cast<int>(state.range(0)));
    w.select_all_results();
    QApplication::processEvents();
    const QString last = selection(w).ids().back();
    const QString middle = selection(w).ids()[selection(w).ids().size() / 2];
    bool flip = false;
    timed(state, w, [&] {
        selection(w).toggle(flip ? last : middle);
        flip = !flip;
    });
}
BENCHMARK(BM_ClickEveryoneSelected)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// "全選択" with nobody selected.
void BM_SelectEveryone(benchmark::State& state) {
    gui::MainWindow& w = window_with(static_cast<int>(state.range(0)));
    timed(
        state, w, [&] { w.select_all_results(); }, [&] { w.deselect_all(); });
}
BENCHMARK(BM_SelectEveryone)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// "選択解除" with everyone selected.
void BM_ClearSelection(benchmark::State& state) {
    gui::MainWindow& w = window_with(static_cast<int>(state.range(0)));
    timed(
        state, w, [&] { w.deselect_all(); }, [&] { w.select_all_results(); });
}
BENCHMARK(BM_ClearSelection)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first selected person to the end and back.
void BM_MoveSelected(benchmark::State& state) {
    gui::MainWindow& w = window_with(static_cast<int>(state.range(0)));
    w.select_all_results();
    QApplication::processEvents();
    const int last = static_cast<int>(selection(w).ids().size()) - 1;
    bool flip = false;
    timed(state, w, [&] {
        w.findChild<gui::SelectionPanel*>()->move_selected(flip ? last : 0, flip ? 0 : last);
        flip = !flip;
    });
}
BENCHMARK(BM_MoveSelected)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Another template for everyone selected.
void BM_TemplateSwitch(benchmark::State& state) {
    gui::MainWindow& w = window_with(static_cast<int>(state.range(0)));
    w.select_all_results();
    QApplication::processEvents();
    auto* chooser = w.findChild<QComboBox*>(u"cmb_template"_s);
    bool flip = false;
    timed(state, w, [&] {
        chooser->setCurrentIndex(flip ? 0 : 1);
        flip = !flip;
    });
}
BENCHMARK(BM_TemplateSwitch)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// "テキストをコピー" with everyone selected but one, another one each time, so
// that every copy adds a history entry and saves: timed until data.json is
// written, which is what the floor below does.
void BM_CopyEveryoneSelected(benchmark::State& state) {
    gui::MainWindow& w = window_with(static_cast<int>(state.range(0)));
    w.select_all_results();
    QApplication::processEvents();
    const QStringList ids = selection(w).ids();
    auto& out = *w.findChild<gui::OutputPanel*>();
    qsizetype turn = 0;
    timed(
        state, w,
        [&] {
            out.copy_output();
            w.document().finish_saves();
        },
        [&] {
            // One in, the next one out: the text differs from the last entry.
            selection(w).set_selected(ids[turn % ids.size()], true);
            selection(w).set_selected(ids[++turn % ids.size()], false);
        });
}
BENCHMARK(BM_CopyEveryoneSelected)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The copy's floor: one dump of the window's Document as the copies left it
// (with their history) and one write of it forced to disk and renamed over
// its target.
void BM_Floor_DumpAndWrite(benchmark::State& state) {
    const Json doc = window_with(static_cast<int>(state.range(0))).document().data();
    QTemporaryDir dir;
    const auto folder = mf::platform::to_path(mf::text::us(dir.path()));
    auto& fs = mf::platform::real_file_system();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const std::string text = mf::doc_schema::dump_doc(doc);
        fs.write_flushed(folder / "data.json.tmp", text, {});
        fs.replace(folder / "data.json.tmp", folder / "data.json");
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_Floor_DumpAndWrite)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The floor: the same window shows a notice and paints what changed, as
// every one of the steps above does too.
void BM_Floor_Notice(benchmark::State& state) {
    gui::MainWindow& w = window_with(static_cast<int>(state.range(0)));
    bool flip = false;
    timed(state, w, [&] {
        w.notify(flip ? u"選択を解除しました"_s : u"3 人を選びました"_s);
        flip = !flip;
    });
}
BENCHMARK(BM_Floor_Notice)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const mf::bench::GuiApp app(argc, argv, mf::bench::GuiApp::Data::OwnFolder);
    std::vector<mf::bench::Ratio> ratios;
    for (const char* n : {"1000", "10000", "50000"})
        ratios.push_back({std::string("BM_CopyEveryoneSelected/") + n,
                          std::string("BM_Floor_DumpAndWrite/") + n,
                          std::string_view(n) == "10000" ? 2.0 : 0.0});
    return mf::bench::run_with_ratios(argc, argv, ratios);
}
