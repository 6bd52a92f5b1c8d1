// The main window on the offscreen platform with the real style sheet: a
// full refresh over 250 people after a change, one selection toggle and one
// search refresh with 200 cards listed, each against the floor of only
// setting the texts that changed on 200 cards that already exist; selecting
// everyone and clearing, and scrolling the saved list by a page. Every step
// includes the event processing that lays out and paints what changed. The
// real window under X, with the data of many more people, is measured by
// scripts/bench-window.
#include "base/text.h"
#include "core/doc_schema.h"
#include "core/model.h"
#include "core/store.h"
#include "gui/app_gui.h"
#include "gui/app_start.h"
#include "gui/card_list.h"
#include "gui/search_panel.h"
#include "gui/selection_panel.h"
#include "gui/widgets.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "ratios.h"

#include "gui_app.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using mf::Json;
namespace gui = mf::gui;
namespace model = mf::model;
namespace document = mf::document;

namespace {

constexpr int PEOPLE = 250;

// People 0..199 carry the mark 甲 and 50..249 the mark 乙, so either mark
// finds 200 people, 150 of them the same.
Json people() {
    Json list = Json::array();
    for (int i = 0; i < PEOPLE; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "配信者 %03d%s%s", i, i < 200 ? " 甲" : "", i >= 50 ? " 乙" : "");
        const std::string k = std::to_string(i);
        list.push_back(model::make_profile(name, "ニック" + k, "YouTube", "https://www.youtube.com/@s" + k,
                                           i % 3 ? "https://x.com/s" + k : "", Json::array(), "p" + k));
    }
    return list;
}

gui::MainWindow& window() {
    static gui::MainWindow& w = []() -> gui::MainWindow& {
        Json doc = mf::doc_schema::blank_doc();
        doc["profiles"] = people();
        return mf::bench::kept_window(doc);
    }();
    return w;
}

QLineEdit* search_field(gui::MainWindow& w) {
    return w.findChild<QLineEdit*>(u"ed_search"_s);
}

void settle() {
    QApplication::processEvents();
}

