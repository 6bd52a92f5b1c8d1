// The output: the text for the selection, its statistics, copying and the
// templates.
#include "../support/named.h"
#include "window_fixture.h"

#include <QThread>

#if MF_WITH_TEMPLATE_EDITOR && MF_WITH_TEXT_GENERATION
#include "gui/features/template_dialog.h"
#include "gui/features/template_editor.h"
#endif

class TestOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void output_and_statistics();
    void site_measure_and_checks();
    void copy_twice_gives_one_history_entry();
    void copy_whose_save_fails();
    void many_people_are_rendered_away();
    void box_starts_at_its_top();
    void box_takes_only_what_differs_data();
    void box_takes_only_what_differs();
    void hand_edits_before_a_large_render_come_back();
    void templates_with_builtin_override();
    void active_template_fallbacks();
    void template_bundle_and_chooser();
    void simple_editor_data();
    void simple_editor();
    void editor_opens_over_the_selection();

private:
    // Handed to start_window_test before each test and to end_window_test after it, so no test
    // sees the files or the queued answers of another.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedPrompter> prompter_;
};

void TestOutput::initTestCase() {
    qApp->setStyleSheet(mf::theme::style_sheet());
}

void TestOutput::init() {
    start_window_test(dir_, prompter_);
}

void TestOutput::cleanup() {
    end_window_test(dir_, prompter_);
}

void TestOutput::output_and_statistics() {
    write_doc(five());
    auto w = open_window();
    QCOMPARE(child<QLabel>(*w, "lbl_stats")->text(), QString());
    w->selection().set_selected(u"pB"_s, true);
    const QString rendered = child<QPlainTextEdit>(*w, "output")->toPlainText();
    QCOMPARE(rendered, qs(model::render_output(Json::array({w->document().profiles()[1]}),
                                               output_panel(*w)->active_template())));
    QCOMPARE(child<QLabel>(*w, "lbl_stats")->text(), u"1 人 / "_s + qs(model::output_stats(us(rendered))));
    // The user's own touch-ups are counted...
    QVERIFY(activate(*w));
    child<QPlainTextEdit>(*w, "output")->setFocus();
    child<QPlainTextEdit>(*w, "output")->moveCursor(QTextCursor::End);
    mf::test::compose(child<QPlainTextEdit>(*w, "output"), u"追記"_s);
    QCOMPARE(child<QLabel>(*w, "lbl_stats")->text(),
             u"1 人 / "_s + qs(model::output_stats(us(rendered + u"追記"_s))));
    // ...and replaced by the next render.
    w->selection().set_selected(u"pA"_s, true);
    QVERIFY(!child<QPlainTextEdit>(*w, "output")->toPlainText().contains(u"追記"_s));
    QVERIFY(child<QLabel>(*w, "lbl_stats")->text().startsWith(u"2 人 / "_s));
    // Past the site's limit the statistics say so.
    const QString long_text(5001, u'あ');
    QWidget* panel = child<QPlainTextEdit>(*w, "output")->parentWidget();
    QApplication::processEvents();
    const int panel_min = panel->minimumSizeHint().width();
    child<QPlainTextEdit>(*w, "output")->setPlainText(long_text);
    QCOMPARE(child<QLabel>(*w, "lbl_stats")->text(), u"2 人 / "_s + qs(model::output_stats(us(long_text))));
    QVERIFY(model::output_stats(us(long_text)) != model::output_stats("あ"));
    QCOMPARE(child<QLabel>(*w, "lbl_stats")->property("tone").toString(), QString(mf::theme::TONE_WARNING));
    // The long note wraps beside the copy button; the panel keeps its width.
    QApplication::processEvents(); // nested layouts measure again on their layout request
    QCOMPARE(panel->minimumSizeHint().width(), panel_min);
    w->deselect_all();
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->toPlainText(), QString());
    QCOMPARE(child<QLabel>(*w, "lbl_stats")->text(), QString());
    QCOMPARE(child<QLabel>(*w, "lbl_stats")->property("tone").toString(), QString());
    QVERIFY(!child<QPushButton>(*w, "btn_remove_one")->isEnabled());
}

