// The loaded Document and every change to it, without a window: profiles,
// groups, templates with the editor's bundle, settings, history, the
// selection helpers, saving through the store and taking changes back.
#include "../support/fault_fs.h"
#include "../support/store_folder.h"
#include "base/text.h"
#include "core/calendar.h"
#include "core/doc_schema.h"
#include "core/document.h"
#include "core/errors.h"
#include "core/model.h"
#include "core/selection_set.h"
#include "core/store.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

using namespace mf;
using namespace Qt::StringLiterals;
using document::Change;
using document::Document;
using document::Part;
using document::Parts;
using test::FaultFs;
using test::StoreFolder;

namespace {

// The id is given and the service fixed, so a record differs from others only in id, name and
// nickname, and tests can name records by id.
Json person(const std::string& id, const std::string& name, const std::string& nick = "") {
    return model::make_profile(name, nick, "YouTube", "", "", Json::array(), id);
}

// Holds the store's thread in its first write until let go.
class FirstWriteHeld {
public:
    explicit FirstWriteHeld(FaultFs& fs) {
        fs.before(FaultFs::Write, [this](const platform::Path&) {
            if (std::exchange(first_, false)) {
                entered_.set_value();
                go_.wait();
            }
        });
    }
    void wait_entered() { entered_.get_future().wait(); }
    void let_go() { release_.set_value(); }

private:
    std::promise<void> entered_;
    std::promise<void> release_;
    std::shared_future<void> go_ = release_.get_future().share();
    bool first_ = true;
};

// pA at position 0 and pE at position 4 share the nickname そら; the duplicate and nickname tests
// rest on that pair. Each call builds a new array, so a test may alter its copy, and two calls
// must compare equal, as the group test expects.
Json five() {
    return Json::array({person("pA", "青木 空", "そら"), person("pB", "伊藤 海", "うみ"),
                        person("pC", "上田 森", "もり"), person("pD", "江口 星", "ほし"),
                        person("pE", "岡本 月", "そら")});
}

// Starts from the blank document, so settings and history keep their schema defaults and only the
// three lists are overwritten.
Json doc_of(const Json& profiles, const Json& groups = Json::array(), const Json& templates = Json::array()) {
    Json doc = doc_schema::blank_doc();
    doc["profiles"] = profiles;
    doc["groups"] = groups;
    doc["templates"] = templates;
    return doc;
}

// A record without an id gives an empty string instead of being skipped, so the result stays as
// long as the list and in its order.
std::vector<std::string> ids_of(const Json& list) {
    std::vector<std::string> out;
    for (const Json& r : list)
        out.push_back(r.value("id", std::string()));
    return out;
}

// The six fields are written out by hand, so a whole template can be compared with what the
// Document returns. The block is the one text that tests vary.
Json tmpl(const std::string& id, const std::string& name, const std::string& block = "{fullName}\n") {
    return Json{{"id", id},       {"name", name}, {"header", ""},
                {"block", block}, {"footer", ""}, {"link_format", ""}};
}

QString qs(const std::string& s) {
    return text::qs(s);
}

} // namespace

Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::string)

class TestDocument : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void put_profile_data();
    void put_profile();
    void delete_profile();
    void enter_targets_data();
    void enter_targets();
    void select_all_and_selected();
    void selection_set_keeps_order_and_set();
    void lookups_follow_changes_data();
    void lookups_follow_changes();
    void save_group_data();
    void save_group();
    void resolve_and_delete_group();
    void store_template_data();
    void store_template();
    void template_lists();
    void settings();
    void add_history_data();
    void add_history();
    void changes_are_told_and_taken_back();
    void snapshots_stay_as_they_were();
    void save_writes_the_held_document();
    void stand_in_is_never_saved();
    void read_only_refuses();
    void saves_in_the_background_keep_their_order();
    void failed_background_save_is_told_once();
    void background_save_writes_the_profiles_it_was_given();
    void settings_saves_keep_the_backups_data();
    void settings_saves_keep_the_backups();
    void outside_changes_are_merged_data();
    void outside_changes_are_merged();
    void outside_change_met_on_activation();
    void unsaved_follows_the_writes();
    void queued_saves_keep_a_merged_change();

private:
    // Held by pointer because it lives for one test row, not for the whole test object.
    std::unique_ptr<StoreFolder> folder_;
};

void TestDocument::init() {
    folder_ = std::make_unique<StoreFolder>(calendar::LocalTime{2024, 5, 1, 9, 30, 15});
}

// Dropped here and not by the next assignment in init(), which would build the new folder while
// the old one still stood.
void TestDocument::cleanup() {
    folder_.reset();
}

// ---- profiles ------------------------------------------------------------------

void TestDocument::put_profile_data() {
    // The id of the record being edited; empty means a new person. Five people are held, so an
    // added one stands at 5 and pB at 1.
    QTest::addColumn<QString>("editing");
    QTest::addColumn<bool>("replaces");
    QTest::addColumn<int>("at"); // where the written profile stands afterwards
    QTest::newRow("new person") << QString() << false << 5;
    QTest::newRow("edit keeps id and place") << u"pB"_s << true << 1;
    QTest::newRow("edit target vanished: added as new") << u"pGone"_s << false << 5;
}

void TestDocument::put_profile() {
    QFETCH(QString, editing);
    QFETCH(bool, replaces);
    QFETCH(int, at);
    Document d;
    Json start = doc_of(five());
    // A mark on the old record only. It tells a replacement from a merge: after an edit it must be
    // gone.
    start["profiles"][1]["extra"] = "kept only by the old record";
    d.replace(start);
    const std::string editing_id = text::us(editing);
    // Asked before the write; the same answer must come back from put_profile as r.how, so a
    // caller can tell the user beforehand what will happen.
    QCOMPARE(d.write_for(editing_id) == document::ProfileWrite::Replace, replaces);

    Json form = person(editing_id, "新しい 名前", "なまえ");
    const auto r = d.put_profile(form, editing_id);
    QCOMPARE(r.how == document::ProfileWrite::Replace, replaces);
    const Json& list = d.profiles();
    QCOMPARE(list.size(), std::size_t(replaces ? 5 : 6));
    QCOMPARE(list[std::size_t(at)]["fullName"].get<std::string>(), std::string("新しい 名前"));
    QCOMPARE(list[std::size_t(at)]["id"].get<std::string>(), r.id);
    if (replaces) {
        QCOMPARE(r.id, editing_id);
        QVERIFY(!list[1].contains("extra")); // the form's fields only
    } else {
        // A new id is "p" and seven more characters. As "pGone" has five, this also shows that a
        // vanished id is not taken up again.
        QVERIFY(r.id.starts_with("p") && r.id.size() == 8);
        const auto ids = ids_of(list);
        QCOMPARE(std::count(ids.begin(), ids.end(), r.id), 1);
    }
    // Exactly the profiles part is reported, so listeners of other parts need not refresh.
    QCOMPARE(r.change.parts(), Parts(Part::Profiles));
    QCOMPARE(r.change.before["profiles"], start["profiles"]);
    // The inverse has to bring back the whole document, not just the list: the old record with its
    // extra field, and no trace of an added one.
    d.apply(r.change.inverse());
    QCOMPARE(d.data(), start);
}

