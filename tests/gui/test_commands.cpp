// Each user command's whole path without a window: it asks (the scripted
// prompter answers), changes the Document, saves, keeps the step for 元に戻す
// and tells the user; the step goes back and forth on disk.
#include "../support/scripted_prompter.h"
#include "base/text.h"
#include "core/doc_schema.h"
#include "core/document.h"
#include "core/model.h"
#include "core/selection.h"
#include "core/store.h"
#include "gui/commands.h"
#include "gui/undo_history.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using mf::Json;
using mf::text::qs;
using mf::text::us;
namespace commands = mf::gui::commands;
namespace document = mf::document;
namespace model = mf::model;
namespace store = mf::store;

namespace {

// The id also ends the stream link, so two people built with the same id share a link; the
// duplicate test below depends on that.
Json person(const std::string& id, const std::string& name) {
    return model::make_profile(name, "", "YouTube", "https://www.youtube.com/@" + id, "", Json::array(), id);
}

// Queued writes are finished first, so the file read here already holds the last save. A file that
// cannot be opened gives a null Json, which equals none of the documents the tests expect.
Json on_disk() {
    store::finish_writes();
    QFile f(qs(mf::platform::path_text(store::data_path())));
    return f.open(QIODevice::ReadOnly) ? Json::parse(f.readAll().toStdString()) : Json();
}

// The parts a user changes, as data.json holds them.
Json user_parts(const Json& doc) {
    Json out = Json::object();
    // A missing list counts as an empty one, so a document without "groups" compares equal to one
    // with an empty array there. Everything outside these three keys is left out of the
    // comparison.
    for (const char* key : {"profiles", "groups", "templates"})
        out[key] = doc.value(key, Json::array());
    return out;
}

// One row of whole_path(). The answers and texts are queued before the command runs, and the row
// fails if any are left over, so each row lists exactly what its command asks for.
struct Case {
    const char* name;
    std::vector<bool> answers;
    std::vector<QString> texts;
    std::function<void(const mf::gui::CommandContext&)> run;
    QString step;   // the undo step's name
    QString notice; // what the user is told
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"register",
         {},
         {},
         [](const mf::gui::CommandContext& ctx) {
             // QVERIFY returns from this lambda only, so after a failure here whole_path() still
             // goes on to its own checks.
             QVERIFY(commands::save_profile(ctx, person("", "ほしの 光"), {}));
         },
         u"「ほしの 光」の登録"_s,
         u"保存しました"_s},
        {"update",
         {},
         {},
         [](const mf::gui::CommandContext& ctx) {
             QVERIFY(commands::save_profile(ctx, person("pA", "あいかわ 改"), u"pA"_s));
         },
         u"「あいかわ 改」の更新"_s,
         u"更新しました"_s},
        {"delete",
         {true},
         {},
         [](const mf::gui::CommandContext& ctx) { QVERIFY(commands::delete_profile(ctx, u"pB"_s)); },
         u"「いとう 二郎」の削除"_s,
         u"削除しました"_s},
        {"group saved",
         {},
         {u"木曜"_s},
         [](const mf::gui::CommandContext& ctx) {
             // Saving a group takes its members from the selection, so the people are chosen
             // first.
             ctx.selection.set_ids({u"pB"_s, u"pA"_s});
             QCOMPARE(commands::save_group(ctx), std::optional<QString>(u"木曜"_s));
         },
         u"組み合わせ「木曜」の保存"_s,
         u"組み合わせ「木曜」を保存しました"_s},
        {"group deleted",
         {true},
         {},
         [](const mf::gui::CommandContext& ctx) { commands::delete_group(ctx, u"g1"_s); },
         u"組み合わせ「週末」の削除"_s,
         u"組み合わせを削除しました"_s},
    };
    return all;
}

} // namespace

// QtTest runs init() and cleanup() around every test, and around every row of whole_path(), so
// each row starts from the same two people and one group.
class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void whole_path_data();
    void whole_path();
    void refused_change_is_taken_back();
    void selection_steps_are_not_saved();
    void duplicate_question_can_stop_a_registration();

private:
    // Built anew for each call from the objects that init() made, so it is usable only between
    // init() and cleanup(). Notices are collected as text; their tone is dropped.
    mf::gui::CommandContext context() {
        return {parent_.get(), *doc_, *chosen_, *undo_,
                [this](const QString& text, mf::gui::Tone) { notices_ << text; }};
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<mf::test::ScriptedPrompter> prompter_;
    std::unique_ptr<QWidget> parent_;
    std::unique_ptr<document::Document> doc_;
    std::unique_ptr<document::Selection> chosen_;
    std::unique_ptr<mf::gui::UndoHistory> undo_;
    QStringList notices_;
};

void TestCommands::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // The data folder is set before anything is stored or loaded, so the test works in its
    // temporary folder.
    store::set_data_dir(mf::platform::to_path(us(dir_->path())));
    Json doc = mf::doc_schema::blank_doc();
    // The rows and tests below rely on these ids and names: deleting pB, for example, must give
    // the step 「いとう 二郎」の削除.
    doc["profiles"] = Json::array({person("pA", "あいかわ 一郎"), person("pB", "いとう 二郎")});
    doc["groups"] = Json::array({{{"id", "g1"}, {"name", "週末"}, {"member_ids", Json::array({"pA"})}}});
    store::save_doc(doc);
    prompter_ = std::make_unique<mf::test::ScriptedPrompter>();
    parent_ = std::make_unique<QWidget>();
    doc_ = std::make_unique<document::Document>();
    doc_->load();
    chosen_ = std::make_unique<document::Selection>();
    // The save callback calls context(), which dereferences undo_ itself. That works because it
    // runs later, when undo_ has been assigned, and not during this construction.
    undo_ = std::make_unique<mf::gui::UndoHistory>(
        *doc_, *chosen_, [this] { return commands::persist(context()); },
        [this](const QString& text, mf::gui::Tone) { notices_ << text; });
    // The same test object serves all tests, so notices from the previous one would otherwise
    // remain.
    notices_.clear();
}