void TestOutput::site_measure_and_checks() {
    // A player named "<3", a template that posts to X, one to Bluesky.
    const Json people = Json::array({person("pA", "<3", "", "https://www.youtube.com/@heart"),
                                     person("pB", "星野 光", "", "", "https://x.com/hikari")});
    const Json templates = Json::parse(R"([{"id":"tX","name":"X向け","block":"{fullName}\n","target":"x"},
        {"id":"tB","name":"Bluesky向け","block":"{fullName}\n","target":"bluesky"}])");
    write_doc(people, Json::array(), Json::object(), templates);
    auto w = open_window();
    auto* stats = child<QLabel>(*w, "lbl_stats");
    auto* warn = child<QLabel>(*w, "lbl_paste_warn");
    auto* swap = child<QPushButton>(*w, "btn_full_width");
    auto* box = child<QPlainTextEdit>(*w, "output");
    w->selection().set_selected(u"pA"_s, true);
    w->selection().set_selected(u"pB"_s, true);
    // YouTube: the angle brackets are told, with the one-click swap.
    QVERIFY(box->toPlainText().contains(u"<3"_s));
    QVERIFY(!warn->isHidden());
    QVERIFY(warn->text().contains(u"YouTube は「<」「>」"_s));
    QVERIFY(!swap->isHidden());
    QTest::mouseClick(swap, Qt::LeftButton);
    QVERIFY(box->toPlainText().contains(u"＜3"_s));
    QVERIFY(!box->toPlainText().contains(u'<'));
    QVERIFY(warn->isHidden());
    QVERIFY(swap->isHidden());
    // Only the text changed: the person is still "<3", and the swapped text is copied.
    QCOMPARE(w->document().profiles()[0]["fullName"], Json("<3"));
    output_panel(*w)->copy_output();
    QVERIFY(QApplication::clipboard()->text().contains(u"＜3"_s));
    // The template that posts to X counts X's way; X takes "<".
    auto* chooser = child<QComboBox>(*w, "cmb_template");
    chooser->setCurrentIndex(chooser->findData(u"tX"_s));
    const std::string x_text = us(box->toPlainText());
    QVERIFY(box->toPlainText().contains(u"<3"_s));
    QCOMPARE(stats->text(), u"2 人 / "_s + qs(model::output_stats(x_text, model::Site::X)));
#if MF_WITH_TEXT_GENERATION
    QVERIFY(stats->text().startsWith(u"2 人 / X: "_s));
    QVERIFY(stats->text().contains(u"/ 280（全角 "_s));
#endif
    QVERIFY(warn->isHidden());
    QCOMPARE(stats->property("tone").toString(), QString());
    // Bluesky by graphemes.
    chooser->setCurrentIndex(chooser->findData(u"tB"_s));
    QCOMPARE(stats->text(),
             u"2 人 / "_s + qs(model::output_stats(us(box->toPlainText()), model::Site::Bluesky)));
    // A warning never stands in the way of the copy.
    chooser->setCurrentIndex(chooser->findData(u"builtin.standard"_s));
    QVERIFY(!warn->isHidden());
    output_panel(*w)->copy_output();
    QCOMPARE(QApplication::clipboard()->text(), box->toPlainText());
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"コピーしました"_s);
}

void TestOutput::copy_twice_gives_one_history_entry() {
    write_doc(five());
    auto w = open_window();
    // Nothing to copy: the clipboard stays as it was.
    QApplication::clipboard()->setText(u"前の内容"_s);
    output_panel(*w)->copy_output();
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"コピーする内容がありません"_s);
    QCOMPARE(w->findChild<gui::Toast*>()->property("tone").toString(), u"ng"_s);
    QCOMPARE(QApplication::clipboard()->text(), u"前の内容"_s);

    w->selection().set_selected(u"pA"_s, true);
    w->selection().set_selected(u"pB"_s, true);
    const QString text = child<QPlainTextEdit>(*w, "output")->toPlainText();
    QVERIFY(activate(*w));
    QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text(), text); // at the key press, not an animated click later
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"コピーしました"_s);
    QCOMPARE(w->findChild<gui::Toast*>()->property("tone").toString(), u"ok"_s);
    w->findChild<gui::Toast*>()->hide();
    QTest::mouseClick(child<QPushButton>(*w, "btn_copy"), Qt::LeftButton);
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"コピーしました"_s);
    QVERIFY(w->findChild<gui::Toast*>()->isVisible());
    const Json history = on_disk()["history"];
    QCOMPARE(history.size(), std::size_t(1));
    QCOMPARE(qs(history[0]["text"].get<std::string>()), text);
    QCOMPARE(history[0]["count"].get<long long>(), 2LL);
    // The window holds the entry, so its next save keeps it.
    QCOMPARE(w->document().history().size(), std::size_t(1));
    QVERIFY(w->persist());
    QCOMPARE(on_disk()["history"].size(), std::size_t(1));
    QVERIFY(prompter_->log.empty());
}

