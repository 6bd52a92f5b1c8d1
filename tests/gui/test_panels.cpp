// Each panel built alone over an in-memory Document and selection: it shows
// what they hold, follows their changes by itself, and only asks (signals)
// for changes of its own; nothing here saves.
#include "../support/scripted_prompter.h"
#include "base/text.h"
#include "core/doc_schema.h"
#include "core/document.h"
#include "core/model.h"
#include "core/selection.h"
#include "gui/card_list.h"
#include "gui/output_panel.h"
#include "gui/profile_form.h"
#include "gui/saved_list_panel.h"
#include "gui/search_panel.h"
#include "gui/selection_panel.h"
#include "gui/theme.h"
#include "gui/widgets.h"
#include "mf_config.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using mf::Json;
using mf::text::qs;
namespace document = mf::document;
namespace gui = mf::gui;
namespace model = mf::model;

namespace {

// The id also ends the channel URL, so people made with different ids never share a link. An empty
// id is used for newcomers, who are then stored with put_profile(person("", ...), "").
Json person(const std::string& id, const std::string& name, const std::string& nick = "") {
    return model::make_profile(name, nick, "YouTube", "https://www.youtube.com/@" + id, "", Json::array(),
                               id);
}

// The people are stored as pC, pA, pB, while their names sort as pA, pB, pC. The stored order and
// the name order thus differ from the first row on, so a test can tell one sort from the other.
Json three() {
    Json doc = mf::doc_schema::blank_doc();
    doc["profiles"] = Json::array({person("pC", "さとう 花子", "はな"), person("pA", "あいかわ 一郎", "いち"),
                                   person("pB", "いとう 二郎", "じろ")});
    doc["groups"] =
        Json::array({{{"id", "g1"}, {"name", "木曜"}, {"member_ids", Json::array({"pB", "pA"})}}});
    return doc;
}

// Ids come in the order the cards are shown, so comparing them checks the sorting as well as the
// contents.
QStringList card_ids(const gui::CardList* list) {
    QStringList out;
    for (const auto& row : list->rows())
        out << row.id;
    return out;
}

QStringList marked(const gui::CardList* list) {
    QStringList out;
    for (const auto& row : list->rows())
        if (row.selected)
            out << row.id;
    return out;
}

QStringList rows_of(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// A missing child gives null after a warning with its name. Callers use the result at once without
// testing it, so that warning is what tells which object name no longer matches.
template <typename T> T* named(const QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no child named %s", name);
    return found;
}

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase(), which runs once at the
// start, and init() and cleanup(), which run around every test. Panels are locals of the tests, so
// they are gone before cleanup() destroys the Document and Selection they were built on.
class TestPanels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(mf::theme::style_sheet()); }
    void init() {
        doc_ = std::make_unique<document::Document>();
        doc_->replace(three());
        chosen_ = std::make_unique<document::Selection>();
    }
    // The Selection goes first because a test may have made it follow the Document; it must not
    // outlive what it follows.
    void cleanup() {
        chosen_.reset();
        doc_.reset();
    }

    void saved_list_follows_document_and_selection();
    void search_follows_document();
    void selection_panel_shows_and_asks();
    void output_follows_selection_and_template();
    void form_asks_and_lets_go_of_a_deleted_person();
    void selection_follows_the_document_quietly();

private:
    std::unique_ptr<document::Document> doc_;
    std::unique_ptr<document::Selection> chosen_;
};

void TestPanels::saved_list_follows_document_and_selection() {
    gui::SavedListPanel panel(*doc_, *chosen_);
    panel.refresh();
    QCOMPARE(card_ids(panel.cards()), (QStringList{u"pA"_s, u"pB"_s, u"pC"_s})); // by name
    // A change of the Document, of the order and of the selection each show
    // without anyone telling the panel.
    doc_->put_profile(person("", "あべ 新人"), "");
    QCOMPARE(panel.cards()->rows().size(), std::size_t{4});
    QCOMPARE(named<QLabel>(panel, "lbl_saved_count")->text(), u"4 件"_s);
    // Creation order puts pC at the head, as three() stores it first. By name the head would still
    // be pA, since あいかわ sorts before the newcomer あべ.
    doc_->set_sort_order(document::SortOrder::Created);
    QCOMPARE(card_ids(panel.cards()).first(), u"pC"_s);
    QCOMPARE(named<QComboBox>(panel, "cmb_sort")->currentData().toString(), u"created"_s);
    chosen_->set_selected(u"pB"_s, true);
    QCOMPARE(marked(panel.cards()), QStringList{u"pB"_s});
    // The chooser only asks.
    QSignalSpy asked(&panel, &gui::SavedListPanel::sort_chosen);
    auto* sort = named<QComboBox>(panel, "cmb_sort");
    // The chooser stands at "created" after the change above, so this moves it to another index.
    // Setting the index it already has would emit nothing and leave the spy empty.
    sort->setCurrentIndex(sort->findData(u"name"_s));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0][0].value<document::SortOrder>(), document::SortOrder::Name);
    QCOMPARE(doc_->sort_order(), document::SortOrder::Created);
}

