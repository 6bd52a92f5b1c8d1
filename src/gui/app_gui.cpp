// The window's frame: construction, fitting to the screen, the menus, the
// header, the panels and their wiring, the density rule, notices and saving.
#include "gui/app_gui.h"

#include "base/text.h"
#include "core/store.h"
#include "gui/aurora.h"
#include "gui/card_list.h"
#include "gui/output_panel.h"
#include "gui/profile_form.h"
#include "gui/prompter.h"
#include "gui/saved_list_panel.h"
#include "gui/search_panel.h"
#include "gui/selection_panel.h"
#include "gui/template_commands.h"
#include "gui/theme.h"
#include "gui/undo_history.h"
#include "gui/widgets.h"
#include "mf_identity.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using text::qs;
using text::us;

namespace {

struct DensityValues {
    QMargins outer;
    int outer_spacing;
    QMargins panel;
    int panel_spacing;
    int results_min_h;
    int selected_min_h;
    int output_min_h;
    bool hints;
};
constexpr DensityValues NORMAL{{14, 10, 14, 12}, 10, PANEL_MARGINS, PANEL_SPACING, 96, 88, 120, true};
constexpr DensityValues DENSE{{9, 6, 9, 7}, 6, {9, 7, 9, 8}, 4, 52, 52, 76, false};

// How much of the heap's end is made ready for the first picture: more than
// the reserve the heap keeps (see platform::reserve_heap_growth).
constexpr std::size_t PREFAULT_BYTES = std::size_t{16} << 20;

const QString READONLY_TEXT = u"起動したときに data.json を読めなかったため、うっかり\n"
                              u"上書きして消してしまわないように保存を止めています。\n\n"
                              u"・このアプリを二重に起動していませんか？\n"
                              u"・OneDrive の同期やウイルス対策ソフトが終わるのを待ってください。\n\n"
                              u"そのあと ファイル →「データをもう一度読み込む」(F5) を押すと再開できます。"_s;

QString app_name() {
    return qs(identity::APP_NAME);
}
QString model_code() {
    return qs(identity::MODEL);
}

} // namespace

ScreenFit fit_for(const std::optional<QRect>& available, const std::optional<QSize>& frame) {
    if (!available || available->width() <= 0 || available->height() <= 0)
        return {QSize(WANT_W, WANT_H), QSize(MIN_W, MIN_H), std::nullopt};
    const QRect& a = *available;
    const int w = std::max(640, std::min(WANT_W, a.width() - 40));
    const int h = std::max(480, std::min(WANT_H, a.height() - 60));
    ScreenFit fit{QSize(w, h), QSize(std::min(MIN_W, w), std::min(MIN_H, h)), std::nullopt};
    QRect framed(QPoint(0, 0), frame.value_or(fit.size));
    framed.moveCenter(a.center());
    fit.top_left = QPoint(std::max(framed.left(), a.left()), std::max(framed.top(), a.top()));
    return fit;
}

std::optional<QRect> remembered_place(const QRect& saved, const std::vector<QRect>& screens) {
    if (saved.width() <= 0 || saved.height() <= 0)
        return std::nullopt;
    // The title bar is what the user grabs to move the window back: the
    // middle of the window's top edge must be on a screen.
    const QPoint grip(saved.center().x(), saved.top() + 8);
    for (const QRect& area : screens) {
        if (!area.contains(grip))
            continue;
        QRect place(saved.topLeft(), saved.size().boundedTo(area.size()));
        place.moveLeft(std::clamp(place.left(), area.left(), area.right() + 1 - place.width()));
        place.moveTop(std::clamp(place.top(), area.top(), area.bottom() + 1 - place.height()));
        return place;
    }
    return std::nullopt;
}

namespace {

std::optional<QRect> rect_setting(const Json& settings, const char* key) {
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_object())
        return std::nullopt;
    int v[4];
    const char* names[] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const auto f = it->find(names[i]);
        if (f == it->end() || !f->is_number_integer())
            return std::nullopt;
        const long long n = f->get<long long>();
        if (n < -100000 || n > 100000)
            return std::nullopt;
        v[i] = static_cast<int>(n);
    }
    if (v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

// A remembered split: as many positive sizes as the splitter has parts.
std::optional<QList<int>> sizes_setting(const Json& settings, const char* key, int parts) {
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_array() || it->size() != static_cast<std::size_t>(parts))
        return std::nullopt;
    QList<int> sizes;
    for (const Json& n : *it) {
        if (!n.is_number_integer() || n.get<long long>() <= 0 || n.get<long long>() > 100000)
            return std::nullopt;
        sizes << static_cast<int>(n.get<long long>());
    }
    return sizes;
}