void TestDocument::delete_profile() {
    Document d;
    Json people = five();
    // The second pC stands at position 5. Deleting by id must take both records, leaving four of
    // the six.
    people.push_back(person("pC", "同じ id の二人目"));
    d.replace(doc_of(people));
    const Change c = d.delete_profile("pC");
    QCOMPARE(ids_of(d.profiles()), (std::vector<std::string>{"pA", "pB", "pD", "pE"}));
    // The change keeps the full old list of six, both pC records included, which is what taking it
    // back needs.
    QCOMPARE(c.before["profiles"], people);
    QVERIFY(d.delete_profile("pC").empty()); // nothing left to delete
    // An empty id names nobody and gives an empty Change, as an unknown id does.
    QVERIFY(d.delete_profile("").empty());
}

// ---- selection helpers -----------------------------------------------------------

void TestDocument::enter_targets_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("shared nickname: both, in document order")
        << u"  そら "_s << QStringList{u"pE"_s, u"pA"_s};
    QTest::newRow("no nickname, one name hit") << u"伊藤"_s << QStringList{u"pB"_s};
    // 山田 finds pY and pZ by name. A name counts only when it is the one hit, so two hits enter
    // nobody.
    QTest::newRow("no nickname, two name hits") << u"山田"_s << QStringList{};
    QTest::newRow("nothing") << u"だれも"_s << QStringList{};
    // The ideographic space counts as blank, and a blank query enters nobody, unlike
    // select_all_targets, where an empty one means everyone.
    QTest::newRow("blank") << u"\u3000"_s << QStringList{};
}

void TestDocument::enter_targets() {
    QFETCH(QString, query);
    QFETCH(QStringList, ids);
    Document d;
    // pY and pZ have no nickname, so they can be reached only through the name search that follows
    // when no nickname matches exactly.
    Json people =
        Json::array({person("pE", "岡本 月", "そら"), person("pB", "伊藤 海", "うみ"),
                     person("pA", "青木 空", "そら"), person("pY", "山田 一"), person("pZ", "山田 二")});
    d.replace(doc_of(people));
    QStringList got;
    for (const std::string& id : ids_of(d.enter_targets(text::us(query))))
        got << qs(id);
    QCOMPARE(got, ids);
}

void TestDocument::select_all_and_selected() {
    Document d;
    d.replace(doc_of(five()));
    // An empty query selects everyone, in the name order of model::sorted_profiles and not in list
    // order.
    QCOMPARE(ids_of(d.select_all_targets("")), ids_of(model::sorted_profiles(five(), "name")));
    QCOMPARE(ids_of(d.select_all_targets(" 伊藤 ")), std::vector<std::string>{"pB"});
    // Selection order, missing ids skipped; the first record of an id counts.
    Json people = five();
    // Puts a second pA at position 5, so the look-up by id below has two records to choose from.
    people.push_back(person("pA", "二人目の pA"));
    d.replace(doc_of(people));
    const Json chosen = d.selected_profiles({"pC", "pGone", "pA"});
    QCOMPARE(ids_of(chosen), (std::vector<std::string>{"pC", "pA"}));
    QCOMPARE(chosen[1]["fullName"].get<std::string>(), std::string("青木 空"));
    // The answer keeps the order of the question: pD comes before pA although pA stands first in
    // the document.
    QCOMPARE(d.existing_ids({"pGone", "pD", "pA", "x"}), (std::vector<std::string>{"pD", "pA"}));
}

// The look-ups are answered from keys kept beside the profiles; after every
// kind of change they must say what the list itself says, also to a listener
// that asks while the change is being told.
// The list and the set beside it must agree after every kind of change.
void TestDocument::selection_set_keeps_order_and_set() {
    document::SelectionSet<QString, QStringList> s;
    // Compares the list, the size and the membership of five ids, some of them not held, so an id
    // left behind in the set is noticed as well as one missing. A failed QCOMPARE leaves only the
    // lambda; the test still counts as failed.
    const auto agrees = [&](const QStringList& want) {
        QCOMPARE(s.ids(), want);
        QCOMPARE(s.size(), static_cast<std::size_t>(want.size()));
        for (const QString& id : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s})
            QCOMPARE(s.contains(id), want.contains(id));
    };
    // Four ids are given, but the second "a" is already held: add_all returns the 3 really added,
    // and "a" keeps its first place.
    QCOMPARE(s.add_all(QStringList{u"a"_s, u"b"_s, u"a"_s, u"c"_s}), std::size_t(3));
    QVERIFY(!s.add(u"b"_s));
    agrees({u"a"_s, u"b"_s, u"c"_s});
    // The target is the place after taking out: a leaves [b, c] and goes in at 2, giving [b, c,
    // a].
    s.move(0, 2);
    agrees({u"b"_s, u"c"_s, u"a"_s});
    s.move(2, 7); // out of the list: nothing moves
    agrees({u"b"_s, u"c"_s, u"a"_s});
    QVERIFY(s.remove(u"c"_s));
    QVERIFY(!s.remove(u"c"_s));
    agrees({u"b"_s, u"a"_s});
    QVERIFY(s.add(u"c"_s)); // taken out and chosen again: at the end
    QVERIFY(s.add(u"d"_s));
    // The set holds b, a, c, d here. Dropping a and d, one from the middle and one from the end,
    // must leave b and c in their order.
    s.keep_if([](const QString& id) { return id != u"a"_s && id != u"d"_s; });
    agrees({u"b"_s, u"c"_s});
    s.clear();
    agrees({});
    // A cleared set must take ids again from the start, with nothing remembered from before.
    QVERIFY(s.add(u"e"_s));
    agrees({u"e"_s});
}

void TestDocument::lookups_follow_changes_data() {
    // The word picks the branch in lookups_follow_changes; "settings" has no branch of its own and
    // runs the final else.
    QTest::addColumn<QString>("step");
    QTest::newRow("add a second そら") << u"add"_s;
    QTest::newRow("edit: name now shared") << u"edit"_s;
    QTest::newRow("delete an id held twice") << u"delete"_s;
    QTest::newRow("undo an edit") << u"undo"_s;
    QTest::newRow("replace the whole") << u"replace"_s;
    QTest::newRow("settings only") << u"settings"_s;
}

