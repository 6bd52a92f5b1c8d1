#pragma once
// What the tests of the main window share: every test has its own data
// folder and answers dialogs through the scripted prompter; helpers build
// data and read what the panels show.
#include "../support/fault_fs.h"
#include "../support/gui_input.h"
#include "../support/scripted_prompter.h"
#include "../support/window_parts.h"
#include "base/text.h"
#include "core/calendar.h"
#include "core/doc_schema.h"
#include "core/import_data.h"
#include "core/model.h"
#include "core/store.h"
#include "gui/app_gui.h"
#include "gui/app_start.h"
#include "gui/aurora.h"
#include "gui/card_list.h"
#include "gui/prompter.h"
#include "gui/template_commands.h"
#include "gui/theme.h"
#include "gui/widgets.h"
#include "mf_config.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using mf::Json;
using mf::gui::MainWindow;
using mf::gui::ProfileCard;
using mf::test::child;
using mf::test::FaultFs;
using mf::test::output_panel;
using mf::test::profile_form;
using mf::test::ScriptedPrompter;
using mf::test::search_panel;
using mf::test::selection_panel;
using mf::test::SleepRecorder;
using mf::text::qs;
using mf::text::us;
namespace gui = mf::gui;
namespace model = mf::model;
namespace store = mf::store;
namespace calendar = mf::calendar;
namespace import_data = mf::import_data;

inline Json person(const std::string& id, const std::string& name, const std::string& nick = "",
                   const std::string& stream = "", const std::string& x = "") {
    return model::make_profile(name, nick, "YouTube", stream, x, Json::array(), id);
}

inline Json many(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        char id[16];
        char name[32];
        std::snprintf(id, sizeof id, "p%07d", i);
        std::snprintf(name, sizeof name, "配信者 %03d", i);
        list.push_back(person(id, name, "", "https://www.youtube.com/@someone" + std::to_string(i)));
    }
    return list;
}

inline void write_doc(const Json& profiles, const Json& groups = Json::array(),
                      const Json& settings = Json::object(), const Json& templates = Json::array()) {
    Json doc = mf::doc_schema::blank_doc();
    doc["profiles"] = profiles;
    doc["groups"] = groups;
    doc["templates"] = templates;
    for (auto it = settings.begin(); it != settings.end(); ++it)
        doc["settings"][it.key()] = it.value();
    store::save_doc(doc);
}

// Changes the window's Document in memory only, as a command would before
// saving, with nothing saved and nothing refreshed.
template <typename Edit> void edit_held(MainWindow& w, Edit edit) {
    Json held = w.document().data();
    edit(held);
    w.document().replace(std::move(held));
}

inline QString data_file() {
    return qs(mf::platform::path_text(store::data_path()));
}

// What data.json holds once the writes asked for so far are made (some are
// made in the store's own thread).
inline QByteArray file_bytes() {
    store::finish_writes();
    QFile f(data_file());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline Json on_disk() {
    return Json::parse(file_bytes().toStdString());
}

inline std::unique_ptr<MainWindow> open_window() {
    auto w = std::make_unique<MainWindow>();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

inline bool activate(MainWindow& w) {
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

struct CardView {
    QString id;
    QString name;
    QString sub;
    QString warn;
    bool sel;
    bool operator==(const CardView&) const = default;
};

// The cards of a list, top to bottom, each read from the card that shows
// it once its row is scrolled into view (cards exist only there); a row
// without a card reads as an empty id. The list is left at its top.
inline std::vector<CardView> cards_of(gui::CardList* list) {
    std::vector<CardView> out;
    for (std::size_t i = 0; i < list->rows().size(); ++i) {
        const ProfileCard* card = list->show_row(i);
        if (!card) {
            out.push_back({});
            continue;
        }
        out.push_back({card->profile_id(), card->name_label()->full_text(), card->sub_label()->full_text(),
                       card->warn_label() ? card->warn_label()->full_text() : QString(),
                       card->property("sel").toString() == u"true"_s});
    }
    list->show_row(0);
    return out;
}

// The note under the cards, or the empty text.
inline QStringList notes_of(const gui::CardList* list) {
    return list->notes();
}

// The layouts of the three panels, left to right, whose margins and
// spacing follow the density.
inline std::vector<QBoxLayout*> panel_layouts(const MainWindow& w) {
    std::vector<QBoxLayout*> out;
    const auto* splitter = child<QSplitter>(w, "splitter");
    for (int i = 0; i < splitter->count(); ++i)
        if (auto* l = qobject_cast<QBoxLayout*>(splitter->widget(i)->layout()))
            out.push_back(l);
    return out;
}

// The order the name sort gives, as ids.
inline QStringList by_name(const Json& people) {
    QStringList out;
    for (const Json& p : model::sorted_profiles(people, "name"))
        out << qs(p["id"].get<std::string>());
    return out;
}

inline QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

inline QStringList ids_of(const std::vector<CardView>& cards) {
    QStringList out;
    for (const auto& c : cards)
        out << c.id;
    return out;
}

inline QStringList rows_of(const gui::ReorderList* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

inline QStringList combo_texts(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// What a tooltip shows: rich text when it looks like markup.
inline QString shown_tip(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument d;
    d.setHtml(tip);
    return d.toPlainText();
}

inline QString dup_warning(const char* reason) {
    return u"⚠ 同じ人がもう1件あります（"_s + QString::fromUtf8(reason) + u"）"_s;
}

// The card of the first row of this id, scrolled into view; null when no
// row shows it.
inline ProfileCard* card_of(gui::CardList* list, const QString& id) {
    const auto& rows = list->rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return list->show_row(i);
    return nullptr;
}
inline ProfileCard* card_of(gui::CardList* list, const char* id) {
    return card_of(list, QString::fromLatin1(id));
}

// Five people; A and C share the nickname "そら", D and E share a family
// name and have no nickname.
inline Json five() {
    return Json::array({person("pA", "青木 空", "そら"), person("pB", "星野 光", "Hikari"),
                        person("pC", "月城 そら", "そら"), person("pD", "山田 一郎"),
                        person("pE", "山田 二郎")});
}

// Per test: a fresh data folder, the scripted prompter, an empty clipboard
// and an import runner that closes without importing.
inline void start_window_test(std::unique_ptr<QTemporaryDir>& dir,
                              std::unique_ptr<ScriptedPrompter>& prompter) {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    store::set_data_dir(mf::platform::to_path(us(dir->path())));
    store::load_doc(); // forget the read-only state of an earlier test
    prompter = std::make_unique<ScriptedPrompter>();
    QApplication::clipboard()->clear();
    mf::gui::set_import_runner([](QWidget*, mf::document::Document&) {
        return std::optional<QString>();
    }); // closed without importing
}

inline void end_window_test(std::unique_ptr<QTemporaryDir>& dir,
                            std::unique_ptr<ScriptedPrompter>& prompter) {
    mf::gui::set_import_runner({});
    mf::gui::set_template_editor({});
    prompter.reset();
    store::hold_read_only(std::nullopt);
    store::set_data_dir(std::nullopt);
    store::load_doc();
    dir.reset();
}
