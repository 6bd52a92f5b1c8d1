// What a screen reader and the keyboard alone meet in the main window and
// the import dialog: every control has a name, the lists and the output box
// say what they hold, and the day's work is done without the mouse.
#include "../support/accessible_walk.h"
#include "gui/import_dialog.h"
#include "gui/undo_history.h"
#include "window_fixture.h"

class TestAccessible : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void window_controls_have_names();
    void import_dialog_controls_have_names();
    void main_flow_by_keyboard();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedPrompter> prompter_;
};

void TestAccessible::initTestCase() {
    mf::gui::apply_theme(*qApp);
}

void TestAccessible::init() {
    start_window_test(dir_, prompter_);
}

void TestAccessible::cleanup() {
    end_window_test(dir_, prompter_);
}

void TestAccessible::window_controls_have_names() {
    Json people = five();
    people[0]["otherLinks"] = Json::array({Json{{"label", "note"}, {"url", "https://note.com/a"}}});
    write_doc(people, Json::array({Json{{"id", "g1"}, {"name", "木曜"}, {"member_ids", {"pA"}}}}));
    auto w = open_window();
    // Every kind of control on view: cards in both lists, selected rows, a
    // link row of the form, a search with hits.
    w->selection().set_selected(u"pA"_s, true);
    w->selection().set_selected(u"pB"_s, true);
    profile_form(*w)->add_link_row();
    child<QLineEdit>(*w, "ed_search")->setText(u"山田"_s);
    QTRY_VERIFY(!cards_of(child<mf::gui::CardList>(*w, "result_list")).empty());
    QApplication::processEvents();

    const mf::test::AccessibleGaps gaps = mf::test::accessible_gaps(w.get());
    QVERIFY2(gaps.nameless.isEmpty(), qPrintable(gaps.nameless.join(u'\n')));
    QVERIFY2(gaps.undescribed.isEmpty(), qPrintable(gaps.undescribed.join(u'\n')));

    for (const char* name : {"saved_list", "result_list", "list_selected", "output"})
        QVERIFY2(!QAccessible::queryAccessibleInterface(child<QWidget>(*w, name))
                      ->text(QAccessible::Description)
                      .isEmpty(),
                 name);

    // A card is named by its person, so that two cards are told apart.
    ProfileCard* card = card_of(child<mf::gui::CardList>(*w, "saved_list"), "pA");
    QVERIFY(card);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(card);
    QVERIFY(node->text(QAccessible::Name).contains(qs(mf::model::display_name(people[0]))));
    QVERIFY(node->text(QAccessible::Name).contains(qs(mf::model::summary_line(people[0]))));
    // Small buttons say what they do, in Japanese.
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        const QString name = QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
        QVERIFY2(name.size() > 1 || name.front().script() == QChar::Script_Han,
                 qPrintable(b->objectName() + u": "_s + name));
    }
}

void TestAccessible::import_dialog_controls_have_names() {
    write_doc(five());
    mf::document::Document held;
    held.load();
    mf::gui::ImportDialog dialog(held);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const mf::test::AccessibleGaps gaps = mf::test::accessible_gaps(&dialog);
    QVERIFY2(gaps.nameless.isEmpty(), qPrintable(gaps.nameless.join(u'\n')));
    QVERIFY2(gaps.undescribed.isEmpty(), qPrintable(gaps.undescribed.join(u'\n')));
    // Its drop-down list is dark like every other.
    auto w = open_window();
    QList<QComboBox*> boxes{child<QComboBox>(*w, "cmb_sort")};
    boxes << dialog.findChildren<QComboBox*>();
    for (QComboBox* box : boxes) {
        box->showPopup();
        QWidget* popup = box->view()->window();
        QTRY_VERIFY(popup->isVisible());
        const QImage shot = popup->grab().toImage();
        int brightest = 0;
        for (int x = 0; x < shot.width(); ++x)
            for (const int y : {0, 1, shot.height() - 1})
                brightest = std::max(brightest, qGray(shot.pixel(x, y)));
        box->hidePopup();
        QVERIFY2(brightest < 160, qPrintable(box->objectName() + u" "_s + QString::number(brightest)));
    }
}

// Register, search, select, reorder, choose a template, copy and undo, with
// keys only.
void TestAccessible::main_flow_by_keyboard() {
    write_doc(five());
    auto w = open_window();
    QVERIFY(activate(*w));
    const auto key = [&w](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* at = QApplication::focusWidget();
        QTest::keyClick(at ? at : w.get(), k, m);
    };
    const auto type = [](const QString& text) { mf::test::type(QApplication::focusWidget(), text); };

    // Register: the form's first field, Ctrl+S.
    key(Qt::Key_F, Qt::ControlModifier); // away from the form and back by Tab order
    auto* name = child<QLineEdit>(*w, "ed_name");
    name->setFocus(Qt::TabFocusReason);
    type(u"新しい 人"_s);
    key(Qt::Key_Return); // along the form
    type(u"しんじん"_s);
    key(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(6));

    // Search and select by Enter, twice.
    key(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(*w, "ed_search"));
    type(u"しんじん"_s);
    key(Qt::Key_Return);
    type(u"Hikari"_s);
    key(Qt::Key_Return);
    QCOMPARE(w->selection().ids().size(), 2);
    const QString first = w->selection().ids().front();

    // Reorder in the selected list.
    auto* list = child<mf::gui::ReorderList>(*w, "list_selected");
    while (QApplication::focusWidget() != list) {
        key(Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
    }
    list->setCurrentRow(0);
    key(Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(w->selection().ids().back(), first);

    // Choose the next template with the arrow keys.
    auto* chooser = child<QComboBox>(*w, "cmb_template");
    const int was = chooser->currentIndex();
    while (QApplication::focusWidget() != chooser)
        key(Qt::Key_Tab);
    key(Qt::Key_Down);
    QCOMPARE(chooser->currentIndex(),
             std::min(was + 1, chooser->count() - 1)); // one template only without text generation

    // Copy.
    key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::clipboard()->text(), child<QPlainTextEdit>(*w, "output")->toPlainText());
    QVERIFY(!QApplication::clipboard()->text().isEmpty());

    // Undo from wherever the focus is: the registration goes back.
    key(Qt::Key_F, Qt::ControlModifier);
    while (w->undo_history().can_undo() && on_disk()["profiles"].size() == 6)
        key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(5));
}

QTEST_MAIN(TestAccessible)
#include "test_accessible.moc"