void TestDocument::lookups_follow_changes() {
    QFETCH(QString, step);
    Document d;
    Json people = five();
    // This record shares both id and nickname with the first pC, so the keys must cope with an id
    // that stands at two positions.
    people.push_back(person("pC", "同じ id の二人目", "もり"));
    d.replace(doc_of(people));
    // Asked once before the change, so that the kept keys exist.
    QCOMPARE(d.search_positions("そら").size(), std::size_t(2));
    QCOMPARE(d.duplicate_reason_at(0), std::string("同じニックネーム")); // pA and pE

    // The expected values are worked out anew from the current list by the plain model functions,
    // so stale keys in the Document show up as a difference.
    auto check = [&d] {
        const Json& list = d.profiles();
        // 新 is in no name or nickname at the start; only the "add" step brings 新井, so a key
        // missing for a new record is caught.
        for (const char* query : {"そら", "上田", "青木", "もり", "新"}) {
            Json hits = Json::array();
            for (std::size_t i : d.search_positions(query))
                hits.push_back(list[i]);
            QCOMPARE(hits, model::search(list, query));
            // The rule for entering, spelled out: exact nickname hits win; without them a search
            // counts only if it finds exactly one person.
            QCOMPARE(d.enter_targets(query), [&] {
                Json exact = model::match_nickname_exact(list, query);
                if (!exact.empty())
                    return exact;
                Json found = model::search(list, query);
                return found.size() == 1 ? found : Json::array();
            }());
        }
        QCOMPARE(d.select_all_targets(""), model::sorted_profiles(list, "name"));
        // all_positions gives indexes into profiles(), not records, so they are turned into
        // records before comparing. Indexes kept from an older list would pick the wrong people.
        Json recent = Json::array();
        for (std::size_t i : d.all_positions(document::SortOrder::Recent))
            recent.push_back(list[i]);
        QCOMPARE(recent, model::sorted_profiles(list, "recent"));
        // Runs over positions, not ids, so both records of a doubled id are checked. The reason
        // told is that of the first hit, or an empty string when there is none.
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string id = list[i]["id"].get<std::string>();
            const auto expected = model::duplicate_hits(list[i], list, id);
            QCOMPARE(d.duplicates_at(i).size(), expected.size());
            QCOMPARE(d.duplicate_reason_at(i), expected.empty() ? std::string() : expected.front().reason);
            QCOMPARE(d.profile_by_id(id), model::find(list, id));
        }
        QVERIFY(!d.profile_by_id("pGone"));
    };
    // Without this flag a signal that never came would pass unnoticed, since the checks in the
    // listener would simply not run.
    bool told = false;
    // Sender and receiver live in one thread, so the lambda runs inside the changing call, before
    // it returns. The keys must therefore be in step with the list by the time the signal goes
    // out.
    QObject::connect(&d, &Document::changed, &d, [&] {
        told = true;
        check();
    });

    if (step == u"add"_s) {
        d.put_profile(person("", "新井 空", "そら"), "");
    } else if (step == u"edit"_s) {
        // pB takes the name of pA, so the duplicates of pA change too although its own record was
        // not touched.
        d.put_profile(person("pB", "青木 空", "うみ"), "pB");
    } else if (step == u"delete"_s) {
        d.delete_profile("pC");
    } else if (step == u"undo"_s) {
        const auto r = d.put_profile(person("pD", "上田 森", "ほし"), "pD");
        // Asks in the edited state first, so keys exist for the edited list and must be dropped
        // again when the edit is taken back.
        check();
        d.apply(r.change.inverse());
    } else if (step == u"replace"_s) {
        // Taking out pA moves everyone else up one position, and pZ shares its name with pB, so
        // old positions and old duplicates are both wrong afterwards.
        Json other = five();
        other.erase(0);
        other.push_back(person("pZ", "伊藤 海"));
        d.replace(doc_of(other));
    } else {
        // The profiles stay as they are, but the signal must still come and the look-ups must
        // still answer rightly.
        d.set_sort_order(document::SortOrder::Recent);
    }
    QVERIFY(told);
    check();
}

// ---- groups ------------------------------------------------------------------------

void TestDocument::save_group_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("replaces");
    QTest::newRow("new name appended") << u"金曜"_s << false;
    // Both sides are compared trimmed: the ideographic space in the query and the leading blank in
    // g1 are ignored, so g1 and g2 both match and the first one is taken.
    QTest::newRow("same name after trimming replaces the first") << u"\u3000木曜コラボ "_s << true;
}

void TestDocument::save_group() {
    QFETCH(QString, name);
    QFETCH(bool, replaces);
    Document d;
    const Json groups = Json::array({Json{{"id", "g1"}, {"name", " 木曜コラボ"}, {"member_ids", {"pA"}}},
                                     Json{{"id", "g2"}, {"name", "木曜コラボ"}, {"member_ids", {"pB"}}}});
    d.replace(doc_of(five(), groups));
    // What the window asks about before saving is what the save then does.
    const document::GroupWrite told = d.group_write_for(text::us(name));
    const auto r = d.save_group(text::us(name), {"pC", "pA"});
    QCOMPARE(told, r.how);
    const Json& after = d.groups();
    // The members are stored in the order given, pC before pA, not in document order.
    const Json members = Json::array({"pC", "pA"});
    if (replaces) {
        QCOMPARE(r.how, document::GroupWrite::Replace);
        QCOMPARE(r.id, std::string("g1"));
        QCOMPARE(after.size(), std::size_t(2));
        QCOMPARE(after[0]["member_ids"], members);
        QCOMPARE(after[0]["name"].get<std::string>(), std::string(" 木曜コラボ")); // the name stays
        // g2 has the same trimmed name but must stay untouched; only one group is replaced.
        QCOMPARE(after[1], groups[1]);
    } else {
        QCOMPARE(r.how, document::GroupWrite::Add);
        QCOMPARE(after.size(), std::size_t(3));
        QCOMPARE(after[2],
                 (Json{{"id", r.id}, {"name", text::trim(text::us(name))}, {"member_ids", members}}));
        QVERIFY(r.id.starts_with("g") && r.id.size() == 8);
    }
    // One inverse undoes either case: it removes the added group or gives g1 its old members back.
    d.apply(r.change.inverse());
    QCOMPARE(d.groups(), groups);
}

void TestDocument::resolve_and_delete_group() {
    Document d;
    const Json groups =
        Json::array({Json{{"id", "g1"}, {"name", "三人"}, {"member_ids", {"pC", "pGone", "pA"}}},
                     Json{{"id", "g2"}, {"name", "二人"}, {"member_ids", {"pB"}}}});
    d.replace(doc_of(five(), groups));
    const auto m = d.resolve_group("g1");
    QVERIFY(m);
    QCOMPARE(m->name, std::string("三人"));
    // Members come in the order of the group, and pGone, who is no longer in the document, is left
    // out.
    QCOMPARE(ids_of(m->profiles), (std::vector<std::string>{"pC", "pA"}));
    // Of three member ids one has no profile; the count lets a caller say how many were left out.
    QCOMPARE(m->skipped, 1LL);
    QVERIFY(!d.resolve_group("")); // "（まだありません）"
    QVERIFY(!d.resolve_group("gNone"));
    // An unknown group changes nothing and gives an empty Change.
    QVERIFY(d.delete_group("gNone").empty());
    d.delete_group("g1");
    QCOMPARE(ids_of(d.groups()), std::vector<std::string>{"g2"});
    QCOMPARE(d.profiles(), five()); // people stay
}

// ---- templates -------------------------------------------------------------------------