Json sizes_json(const QSplitter* s) {
    Json out = Json::array();
    for (const int n : s->sizes())
        out.push_back(n);
    return out;
}

// The height a list needs for `rows` rows, with its frame and padding. The
// rows' pitch is read from the view's own layout: the style sheet's item
// margins are not in the size hint, and a row's height depends on the fonts
// its text falls back to.
int rows_height(QListWidget* list, int rows) {
    const QSignalBlocker quiet(list);
    std::vector<QListWidgetItem*> probes;
    while (list->count() < 2)
        probes.push_back(new QListWidgetItem(u"1.  山田 太郎"_s, list));
    list->doItemsLayout();
    const int pitch = list->visualItemRect(list->item(1)).top() - list->visualItemRect(list->item(0)).top();
    for (QListWidgetItem* probe : probes)
        delete probe;
    return rows * std::max(pitch, list->sizeHintForRow(0)) + list->height() - list->viewport()->height();
}

// The height a text editor needs to show `lines` lines.
int lines_height(const QPlainTextEdit* ed, int lines) {
    const int doc_margin = static_cast<int>(std::ceil(ed->document()->documentMargin()));
    return lines * ed->fontMetrics().lineSpacing() + 2 * doc_margin + ed->height() - ed->viewport()->height();
}

} // namespace

QVBoxLayout* dress_panel(QFrame* frame, const QString& title, const QString& tone, bool lead) {
    frame->setProperty("cls", u"panel"_s);
    if (lead)
        frame->setProperty("lead", u"true"_s);
    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(PANEL_MARGINS);
    lay->setSpacing(PANEL_SPACING);
    QLabel* head = label(title, u"section"_s);
    head->setProperty("tone", tone);
    lay->addWidget(head);
    return lay;
}

// ---- construction ----------------------------------------------------------

// The data is read, and the keys of its people made, in another thread
// while the window is built; the panels are filled once it is held.
MainWindow::MainWindow(QWidget* parent)
    : MainWindow(std::async(std::launch::async, &document::Document::read_loaded), parent) {}

