#include "gui/import_dialog.h"

#include "base/text.h"
#include "core/model.h"
#include "core/safeio.h"
#include "core/store.h"
#include "gui/dialog_folders.h"
#include "gui/prompter.h"
#include "gui/theme.h"
#include "gui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using import_data::ImportResult;
using text::qs;
using text::us;

namespace {

// Beyond this many the conflicts are only counted: the list after the import
// below them matters more than a long column of names.
constexpr std::size_t CONFLICTS_SHOWN = 30;

// Room left around the dialog on a small screen: its frame and title bar,
// and a taskbar.
constexpr int SCREEN_MARGIN_W = 40;
constexpr int SCREEN_MARGIN_H = 80;

const QString PASTE_SOURCE = u"貼り付け"_s;
const QString IMPORT_FAILED = u"取り込めませんでした"_s;

QString field(const Json& p, const char* key) {
    return qs(text::field_text(p, key));
}

QString name_of(const Json& p) {
    const QString name = field(p, "fullName");
    return name.isEmpty() ? u"(名前なし)"_s : name;
}

} // namespace

ImportDialog::ImportDialog(document::Document& doc, QWidget* parent) : QDialog(parent), held_(doc) {
    build_ui();
}

void ImportDialog::build_ui() {
    setWindowTitle(u"データの取り込み"_s);
    // The look is the application's style sheet: set on the dialog as well,
    // it would leave the drop-down list's frame in the default light colour.
    fit_to_screen();

    // Everything but the last row sits in a pane that scrolls only when the
    // screen is too short for it, so the import button is always in view.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 14, 16, 14);
    root->setSpacing(8);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus); // the keyboard starts at "ファイルを開く…"
    auto* body = new QWidget;
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(8);
    scroll_->setWidget(body);
    root->addWidget(scroll_, 1);

    lay->addWidget(label(u"① 読み込むデータを選ぶ"_s, u"section"_s));
    lay->addWidget(label(u"書き出しておいたバックアップ（JSON）や CSV から戻せます。\n"
                         u"取り込む前に下見が出ます。既存のデータが消えることはありません。"_s,
                         u"dim"_s));

    auto* read_row = new QHBoxLayout;
    btn_open_ = button(u"ファイルを開く…"_s, u"primary"_s);
    btn_paste_ = button(u"下の貼り付け欄から読む"_s, u"select"_s);
    read_row->addWidget(btn_open_);
    read_row->addWidget(btn_paste_);
    read_row->addStretch(1);
    lay->addLayout(read_row);

    ed_paste_ = new QPlainTextEdit;
    ed_paste_->setPlaceholderText(
        u"ファイルを開かずに戻すときは、書き出したバックアップの中身をここに貼り付けます"_s);
    ed_paste_->setMinimumHeight(110);
    ed_paste_->setAccessibleName(u"貼り付けて取り込む中身"_s);
    ed_paste_->setAccessibleDescription(u"書き出したバックアップや CSV の中身を貼り付けます"_s);
    // The two editors share the room by their stretch. Their wish for room
    // must not count as a need, or the pane would scroll while they could
    // still give way.
    ed_paste_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    lay->addWidget(ed_paste_, 2);

    lay->addWidget(label(u"② 同じ名前があったときの扱い"_s, u"section"_s));
    cmb_mode_ = new QComboBox;
    for (const auto& m : import_data::CONFLICT_MODES)
        cmb_mode_->addItem(qs(m.label), qs(m.key));
    cmb_mode_->setAccessibleName(u"同じ名前があったときの扱い"_s);
    lay->addWidget(cmb_mode_);
    chk_restore_ = new QCheckBox(u"組み合わせと書式も一緒に戻す（履歴と設定は、まだ無いときだけ）"_s);
    chk_restore_->setVisible(false);
    lay->addWidget(chk_restore_);

    lay->addWidget(label(u"③ 下見"_s, u"section"_s));
    lbl_result_ = label(u"まだ何も読み取っていません。"_s, u"dim"_s);
    lbl_result_->setWordWrap(true);
    lay->addWidget(lbl_result_);

    ed_preview_ = new QPlainTextEdit;
    ed_preview_->setReadOnly(true);
    ed_preview_->setMinimumHeight(150);
    ed_preview_->setAccessibleName(u"取り込みの下見"_s);
    ed_preview_->setAccessibleDescription(u"取り込むとどうなるかの一覧です。まだ何も変わっていません。"_s);
    ed_preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    lay->addWidget(ed_preview_, 3);

    auto* bottom = new QHBoxLayout;
    btn_import_ = button(u"この内容で取り込む"_s, u"copy"_s);
    btn_import_->setFixedHeight(34);
    btn_import_->setEnabled(false);
    btn_close_ = button(u"閉じる"_s, u"ghost"_s);
    bottom->addWidget(btn_import_, 2);
    bottom->addStretch(1);
    bottom->addWidget(btn_close_, 1);
    root->addLayout(bottom);

    connect(btn_open_, &QPushButton::clicked, this, [this] { open_file(); });
    connect(btn_paste_, &QPushButton::clicked, this, [this] { read_paste(); });
    connect(btn_import_, &QPushButton::clicked, this, [this] { apply_import(); });
    connect(btn_close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmb_mode_, &QComboBox::currentIndexChanged, this, [this] { preview(); });
    connect(chk_restore_, &QCheckBox::toggled, this, [this] { preview(); });

    const std::pair<QWidget*, QString> named[] = {
        {btn_open_, u"btn_open"_s},     {btn_paste_, u"btn_paste"_s},     {ed_paste_, u"ed_paste"_s},
        {cmb_mode_, u"cmb_mode"_s},     {chk_restore_, u"chk_restore"_s}, {lbl_result_, u"lbl_result"_s},
        {ed_preview_, u"ed_preview"_s}, {btn_import_, u"btn_import"_s},   {btn_close_, u"btn_close"_s}};
    for (const auto& [widget, name] : named)
        widget->setObjectName(name);
}