void TestDocument::store_template_data() {
    QTest::addColumn<Json>("result");
    QTest::addColumn<QStringList>("ids"); // of the stored list; "*" a new id
    QTest::addColumn<QString>("active");  // "*" the new id
    const Json edited = tmpl("t1", "編集済み", "new\n");
    // Without a bundle the old t1 is taken from place 0 and the edited one appended, so [t1, t2]
    // becomes [t2, t1].
    QTest::newRow("edited user template moves to the end")
        << edited << QStringList{u"t2"_s, u"t1"_s} << u"t1"_s;
    QTest::newRow("no id: a new one")
        << tmpl("", "名無し") << QStringList{u"t1"_s, u"t2"_s, u"*"_s} << u"*"_s;
    // A built-in id is no bar to storing: the template joins the user's list under that id and is
    // the active one.
    QTest::newRow("built-in id without bundle is stored")
        << tmpl("builtin.standard", "上書き") << QStringList{u"t1"_s, u"t2"_s, u"builtin.standard"_s}
        << u"builtin.standard"_s;
    Json bundled = edited;
    // Traced: the first t2 stays, 7 is no map and is dropped, the second t2 gets a new id, and the
    // old t1 is replaced where it stands by the edited one. That gives t2, new, t1.
    bundled["_templates"] = Json::array({tmpl("t2", "二"), 7, tmpl("t2", "二の写し"), tmpl("t1", "古い一")});
    QTest::newRow("bundle: repeats renumbered, non-maps dropped, edited in place")
        << bundled << QStringList{u"t2"_s, u"*"_s, u"t1"_s} << u"t1"_s;
    Json deleted = edited;
    // The bundle is the editor's whole list. As t1 is not in it, the edited t1 goes behind t2.
    deleted["_templates"] = Json::array({tmpl("t2", "二")});
    QTest::newRow("bundle without the edited one: appended")
        << deleted << QStringList{u"t2"_s, u"t1"_s} << u"t1"_s;
    Json builtin = tmpl("builtin.standard", "標準");
    // The bundle replaces the user's list, so t1 is gone. The chosen built-in is only made active;
    // it is not copied into the list.
    builtin["_templates"] = Json::array({tmpl("t2", "二")});
    QTest::newRow("bundle with a built-in chosen: only the bundle")
        << builtin << QStringList{u"t2"_s} << u"builtin.standard"_s;
}

void TestDocument::store_template() {
    QFETCH(Json, result);
    QFETCH(QStringList, ids);
    QFETCH(QString, active);
    Document d;
    const Json start = doc_of(five(), Json::array(), Json::array({tmpl("t1", "一"), tmpl("t2", "二")}));
    d.replace(start);
    const Change c = d.store_template(result);
    // The list and the active id change in one Change, so a single inverse returns both together.
    QCOMPARE(c.parts(), Parts(Part::Templates) | Part::Settings);
    const Json& list = d.templates();
    QCOMPARE(list.size(), std::size_t(ids.size()));
    std::string fresh;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string id = list[i]["id"].get<std::string>();
        // "_templates" only carries the editor's list into the call and must not end up in a
        // stored template.
        QVERIFY(!list[i].contains("_templates"));
        if (ids[qsizetype(i)] == u"*"_s) {
            QVERIFY(id.starts_with("t") && id.size() == 8);
            // Remembered because the active id may be this new one, which the data row can only
            // write as "*".
            fresh = id;
        } else {
            QCOMPARE(qs(id), ids[qsizetype(i)]);
        }
    }
    const std::string want = active == u"*"_s ? fresh : text::us(active);
    QCOMPARE(d.settings()["activeTemplateId"].get<std::string>(), want);
    QCOMPARE(d.active_template()["id"].get<std::string>(), want);
    d.apply(c.inverse());
    QCOMPARE(d.data(), start);
}

void TestDocument::template_lists() {
    Document d;
    const Json builtins = model::builtin_templates();
    const std::size_t last = builtins.size() - 1; // a build without text generation has only one
    const std::string replaced = builtins[last]["id"].get<std::string>();
    Json templates = Json::array({tmpl("t1", "一"), tmpl(replaced, "差し替え"), Json{{"name", "id なし"}}});
    Json doc = doc_of(five(), Json::array(), templates);
    doc["settings"]["activeTemplateId"] = "t1";
    d.replace(doc);
    const Json all = d.all_templates();
    QCOMPARE(all.size(), builtins.size() + 1);
    QCOMPARE(all[last]["name"].get<std::string>(), std::string("差し替え")); // at the built-in's place
    QCOMPARE(all.back()["id"].get<std::string>(), std::string("t1"));
    QCOMPARE(ids_of(d.user_templates()), (std::vector<std::string>{"t1", replaced}));
    QCOMPARE(d.active_template()["id"].get<std::string>(), std::string("t1"));
    QCOMPARE(d.active_template(replaced)["name"].get<std::string>(),
             std::string("差し替え")); // the chooser first
    QCOMPARE(d.active_template("t-gone"), model::default_template());
    d.set_active_template("t-gone");
    QCOMPARE(d.active_template_id(), std::string("t-gone"));
    QCOMPARE(d.active_template(), model::default_template());
    // The simple editor's copy: a built-in becomes the user's own.
    Json builtin = builtins[0];
    const Json own = d.edited_copy(builtin, "{nickname}\n");
    QCOMPARE(own["block"].get<std::string>(), std::string("{nickname}\n"));
    QCOMPARE(own["name"].get<std::string>(), builtin["name"].get<std::string>() + "（自分用）");
    QVERIFY(own["id"].get<std::string>().starts_with("t"));
    builtin.erase("name");
    QCOMPARE(d.edited_copy(builtin, "x")["name"].get<std::string>(), std::string("書式（自分用）"));
    const Json mine = d.edited_copy(tmpl("t1", "一"), "y");
    QCOMPARE(mine, tmpl("t1", "一", "y")); // a user template keeps its id and name
    const std::string fresh = d.new_template_id();
    for (const Json& t : all)
        QVERIFY(t.value("id", std::string()) != fresh);
}

void TestDocument::settings() {
    Document d;
    Json doc = doc_of(five());
    // A key the Document does not know; changes to other settings must carry it along.
    doc["settings"]["other"] = 3;
    doc["settings"]["sortMode"] = "weird";
    d.replace(doc);
    QCOMPARE(d.sort_order(), document::SortOrder::Name); // unknown orders by name
    const Change c = d.set_sort_order(document::SortOrder::Recent);
    QCOMPARE(d.settings()["sortMode"].get<std::string>(), std::string("recent"));
    QCOMPARE(d.settings()["other"].get<int>(), 3);
    QCOMPARE(c.parts(), Parts(Part::Settings));
    QCOMPARE(d.sort_order(), document::SortOrder::Recent);
    // The stored word and the enum value must map onto each other both ways, or a saved order
    // would come back as another one.
    for (auto order : {document::SortOrder::Name, document::SortOrder::Created, document::SortOrder::Recent})
        QCOMPARE(document::sort_order_of(document::sort_key(order)), order);

    // Settings put by name: the others stay, and the same values change nothing.
    const Json layout = Json{{"panelSizes", Json::array({420, 400, 520})}, {"windowMaximized", false}};
    // Keys are merged one by one into the settings; the map is not put in place of the old one.
    const Change put = d.put_settings(layout);
    QCOMPARE(put.parts(), Parts(Part::Settings));
    QCOMPARE(d.settings()["panelSizes"], layout["panelSizes"]);
    QCOMPARE(d.settings()["other"].get<int>(), 3);
    QCOMPARE(d.settings()["sortMode"].get<std::string>(), std::string("recent"));
    QVERIFY(d.put_settings(layout).empty());
    // Something that is not a map has no names to put, so it changes nothing.
    QVERIFY(d.put_settings(Json::array()).empty());
    // Taking back a key that was not there before removes it; it does not stay behind as null.
    d.apply(put.inverse());
    QVERIFY(!d.settings().contains("panelSizes"));
}