// A copy's save is made in the store's thread. When it fails, the entry is
// taken back out without a word (the text is on the clipboard); when the
// save also carried a setting not yet written, the failure is told.
void TestOutput::copy_whose_save_fails() {
    write_doc(five());
    const QByteArray before = file_bytes();
    auto w = open_window();
    w->selection().set_selected(u"pA"_s, true);
    const auto settle_saves = [&] {
        w->document().finish_saves();
        QCoreApplication::sendPostedEvents(&w->document(), QEvent::MetaCall);
    };
    {
        FaultFs fs;
        fs.fail(FaultFs::Write, -1, "No space left on device", "data.json");
        output_panel(*w)->copy_output();
        QCOMPARE(QApplication::clipboard()->text(), child<QPlainTextEdit>(*w, "output")->toPlainText());
        QCOMPARE(w->findChild<gui::Toast*>()->text(), u"コピーしました"_s);
        settle_saves();
        QVERIFY(w->document().history().empty());
        QVERIFY(prompter_->log.empty());

        // A sort order chosen just before: its save and the copy's fail.
        auto* sort = child<QComboBox>(*w, "cmb_sort");
        sort->setCurrentIndex(sort->findData(u"created"_s));
        w->selection().set_selected(u"pB"_s, true);
        output_panel(*w)->copy_output();
        settle_saves();
        QVERIFY(w->document().history().empty());
        QCOMPARE(prompter_->log.size(), std::size_t(1));
        QCOMPARE(prompter_->log[0].title, u"保存できませんでした"_s);
        QVERIFY(prompter_->log[0].text.contains(u"No space left on device"_s));
        QCOMPARE(w->document().sort_order(), mf::document::SortOrder::Created);
    }
    QCOMPARE(file_bytes(), before);
    // Once it writes again, the next copy keeps its entry, and the setting.
    output_panel(*w)->copy_output();
    QCOMPARE(on_disk()["history"].size(), std::size_t(1));
    QCOMPARE(on_disk()["settings"]["sortMode"].get<std::string>(), std::string("created"));
    settle_saves();
    QCOMPARE(w->document().history().size(), std::size_t(1));
    QCOMPARE(prompter_->log.size(), std::size_t(1));
}

using mf::test::part;

namespace {

// The text the output box should hand out for the selection, as one render
// in this thread makes it.
QString expected_output(MainWindow& w) {
    const Json people = w.document().selected_profiles(w.selection().id_texts());
    QPlainTextEdit box;
    box.setPlainText(qs(model::render_output(people, output_panel(w)->active_template())));
    return box.toPlainText();
}

// Long lines, so that the text goes into the box by pieces.
Json many_long(int n) {
    Json list = many(n);
    for (Json& p : list)
        p["fullName"] = p["fullName"].get<std::string>() + " " + std::string(300, 'x') + "😀";
    return list;
}

} // namespace

// A text made again is read from its top; while the user works in the box,
// the view stays where they are.
void TestOutput::box_starts_at_its_top() {
    write_doc(many(30));
    auto w = open_window();
    auto* box = child<QPlainTextEdit>(*w, "output");
    w->select_all_results();
    output_panel(*w)->settle();
    QScrollBar* bar = box->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    w->selection().set_selected(w->selection().ids().back(), false);
    output_panel(*w)->settle();
    QCOMPARE(bar->value(), 0);

    QVERIFY(activate(*w));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->moveCursor(QTextCursor::End);
    const int at = bar->value();
    QVERIFY(at > 0);
    w->selection().set_selected(w->selection().ids().back(), false);
    output_panel(*w)->settle();
    QVERIFY(bar->value() > 0);
}

