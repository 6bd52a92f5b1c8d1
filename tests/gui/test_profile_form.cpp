// The profile form: entering, editing and deleting people.
#include "window_fixture.h"

class TestProfileForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failed_save_of_a_new_person_can_be_retried();
    void form_enter_chain();
    void reading_saved_and_shown();
    void form_platform_chooser();
    void site_stays_empty_without_a_stream_link();
    void edit_state_of_a_long_name();
    void form_save_new_edit_delete();
    void form_stream_link_sorting();
    void form_duplicate_question();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedPrompter> prompter_;
};

void TestProfileForm::initTestCase() {
    qApp->setStyleSheet(mf::theme::style_sheet());
}

void TestProfileForm::init() {
    start_window_test(dir_, prompter_);
}

void TestProfileForm::cleanup() {
    end_window_test(dir_, prompter_);
}

void TestProfileForm::failed_save_of_a_new_person_can_be_retried() {
    write_doc(five());
    auto w = open_window();
    SleepRecorder sleeps;
    child<QLineEdit>(*w, "ed_name")->setText(u"新しい人"_s);
    {
        FaultFs fs;
        fs.fail(FaultFs::Write, -1, "No space left on device", "data.json");
        profile_form(*w)->save_profile();
    }
    QCOMPARE(prompter_->log.back().title, u"保存できませんでした"_s);
    // The person is held, once, and waits to be written; the form is done.
    QCOMPARE(w->document().profiles().size(), std::size_t{6});
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{5});
    QVERIFY(child<QLabel>(*w, "lbl_unsaved")->isVisible());
    QVERIFY(child<QLineEdit>(*w, "ed_name")->text().isEmpty());
    // Saving again writes the person once, without asking whether it is a
    // duplicate of itself.
    const std::size_t prompts = prompter_->log.size();
    QVERIFY(w->persist());
    QCOMPARE(prompter_->log.size(), prompts);
    const Json saved = on_disk()["profiles"];
    QCOMPARE(saved.size(), std::size_t{6});
    QCOMPARE(saved[5]["fullName"], Json("新しい人"));
    QVERIFY(!child<QLabel>(*w, "lbl_unsaved")->isVisible());
}

void TestProfileForm::reading_saved_and_shown() {
    write_doc(five());
    auto w = open_window();
    auto* reading = child<QLineEdit>(*w, "ed_reading");
    QVERIFY(!reading->placeholderText().isEmpty());
    // The nickname's label says that some templates print it.
    QStringList labels;
    for (QLabel* l : profile_form(*w)->findChildren<QLabel*>())
        labels << l->text();
    QVERIFY(labels.contains(u"ニックネーム（呼び出し用・テンプレートによっては概要欄に出る）"_s));
    profile_form(*w)->start_edit(u"pB"_s);
    QCOMPARE(reading->text(), QString());
    reading->setText(u"\u3000ほしの ひかり "_s);
    QTest::mouseClick(child<QPushButton>(*w, "btn_save"), Qt::LeftButton);
    QCOMPARE(on_disk()["profiles"][1]["reading"], Json("ほしの ひかり"));
    QCOMPARE(reading->text(), QString()); // the form was cleared
    profile_form(*w)->start_edit(u"pB"_s);
    QCOMPARE(reading->text(), u"ほしの ひかり"_s);
    // Cleared, the key goes away again.
    reading->clear();
    QTest::mouseClick(child<QPushButton>(*w, "btn_save"), Qt::LeftButton);
    QVERIFY(!on_disk()["profiles"][1].contains("reading"));
}