// ---- history ------------------------------------------------------------------------------

void TestDocument::add_history_data() {
    QTest::addColumn<int>("before");   // entries already there, texts "e0".."eN"
    QTest::addColumn<QString>("text"); // added
    QTest::addColumn<int>("after");    // entries afterwards
    QTest::addColumn<bool>("added");
    QTest::newRow("first entry") << 0 << u"一つ目"_s << 1 << true;
    QTest::newRow("blank adds nothing") << 2 << u" \u3000\n"_s << 2 << false;
    // With e0 and e1 held, "  e1\n" is compared with the newest after trimming and counts as the
    // same text.
    QTest::newRow("same as the newest, but blanks") << 2 << u"  e1\n"_s << 2 << false;
    // Only the newest entry is compared, so e0 may come again behind e1.
    QTest::newRow("same as an older one is added") << 2 << u"e0"_s << 3 << true;
    // The list holds at most 50. With e0 to e49 there, the new text pushes out e0 and the front
    // becomes e1.
    QTest::newRow("the 51st pushes out the oldest") << 50 << u"新しい"_s << 50 << true;
}

void TestDocument::add_history() {
    QFETCH(int, before);
    QFETCH(QString, text);
    QFETCH(int, after);
    QFETCH(bool, added);
    Document d;
    Json doc = doc_of(five());
    for (int i = 0; i < before; ++i)
        doc["history"].push_back(
            Json{{"at", "2024-04-30T10:00:00"}, {"count", 1}, {"text", "e" + std::to_string(i)}});
    d.replace(doc);
    const Change c = d.add_history(text::us(text), 3);
    // An empty Change is how a caller learns that no entry was added.
    QCOMPARE(!c.empty(), added);
    QCOMPARE(d.history().size(), std::size_t(after));
    if (added) {
        QCOMPARE(d.history().back(),
                 (Json{{"at", "2024-05-01T09:30:15"}, {"count", 3}, {"text", text::us(text)}}));
        if (before == 50)
            QCOMPARE(d.history().front()["text"].get<std::string>(), std::string("e1"));
    }
}

// ---- watching, taking back, saving ------------------------------------------------------

void TestDocument::changes_are_told_and_taken_back() {
    Document d;
    // Connected before replace(), so the first signal counted is the one for the whole document.
    QSignalSpy spy(&d, &Document::changed);
    d.replace(doc_of(five()));
    const Json start = d.data();
    // A text over the limit is cut and marked, counted in characters.
    const std::string longer = std::string(19999, 'x') + "漢字";
    const Change h = d.add_history(longer, 2);
    const Json& entry = d.history().back();
    // The text has 19999 + 2 = 20001 characters, so 漢 stays as the 20000th and 字 is cut. Counting
    // bytes instead would cut inside 漢.
    QCOMPARE(text::char_count(entry["text"].get<std::string>()), std::size_t(20000));
    QCOMPARE(entry["truncated"], Json(true));
    const Change cleared = d.clear_history();
    QVERIFY(d.history().empty());
    QVERIFY(d.add_history("", 1).empty()); // told nothing
    // The three are the replace, the added entry and the clearing; the blank text sent no signal.
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy[0][0].value<Parts>(), Parts(Part::Whole));
    QCOMPARE(spy[1][0].value<Parts>(), Parts(Part::History));
    QCOMPARE(spy[2][0].value<Parts>(), Parts(Part::History));
    // Taking both back, newest first, gives the start again; doing them
    // again gives what they made.
    d.apply(cleared.inverse());
    QCOMPARE(d.history().size(), std::size_t(1));
    d.apply(h.inverse());
    QCOMPARE(d.data(), start);
    // A Change is not used up by taking it back: the same objects are applied forwards again, now
    // oldest first.
    d.apply(h);
    d.apply(cleared);
    QVERIFY(d.history().empty());
    // Each of the four apply() calls sends one signal as well: 3 + 4 = 7.
    QCOMPARE(spy.size(), 7);
}