void TestOutput::many_people_are_rendered_away() {
    const int n = static_cast<int>(gui::RENDER_AWAY_FROM) + 100;
    write_doc(many_long(n));
    auto w = open_window();
    auto* out = output_panel(*w);
    auto* box = child<QPlainTextEdit>(*w, "output");
    w->select_all_results();
    // The window answers at once; the text comes later, by pieces, while
    // the box takes no typing. The count is of the whole text from the
    // first piece on.
    QVERIFY(!out->settled());
    QSignalSpy settled(out, &gui::OutputPanel::output_settled);
    const QString want = expected_output(*w);
    QVERIFY(want.size() > 3 * gui::FILL_CHUNK);
    bool saw_pieces = false;
    QElapsedTimer clock;
    clock.start();
    while (!out->settled() && clock.elapsed() < 20000) {
        // One pass at a time: each pass puts one piece in.
        QApplication::processEvents();
        QThread::msleep(1);
        if (!out->settled() && !box->toPlainText().isEmpty()) {
            saw_pieces = true;
            QVERIFY(box->isReadOnly());
            QCOMPARE(child<QLabel>(*w, "lbl_stats")->text(),
                     u"%1 人 / "_s.arg(n) + qs(model::output_stats(us(want))));
        }
    }
    QVERIFY(saw_pieces);
    QCOMPARE(settled.count(), 1);
    QCOMPARE(box->toPlainText(), want);
    QVERIFY(!box->isReadOnly());
    QVERIFY(!box->document()->isUndoAvailable());

    // One person out of the middle: the box changes there only, at once.
    const QString middle = w->selection().ids()[n / 2];
    w->selection().set_selected(middle, false);
    QTRY_VERIFY(out->settled());
    QCOMPARE(box->toPlainText(), expected_output(*w));
    QCOMPARE(child<QLabel>(*w, "lbl_stats")->text(),
             u"%1 人 / "_s.arg(n - 1) + qs(model::output_stats(us(box->toPlainText()))));

    // Copying right after a change copies the new text whole, not what the
    // box held before.
    w->selection().set_selected(middle, true);
    QVERIFY(!out->settled());
    out->copy_output();
    QVERIFY(out->settled());
    QCOMPARE(QApplication::clipboard()->text(), expected_output(*w));
    QCOMPARE(on_disk()["history"][0]["count"].get<long long>(), static_cast<long long>(n));

    // The Document changes while a render is being made: the text that
    // shows is the one for the data as it is now.
    w->deselect_all();
    w->select_all_results();
    QVERIFY(!out->settled());
    edit_held(*w, [](Json& doc) { doc["profiles"][0]["fullName"] = "改名した人"; });
    QTRY_VERIFY_WITH_TIMEOUT(out->settled(), 20000);
    QCOMPARE(box->toPlainText(), expected_output(*w));
    QVERIFY(box->toPlainText().contains(u"改名した人"_s));

    // A new render while a text is still going in: the box ends with the
    // new text whole, and takes typing again.
    w->deselect_all();
    w->select_all_results();
    clock.restart();
    while ((out->settled() || box->toPlainText().isEmpty()) && clock.elapsed() < 20000) {
        QApplication::processEvents();
        QThread::msleep(1);
    }
    QVERIFY(!out->settled() && box->isReadOnly());
    w->selection().set_selected(middle, false);
    QTRY_VERIFY_WITH_TIMEOUT(out->settled(), 20000);
    QCOMPARE(box->toPlainText(), expected_output(*w));
    QVERIFY(!box->isReadOnly());

    // Emptying the selection empties the box and the count at once.
    w->deselect_all();
    QVERIFY(out->settled());
    QCOMPARE(box->toPlainText(), QString());
    QCOMPARE(child<QLabel>(*w, "lbl_stats")->text(), QString());
}

void TestOutput::box_takes_only_what_differs_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString big = u"山田 太郎\nYouTube: https://y/1\n\n"_s.repeated(2000);
    QTest::newRow("one line changes") << u"a\nb\nc\n"_s << u"a\nB\nc\n"_s;
    QTest::newRow("an emoji next to the change") << u"x😀y"_s << u"x😃y"_s;
    QTest::newRow("a change after an emoji") << u"😀a"_s << u"😀b"_s;
    QTest::newRow("the same emoji twice") << u"😀😀"_s << u"😀"_s;
    QTest::newRow("line breaks of every kind") << u"a\r\nb\rc\u2028d"_s << u"a\r\nb\rX\u2028d"_s;
    QTest::newRow("no-break spaces") << u"a\u00a0b"_s << u"a\u00a0c\u00a0b"_s;
    QTest::newRow("to nothing") << u"abc"_s << QString();
    QTest::newRow("from nothing") << QString() << u"abc\n"_s;
    QTest::newRow("large, the middle changes") << big + big << big + u"中"_s + big;
    QTest::newRow("large, all changes") << big << big.toUpper() + u"末"_s;
}