void TestPanels::search_follows_document() {
    gui::SearchPanel panel(*doc_, *chosen_);
    auto* field = named<QLineEdit>(panel, "ed_search");
    field->setText(u"いとう"_s);
    panel.refresh();
    QCOMPARE(card_ids(panel.cards()), QStringList{u"pB"_s});
    chosen_->set_selected(u"pB"_s, true);
    QCOMPARE(marked(panel.cards()), QStringList{u"pB"_s});
    // The query いとう stays in the field and matches nobody else, so the result list has to become
    // empty without a refresh() call.
    doc_->delete_profile("pB");
    QVERIFY(panel.cards()->rows().empty());
    QSignalSpy entered(&panel, &gui::SearchPanel::entered);
    field->setText(u"はな"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(entered.size(), 1);
    QCOMPARE(entered[0][0].toString(), u"はな"_s);
    // The one id left is pB, selected above. This selection was never told to follow the Document,
    // so it keeps the id of a deleted person, and pressing Enter added nobody.
    QCOMPARE(chosen_->size(), std::size_t{1}); // asking changes nothing by itself
}

void TestPanels::selection_panel_shows_and_asks() {
    gui::SelectionPanel panel(*doc_, *chosen_);
    auto* list = named<QListWidget>(panel, "list_selected");
    auto* groups = named<QComboBox>(panel, "cmb_group");
    QCOMPARE(groups->currentText(), u"木曜"_s);
    // The id "gone" belongs to nobody in the Document. It gets no row, yet the count label
    // includes it: two rows, but 3 件. Rows keep the order of selection, so pB stands before pA.
    chosen_->set_ids({u"pB"_s, u"pA"_s, u"gone"_s});
    QCOMPARE(rows_of(list), (QStringList{u"1.  いとう 二郎"_s, u"2.  あいかわ 一郎"_s}));
    QCOMPARE(named<QLabel>(panel, "lbl_count")->text(), u"3 件選択中"_s);
    // A rename in the Document shows in the row; a deleted group leaves the chooser.
    Json renamed = person("pA", "あいかわ 一郎（改）");
    doc_->put_profile(renamed, "pA");
    QCOMPARE(rows_of(list)[1], u"2.  あいかわ 一郎（改）"_s);
    doc_->delete_group("g1");
    QCOMPARE(groups->currentText(), u"（まだありません）"_s);
    QVERIFY(!named<QPushButton>(panel, "btn_group_load")->isEnabled());

    // Every button asks; the selection is the window's to change.
    QSignalSpy removal(&panel, &gui::SelectionPanel::remove_requested);
    QSignalSpy move(&panel, &gui::SelectionPanel::move_requested);
    QSignalSpy save(&panel, &gui::SelectionPanel::group_save_requested);
    // Row 1 is the second row, pA. The removal request must carry that person's id and not the row
    // number.
    list->setCurrentRow(1);
    named<QPushButton>(panel, "btn_remove_one")->click();
    panel.move_selected(0, 1);
    named<QPushButton>(panel, "btn_group_save")->click();
    QCOMPARE(removal.size(), 1);
    QCOMPARE(removal[0][0].toString(), u"pA"_s);
    QCOMPARE(move.size(), 1);
    QCOMPARE(save.size(), 1);
    QCOMPARE(chosen_->ids(), (QStringList{u"pB"_s, u"pA"_s, u"gone"_s}));
}

void TestPanels::output_follows_selection_and_template() {
#if !MF_WITH_TEXT_GENERATION
    QSKIP("needs the built-in templates of the text-generation components");
#endif
    doc_->set_active_template("builtin.compact");
    gui::OutputPanel panel(*doc_, *chosen_);
    panel.refresh_templates();
    auto* out = named<QPlainTextEdit>(panel, "output");
    QVERIFY(out->toPlainText().isEmpty());
    // Reduces the output to one name per line: blank lines are dropped and each line is cut at its
    // first ideographic space (U+3000). The ordinary space inside a name is no separator, so いとう
    // 二郎 stays whole.
    const auto names = [out] {
        QStringList lines = out->toPlainText().split(u'\n', Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.section(u"\u3000"_s, 0, 0);
        return lines;
    };
    chosen_->set_ids({u"pB"_s, u"pA"_s});
    QCOMPARE(names(), (QStringList{u"いとう 二郎"_s, u"あいかわ 一郎"_s}));
    const QString compact = out->toPlainText();
    // Another template in the settings, and a rename, are shown at once.
    doc_->set_active_template(model::default_template()["id"].get<std::string>());
    QVERIFY(out->toPlainText() != compact);
    QCOMPARE(named<QComboBox>(panel, "cmb_template")->currentData().toString(),
             qs(model::default_template()["id"].get<std::string>()));
    // Back to the compact template, because names() relies on its layout of one person per line
    // with the name in front.
    doc_->set_active_template("builtin.compact");
    doc_->put_profile(person("pA", "あいかわ 改"), "pA");
    QCOMPARE(names(), (QStringList{u"いとう 二郎"_s, u"あいかわ 改"_s}));

    // The chooser and the copy button ask; the Document stays as it is.
    QSignalSpy chosen(&panel, &gui::OutputPanel::template_chosen);
    QSignalSpy copied(&panel, &gui::OutputPanel::copy_requested);
    auto* chooser = named<QComboBox>(panel, "cmb_template");
    chooser->setCurrentIndex(chooser->findData(qs(model::default_template()["id"].get<std::string>())));
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(doc_->active_template_id(), std::string("builtin.compact"));
    panel.copy_output();
    QCOMPARE(copied.size(), 1);
    QCOMPARE(copied[0][0].toString(), out->toPlainText());
    // The second argument is 2, matching the two people selected, pB and pA.
    QCOMPARE(copied[0][1].toLongLong(), 2LL);
    QVERIFY(doc_->history().empty());
}

void TestPanels::form_asks_and_lets_go_of_a_deleted_person() {
    mf::test::ScriptedPrompter prompter;
    gui::ProfileForm form(*doc_);
    form.start_edit(u"pB"_s);
    QCOMPARE(form.editing_id(), u"pB"_s);
    QCOMPARE(named<QLineEdit>(form, "ed_name")->text(), u"いとう 二郎"_s);
    QSignalSpy save(&form, &gui::ProfileForm::save_requested);
    named<QLineEdit>(form, "ed_nick")->setText(u"じろう"_s);
    named<QPushButton>(form, "btn_save")->click();
    QCOMPARE(save.size(), 1);
    QCOMPARE(save[0][1].toString(), u"pB"_s);
    QCOMPARE(save[0][0].value<Json>()["nickname"], Json("じろう"));
    // The edited nickname じろう exists only in the signal's profile; the Document still holds じろ,
    // since nothing but the spy listens to save_requested.
    QCOMPARE(doc_->profile_by_id("pB")->at("nickname"), Json("じろ")); // asking changes nothing
    // Another person's deletion leaves the form be; its own person's ends the edit.
    doc_->delete_profile("pA");
    QCOMPARE(form.editing_id(), u"pB"_s);
    doc_->delete_profile("pB");
    QVERIFY(form.editing_id().isEmpty());
    QVERIFY(named<QLineEdit>(form, "ed_name")->text().isEmpty());
}

// A person who leaves the Document leaves a following selection within the
// same change, before a panel connected later hears of it; the selection
// itself tells nothing, so the panel shows the change once.
void TestPanels::selection_follows_the_document_quietly() {
    // Following has to begin before the connect() below. Slots run in the order they were
    // connected, so a handler connected first would still see pB in the selection.
    chosen_->follow(*doc_);
    chosen_->set_ids({u"pB"_s, u"pA"_s});
    // Created after set_ids(), so that the signal of that call is not counted and any entry would
    // come from the deletion.
    QSignalSpy told(chosen_.get(), &document::Selection::changed);
    QStringList seen;
    connect(doc_.get(), &document::Document::changed, this, [&] { seen = chosen_->ids(); });
    doc_->delete_profile("pB");
    QCOMPARE(seen, QStringList{u"pA"_s});
    QCOMPARE(chosen_->ids(), QStringList{u"pA"_s});
    QCOMPARE(told.size(), 0);
    doc_->put_profile(person("", "あべ 新人"), ""); // nobody leaves: nothing changes
    QCOMPARE(chosen_->ids(), QStringList{u"pA"_s});
}

// Creates the QApplication that the widgets and the style sheet need, then runs the tests. The
// .moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestPanels)
#include "test_panels.moc"