// The undo history goes first, as it was given the Document and the selection. Pending saves
// finish while the folder still exists, and the folder is removed last. The read-only hold and the
// data folder are state of the store, outside this object, so they are put back by hand for the
// next test.
void TestCommands::cleanup() {
    undo_.reset();
    chosen_.reset();
    if (doc_)
        doc_->finish_saves();
    doc_.reset();
    parent_.reset();
    prompter_.reset();
    store::hold_read_only(std::nullopt);
    store::set_data_dir(std::nullopt);
    dir_.reset();
}

void TestCommands::whole_path_data() {
    QTest::addColumn<int>("at");
    // A row carries only its index into cases(), so Case need not be known to Qt's meta-type
    // system.
    for (std::size_t i = 0; i < cases().size(); ++i)
        QTest::newRow(cases()[i].name) << static_cast<int>(i);
}

void TestCommands::whole_path() {
    QFETCH(int, at);
    const Case& c = cases()[static_cast<std::size_t>(at)];
    prompter_->answers.assign(c.answers.begin(), c.answers.end());
    for (const QString& t : c.texts)
        prompter_->texts.push_back(t);
    // Taken after init() has stored the starting people, so it is the exact state that undo must
    // bring back.
    const Json before = user_parts(on_disk());

    c.run(context());
    const Json after = user_parts(on_disk());
    QVERIFY(after != before);                                        // saved
    QCOMPARE(user_parts(doc_->data()), after);                       // the window holds what the file holds
    QCOMPARE(notices_.last(), c.notice);                             // told
    QCOMPARE(undo_->undo_text(), c.step);                            // kept for 元に戻す
    QVERIFY(prompter_->answers.empty() && prompter_->texts.empty()); // every question asked

    QVERIFY(undo_->undo());
    QCOMPARE(user_parts(on_disk()), before);
    QCOMPARE(notices_.last(), c.step + u"を取り消しました"_s);
    QVERIFY(undo_->redo());
    // Whole records are compared, ids included, so redoing a registration must restore the same
    // person and not create another.
    QCOMPARE(user_parts(on_disk()), after);
}

void TestCommands::refused_change_is_taken_back() {
    store::hold_read_only(std::string("ほかのミルフォナが使っています"));
    const Json before = doc_->data();
    // The one answer confirms the deletion, so the command gets past its question and meets the
    // refusal at saving.
    prompter_->answers = {true};
    QVERIFY(!commands::delete_profile(context(), u"pA"_s));
    QVERIFY(!commands::save_profile(context(), person("pA", "あいかわ 改"), u"pA"_s));
    prompter_->texts.push_back(u"木曜"_s);
    chosen_->set_ids({u"pA"_s});
    QCOMPARE(commands::save_group(context()), std::nullopt);
    // Each refusal was told, and the held Document is still the file's.
    QCOMPARE(prompter_->titles().count(u"いまは保存できません"_s), 3);
    // The comparison covers the whole Document, so a change left in memory by any of the three
    // refused commands would show here.
    QCOMPARE(doc_->data(), before);
    QVERIFY(!undo_->can_undo());
}

void TestCommands::selection_steps_are_not_saved() {
    const Json stored = on_disk();
    chosen_->set_ids({u"pA"_s, u"pB"_s});
    // The order goes from pA, pB to pB, pA, and then to nothing when all are deselected. The first
    // undo gives pB, pA again and the second pA, pB.
    commands::move_selected(context(), 0, 1);
    QCOMPARE(chosen_->ids(), (QStringList{u"pB"_s, u"pA"_s}));
    commands::deselect_all(context());
    QVERIFY(chosen_->empty());
    QVERIFY(undo_->undo());
    QCOMPARE(chosen_->ids(), (QStringList{u"pB"_s, u"pA"_s}));
    QVERIFY(undo_->undo());
    QCOMPARE(chosen_->ids(), (QStringList{u"pA"_s, u"pB"_s}));
    QCOMPARE(on_disk(), stored);
    // A group calls its people in the group's order, as one change.
    commands::load_group(context(), u"g1"_s);
    // Group g1 holds pA alone, so calling it replaces the two people chosen before and does not
    // add to them.
    QCOMPARE(chosen_->ids(), QStringList{u"pA"_s});
    QCOMPARE(notices_.last(), u"「週末」を呼び出しました"_s);
}

void TestCommands::duplicate_question_can_stop_a_registration() {
    const Json stored = on_disk();
    // Same stream link as pA: asked, and No keeps everything as it was.
    Json again = person("pA", "べつの 名前");
    // With the id emptied and no id passed to save_profile(), this is a new registration and not
    // an update of pA; only the link still matches.
    again["id"] = "";
    QVERIFY(!commands::save_profile(context(), again, {}));
    QCOMPARE(prompter_->log.back().title, u"同じ人が登録済みかもしれません"_s);
    QCOMPARE(on_disk(), stored);
    QCOMPARE(doc_->profiles().size(), std::size_t{2});
}

// This main creates a QApplication, which the parent QWidget made in init() needs.
QTEST_MAIN(TestCommands)
#include "test_commands.moc"