void TestOutput::box_takes_only_what_differs() {
    // Whatever the box held, it ends with exactly the new text, as a box
    // given the whole text hands it out.
    QFETCH(QString, before);
    QFETCH(QString, after);
    write_doc(five());
    auto w = open_window();
    auto* box = child<QPlainTextEdit>(*w, "output");
    output_panel(*w)->show_text(before, 1);
    output_panel(*w)->show_text(after, 1);
    QPlainTextEdit whole;
    whole.setPlainText(after);
    QCOMPARE(box->toPlainText(), whole.toPlainText());
    QCOMPARE(box->document()->toRawText(), whole.document()->toRawText());
    QVERIFY(!box->document()->isUndoAvailable());
}

void TestOutput::hand_edits_before_a_large_render_come_back() {
    write_doc(many_long(static_cast<int>(gui::RENDER_AWAY_FROM) + 50));
    auto w = open_window();
    auto* box = child<QPlainTextEdit>(*w, "output");
    w->selection().set_selected(u"p0000001"_s, true);
    QVERIFY(activate(*w));
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    mf::test::compose(box, u"追記"_s);
    const QString typed = box->toPlainText();
    w->select_all_results();
    output_panel(*w)->settle();
    QCOMPARE(box->toPlainText(), expected_output(*w));
    QVERIFY(child<QLabel>(*w, "lbl_remade")->isVisibleTo(w.get()));
    box->undo();
    QCOMPARE(box->toPlainText(), typed);
}

void TestOutput::templates_with_builtin_override() {
#if !MF_WITH_TEXT_GENERATION
    QSKIP("needs the built-in templates and link rules of the text-generation components");
#endif
    const Json builtins = model::builtin_templates();
    QCOMPARE(builtins.size(), std::size_t(12));
    const std::string default_id = model::default_template()["id"].get<std::string>();
    const std::string second_id = builtins[1]["id"].get<std::string>();
    {
        write_doc(five());
        auto w = open_window();
        QStringList names;
        for (const Json& t : builtins)
            names << qs(t["name"].get<std::string>());
        QCOMPARE(combo_texts(child<QComboBox>(*w, "cmb_template")), names);
        QCOMPARE(child<QComboBox>(*w, "cmb_template")->currentData().toString(), qs(default_id));
    }
    Json mine = {{"id", second_id},           {"name", "私の書式"}, {"header", ""},
                 {"block", "{nickname}!!\n"}, {"footer", ""},       {"link_format", "{label}: {url}"}};
    Json other = {{"id", "t0000001"},        {"name", "自作"}, {"header", ""},
                  {"block", "{fullName}\n"}, {"footer", ""},   {"link_format", "{label}: {url}"}};
    write_doc(five(), Json::array(), Json{{"activeTemplateId", second_id}}, Json::array({other, mine}));
    auto w = open_window();
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->count(), 13);
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->itemText(1), u"私の書式"_s);
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->itemText(12), u"自作"_s);
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->currentIndex(), 1);
    w->selection().set_selected(u"pB"_s, true);
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->toPlainText(), u"Hikari!!\n"_s);
    QCOMPARE(w->document().user_templates().size(), std::size_t(2));

    // Held in memory only: a template without an id is left out, a later one
    // with an id already listed takes its place.
    Json unnamed = other;
    unnamed.erase("id");
    Json again = other;
    again["name"] = "";
    edit_held(*w, [&](Json& d) { d["templates"] = Json::array({other, unnamed, again, mine}); });
    output_panel(*w)->refresh_templates();
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->count(), 13);
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->itemText(12), u"名称未設定"_s);
    QCOMPARE(w->document().user_templates().size(), std::size_t(3));
}