MainWindow::MainWindow(std::future<document::Document::Loaded> loading, QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(app_name() + u"  "_s + model_code());
    const QScreen* screen = QApplication::primaryScreen();
    fit_to(screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt);
    connect(&doc_, &document::Document::save_failed, this,
            [this](const std::string& why, bool) { show_save_failure(qs(why)); });
    toast_ = new Toast(this);
    build_menus();
    // The window's build and its first picture write several megabytes the
    // program never had; their pages are made in another thread meanwhile.
    // Only after the menus: where no session bus runs, the menu bar's
    // question for one starts a helper process, and a page made before
    // that would take a fault at its first write all the same.
    if constexpr (platform::PREFAULTS_MEMORY)
        heap_ready_ = std::async(std::launch::async, [] { platform::prefault_heap(PREFAULT_BYTES); });
    build_ui();
    build_shortcuts();
    if (loading.valid() && loading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        draw_off_screen();
    {
        const BusyCursor busy;
        adopt_doc(loading.get());
    }
    restore_layout();
    refresh_all();
    update_readonly_badge();
    // Where the user types first while the form has no fields.
    search_->focus_search();
    if (const auto error = store::last_error()) {
        const QString text = qs(*error);
        QTimer::singleShot(START_WARNING_DELAY_MS, this, [this, text] { show_start_warning(text); });
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::draw_off_screen() {
    // While the data is still being read, the window is drawn once into
    // memory: the style sheet reaches every widget, the layouts are done and
    // the glyphs of all its words are made, so that the first picture on
    // the screen has little more than the people to draw. The picture has
    // the format a window's own has, so the same glyphs serve both.
    QImage scratch(size(), QImage::Format_RGB32);
    render(&scratch);
}

void MainWindow::fit_to(const std::optional<QRect>& available) {
    const ScreenFit fit = fit_for(available);
    setMinimumSize(fit.minimum);
    resize(fit.size);
    if (!fit.top_left)
        return;
    // Decorations are known only once the window was shown.
    const ScreenFit placed = fit_for(available, frameGeometry().size());
    move(*placed.top_left);
}

QMenu* MainWindow::add_menu(const QString& title) {
    menus_.push_back(std::make_unique<QMenu>(title));
    menuBar()->addMenu(menus_.back().get());
    return menus_.back().get();
}

void MainWindow::build_menus() {
    QMenu* file = add_menu(u"ファイル(&F)"_s);
    const auto entry = [this](QMenu* menu, const QString& text, const QString& keys = {}) {
        auto* a = new QAction(text, this);
        if (!keys.isEmpty())
            a->setShortcut(QKeySequence(keys));
        menu->addAction(a);
        return a;
    };
    // The file and history commands connect themselves to these entries.
    QAction* act_import = entry(file, u"取り込む（バックアップから戻す）…"_s, u"Ctrl+I"_s);
    QAction* act_reload = entry(file, u"データをもう一度読み込む"_s, u"F5"_s);
    file->addSeparator();
    QAction* act_export_backup = entry(file, u"バックアップを書き出す（まるごと）…"_s);
    QAction* act_export_csv = entry(file, u"CSV に書き出す…"_s);
    file->addSeparator();
    QAction* act_history = entry(file, u"作った概要欄の履歴…"_s, u"Ctrl+H"_s);
    QAction* act_clear_history = entry(file, u"履歴を全部消す…"_s);
    QAction* act_open_data_dir = entry(file, u"データの場所を開く"_s);
    QAction* act_quit = entry(file, u"終了"_s);
    act_quit->setObjectName(u"act_quit"_s);
    connect(act_quit, &QAction::triggered, this, &QWidget::close);

    build_edit_menu();
    QMenu* help = add_menu(u"ヘルプ(&H)"_s);
    QAction* act_help = entry(help, u"使い方"_s);
    QAction* act_about = entry(help, u"バージョン情報"_s);
    connect(act_import, &QAction::triggered, this, &MainWindow::open_import);
    connect(act_reload, &QAction::triggered, this, &MainWindow::reload_data);
    connect(act_export_backup, &QAction::triggered, this, &MainWindow::export_backup);
    connect(act_export_csv, &QAction::triggered, this, &MainWindow::export_csv);
    connect(act_history, &QAction::triggered, this, &MainWindow::show_history);
    connect(act_clear_history, &QAction::triggered, this, &MainWindow::clear_history);
    connect(act_open_data_dir, &QAction::triggered, this, &MainWindow::open_data_dir);
    connect(act_help, &QAction::triggered, this, &MainWindow::show_help);
    connect(act_about, &QAction::triggered, this, &MainWindow::show_about);
}

void MainWindow::build_edit_menu() {
    UndoHistory::Hooks hooks;
    hooks.refresh = [this] {
        selection_->drop_missing();
        refresh_all();
        update_readonly_badge();
    };
    hooks.selection = [this] { return selection_->ids(); };
    hooks.select = [this](const QStringList& ids) {
        selection_->set_ids(ids);
        selection_->drop_missing();
        selection_->refresh();
    };
    undo_ = new UndoHistory(doc_, *this, std::move(hooks), this);
    QMenu* edit = add_menu(u"編集(&E)"_s);
    edit->addAction(undo_->undo_action());
    edit->addAction(undo_->redo_action());
}

void MainWindow::record(const document::Change& change, const QString& what) {
    undo_->record(change, what);
}

void MainWindow::record_selection(const QStringList& before, const QString& what) {
    undo_->record_selection(before, what);
}

QVBoxLayout* MainWindow::lead_panel(const QString& title, const QString& tone) {
    // Made inside the splitter: a widget moved into a styled tree later is
    // polished again, with everything below it.
    auto* frame = new QFrame(splitter_);
    QVBoxLayout* lay = dress_panel(frame, title, tone, true);
    panel_layouts_.push_back(lay);
    return lay;
}

QLabel* MainWindow::logo_mark() {
    const QString file = theme::asset(u"logo.png"_s);
    if (file.isEmpty())
        return nullptr;
    const QPixmap image(file);
    if (image.isNull())
        return nullptr;
    qreal ratio = devicePixelRatioF();
    if (ratio == 0)
        ratio = 1.0;
    // nearbyint rounds halves to the even neighbour.
    const int h = std::max(1, static_cast<int>(std::nearbyint(LOGO_H * ratio)));
    QPixmap scaled = image.scaledToHeight(h, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    auto* mark = new QLabel;
    mark->setPixmap(scaled);
    mark->setToolTip(app_name() + u" "_s + model_code());
    return glow(mark, QString(theme::NEON_A), 24, 130);
}

QBoxLayout* MainWindow::build_header() {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    if (QLabel* lbl_logo = logo_mark()) {
        lbl_logo->setObjectName(u"lbl_logo"_s);
        row->addWidget(lbl_logo, 0, Qt::AlignVCenter);
        row->setSpacing(9);
    }
    QLabel* lbl_title = glow(label(app_name(), u"title"_s), QString(theme::NEON_A), 20, 90);
    lbl_title->setObjectName(u"lbl_title"_s);
    row->addWidget(lbl_title);
    QLabel* lbl_offline = label(u"オフライン・保存先はこのアプリの隣"_s, u"badge"_s);
    lbl_offline->setObjectName(u"lbl_offline"_s);
    row->addWidget(lbl_offline);
    lbl_readonly_ = label(u"読み取り専用（保存できません）"_s, u"warn"_s);
    lbl_readonly_->setObjectName(u"lbl_readonly"_s);
    lbl_readonly_->hide();
    row->addWidget(lbl_readonly_);
    row->addStretch(1);
    platform::Path folder = store::app_dir();
    if (!folder.has_filename())
        folder = folder.parent_path(); // a folder given with a trailing separator
    QLabel* lbl_path = label(u"保存先: "_s + qs(platform::path_text(folder.filename())), u"dim"_s);
    lbl_path->setObjectName(u"lbl_path"_s);
    lbl_path->setToolTip(plain_tip(qs(platform::path_text(store::data_path()))));
    row->addWidget(lbl_path);
    return row;
}

void MainWindow::build_ui() {
    // Built from the root down, each widget in its final place, so that the
    // style sheet polishes it once.
    root_ = new Aurora;
    root_->setObjectName(u"root"_s);
    setCentralWidget(root_);
    connect(root_, &Aurora::resized, this, &MainWindow::apply_density);
    outer_layout_ = new QVBoxLayout(root_);
    outer_layout_->setContentsMargins(NORMAL.outer);
    outer_layout_->setSpacing(NORMAL.outer_spacing);
    outer_layout_->addLayout(build_header());
    outer_layout_->addWidget(rule(3));

    panel_scroll_ = new QScrollArea(root_);
    panel_scroll_->setObjectName(u"panel_scroll"_s);
    panel_scroll_->setWidgetResizable(true);
    panel_scroll_->setFrameShape(QFrame::NoFrame);
    outer_layout_->addWidget(panel_scroll_, 1);
    splitter_ = splitter(Qt::Horizontal);
    splitter_->setObjectName(u"splitter"_s);
    splitter_->setChildrenCollapsible(false);
    panel_scroll_->setWidget(splitter_);

    form_ = new ProfileForm(doc_, *this, splitter_);
    panel_layouts_.push_back(form_->panel_layout());
    saved_ = new SavedListPanel(doc_, *this, splitter_);
    panel_layouts_.push_back(saved_->panel_layout());
    QVBoxLayout* lead = lead_panel(u"③ 検索・選択・出力"_s, u"c"_s);
    // The search, the selection and the output share the panel's height in
    // a split the user can move: each list gets the room the work at hand
    // needs.
    lead_split_ = splitter(Qt::Vertical);
    lead_split_->setObjectName(u"lead_splitter"_s);
    lead_split_->setChildrenCollapsible(false);
    lead->addWidget(lead_split_, 1);
    // A split the user made stays as it is.
    connect(lead_split_, &QSplitter::splitterMoved, this, [this] { lead_sized_ = true; });
    search_ = new SearchPanel(
        doc_, [this]() -> const Selection& { return selection_->chosen(); }, lead_section("search_section"));
    selection_ = new SelectionPanel(doc_, *this, lead_section("selection_section"));
    output_ = new OutputPanel(doc_, *this, lead_section("output_section"));
    splitter_->setSizes({420, 400, 520});
    toast_->place_over(root_);

    // The wiring: the selection is shown by the card marks and the output.
    connect_cards(saved_->cards());
    connect_cards(search_->cards());
    connect(saved_, &SavedListPanel::sort_changed, this, [this] { saved_->refresh(selection_->chosen()); });
    connect(form_, &ProfileForm::profile_deleted, this,
            [this](const QString& id) { selection_->forget(id); });
    connect(search_, &SearchPanel::entered, this, &MainWindow::search_enter);
    connect(selection_, &SelectionPanel::changed, this, [this] {
        sync_card_marks();
        render_output();
    });
    connect(selection_, &SelectionPanel::select_all_requested, this, &MainWindow::select_all_results);
    connect(selection_, &SelectionPanel::deselect_all_requested, this, &MainWindow::deselect_all);
    connect(output_, &OutputPanel::render_requested, this, &MainWindow::render_output);
    connect(output_, &OutputPanel::edit_template_requested, this, &MainWindow::edit_template);
    apply_density();
}

QVBoxLayout* MainWindow::lead_section(const char* name) {
    auto* section = new QWidget(lead_split_);
    section->setObjectName(QString::fromLatin1(name));
    auto* lay = new QVBoxLayout(section);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(PANEL_SPACING);
    section_layouts_.push_back(lay);
    return lay;
}

void MainWindow::build_shortcuts() {
    // Window-wide keys beside the menus' own.
    auto* find = new QShortcut(QKeySequence(u"Ctrl+F"_s), this);
    find->setObjectName(u"key_find"_s);
    connect(find, &QShortcut::activated, this, [this] { search_->focus_search(); });
    // Ctrl+S does what the form's save button does, and nothing while the
    // button is off (the data cannot be saved).
    auto* save = new QShortcut(QKeySequence(u"Ctrl+S"_s), this);
    save->setObjectName(u"key_save"_s);
    connect(save, &QShortcut::activated, this, [this] {
        if (auto* b = form_->findChild<QPushButton*>(u"btn_save"_s); b && b->isEnabled())
            b->click();
    });
}

void MainWindow::restore_layout() {
    const Json& s = doc_.settings();
    if (const auto saved = rect_setting(s, SET_WINDOW_GEOMETRY)) {
        std::vector<QRect> areas;
        for (const QScreen* screen : QGuiApplication::screens())
            areas.push_back(screen->availableGeometry());
        if (const auto place = remembered_place(*saved, areas)) {
            setGeometry(*place);
        } else if (const QScreen* primary = QGuiApplication::primaryScreen()) {
            // Its screen is gone: the remembered size, centred on the
            // primary screen as at a first start.
            const QRect a = primary->availableGeometry();
            resize(saved->size().boundedTo(a.size()));
            QRect framed(QPoint(0, 0), frameGeometry().size());
            framed.moveCenter(a.center());
            move(std::max(framed.left(), a.left()), std::max(framed.top(), a.top()));
        }
    }
    if (const auto it = s.find(SET_WINDOW_MAXIMIZED); it != s.end() && *it == true)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (const auto sizes = sizes_setting(s, SET_PANEL_SIZES, splitter_->count()))
        splitter_->setSizes(*sizes);
    if (const auto sizes = sizes_setting(s, SET_LEAD_SIZES, lead_split_->count())) {
        lead_split_->setSizes(*sizes);
        lead_sized_ = true;
    }
}

void MainWindow::share_lead_height() {
    if (lead_sized_ || !isVisible())
        return;
    // Each part first gets its least height; then the selected list gets
    // four rows and the output ten lines, as far as there is room; what is
    // left is shared by the search results and the output.
    QList<int> sizes = lead_split_->sizes();
    int total = 0;
    for (const int n : sizes)
        total += n;
    QList<int> least;
    for (int i = 0; i < lead_split_->count(); ++i)
        least << lead_split_->widget(i)->minimumSizeHint().height();
    ReorderList* list = selection_->list();
    QPlainTextEdit* out = output_->output();
    const int wants[] = {0, std::max(0, rows_height(list, 4) - list->minimumHeight()),
                         std::max(0, lines_height(out, 10) - out->minimumHeight())};
    int left = total;
    for (const int n : least)
        left -= n;
    if (left < 0)
        return; // the panels scroll; the splitter keeps what Qt gave
    sizes = least;
    for (const int i : {1, 2}) {
        const int add = std::min(left, wants[i]);
        sizes[i] += add;
        left -= add;
    }
    sizes[0] += left / 2;
    sizes[2] += left - left / 2;
    lead_split_->setSizes(sizes);
}

Json MainWindow::layout_settings() const {
    const QRect g = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    Json place = Json::object();
    place["x"] = g.x();
    place["y"] = g.y();
    place["width"] = g.width();
    place["height"] = g.height();
    Json out = Json::object();
    if (g.isValid())
        out[SET_WINDOW_GEOMETRY] = std::move(place);
    out[SET_WINDOW_MAXIMIZED] = isMaximized();
    out[SET_PANEL_SIZES] = sizes_json(splitter_);
    out[SET_LEAD_SIZES] = sizes_json(lead_split_);
    return out;
}

void MainWindow::remember_layout() {
    if (doc_.saving() != document::Saving::Allowed)
        return;
    const document::Change change = doc_.put_settings(layout_settings());
    if (change.empty())
        return;
    try {
        const BusyCursor busy;
        doc_.save();
    } catch (const std::exception&) {
        // Not worth a message at closing: the layout is simply not kept.
        doc_.apply(change.inverse());
    }
}

void MainWindow::connect_cards(CardList* list) {
    connect(list, &CardList::toggled, selection_, &SelectionPanel::toggle_selected);
    connect(list, &CardList::edit_requested, form_, &ProfileForm::start_edit);
    connect(list, &CardList::delete_requested, form_, &ProfileForm::delete_profile);
}

// ---- density ---------------------------------------------------------------

void MainWindow::apply_density() {
    if (panel_layouts_.empty())
        return;
    // Dense below 745 px, and also where the normal spacing would not fit:
    // the panels then scroll, and the copy button may start below the
    // window's edge. How much the normal spacing needs depends on the fonts,
    // so it is measured while it applies.
    if (density_ != Density::Dense && isVisible())
        normal_need_h_ =
            root_->height() - panel_scroll_->viewport()->height() + splitter_->minimumSizeHint().height();
    const int dense_below = std::max(DENSE_BELOW_H, normal_need_h_);
    const Density wanted = root_->height() < dense_below ? Density::Dense : Density::Normal;
    if (wanted == density_)
        return;
    density_ = wanted;
    const DensityValues& v = wanted == Density::Dense ? DENSE : NORMAL;
    outer_layout_->setContentsMargins(v.outer);
    outer_layout_->setSpacing(v.outer_spacing);
    for (QBoxLayout* lay : panel_layouts_) {
        lay->setContentsMargins(v.panel);
        lay->setSpacing(v.panel_spacing);
    }
    for (QBoxLayout* lay : section_layouts_)
        lay->setSpacing(v.panel_spacing);
    search_->cards()->setMinimumHeight(v.results_min_h);
    selection_->list()->setMinimumHeight(v.selected_min_h);
    output_->output()->setMinimumHeight(v.output_min_h);
    search_->hint()->setVisible(v.hints);
    // What the normal spacing needs is measured once it has been laid out;
    // where it does not fit after all, that check turns the window dense.
    if (wanted == Density::Normal && isVisible())
        QTimer::singleShot(0, this, &MainWindow::apply_density);
    // The least heights changed: the lead panel's split is shared out again,
    // unless it was remembered or moved by the user.
    if (isVisible() && !lead_sized_)
        QTimer::singleShot(0, this, &MainWindow::share_lead_height);
}

// ---- notices, saving, read-only state ------------------------------------

void MainWindow::notify(const QString& text, const QString& tone) {
    toast_->show_message(text, tone);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Polished by now: the sizes measured are those of the style sheet.
    apply_density();
    // Shared out before the window is first drawn, so that the split does
    // not jump in front of the user: the layouts still waiting are done
    // first. Once more from the event loop, for what settles only there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    share_lead_height();
    if (!lead_sized_)
        QTimer::singleShot(0, this, &MainWindow::share_lead_height);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A setting still being written is written before the window goes, and
    // a failure of it is shown while the window is still there.
    doc_.finish_saves();
    QCoreApplication::sendPostedEvents(&doc_, QEvent::MetaCall);
    remember_layout();
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    toast_->reposition();
}

void MainWindow::show_start_warning(const QString& text) {
    notify(u"データの読み込みに問題がありました"_s, u"ng"_s);
    prompter().message(this, Prompter::Icon::Warning, u"データの読み込み"_s, text);
}

void MainWindow::load_doc() {
    const BusyCursor busy;
    adopt_doc(document::Document::read_loaded());
}

void MainWindow::adopt_doc(document::Document::Loaded loaded) {
    const bool was_stand_in = doc_.holds_stand_in();
    doc_.adopt(std::move(loaded));
    // A load that adopts data.json after a read-only start lets the window
    // save again at once: the badge, the buttons and the lists follow.
    update_readonly_badge();
    if (was_stand_in && !doc_.holds_stand_in()) {
        selection_->drop_missing();
        refresh_all();
    }
}

void MainWindow::update_readonly_badge() {
    const bool readonly = doc_.saving() != document::Saving::Allowed;
    lbl_readonly_->setVisible(readonly);
    if (form_)
        form_->set_saving_allowed(!readonly);
}

bool MainWindow::may_save() {
    if (doc_.saving() == document::Saving::Allowed)
        return true;
    update_readonly_badge();
    // A run without the single-instance lock says why in its own words.
    const auto held = store::held_read_only();
    prompter().message(this, Prompter::Icon::Warning, u"いまは保存できません"_s,
                       held && !store::is_readonly() ? qs(*held) : READONLY_TEXT);
    return false;
}

void MainWindow::show_save_failure(const QString& why) {
    prompter().message(this, Prompter::Icon::Critical, u"保存できませんでした"_s,
                       u"データを保存できませんでした。\n\n"_s + why + u"\n\n保存先: "_s +
                           qs(platform::path_text(store::data_path())));
}

bool MainWindow::persist() {
    if (!may_save())
        return false;
    try {
        const BusyCursor busy;
        doc_.save();
        return true;
    } catch (const std::exception& e) {
        show_save_failure(qs(e.what()));
    }
    return false;
}

void MainWindow::persist_later() {
    if (!may_save())
        return;
    try {
        doc_.save_later();
    } catch (const std::exception& e) {
        show_save_failure(qs(e.what()));
    }
}

// ---- wiring ---------------------------------------------------------------------

void MainWindow::refresh_all() {
    saved_->refresh(selection_->chosen());
    search_->refresh();
    selection_->refresh();
    selection_->refresh_groups();
    output_->refresh_templates();
}

void MainWindow::sync_card_marks() {
    const Selection& chosen = selection_->chosen();
    for (CardList* list : {saved_->cards(), search_->cards()})
        list->sync_marks(chosen);
}

void MainWindow::render_output() {
    output_->render(selection_->positions(), static_cast<long long>(selection_->ids().size()));
}

void MainWindow::search_enter() {
    const std::string query = us(search_->query());
    if (text::is_blank(query))
        return;
    const Json found = doc_.enter_targets(query);
    if (found.empty()) {
        notify(u"ニックネームの完全一致が見つかりませんでした"_s, u"ng"_s);
        return;
    }
    const int added = selection_->add(found);
    search_->clear_search();
    selection_->refresh();
    if (added > 0)
        notify(u"%1 件を自動選択しました"_s.arg(added), u"ok"_s);
    else
        notify(u"すでに選ばれています"_s, u"info"_s);
}

void MainWindow::select_all_results() {
    const int added = selection_->add_at(doc_.select_all_positions(us(search_->query())));
    search_->clear_search();
    selection_->refresh();
    search_->focus_search();
    if (added > 0)
        notify(u"%1 人を選びました"_s.arg(added), u"info"_s);
    else
        notify(u"追加はありません"_s, u"info"_s);
}

void MainWindow::deselect_all() {
    const QStringList before = selection_->ids();
    selection_->set_ids({});
    search_->clear_search();
    selection_->refresh();
    search_->focus_search();
    record_selection(before, u"選択の解除"_s);
    notify(u"選択を解除しました"_s, u"info"_s);
}

void MainWindow::edit_template() {
    const Json people = doc_.selected_profiles(selection_->selection());
    if (const auto result = run_template_editor(this, doc_, output_->active_template(), people))
        store_template(*result);
}

namespace {
// How a step of the template editor is named: by a template it deleted,
// else by the template it stored.
QString template_step(const document::Change& stored, const Json& result) {
    std::set<std::string> kept;
    for (const Json& t : list_member(stored.after, "templates"))
        kept.insert(text::field_text(t, "id"));
    for (const Json& t : list_member(stored.before, "templates"))
        if (!kept.contains(text::field_text(t, "id"))) {
            const std::string name = text::field_text(t, "name");
            return name.empty() ? u"書式の削除"_s : u"書式「%1」の削除"_s.arg(qs(name));
        }
    const std::string name = text::field_text(result, "name");
    return name.empty() ? u"書式の保存"_s : u"書式「%1」の保存"_s.arg(qs(name));
}
} // namespace

void MainWindow::store_template(const Json& result) {
    document::Change stored = doc_.store_template(result);
    if (!persist())
        return;
    record(stored, template_step(stored, result));
    output_->refresh_templates();
    notify(u"書式を保存しました"_s, u"ok"_s);
}

// ---- menu commands -------------------------------------------------------------------

void MainWindow::record_import(const Json& before) {
    document::Change change;
    for (const char* key : {"profiles", "groups", "templates", "settings", "history"}) {
        const Json& was = member(before, key);
        const Json& now = doc_.snapshot()[key];
        if (was != now) {
            change.before[key] = was;
            change.after[key] = now;
        }
    }
    record(change, u"取り込み"_s);
}

void MainWindow::open_import() {
    // An import goes into the user's data: when data.json reads again, the
    // window holds it instead of the blank stand-in.
    if (doc_.holds_stand_in())
        load_doc();
    // Only what this window held as data.json's content can be put back.
    const std::optional<Json> before =
        doc_.saving() == document::Saving::Allowed ? std::optional<Json>(doc_.data()) : std::nullopt;
    const auto summary = run_import(this, doc_);
    if (!summary)
        return;
    if (before)
        record_import(*before);
    selection_->drop_missing();
    refresh_all();
    notify(summary->isEmpty() ? u"取り込みました"_s : *summary, u"ok"_s);
}

void MainWindow::reload_data() {
    const Json before = doc_.data();
    load_doc();
    // Steps made on other contents would put back what is not there.
    if (doc_.data() != before)
        undo_->clear();
    selection_->drop_missing();
    refresh_all();
    update_readonly_badge();
    if (const auto error = store::last_error()) {
        notify(u"まだ読み込めていません"_s, u"ng"_s);
        prompter().message(this, Prompter::Icon::Warning, u"データの読み込み"_s, qs(*error));
        return;
    }
    notify(u"読み込み直しました（%1 件）"_s.arg(doc_.profiles().size()), u"ok"_s);
}

void MainWindow::export_backup() {
    export_data(this, doc_, *this, ExportFormat::Backup);
    adopt_readable();
}

void MainWindow::export_csv() {
    export_data(this, doc_, *this, ExportFormat::Csv);
    adopt_readable();
}

void MainWindow::adopt_readable() {
    // The export read data.json: once it is readable again, the window
    // holds it instead of the blank stand-in.
    if (doc_.holds_stand_in() && !store::is_readonly())
        load_doc();
}

void MainWindow::show_history() {
    const auto picked = pick_history(this, doc_, *this);
    if (!picked)
        return;
    output_->show_text(picked->text, picked->count);
    QApplication::clipboard()->setText(picked->text);
    notify(u"履歴から出しました（コピー済み）"_s, u"ok"_s);
}

void MainWindow::clear_history() {
    gui::clear_history(this, doc_, *this);
}

void MainWindow::open_data_dir() {
    gui::open_data_dir(this);
}

void MainWindow::show_help() {
    gui::show_help(this);
}

void MainWindow::show_about() {
    gui::show_about(this);
}

} // namespace mf::gui