void TestProfileForm::form_enter_chain() {
    auto w = open_window();
    QVERIFY(activate(*w));
    child<QLineEdit>(*w, "ed_name")->setFocus();
    child<QLineEdit>(*w, "ed_nick")->setText(u"タロウ"_s);
    QTest::keyClick(child<QLineEdit>(*w, "ed_name"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(child<QLineEdit>(*w, "ed_reading")));
    QTest::keyClick(child<QLineEdit>(*w, "ed_reading"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(child<QLineEdit>(*w, "ed_nick")));
    QCOMPARE(child<QLineEdit>(*w, "ed_nick")->selectedText(), u"タロウ"_s);
    // Enter in the X field saves when there are no link rows: nothing to save yet.
    QTest::keyClick(child<QLineEdit>(*w, "ed_x"), Qt::Key_Return);
    QCOMPARE(prompter_->log.back().title, u"保存できません"_s);
    QCOMPARE(prompter_->log.back().text, u"フルネームは必須です"_s);
    // With two link rows the X field moves on, and the last URL field saves.
    profile_form(*w)->add_link_row();
    profile_form(*w)->add_link_row();
    QTest::keyClick(child<QLineEdit>(*w, "ed_x"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(),
             static_cast<QWidget*>(profile_form(*w)->link_rows()[0]->label_field()));
    child<QLineEdit>(*w, "ed_name")->setText(u"山田 太郎"_s);
    // Saving by Enter cleans the link as leaving the field would.
    const QString pasted = u" <https://taro.booth.pm/?utm_source=x> "_s;
    profile_form(*w)->link_rows()[1]->url_field()->setText(pasted);
    QTest::keyClick(profile_form(*w)->link_rows()[1]->url_field(), Qt::Key_Return);
    const Json saved = on_disk()["profiles"];
    QCOMPARE(saved.size(), std::size_t{1});
    QCOMPARE(saved[0]["otherLinks"].size(), std::size_t{1}); // the row without a URL is gone
    const std::string cleaned = model::normalize_url(Json(us(pasted)));
    QCOMPARE(saved[0]["otherLinks"][0]["url"].get<std::string>(), cleaned);
    if (const std::string site = model::label_for(Json(cleaned)); !site.empty())
        QCOMPARE(saved[0]["otherLinks"][0]["label"].get<std::string>(), site);
    QVERIFY(profile_form(*w)->link_rows().empty());
}

void TestProfileForm::form_platform_chooser() {
    auto w = open_window();
    QVERIFY(activate(*w));
    QLineEdit* edit = child<QComboBox>(*w, "cmb_platform")->lineEdit();
    const QStringList listed = combo_texts(child<QComboBox>(*w, "cmb_platform"));
    auto enter = [&](const QString& typed) {
        edit->setFocus();
        // Everything is selected first so that the composed text replaces the previous entry
        // instead of being added to it.
        edit->selectAll();
        mf::test::compose(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    // A site typed in freely is this person's, and the list stays as it was.
    enter(u"ミラティブ"_s);
    QCOMPARE(child<QComboBox>(*w, "cmb_platform")->currentText(), u"ミラティブ"_s);
    QCOMPARE(combo_texts(child<QComboBox>(*w, "cmb_platform")), listed);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(child<QLineEdit>(*w, "ed_stream")));
    // A listed name that begins a longer listed name can be typed whole.
    for (const QString& name : listed) {
        for (const QString& longer : listed) {
            // Only pairs where one listed name is the beginning of another are tried. The short
            // one must not be completed to the long one, and the long one must still be reachable
            // right after it.
            if (longer == name || !longer.startsWith(name))
                continue;
            enter(name);
            QCOMPARE(child<QComboBox>(*w, "cmb_platform")->currentText(), name);
            enter(longer);
            QCOMPARE(child<QComboBox>(*w, "cmb_platform")->currentText(), longer);
        }
    }
    QCOMPARE(combo_texts(child<QComboBox>(*w, "cmb_platform")), listed);
}

// The form names no site until a stream link or the user does; what is
// stored for a person without one is kept as it was.
void TestProfileForm::site_stays_empty_without_a_stream_link() {
    Json x_only = person("pX", "水瀬 みお", "みお", "", "https://twitter.com/mio");
    Json twitch = person("pT", "鳴海 とわ", "", "", "https://x.com/towa");
    twitch["platform"] = "Twitch";
    write_doc(Json::array({x_only, twitch}));
    auto w = open_window();
    auto* site = child<QComboBox>(*w, "cmb_platform");
    QCOMPARE(site->currentText(), QString()); // a new person: no site yet

    // The card shows no site for a person without a stream link.
    ProfileCard* card = card_of(child<gui::CardList>(*w, "saved_list"), "pX");
    QVERIFY(card);
    QVERIFY(!card->sub_label()->full_text().contains(u"YouTube"_s));

    // Editing: the stored default is not claimed, a chosen site is shown.
    profile_form(*w)->start_edit(u"pX"_s);
    QCOMPARE(site->currentText(), QString());
    profile_form(*w)->save_profile();
    QCOMPARE(on_disk()["profiles"][0]["platform"], Json("YouTube")); // stored as before
    profile_form(*w)->start_edit(u"pT"_s);
    QCOMPARE(site->currentText(), u"Twitch"_s);

    // A stream link names its site.
    profile_form(*w)->clear_form(true);
    auto* stream = child<QLineEdit>(*w, "ed_stream");
    stream->setText(u"https://www.twitch.tv/someone"_s);
    QMetaObject::invokeMethod(stream, "editingFinished");
    QCOMPARE(site->currentText(), u"Twitch"_s);
}

void TestProfileForm::edit_state_of_a_long_name() {
    // The second half has no space to break at, so wrapping at words alone could not keep it
    // within the panel.
    const std::string name = "とても長い名前の配信者さん（コラボ企画・夏の特別編・第二回・最終日スペシャル）"
                             "ExtraordinarilyLongLatinNameWithoutAnySpaceInIt";
    write_doc(Json::array({person("a", name)}));
    auto w = open_window();
    QWidget* panel = child<QPushButton>(*w, "btn_save")->parentWidget();
    QApplication::processEvents();
    // Taken before editing starts; showing the name must not raise it, while the label still holds
    // the full text.
    const int panel_min = panel->minimumSizeHint().width();
    profile_form(*w)->start_edit(u"a"_s);
    QCOMPARE(child<QLabel>(*w, "lbl_edit_state")->text(), u"編集中: "_s + qs(name));
    QApplication::processEvents();
    QCOMPARE(panel->minimumSizeHint().width(), panel_min);
}

void TestProfileForm::form_save_new_edit_delete() {
    write_doc(Json::array({person("a", "先に居る人"), person("b", "もう一人")}));
    auto w = open_window();
    child<QLineEdit>(*w, "ed_name")->setText(u"新しい人"_s);
    profile_form(*w)->save_profile();
    Json saved = on_disk()["profiles"];
    QCOMPARE(saved.size(), std::size_t{3});
    QCOMPARE(saved[2]["fullName"], Json("新しい人"));
    QVERIFY(saved[2]["id"].get<std::string>().starts_with("p"));

    // Editing keeps the id and the place in the list.
    profile_form(*w)->start_edit(u"a"_s);
    QCOMPARE(child<QPushButton>(*w, "btn_save")->text(), u"更新する"_s);
    QCOMPARE(child<QLabel>(*w, "lbl_edit_state")->text(), u"編集中: 先に居る人"_s);
    child<QLineEdit>(*w, "ed_name")->setText(u"名前を直した人"_s);
    profile_form(*w)->save_profile();
    saved = on_disk()["profiles"];
    QCOMPARE(saved[0]["id"], Json("a"));
    QCOMPARE(saved[0]["fullName"], Json("名前を直した人"));
    QCOMPARE(child<QPushButton>(*w, "btn_save")->text(), u"保存 / 更新"_s);

    // Deleting a selected person that the form is editing.
    w->selection().set_selected(u"b"_s, true);
    profile_form(*w)->start_edit(u"b"_s);
    prompter_->answers.push_back(true);
    profile_form(*w)->delete_profile(u"b"_s);
    QCOMPARE(prompter_->log.back().text,
             u"「もう一人」を削除しますか？\n\nあとで 編集 →「元に戻す」(Ctrl+Z) で取り消せます。"_s);
    QVERIFY(!w->selection().ids().contains(u"b"_s));
    QVERIFY(profile_form(*w)->editing_id().isEmpty());
    QVERIFY(child<QLineEdit>(*w, "ed_name")->text().isEmpty());
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{2});
    // No answers the question: nothing goes.
    profile_form(*w)->delete_profile(u"a"_s);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{2});
}

void TestProfileForm::form_stream_link_sorting() {
#if !MF_WITH_TEXT_GENERATION
    QSKIP("needs the built-in templates and link rules of the text-generation components");
#endif
    auto w = open_window();
    // The X field is empty, so committing the stream field moves the link there, trimmed and
    // without its query, and leaves the stream field empty.
    child<QLineEdit>(*w, "ed_stream")->setText(u" https://x.com/taro?s=20 "_s);
    profile_form(*w)->commit_stream();
    QVERIFY(child<QLineEdit>(*w, "ed_stream")->text().isEmpty());
    QCOMPARE(child<QLineEdit>(*w, "ed_x")->text(), u"https://x.com/taro"_s);
    // With the X field filled, the link stays and the platform keeps its value.
    child<QComboBox>(*w, "cmb_platform")->setCurrentText(u"Twitch"_s);
    child<QLineEdit>(*w, "ed_stream")->setText(u"https://x.com/other"_s);
    profile_form(*w)->commit_stream();
    QCOMPARE(child<QLineEdit>(*w, "ed_stream")->text(), u"https://x.com/other"_s);
    QCOMPARE(child<QComboBox>(*w, "cmb_platform")->currentText(), u"Twitch"_s);
    // A known site sets a listed platform; a freely typed one stays.
    child<QLineEdit>(*w, "ed_stream")->setText(u"twitcasting.tv/taro"_s);
    profile_form(*w)->commit_stream();
    QCOMPARE(child<QLineEdit>(*w, "ed_stream")->text(), u"https://twitcasting.tv/taro"_s);
    QCOMPARE(child<QComboBox>(*w, "cmb_platform")->currentText(), u"ツイキャス"_s);
    child<QComboBox>(*w, "cmb_platform")->setCurrentText(u"自分のサイト"_s);
    child<QLineEdit>(*w, "ed_stream")->setText(u"https://www.twitch.tv/taro"_s);
    profile_form(*w)->commit_stream();
    QCOMPARE(child<QComboBox>(*w, "cmb_platform")->currentText(), u"自分のサイト"_s);
    // A link row's URL names an empty label.
    auto* row = profile_form(*w)->add_link_row();
    // The brackets go, and the label is filled from the site because it was empty.
    row->url_field()->setText(u"<https://taro.booth.pm/>"_s);
    profile_form(*w)->commit_link_url(row);
    QCOMPARE(row->url_field()->text(), u"https://taro.booth.pm/"_s);
    QCOMPARE(row->label_field()->text(), u"BOOTH"_s);
}

void TestProfileForm::form_duplicate_question() {
    Json people = Json::array();
    // Seven people with one nickname are more than the question lists: it names five of them,
    // which the count of bullets below checks.
    for (int i = 0; i < 7; ++i)
        people.push_back(person("d" + std::to_string(i), "同名さん " + std::to_string(i), "タロウ"));
    write_doc(people);
    auto w = open_window();
    child<QLineEdit>(*w, "ed_name")->setText(u"<b>新人</b>"_s);
    child<QLineEdit>(*w, "ed_nick")->setText(u"たろう"_s);
    profile_form(*w)->save_profile(); // hiragana and katakana stay apart: no question
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{8});
    child<QLineEdit>(*w, "ed_name")->setText(u"もう一人"_s);
    // Half-width katakana equals the full-width nickname of the seven, so the question comes up.
    // The hiragana one saved just before doesn't match.
    child<QLineEdit>(*w, "ed_nick")->setText(u"ﾀﾛｳ"_s);
    profile_form(*w)->save_profile(); // answered No
    QCOMPARE(prompter_->log.back().title, u"同じ人が登録済みかもしれません"_s);
    QCOMPARE(prompter_->log.back().text.count(u"・"_s), 5);
    QVERIFY(prompter_->log.back().text.contains(u"・同名さん 0（同じニックネーム）"_s));
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{8});
    QCOMPARE(child<QLineEdit>(*w, "ed_name")->text(), u"もう一人"_s); // the form keeps its contents
    // The same contents are saved again, this time with a yes waiting. The person is added at the
    // end, at index 8 of 9.
    prompter_->answers.push_back(true);
    profile_form(*w)->save_profile();
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{9});
    QCOMPARE(on_disk()["profiles"][8]["fullName"], Json("もう一人"));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class is declared in a source file and not in a header.
QTEST_MAIN(TestProfileForm)
#include "test_profile_form.moc"