void TestOutput::active_template_fallbacks() {
#if !MF_WITH_TEXT_GENERATION
    QSKIP("needs the built-in templates and link rules of the text-generation components");
#endif
    write_doc(five(), Json::array(), Json{{"activeTemplateId", "t-gone"}});
    const QByteArray before = file_bytes();
    auto w = open_window();
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->currentIndex(), 0);
    QCOMPARE(output_panel(*w)->active_template()["id"], model::builtin_templates()[0]["id"]);
    QCOMPARE(file_bytes(), before); // refilling never saves
    // Without any setting the default template is chosen.
    edit_held(*w, [](Json& d) { d["settings"].erase("activeTemplateId"); });
    output_panel(*w)->refresh_templates();
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->currentData().toString(),
             qs(model::default_template()["id"].get<std::string>()));
    // The chooser follows the setting; an unknown one gives the default,
    // and the chooser its first entry.
    w->document().set_active_template(model::builtin_templates()[2]["id"].get<std::string>());
    QCOMPARE(output_panel(*w)->active_template()["id"], model::builtin_templates()[2]["id"]);
    w->document().set_active_template("t-gone");
    QCOMPARE(w->document().active_template(), model::default_template());
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->currentIndex(), 0);
}

void TestOutput::template_bundle_and_chooser() {
#if !MF_WITH_TEXT_GENERATION
    QSKIP("needs the built-in templates and link rules of the text-generation components");
#endif
    const Json bundle = Json::parse(R"([{"id":"t1","name":"A","block":"{fullName}"},
                                        {"id":"t1","name":"B","block":"{nickname}"}, 5])");
    Json edited = Json::parse(R"({"id":"t9","name":"C","block":"{index}"})");
    const Json merged = mf::document::detail::merge_bundle(bundle, edited);
    QCOMPARE(merged.size(), std::size_t{3});
    QCOMPARE(merged[0]["id"], Json("t1"));
    QVERIFY(merged[1]["id"] != Json("t1"));
    QCOMPARE(merged[2]["id"], Json("t9"));

    write_doc(Json::array({person("a", "山田 太郎")}));
    auto w = open_window();
    edited["_templates"] = bundle;
    w->store_template(edited);
    QCOMPARE(on_disk()["templates"].size(), std::size_t{3});
    QCOMPARE(on_disk()["settings"]["activeTemplateId"], Json("t9"));
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->currentData().toString(), u"t9"_s);
    // Choosing another entry re-renders and is remembered.
    w->selection().set_selected(u"a"_s, true);
    const int compact = child<QComboBox>(*w, "cmb_template")->findData(u"builtin.compact"_s);
    QVERIFY(compact >= 0);
    child<QComboBox>(*w, "cmb_template")->setCurrentIndex(compact);
    w->document().finish_saves(); // written in the store's thread
    QCOMPARE(on_disk()["settings"]["activeTemplateId"], Json("builtin.compact"));
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->toPlainText(), u"山田 太郎\n"_s);
    // Still chosen after a restart, and the start writes nothing.
    w.reset();
    const QByteArray before = file_bytes();
    w = open_window();
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->currentData().toString(), u"builtin.compact"_s);
    QCOMPARE(file_bytes(), before);
}

// The simple editor offered by a build without the template editor; the
// window of this build uses it when the editor is left out.
void TestOutput::simple_editor_data() {
    QTest::addColumn<QString>("start"); // id of the template being edited
    QTest::addColumn<bool>("builtin");
    QTest::newRow("built-in gets its own copy") << u"builtin.x"_s << true;
    QTest::newRow("user template edited in place") << u"t0000001"_s << false;
}

