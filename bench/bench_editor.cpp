// The template editor's live check and preview per keystroke: ten selected
// people and the longest built-in template, on the offscreen platform with
// the real style sheet. A keystroke is one character typed into the block
// editor (commit, checks, preview and its length) plus the event processing
// that lays out and paints the change; the bare refresh and the render alone
// show how the time splits.
#include "../tests/support/named.h"
#include "base/text.h"
#include "core/model.h"
#include "gui/app_start.h"
#include "gui/features/template_dialog.h"

#include <QApplication>
#include <QFont>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "gui_app.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Qt::Literals::StringLiterals;
using mf::Json;
using mf::test::part;
namespace dlg = mf::gui::template_dialog;
namespace model = mf::model;

namespace {

Json ten_people() {
    Json list = Json::array();
    for (int i = 0; i < 10; ++i) {
        const std::string k = std::to_string(i);
        Json links = Json::array({Json{{"label", "note"}, {"url", "https://note.com/s" + k}},
                                  Json{{"label", "BOOTH"}, {"url", "https://s" + k + ".booth.pm/"}}});
        list.push_back(model::make_profile("配信者 " + k, "ニック" + k, "YouTube",
                                           "https://www.youtube.com/@s" + k, "https://x.com/s" + k, links,
                                           "p" + k));
    }
    return list;
}

Json longest_builtin() {
    Json best;
    std::size_t best_len = 0;
    for (const Json& t : model::builtin_templates()) {
        std::size_t len = 0;
        for (const char* key : {"header", "block", "footer", "link_format"})
            if (t.contains(key) && t[key].is_string())
                len += t[key].get<std::string>().size();
        if (len > best_len) {
            best_len = len;
            best = t;
        }
    }
    return best;
}

struct Fixture {
    Json profiles = ten_people();
    Json tpl = longest_builtin();
    // A user copy, so the fields are editable.
    std::unique_ptr<dlg::TemplateDialog> dialog;
    Fixture() {
        Json mine = tpl;
        mine["id"] = "t0000001";
        mine["name"] = "自分用";
        dialog = std::make_unique<dlg::TemplateDialog>(nullptr, mine, profiles, Json::array({mine}));
        dialog->resize(1100, 760);
        dialog->show();
        QApplication::processEvents();
        part<QPlainTextEdit>(*dialog, "ed_block")->setFocus();
        part<QPlainTextEdit>(*dialog, "ed_block")->moveCursor(QTextCursor::End);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_EditorKeystroke(benchmark::State& state) {
    Fixture& f = fixture();
    bool add = true;
    for (auto _ : state) {
        if (add) {
            part<QPlainTextEdit>(*f.dialog, "ed_block")->insertPlainText(u"x"_s);
        } else {
            part<QPlainTextEdit>(*f.dialog, "ed_block")->textCursor().deletePreviousChar();
        }
        QApplication::processEvents();
        add = !add;
    }
    state.counters["preview_chars"] = double(part<QPlainTextEdit>(*f.dialog, "output")->toPlainText().size());
}
BENCHMARK(BM_EditorKeystroke)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_EditorRefreshOnly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        f.dialog->refresh_preview();
}
BENCHMARK(BM_EditorRefreshOnly)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_RenderOnly(benchmark::State& state) {
    Fixture& f = fixture();
    const Json tpl = f.dialog->current_template();
    for (auto _ : state)
        benchmark::DoNotOptimize(model::render_output(f.profiles, tpl));
}
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    const mf::bench::GuiApp app(argc, argv, mf::bench::GuiApp::Data::None);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