void TestDocument::snapshots_stay_as_they_were() {
    Document d;
    d.replace(doc_of(five()));
    // A snapshot keeps the parts it was taken with; a change makes a new
    // value for the part it touches and shares the others.
    const document::Snapshot taken = d.snapshot();
    const std::uint64_t before = d.version();
    d.set_sort_order(document::SortOrder::Recent);
    QVERIFY(d.version() != before);
    QVERIFY(taken.shares(d.snapshot(), "profiles"));
    QVERIFY(!taken.shares(d.snapshot(), "settings"));
    QVERIFY(taken.shares_all_but(d.snapshot(), "settings"));
    d.delete_profile("pA");
    QCOMPARE(taken.profiles().size(), std::size_t(5));
    QCOMPARE(d.profiles().size(), std::size_t(4));
    QVERIFY(taken.settings() != d.settings());

    // Read in another thread while this one keeps changing the Document:
    // every snapshot is whole and right for the state it was taken in.
    Document live;
    Json people = Json::array();
    for (int i = 0; i < 2000; ++i)
        people.push_back(person("p" + std::to_string(i), "人 " + std::to_string(i)));
    live.replace(doc_of(people));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<document::Snapshot> shots;
    std::mutex shots_lock;
    std::thread reader([&] {
        while (!stop.load()) {
            std::optional<document::Snapshot> s;
            {
                const std::lock_guard<std::mutex> hold(shots_lock);
                if (!shots.empty())
                    s = shots.back();
            }
            if (!s)
                continue;
            // Every state of the test holds 2000 people named after their
            // id, only the first one renamed.
            const Json got = s->whole()["profiles"];
            if (got.size() != 2000 || got[1999]["id"] != "p1999")
                ++wrong;
        }
    });
    for (int round = 0; round < 200; ++round) {
        {
            const std::lock_guard<std::mutex> hold(shots_lock);
            shots.push_back(live.snapshot());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        Json first = live.profiles()[0];
        first["fullName"] = "改名 " + std::to_string(round);
        live.put_profile(first, "p0");
    }
    stop = true;
    reader.join();
    QCOMPARE(wrong.load(), 0);
}

void TestDocument::save_writes_the_held_document() {
    store::save_doc(doc_of(five()));
    Document d;
    d.load();
    QCOMPARE(d.saving(), document::Saving::Allowed);
    QVERIFY(!d.holds_stand_in());
    // Copying: the entry goes into the held Document, which is saved once;
    // an unsaved earlier change is written with it.
    d.set_sort_order(document::SortOrder::Created);
    d.add_history("コピーした文", 2);
    {
        // No failure is set, so the calls go through. The block keeps the count to this one save.
        FaultFs fs; // counts the writes
        d.save();
        QCOMPARE(fs.calls(FaultFs::Write), 3); // data.json, the daily snapshot and the backup
    }
    // Read back through the store and not from d, so the checks see what was really written.
    const Json stored = store::load_doc();
    QCOMPARE(stored["history"].size(), std::size_t(1));
    QCOMPARE(stored["history"][0]["text"].get<std::string>(), std::string("コピーした文"));
    QCOMPARE(stored["settings"]["sortMode"].get<std::string>(), std::string("created"));
    QCOMPARE(stored["profiles"], d.profiles());
}

void TestDocument::stand_in_is_never_saved() {
    store::save_doc(doc_of(five()));
    // The contents of the file as text, compared after the refused saves to show that nothing was
    // written.
    const std::string before = test::get(folder_->in("data.json"));
    Document d;
    {
        FaultFs fs;
        // Set before load() and gone with the block, so only this load fails to read data.json;
        // the later ones get through.
        fs.fail(FaultFs::Read, -1, "The process cannot access the file", "data.json");
        d.load();
    }
    QVERIFY(d.holds_stand_in());
    QVERIFY(d.profiles().empty());
    // Another load (an export, an import preview) ends the store's read-only
    // state; the held blank Document still stands in for the unread file.
    store::load_doc();
    QVERIFY(!store::is_readonly());
    // The refusal rests on what the Document holds, not on the store, which would allow writing
    // again by now.
    QCOMPARE(d.saving(), document::Saving::StandIn);
    d.add_history("コピー", 1);
    QVERIFY_THROWS_EXCEPTION(SaveRefused, d.save());
    // Saved once more, because the macro above checks only the type of the exception and the
    // message has to be looked at too.
    try {
        d.save();
    } catch (const SaveRefused& e) {
        QVERIFY(qs(e.what()).startsWith(
            u"いまは保存できません。\n\n起動したときに data.json を読めなかったため"_s));
    }
    QCOMPARE(test::get(folder_->in("data.json")), before);
    // A load that reads the file ends the stand-in.
    d.load();
    // The blank content and the entry added to it are given up for the five people in the file.
    QVERIFY(!d.holds_stand_in());
    QCOMPARE(d.profiles().size(), std::size_t(5));
    // Must go through without throwing; an exception here would fail the test.
    d.save();
}

void TestDocument::read_only_refuses() {
    store::save_doc(doc_of(five()));
    const std::string before = test::get(folder_->in("data.json"));
    Document d;
    d.replace(doc_of(five())); // held before the store turned read-only
    {
        // The failed read turns the store read-only. The load goes past d, so d keeps its own
        // content.
        FaultFs fs;
        fs.fail(FaultFs::Read, -1, "The process cannot access the file", "data.json");
        store::load_doc();
    }
    // ReadOnly and not StandIn: d got its content from replace(), so it does not stand in for an
    // unread file.
    QCOMPARE(d.saving(), document::Saving::ReadOnly);
    // Gives d something unsaved, so the comparison below would show a write that got through.
    d.delete_profile("pA");
    QVERIFY_THROWS_EXCEPTION(SaveRefused, d.save());
    QCOMPARE(test::get(folder_->in("data.json")), before);
}

// A save handed to the store's thread is written before any later load or
// save of the store, a newer one that waits takes the place of an older,
// and the Document does not go before what it handed over is written.
void TestDocument::saves_in_the_background_keep_their_order() {
    store::save_doc(doc_of(five()));
    {
        Document d;
        d.load();
        for (const auto order :
             {document::SortOrder::Created, document::SortOrder::Recent, document::SortOrder::Created}) {
            d.set_sort_order(order);
            d.save_later();
        }
        // A load waits for the writes, and reads the newest.
        d.set_sort_order(document::SortOrder::Name);
        d.load();
        QCOMPARE(d.sort_order(), document::SortOrder::Created);
        d.set_sort_order(document::SortOrder::Recent);
        d.save_later();
        // So does a save made at once: it is written after them.
        d.add_history("履歴の文", 1);
        d.save();
        const Json stored = store::load_doc();
        QCOMPARE(stored["settings"]["sortMode"].get<std::string>(), std::string("recent"));
        QCOMPARE(stored["history"].size(), std::size_t(1));
        d.load();
        d.set_sort_order(document::SortOrder::Name);
        d.save_later();
    } // gone at once: what it handed over is written first
    QCOMPARE(Json::parse(test::get(folder_->in("data.json")))["settings"]["sortMode"].get<std::string>(),
             std::string("name"));

    // While one write is being made, of two that wait only the newer is
    // written, and only it is told.
    std::vector<quint64> done;
    {
        store::Writer writer;
        QObject::connect(&writer, &store::Writer::written,
                         [&done](quint64 ticket) { done.push_back(ticket); });
        QObject::connect(
            &writer, &store::Writer::failed,
            [&done](quint64 ticket, const QString&, bool, SaveProblem) { done.push_back(100 + ticket); });
        FaultFs fs;
        FirstWriteHeld held(fs);
        const auto doc_named = [](const char* name) {
            Json doc = doc_of(five());
            doc["profiles"][0]["fullName"] = name;
            return document::Snapshot::of(doc);
        };
        std::uint64_t ticket = 0;
        for (const char* name : {"一つ目", "二つ目", "三つ目"}) {
            writer.put(doc_named(name), store::Backups::Rotate, ++ticket);
            if (ticket == 1)
                held.wait_entered();
        }
        held.let_go();
        writer.finish();
    }
    QCOMPARE(done, (std::vector<quint64>{1, 3}));
    QCOMPARE(store::load_doc()["profiles"][0]["fullName"].get<std::string>(), std::string("三つ目"));
}

// What the store's thread could not write comes back to the Document's
// thread as save_failed, in the store's words, with nothing lost: the held
// Document keeps the change and the file its earlier content. A failure
// that a later save made good is not told.
void TestDocument::failed_background_save_is_told_once() {
    store::save_doc(doc_of(five()));
    const std::string before = test::get(folder_->in("data.json"));
    Document d;
    d.load();
    QSignalSpy failed(&d, &Document::save_failed);
    {
        FaultFs fs;
        fs.fail(FaultFs::Write, 1, "Access is denied", "data.json");
        d.set_sort_order(document::SortOrder::Created);
        d.save_later();
        d.finish_saves();
    }
    QCOMPARE(test::get(folder_->in("data.json")), before);
    QTRY_COMPARE(failed.size(), 1);
    const QString why = qs(failed[0][0].value<std::string>());
    QVERIFY2(why.startsWith(u"保存できませんでした。"_s) && why.contains(u"（Access is denied"_s),
             qPrintable(why));
    QCOMPARE(failed[0][1].toBool(), false);
    QCOMPARE(d.sort_order(), document::SortOrder::Created);

    // Failed in the background, then saved by the window: nothing to tell.
    {
        FaultFs fs;
        fs.fail(FaultFs::Write, 1, "Access is denied", "data.json");
        d.set_sort_order(document::SortOrder::Recent);
        d.save_later();
        d.finish_saves();
        d.save(); // after the failed write
    }
    QCoreApplication::sendPostedEvents(&d, QEvent::MetaCall);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(store::load_doc()["settings"]["sortMode"].get<std::string>(), std::string("recent"));

    // A stand-in is refused at once, as save() refuses it.
    {
        FaultFs fs;
        fs.fail(FaultFs::Read, -1, "The process cannot access the file", "data.json");
        d.load();
    }
    QVERIFY_THROWS_EXCEPTION(SaveRefused, d.save_later());
}

// A save handed to the writer writes the Document as it was when it was
// asked for, whatever changes come before the write. The file is the one
// save() writes.
void TestDocument::background_save_writes_the_profiles_it_was_given() {
    store::save_doc(doc_of(five()));
    Document d;
    d.load();
    const auto without_time = [](Json doc) {
        doc.erase("savedAt");
        return doc.dump();
    };
    // Written in the writer's thread, after a change of the profiles.
    d.delete_profile("pE");
    d.set_sort_order(document::SortOrder::Created);
    d.save_later();
    d.finish_saves();
    const std::string later = without_time(Json::parse(test::get(folder_->in("data.json"))));
    d.save();
    QCOMPARE(later, without_time(Json::parse(test::get(folder_->in("data.json")))));
    QVERIFY(later.find("\"pE\"") == std::string::npos);

    // The first write holds the writer's thread while the second save
    // waits, and a profile is deleted meanwhile.
    {
        FaultFs fs;
        FirstWriteHeld held(fs);
        d.set_sort_order(document::SortOrder::Recent);
        d.save_later();
        held.wait_entered();
        d.set_sort_order(document::SortOrder::Name);
        d.save_later(); // waits for the writer
        d.delete_profile("pA");
        held.let_go();
        d.finish_saves();
    }
    const Json written = Json::parse(test::get(folder_->in("data.json")));
    QCOMPARE(written["settings"]["sortMode"].get<std::string>(), std::string("name"));
    QCOMPARE(written["profiles"].size(), std::size_t(4));
    QCOMPARE(written["profiles"][0]["id"].get<std::string>(), std::string("pA"));
    QCOMPARE(d.profiles().size(), std::size_t(3));
}

// The backups keep the user's work: a save that changes only the settings
// (the two choosers, the window's layout) leaves them as they are. The first
// save after a load, and the save after a work save that failed or was
// passed over, rotate as any other.
void TestDocument::settings_saves_keep_the_backups_data() {
    QTest::addColumn<bool>("later");     // the settings saves go to the writer
    QTest::addColumn<bool>("fail_work"); // the save of the deletion fails
    QTest::addColumn<bool>("pass_over"); // the deletion's save is replaced before it is written
    QTest::newRow("saved at once") << false << false << false;
    QTest::newRow("saved in the writer's thread") << true << false << false;
    QTest::newRow("deletion's save failed") << true << true << false;
    QTest::newRow("deletion's save passed over") << true << false << true;
}

void TestDocument::settings_saves_keep_the_backups() {
    QFETCH(bool, later);
    QFETCH(bool, fail_work);
    QFETCH(bool, pass_over);
    store::save_doc(doc_of(five()));
    Document d;
    d.load();
    const auto save = [&] {
        if (later)
            d.save_later();
        else
            d.save();
    };
    if (fail_work) {
        d.delete_profile("pC");
        FaultFs fs;
        fs.fail(FaultFs::Write, 1, "Access is denied", "data.json");
        d.save_later();
        d.finish_saves();
    } else if (pass_over) {
        FaultFs fs;
        FirstWriteHeld held(fs);
        d.set_sort_order(document::SortOrder::Recent);
        d.save_later();
        held.wait_entered(); // a settings save is being written
        d.delete_profile("pC");
        d.save_later(); // passed over by the next one
        d.set_sort_order(document::SortOrder::Created);
        d.save_later();
        held.let_go();
        d.finish_saves();
    } else {
        d.delete_profile("pC");
        save();
    }
    for (int round = 0; round < 3; ++round) {
        d.set_sort_order(round % 2 ? document::SortOrder::Name : document::SortOrder::Recent);
        save();
        d.set_active_template(round % 2 ? "builtin.standard" : "t-mine");
        save();
    }
    d.finish_saves();
    const auto ids_in = [this](const char* name) {
        return ids_of(Json::parse(test::get(folder_->in(name)))["profiles"]);
    };
    QVERIFY(!QTest::currentTestFailed());
    const std::vector<std::string> now = ids_in("data.json");
    QCOMPARE(std::count(now.begin(), now.end(), "pC"), 0);
    const std::vector<std::string> bak = ids_in("data.bak.json");
    QCOMPARE(std::count(bak.begin(), bak.end(), "pC"), 1);
    QCOMPARE(Json::parse(test::get(folder_->in("data.json")))["settings"]["activeTemplateId"],
             Json("t-mine"));
}

QTEST_GUILESS_MAIN(TestDocument)
// Both sides start from five people; this side and an outside writer (a
// sync client bringing another computer's data.json) change them, and the
// next save merges three ways.
void TestDocument::outside_changes_are_merged_data() {
    QTest::addColumn<QString>("ours");   // what this side does
    QTest::addColumn<QString>("theirs"); // what the outside writer does
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("told");
    QTest::newRow("only theirs changed")
        << ""
        << "rename pB" << QStringList{u"青木 空"_s, u"伊藤 外"_s, u"上田 森"_s, u"江口 星"_s, u"岡本 月"_s}
        << true;
    QTest::newRow("only ours changed")
        << "rename pA"
        << "" << QStringList{u"青木 内"_s, u"伊藤 海"_s, u"上田 森"_s, u"江口 星"_s, u"岡本 月"_s} << false;
    QTest::newRow("both, different records")
        << "rename pA"
        << "rename pB" << QStringList{u"青木 内"_s, u"伊藤 外"_s, u"上田 森"_s, u"江口 星"_s, u"岡本 月"_s}
        << true;
    QTest::newRow("both, the same record: both kept")
        << "rename pB"
        << "rename pB"
        << QStringList{u"青木 空"_s, u"伊藤 内"_s, u"上田 森"_s, u"江口 星"_s, u"岡本 月"_s, u"伊藤 外"_s}
        << true;
    QTest::newRow("deleted there, unchanged here")
        << "rename pA"
        << "delete pC" << QStringList{u"青木 内"_s, u"伊藤 海"_s, u"江口 星"_s, u"岡本 月"_s} << true;
    QTest::newRow("deleted here, changed there: it comes back")
        << "delete pB"
        << "rename pB" << QStringList{u"青木 空"_s, u"上田 森"_s, u"江口 星"_s, u"岡本 月"_s, u"伊藤 外"_s}
        << true;
    QTest::newRow("added on both sides")
        << "add 内田"
        << "add 外山" << QStringList{u"青木 空"_s, u"伊藤 海"_s, u"上田 森"_s, u"江口 星"_s,
                                     u"岡本 月"_s, u"内田"_s,    u"外山"_s}
        << true;
    QTest::newRow("the file replaced by an older backup")
        << "rename pA"
        << "older" << QStringList{u"青木 内"_s, u"伊藤 海"_s, u"上田 森"_s, u"江口 星"_s, u"岡本 月"_s}
        << true;
}

void TestDocument::outside_changes_are_merged() {
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(QStringList, names);
    QFETCH(bool, told);
    store::save_doc(doc_of(five()));
    Document d;
    d.load();
    QSignalSpy incoming(&d, &Document::outside_merged);

    const auto edit = [](Json doc, const QString& what, const std::string& tail) {
        Json& list = doc["profiles"];
        const std::string id = what.section(u' ', 1).toStdString();
        if (what.startsWith(u"rename"))
            for (Json& p : list)
                if (p["id"] == id)
                    p["fullName"] = p["fullName"].get<std::string>().substr(0, 6) + " " + tail;
        if (what.startsWith(u"delete"))
            list.erase(std::remove_if(list.begin(), list.end(), [&](const Json& p) { return p["id"] == id; }),
                       list.end());
        if (what.startsWith(u"add"))
            list.push_back(person(tail == "内" ? "pX" : "pY", what.section(u' ', 1).toStdString()));
        return doc;
    };
    // The outside writer: data.json replaced as a sync client does it.
    const std::string older = test::get(folder_->in("data.json"));
    folder_->time.minute += 5;
    if (theirs == u"older"_s) {
        // A version from before the last save: stamped earlier.
        Json old = Json::parse(older);
        old["savedAt"] = "2024-05-01T08:00:00";
        old["profiles"].erase(old["profiles"].begin() + 4);
        test::put(folder_->in("data.json"), old.dump(2));
    } else if (!theirs.isEmpty()) {
        store::save_doc(edit(doc_of(five()), theirs, "外"));
    }
    if (!ours.isEmpty()) {
        const Json mine = edit(d.data(), ours, "内");
        d.replace(mine);
    }
    folder_->time.minute += 5;
    d.save();

    QStringList held, stored;
    for (const Json& p : d.profiles())
        held << qs(p["fullName"].get<std::string>());
    const Json on_disk = store::load_doc();
    for (const Json& p : on_disk["profiles"])
        stored << qs(p["fullName"].get<std::string>());
    QCOMPARE(stored, names);
    QCOMPARE(held, names);
    QVERIFY(!d.unsaved());
    QCOMPARE(incoming.size(), told ? 1 : 0);
    if (!told)
        return;
    const auto in = incoming[0][0].value<document::Incoming>();
    QVERIFY2(!in.message.empty(), in.message.c_str());
    if (theirs == u"older"_s) {
        // Nothing was merged from it, and it is kept in the backup.
        QVERIFY(in.change.empty());
        QCOMPARE(Json::parse(test::get(folder_->in("data.bak.json")))["profiles"].size(), std::size_t(4));
        return;
    }
    // The outside change is no step of the user: taking this side's own
    // change back through patch() leaves it in place.
    if (ours == u"rename pA"_s && theirs == u"rename pB"_s) {
        Json step_before = doc_of(five());
        const Change step{Json{{"profiles", step_before["profiles"]}},
                          Json{{"profiles", edit(doc_of(five()), ours, "内")["profiles"]}}, false};
        d.patch(step.inverse());
        QCOMPARE(qs(d.profiles()[0]["fullName"].get<std::string>()), u"青木 空"_s);
        QCOMPARE(qs(d.profiles()[1]["fullName"].get<std::string>()), u"伊藤 外"_s);
    }
    if (theirs == u"rename pB"_s && ours == u"rename pB"_s)
        QCOMPARE(d.profiles()[5][std::string(document::CONFLICT_MARK_KEY)], Json("pB"));
}

// Activating the window again asks the store whether data.json changed;
// an outside change comes in, is saved and told once.
void TestDocument::outside_change_met_on_activation() {
    store::save_doc(doc_of(five()));
    Document d;
    d.load();
    QVERIFY(!d.check_outside());
    Json theirs = doc_of(five());
    theirs["profiles"].push_back(person("pZ", "外から 来た"));
    theirs["settings"]["sortMode"] = "created";
    store::save_doc(theirs);
    QSignalSpy incoming(&d, &Document::outside_merged);
    const auto in = d.check_outside();
    QVERIFY(in);
    QCOMPARE(in->report.profiles.added, 1LL);
    QVERIFY(in->report.settings);
    QCOMPARE(d.sort_order(), document::SortOrder::Created);
    QCOMPARE(d.profiles().size(), std::size_t(6));
    QCOMPARE(incoming.size(), 1);
    d.finish_saves();
    QVERIFY(!d.check_outside()); // once
    QCOMPARE(store::load_doc()["profiles"].size(), std::size_t(6));
}

// unsaved() holds while a change is not in data.json: after a failed
// background save until one goes through, with the kind of trouble.
void TestDocument::unsaved_follows_the_writes() {
    store::save_doc(doc_of(five()));
    Document d;
    d.load();
    QSignalSpy turns(&d, &Document::unsaved_changed);
    QVERIFY(!d.unsaved());
    {
        FaultFs fs;
        fs.fail(FaultFs::Replace, -1, "Sharing violation", "data.json", 0);
        d.set_sort_order(document::SortOrder::Created);
        QVERIFY(d.unsaved());
        d.save_later();
        d.finish_saves();
        QCoreApplication::sendPostedEvents(&d, QEvent::MetaCall);
    }
    QVERIFY(d.unsaved());
    QVERIFY(d.last_problem());
    d.save_later();
    d.finish_saves();
    QTRY_VERIFY(!d.unsaved());
    QVERIFY(!d.last_problem());
    QCOMPARE(turns.size(), 2);
}

// A save queued while an earlier one met an outside change was taken before
// the Document heard of the merge: it still carries what came in.
void TestDocument::queued_saves_keep_a_merged_change() {
    store::save_doc(doc_of(five()));
    Document d;
    d.load();
    Json theirs = doc_of(five());
    theirs["profiles"].push_back(person("pZ", "外から 来た"));
    store::save_doc(theirs);
    {
        FaultFs fs;
        FirstWriteHeld held(fs);
        d.set_sort_order(document::SortOrder::Created);
        d.save_later();
        held.wait_entered();
        d.delete_profile("pA");
        d.save_later();
        held.let_go();
        d.finish_saves();
    }
    const Json on_disk = store::load_doc();
    QStringList ids;
    for (const Json& p : on_disk["profiles"])
        ids << qs(p["id"].get<std::string>());
    QCOMPARE(ids, (QStringList{u"pB"_s, u"pC"_s, u"pD"_s, u"pE"_s, u"pZ"_s}));
    QCOMPARE(on_disk["settings"]["sortMode"], Json("created"));
    QTRY_COMPARE(d.profiles().size(), std::size_t(5));
    QTRY_VERIFY(!d.unsaved());
}

#include "test_document.moc"