void TestOutput::simple_editor() {
    QFETCH(QString, start);
    QFETCH(bool, builtin);
    const Json mine = {{"id", "t0000001"},        {"name", "自作"}, {"header", ""},
                       {"block", "{fullName}\n"}, {"footer", ""},   {"link_format", "{label}: {url}"}};
    const Json later = {{"id", "t0000002"},        {"name", "あと"}, {"header", ""},
                        {"block", "{nickname}\n"}, {"footer", ""},   {"link_format", "{label}: {url}"}};
    write_doc(five(), Json::array(), Json::object(), Json::array({mine, later}));
    auto w = open_window();
    const Json tmpl = builtin ? Json{{"id", us(start)}, {"name", "標準"}, {"block", ""}} : mine;

    // Cancelled: nothing to store.
    const QByteArray before = file_bytes();
    QVERIFY(!gui::simple_template_editor(w.get(), w->document(), tmpl));
    QCOMPARE(prompter_->log.back().kind, u"multiline"_s);
    QCOMPARE(prompter_->log.back().title, u"概要欄の書式"_s);
    QVERIFY(prompter_->log.back().text.startsWith(
        u"1人ぶんの書き方です。{ } の中が空の人は、その行ごと消えます。\n\n  {fullName}"_s));
    QCOMPARE(file_bytes(), before);

    prompter_->texts.push_back(u"★ {nickname}\n"_s);
    const auto edited = gui::simple_template_editor(w.get(), w->document(), tmpl);
    QVERIFY(edited);
    QCOMPARE((*edited)["block"], Json("★ {nickname}\n"));
    w->store_template(*edited);
    const Json stored = on_disk()["templates"];
    QCOMPARE(stored.size(), builtin ? std::size_t(3) : std::size_t(2));
    const Json& last = stored.back();
    if (builtin) {
        QCOMPARE(last["name"], Json("標準（自分用）"));
        QVERIFY(last["id"].get<std::string>().starts_with("t"));
        QVERIFY(last["id"] != mine["id"] && last["id"] != later["id"]);
        QCOMPARE(stored[0]["id"], mine["id"]);
    } else {
        QCOMPARE(last["id"], mine["id"]); // moved to the end, id and name kept
        QCOMPARE(last["name"], Json("自作"));
        QCOMPARE(stored[0]["id"], later["id"]);
    }
    QCOMPARE(last["block"], Json("★ {nickname}\n"));
    QCOMPARE(on_disk()["settings"]["activeTemplateId"], last["id"]);
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->currentData().toString(),
             qs(last["id"].get<std::string>()));
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"書式を保存しました"_s);
    w->selection().set_selected(u"pB"_s, true);
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->toPlainText(), u"★ Hikari\n"_s);
}

// "書式を編集" opens the editor over the selection, in selection order, and
// stores what it returns; cancelling stores nothing.
void TestOutput::editor_opens_over_the_selection() {
    const Json mine = {{"id", "t0000001"}, {"name", "自作"},
                       {"header", ""},     {"block", "{index}. {fullName}\n"},
                       {"footer", ""},     {"link_format", "{label}: {url}"}};
    write_doc(five(), Json::array(), Json{{"activeTemplateId", "t0000001"}}, Json::array({mine}));
    auto w = open_window();
    for (const char* id : {"pC", "pA", "pB"})
        w->selection().set_selected(QString::fromLatin1(id), true);
#if MF_WITH_TEMPLATE_EDITOR && MF_WITH_TEXT_GENERATION
    using mf::gui::template_dialog::TemplateDialog;
    // Installed as the program installs it.
    mf::gui::template_dialog::install_template_editor();
    const auto restore = qScopeGuard([] { mf::gui::set_template_editor({}); });
    QString preview;
    QString shown_name;
    bool accept = false;
    auto answer = [&] {
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TemplateDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            preview = part<QPlainTextEdit>(*d, "output")->toPlainText();
            shown_name = part<QLineEdit>(*d, "ed_name")->text();
            if (!accept) {
                part<QPushButton>(*d, "btn_cancel")->click();
                return;
            }
            part<QPlainTextEdit>(*d, "ed_block")->setPlainText(u"{index}: {nickname}\n"_s);
            part<QPushButton>(*d, "btn_ok")->click();
        });
    };
    const QByteArray before = file_bytes();
    answer();
    child<QPushButton>(*w, "btn_edit_template")->click();
    QCOMPARE(shown_name, u"自作"_s);
    QCOMPARE(preview, u"1. 月城 そら\n2. 青木 空\n3. 星野 光\n"_s);
    QCOMPARE(file_bytes(), before);

    accept = true;
    answer();
    child<QPushButton>(*w, "btn_edit_template")->click();
    QCOMPARE(on_disk()["templates"].size(), std::size_t(1));
    QCOMPARE(on_disk()["templates"][0]["block"], Json("{index}: {nickname}\n"));
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->toPlainText(), u"1: そら\n2: そら\n3: Hikari\n"_s);
#else
    prompter_->texts.push_back(u"{index}: {nickname}\n"_s);
    child<QPushButton>(*w, "btn_edit_template")->click();
    QCOMPARE(prompter_->log.back().title, u"概要欄の書式"_s);
    QCOMPARE(on_disk()["templates"][0]["block"], Json("{index}: {nickname}\n"));
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->toPlainText(), u"1: そら\n2: そら\n3: Hikari\n"_s);
#endif
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"書式を保存しました"_s);
}

QTEST_MAIN(TestOutput)
#include "test_output.moc"