// After one person's name changed, as after saving the form: one card
// changes its text and its place.
void BM_RefreshAll250AfterEdit(benchmark::State& state) {
    gui::MainWindow& w = window();
    {
        const QSignalBlocker quiet(search_field(w));
        search_field(w)->clear();
    }
    settle();
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        Json edited = model::make_profile(flip ? "配信者 017 甲" : "配信者 170 甲 改", "ニック17", "YouTube",
                                          "https://www.youtube.com/@s17", "", Json::array(), "p17");
        state.ResumeTiming();
        // The panels follow the Document's change by themselves.
        w.document().put_profile(std::move(edited), "p17");
        settle();
        flip = !flip;
    }
}
BENCHMARK(BM_RefreshAll250AfterEdit)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same after a change of order: every card moves, and the 50 people that
// leave the first 200 give their cards to the 50 that come in.
void BM_RefreshAll250Reordered(benchmark::State& state) {
    gui::MainWindow& w = window();
    bool flip = false;
    for (auto _ : state) {
        w.document().set_sort_order(flip ? document::SortOrder::Name : document::SortOrder::Recent);
        settle();
        flip = !flip;
    }
    w.document().set_sort_order(document::SortOrder::Name);
}
BENCHMARK(BM_RefreshAll250Reordered)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ToggleWith200Cards(benchmark::State& state) {
    gui::MainWindow& w = window();
    settle();
    for (auto _ : state) {
        w.selection().toggle(u"p17"_s);
        settle();
    }
}
BENCHMARK(BM_ToggleWith200Cards)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// "全選択" with an empty search and "選択解除" after it: 250 people in and
// out of the selection, with their marks, rows and the output.
void BM_SelectAllAndClear250(benchmark::State& state) {
    gui::MainWindow& w = window();
    settle();
    for (auto _ : state) {
        w.select_all_results();
        settle();
        w.deselect_all();
        settle();
    }
}
BENCHMARK(BM_SelectAllAndClear250)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One page down the saved list and back: the cards that leave the view are
// handed to the rows that come into it.
void BM_ScrollSavedListPage(benchmark::State& state) {
    gui::MainWindow& w = window();
    settle();
    auto* list = w.findChild<gui::CardList*>(u"saved_list"_s);
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    settle();
    const int middle = bar->value();
    bool flip = false;
    for (auto _ : state) {
        bar->setValue(flip ? middle : middle + bar->pageStep());
        settle();
        flip = !flip;
    }
    bar->setValue(0);
}
BENCHMARK(BM_ScrollSavedListPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void search(gui::MainWindow& w, const QString& query) {
    {
        const QSignalBlocker quiet(search_field(w));
        search_field(w)->setText(query);
    }
    w.findChild<gui::SearchPanel*>()->refresh();
    settle();
}

void BM_SearchRefresh200(benchmark::State& state) {
    gui::MainWindow& w = window();
    search(w, u"甲"_s);
    bool flip = false;
    for (auto _ : state) {
        search(w, flip ? u"甲"_s : u"乙"_s);
        flip = !flip;
    }
}
BENCHMARK(BM_SearchRefresh200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// From "not found" to 200 results and back: the cards come out of the
// list's spares.
void BM_SearchAfterNoResults(benchmark::State& state) {
    gui::MainWindow& w = window();
    search(w, u"甲"_s);
    bool flip = false;
    for (auto _ : state) {
        search(w, flip ? u"甲"_s : u"該当なし"_s);
        flip = !flip;
    }
}
BENCHMARK(BM_SearchAfterNoResults)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floors' list: the first 200 people as cards, shown in a scroll area.
std::vector<gui::ProfileCard*> show_200_cards(QScrollArea& scroll, const Json& list) {
    auto* body = new QWidget;
    auto* lay = new QVBoxLayout(body);
    std::vector<gui::ProfileCard*> cards;
    for (int i = 0; i < 200; ++i) {
        cards.push_back(new gui::ProfileCard(list[static_cast<std::size_t>(i)], false));
        lay->addWidget(cards.back());
    }
    lay->addStretch(1);
    scroll.setWidgetResizable(true);
    scroll.setWidget(body);
    scroll.resize(420, 700);
    scroll.show();
    settle();
    return cards;
}

// The floor of a refresh after one edit: 200 cards shown, one card's texts
// change.
void BM_Floor_UpdateOneText200(benchmark::State& state) {
    QScrollArea scroll;
    const Json list = people();
    const std::vector<gui::ProfileCard*> cards = show_200_cards(scroll, list);
    bool flip = false;
    for (auto _ : state) {
        const Json& p = list[static_cast<std::size_t>(flip ? 17 : 170)];
        cards[17]->name_label()->set_full_text(mf::text::qs(model::display_name(p)));
        cards[17]->sub_label()->set_full_text(mf::text::qs(model::summary_line(p)));
        settle();
        flip = !flip;
    }
}
BENCHMARK(BM_Floor_UpdateOneText200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: 200 cards that exist and are shown, only their texts change.
void BM_Floor_UpdateTexts200(benchmark::State& state) {
    QScrollArea scroll;
    const Json list = people();
    const std::vector<gui::ProfileCard*> cards = show_200_cards(scroll, list);
    bool flip = false;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            const Json& p = list[static_cast<std::size_t>(flip ? i : i + 50)];
            cards[static_cast<std::size_t>(i)]->name_label()->set_full_text(
                mf::text::qs(model::display_name(p)));
            cards[static_cast<std::size_t>(i)]->sub_label()->set_full_text(
                mf::text::qs(model::summary_line(p)));
        }
        settle();
        flip = !flip;
    }
}
BENCHMARK(BM_Floor_UpdateTexts200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// For comparison only: what each refresh cost when every card was built
// anew (destroyed, built, polished, laid out).
void BM_Reference_Rebuild200(benchmark::State& state) {
    QScrollArea scroll;
    auto* body = new QWidget;
    auto* lay = new QVBoxLayout(body);
    lay->addStretch(1);
    scroll.setWidgetResizable(true);
    scroll.setWidget(body);
    scroll.resize(420, 700);
    scroll.show();
    const Json list = people();
    std::vector<gui::ProfileCard*> cards;
    bool flip = false;
    for (auto _ : state) {
        for (gui::ProfileCard* c : cards) {
            lay->removeWidget(c);
            c->setParent(nullptr);
            c->deleteLater();
        }
        cards.clear();
        for (int i = 0; i < 200; ++i) {
            auto* c =
                new gui::ProfileCard(list[static_cast<std::size_t>(flip ? i : i + 50)], false, {}, body);
            lay->insertWidget(i, c);
            c->show();
            cards.push_back(c);
        }
        settle();
        flip = !flip;
    }
}
BENCHMARK(BM_Reference_Rebuild200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    const mf::bench::GuiApp app(argc, argv, mf::bench::GuiApp::Data::OwnFolder);
    return mf::bench::run_with_ratios(argc, argv,
                                      {{"BM_RefreshAll250AfterEdit", "BM_Floor_UpdateOneText200"},
                                       {"BM_RefreshAll250Reordered", "BM_Floor_UpdateTexts200"},
                                       {"BM_ToggleWith200Cards", "BM_Floor_UpdateOneText200"},
                                       {"BM_SearchRefresh200", "BM_Floor_UpdateTexts200"},
                                       {"BM_SearchAfterNoResults", "BM_Floor_UpdateTexts200"}});
}