bool ImportDialog::event(QEvent* event) {
    const bool done = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        fit_height();
    return done;
}

// 760 x 600, or less on a screen that has not the room (a frame and a
// taskbar take their share).
void ImportDialog::fit_to_screen() {
    const QRect avail = available_area();
    if (avail.isEmpty()) {
        resize(760, 600);
        return;
    }
    resize(std::min(760, avail.width() - SCREEN_MARGIN_W), std::min(600, avail.height() - SCREEN_MARGIN_H));
}

QRect ImportDialog::available_area() const {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// A window does not follow the height its wrapped labels need at its width:
// a long path in the result label would push the preview under the buttons.
// So the least height is worked out for the width the dialog has, as far as
// the screen allows; beyond that the pane scrolls.
void ImportDialog::fit_height() {
    if (!scroll_)
        return;
    const QLayout* inner = scroll_->widget()->layout();
    if (!inner)
        return;
    // The pane never scrolls sideways, so it is at least as wide as its
    // contents with room for the scroll bar.
    const int wide = inner->minimumSize().width() + scroll_->verticalScrollBar()->sizeHint().width();
    if (wide != scroll_->minimumWidth())
        scroll_->setMinimumWidth(wide);
    const int around = height() - scroll_->viewport()->height();
    int need =
        around + (inner->hasHeightForWidth() ? inner->minimumHeightForWidth(scroll_->viewport()->width())
                                             : inner->minimumSize().height());
    if (const QRect avail = available_area(); !avail.isEmpty())
        need = std::min(need, avail.height() - SCREEN_MARGIN_H);
    if (need > 0 && need != minimumHeight())
        setMinimumHeight(need);
}

import_data::NameConflict ImportDialog::conflict_mode() const {
    return import_data::name_conflict_of(us(cmb_mode_->currentData().toString()));
}

// ---- reading ---------------------------------------------------------------

void ImportDialog::open_file() {
    const QString path = prompter().open_file(
        this, u"取り込むファイルを選ぶ"_s, dialog_folders::start_folder(&held_, dialog_folders::Kind::Import),
        u"データ (*.json *.csv *.txt);;すべてのファイル (*.*)"_s);
    if (path.isEmpty())
        return;
    open_path(path);
}

void ImportDialog::open_path(const QString& path) {
    std::string text;
    try {
        text = safeio::read_text_file(platform::to_path(us(path)));
    } catch (const std::exception& e) {
        // What was read before stays pending: a file that would not open
        // must not throw away a good preview.
        prompter().message(this, Prompter::Icon::Critical, u"開けませんでした"_s, qs(e.what()));
        return;
    }
    picked_path_ = path;
    const QString source = QDir::toNativeSeparators(path);
    if (path.endsWith(u".csv"_s, Qt::CaseInsensitive))
        take_csv(text, source);
    else
        take_text(text, source);
}

void ImportDialog::read_paste() {
    const std::string text = text::trim(us(raw_text(ed_paste_)));
    if (text.empty()) {
        read_failed(u"貼り付け欄が空です。"_s);
        return;
    }
    take_text(text, PASTE_SOURCE);
}

void ImportDialog::take_csv(const std::string& text, const QString& source) {
    const ImportResult r =
        import_data::import_csv(held_.snapshot(), text, import_data::ImportMode::Merge, conflict_mode());
    if (!r.ok()) {
        read_failed(qs(r.summary()));
        return;
    }
    pending_ = Pending::Csv;
    csv_ = text;
    list_ = Json::array();
    set_document(std::nullopt);
    source_ = source;
    show_result(r);
}

void ImportDialog::set_document(std::optional<Json> doc) {
    doc_ = std::move(doc);
    // Each Document read offers its groups and templates afresh.
    const QSignalBlocker blocker(chk_restore_);
    chk_restore_->setChecked(doc_.has_value());
    chk_restore_->setVisible(doc_.has_value());
}

void ImportDialog::take_text(const std::string& text, const QString& source) {
    Json found = import_data::extract_profiles(text);
    // A whole backup of a folder without people still brings its groups,
    // templates, history and settings back.
    std::optional<Json> doc = import_data::whole_document(text);
    if (found.empty() && !(doc && (*doc)["profiles"].empty())) {
        // The exported CSV table, copied out of an editor or saved as .txt,
        // holds no list to find; take it as the table it is when it names
        // at least one person.
        const ImportResult csv =
            import_data::import_csv(held_.snapshot(), text, import_data::ImportMode::Merge, conflict_mode());
        if (csv.ok() && csv.total > 0) {
            pending_ = Pending::Csv;
            csv_ = text;
            list_ = Json::array();
            set_document(std::nullopt);
            source_ = source;
            show_result(csv);
            return;
        }
        read_failed(u"この中に登録データが見つかりませんでした（"_s + source +
                    u"）。\n書き出したバックアップ（JSON）の中身を、そのまま貼ってください。"_s);
        return;
    }
    pending_ = Pending::List;
    csv_.clear();
    // A Document is offered whole only when the people found are its own.
    if (doc && (*doc)["profiles"] != found)
        doc.reset();
    list_ = std::move(found);
    set_document(std::move(doc));
    source_ = source;
    preview();
}

void ImportDialog::read_failed(const QString& message) {
    pending_ = Pending::Nothing;
    csv_.clear();
    list_ = Json::array();
    set_document(std::nullopt);
    source_.clear();
    set_result(message, theme::TONE_ERROR);
    ed_preview_->clear();
    btn_import_->setEnabled(false);
}

// A failure in the result line is drawn as an error, not as a quiet hint.
void ImportDialog::set_result(const QString& text, QLatin1StringView tone) {
    lbl_result_->setText(text);
    if (lbl_result_->property("tone").toString() != tone) {
        lbl_result_->setProperty("tone", QString(tone));
        restyle(lbl_result_);
    }
}

// ---- preview -----------------------------------------------------------------

ImportResult ImportDialog::plan() const {
    const import_data::NameConflict mode = conflict_mode();
    constexpr auto merge = import_data::ImportMode::Merge;
    const document::Snapshot& held = held_.snapshot();
    if (pending_ == Pending::Csv)
        return import_data::import_csv(held, csv_, merge, mode);
    if (doc_ && chk_restore_->isChecked())
        return import_data::import_doc_obj(held, *doc_, merge, mode);
    return import_data::import_doc_obj(held, list_, merge, mode);
}

void ImportDialog::preview() {
    if (pending_ == Pending::Nothing)
        return;
    show_result(plan());
}

namespace {
// Whether a whole Document brings back anything besides people.
bool brings_more(const ImportResult& result) {
    return result.groups.count() + result.templates.count() + result.history_taken > 0 ||
           result.settings_taken;
}
} // namespace

void ImportDialog::show_result(const ImportResult& result) {
    set_result(u"読み込み元: "_s + (source_.isEmpty() ? u"-"_s : source_) + u'\n' +
                   qs(result.summary(ImportResult::Tense::Preview)),
               result.ok() ? QLatin1StringView() : theme::TONE_ERROR);
    if (!result.ok()) {
        ed_preview_->clear();
        btn_import_->setEnabled(false);
        return;
    }
    ed_preview_->setPlainText(preview_text(result));
    btn_import_->setEnabled(result.total > 0 || brings_more(result));
}

namespace {

// A titled block of at most CONFLICTS_SHOWN lines, then an empty line.
void add_block(QStringList& lines, const QString& title, const QStringList& items) {
    if (items.isEmpty())
        return;
    lines << title.arg(items.size());
    const auto shown = std::min<qsizetype>(items.size(), qsizetype(CONFLICTS_SHOWN));
    for (qsizetype i = 0; i < shown; ++i)
        lines << u"  ・"_s + items[i];
    if (items.size() > shown)
        lines << u"  …ほか %1 件"_s.arg(items.size() - shown);
    lines << QString();
}

QString names(const std::vector<import_data::RestoredRecord>& records) {
    QStringList out;
    for (const auto& r : records)
        out << (r.name.empty() ? u"名称未設定"_s : qs(r.name));
    return out.join(u"、"_s);
}

// What a whole Document brings besides its people.
QStringList restored_lines(const ImportResult& result) {
    QStringList out;
    const std::pair<QString, const import_data::RestoredPart*> parts[] = {{u"組み合わせ"_s, &result.groups},
                                                                          {u"書式"_s, &result.templates}};
    for (const auto& [what, part] : parts) {
        if (!part->added.empty())
            out << u"%1 %2 件を足します: "_s.arg(what).arg(part->added.size()) + names(part->added);
        if (!part->replaced.empty())
            out << u"%1 %2 件を上書きします: "_s.arg(what).arg(part->replaced.size()) + names(part->replaced);
        if (!part->kept.empty())
            out << u"%1 %2 件はいまのまま残します（取り込む側と中身が違います）: "_s.arg(what).arg(
                       part->kept.size()) +
                       names(part->kept);
    }
    for (const auto* list : {&result.groups.added, &result.groups.replaced})
        for (const auto& g : *list)
            if (g.absent_members > 0)
                out << u"組み合わせ「%1」の %2 人は一覧にいないので、呼び出すときは飛ばします"_s
                           .arg(g.name.empty() ? u"名称未設定"_s : qs(g.name))
                           .arg(g.absent_members);
    if (result.history_taken > 0)
        out << u"履歴 %1 件を戻します（いまは履歴がありません）"_s.arg(result.history_taken);
    if (result.settings_taken)
        out << u"設定を戻します（いまは初めの設定のままです）"_s;
    return out;
}

} // namespace

QString ImportDialog::preview_text(const ImportResult& result) {
    QStringList lines;
    if (!result.warnings.empty()) {
        lines << u"【補正したこと】"_s;
        for (const std::string& w : result.warnings)
            lines << u"  ・"_s + qs(w);
        lines << QString();
    }
    const std::size_t conflicts = result.conflicts.size();
    if (conflicts > 0) {
        lines << u"【すでに同じ名前がある人（%1 件）】"_s.arg(conflicts);
        for (std::size_t i = 0; i < std::min(conflicts, CONFLICTS_SHOWN); ++i)
            lines << u"  ・"_s + name_of(result.conflicts[i].first);
        if (conflicts > CONFLICTS_SHOWN)
            lines << u"  …ほか %1 件"_s.arg(conflicts - CONFLICTS_SHOWN);
        lines << QString();
    }

    // Whoever is replaced is named, with what of theirs goes.
    QStringList replaced;
    for (const auto& r : result.replaced) {
        QString line = name_of(r.stored);
        // Of people with the same name, which one it is.
        if (r.namesakes > 0)
            line += u"  "_s + qs(model::summary_line(r.stored));
        if (!r.emptied.empty()) {
            QStringList gone;
            for (const std::string& e : r.emptied)
                gone << qs(e);
            line += u"（"_s + gone.join(u"・"_s) + u"が消えます）"_s;
        }
        replaced << line;
    }
    add_block(lines, u"【上書きされる人（%1 件）】"_s, replaced);
    QStringList kept;
    for (const auto& [incoming, stored] : result.kept)
        kept << name_of(stored);
    add_block(lines, u"【取り込む側と中身が違うので、いまの登録のまま残す人（%1 件）】"_s, kept);
    const QStringList restored = restored_lines(result);
    if (!restored.isEmpty()) {
        lines << u"【一緒に戻すもの】"_s;
        for (const QString& l : restored)
            lines << u"  ・"_s + l;
        lines << QString();
    }
    const Json& after = result.profiles;
    lines << u"【取り込んだあとの一覧（%1 人）】"_s.arg(after.is_array() ? after.size() : 0);
    if (after.is_array())
        for (const Json& p : after)
            lines << u"  "_s + name_of(p) + u"  "_s + field(p, "streamUrl");
    return lines.join(u'\n');
}

// ---- importing ---------------------------------------------------------------

void ImportDialog::apply_import() {
    if (pending_ == Pending::Nothing)
        return;
    // The note that the earlier content was kept holds only when there was
    // some: an import into an empty folder leaves no data.bak.json.
    const bool had_content = [] {
        try {
            platform::FileSystem& fs = platform::file_system();
            return fs.exists(store::data_path()) && fs.file_size(store::data_path()) > 0;
        } catch (const std::exception&) {
            return true; // cannot tell: say what is usually true
        }
    }();
    // Planned again: the Document may have changed since the preview.
    const ImportResult r = plan();
    if (!r.ok()) {
        prompter().message(this, Prompter::Icon::Critical, IMPORT_FAILED, qs(r.summary()));
        return;
    }
    const document::Change change = held_.apply_import(r);
    try {
        held_.save();
    } catch (const std::exception& e) {
        // The save's refusal or failure: the Document and the stored data
        // stay as they were.
        held_.apply(change.inverse());
        prompter().message(this, Prompter::Icon::Critical, IMPORT_FAILED, qs(e.what()));
        return;
    }
    applied_ = change;
    // The folder the file came from is where the next import starts; kept
    // only once something was taken from it, so a look that changed nothing
    // writes nothing.
    dialog_folders::remember(&held_, dialog_folders::Kind::Import, picked_path_);
    result_summary_ = qs(r.summary());
    QString told = result_summary_ + u"\n\n保存先: "_s + qs(platform::path_text(store::data_path()));
    if (had_content)
        told += u"\n（取り込む前の中身は data.bak.json に残っています）"_s;
    prompter().message(this, Prompter::Icon::Information, u"取り込みました"_s, told);
    accept();
}

} // namespace mf::gui
