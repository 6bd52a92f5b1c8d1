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
#include "gui/save_watch.h"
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
    PanelDensity panels;
};
constexpr DensityValues NORMAL{{14, 10, 14, 12}, 10, {PANEL_MARGINS, PANEL_SPACING, 96, 88, 120, true}};
constexpr DensityValues DENSE{{9, 6, 9, 7}, 6, {{9, 7, 9, 8}, 4, 52, 52, 76, false}};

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

QRect fit_inside(const QRect& inside, const QRect& area, const QMargins& frame) {
    const QRect outer = inside.marginsAdded(frame);
    QRect place(outer.topLeft(), outer.size().boundedTo(area.size()));
    place.moveLeft(std::clamp(place.left(), area.left(), area.right() + 1 - place.width()));
    place.moveTop(std::clamp(place.top(), area.top(), area.bottom() + 1 - place.height()));
    return place.marginsRemoved(frame);
}

std::optional<QRect> remembered_place(const QRect& saved, const std::vector<QRect>& screens,
                                      const QMargins& frame) {
    if (saved.width() <= 0 || saved.height() <= 0)
        return std::nullopt;
    // The title bar is what the user grabs to move the window back: the
    // middle of the window's top edge must be on a screen.
    const QPoint grip(saved.center().x(), saved.top() + 8);
    for (const QRect& area : screens)
        if (area.contains(grip))
            return fit_inside(saved, area, frame);
    return std::nullopt;
}

QList<int> split_for(const QList<int>& wanted, const QList<int>& least, int total) {
    const qsizetype n = std::min(wanted.size(), least.size());
    long long least_sum = 0;
    long long beyond_sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        least_sum += least[i];
        beyond_sum += std::max(0, wanted[i] - least[i]);
    }
    QList<int> out = least.mid(0, n);
    long long left = total - least_sum;
    if (left <= 0 || n == 0)
        return out;
    long long given = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const long long share =
            beyond_sum > 0 ? left * std::max(0, wanted[i] - least[i]) / beyond_sum : left / n;
        out[i] += static_cast<int>(share);
        given += share;
    }
    out[n - 1] += static_cast<int>(left - given); // what rounding left over
    return out;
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

} // namespace

QVBoxLayout* section_layout(QWidget* section, const QString& name) {
    section->setObjectName(name);
    auto* lay = new QVBoxLayout(section);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(PANEL_SPACING);
    return lay;
}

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
    toast_ = new Toast(this);
    // Before any panel: the selection is up to date when they hear of a change.
    selection_.follow(doc_);
    saves_ = new SaveWatch(
        doc_, [this](const QString& text, Tone tone) { notify(text, tone); }, this);
    connect(&doc_, &document::Document::save_failed, this, &MainWindow::take_save_failure);
    connect(saves_, &SaveWatch::state_changed, this, &MainWindow::update_unsaved_badge);
    connect(&doc_, &document::Document::outside_merged, this, &MainWindow::tell_outside);
    build_menus();
    build_ui();
    build_shortcuts();
    {
        const BusyCursor busy;
        adopt_doc(loading.get());
    }
    restore_layout();
    update_readonly_badge();
    // Where the work starts: the first person's name, else the search.
    if (doc_.profiles().empty())
        form_->focus_name();
    else
        search_->focus_search();
    if (const auto error = store::last_error()) {
        const QString text = qs(*error);
        QTimer::singleShot(START_WARNING_DELAY_MS, this, [this, text] { show_start_warning(text); });
    }
    QTimer::singleShot(START_WARNING_DELAY_MS, this, &MainWindow::offer_at_start);
}

MainWindow::~MainWindow() = default;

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

void MainWindow::build_menus() {
    QMenu* file = menuBar()->addMenu(u"ファイル(&F)"_s);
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
    QMenu* help = menuBar()->addMenu(u"ヘルプ(&H)"_s);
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
    undo_ = new UndoHistory(
        doc_, selection_,
        [this] {
            update_readonly_badge();
            return commands::persist_or_hold(context());
        },
        [this](const QString& text, Tone tone) { notify(text, tone); }, this);
    QMenu* edit = menuBar()->addMenu(u"編集(&E)"_s);
    edit->addAction(undo_->undo_action());
    edit->addAction(undo_->redo_action());
}

CommandContext MainWindow::context() {
    return {this,  doc_, selection_, *undo_, [this](const QString& text, Tone tone) { notify(text, tone); },
            saves_};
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
    lbl_unsaved_ = label(UNSAVED_BADGE, u"warn"_s);
    lbl_unsaved_->setObjectName(u"lbl_unsaved"_s);
    lbl_unsaved_->hide();
    row->addWidget(lbl_unsaved_);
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
    panel_scroll_->setAccessibleName(u"登録・保存済み・出力の欄"_s);
    panel_scroll_->setWidgetResizable(true);
    panel_scroll_->setFrameShape(QFrame::NoFrame);
    outer_layout_->addWidget(panel_scroll_, 1);
    splitter_ = splitter(Qt::Horizontal);
    splitter_->setObjectName(u"splitter"_s);
    splitter_->setChildrenCollapsible(false);
    panel_scroll_->setWidget(splitter_);

    form_ = new ProfileForm(doc_, splitter_);
    saved_ = new SavedListPanel(doc_, selection_, splitter_);
    QVBoxLayout* lead = lead_panel(u"③ 検索・選択・出力"_s, u"c"_s);
    // The search, the selection and the output share the panel's height in
    // a split the user can move: each list gets the room the work at hand
    // needs.
    lead_split_ = splitter(Qt::Vertical);
    lead_split_->setObjectName(u"lead_splitter"_s);
    lead_split_->setChildrenCollapsible(false);
    lead->addWidget(lead_split_, 1);
    // A split the user made stays as it is.
    connect(lead_split_, &QSplitter::splitterMoved, this, [this] {
        lead_sized_ = true;
        remembered_lead_.reset();
    });
    search_ = new SearchPanel(doc_, selection_, lead_split_);
    selection_panel_ = new SelectionPanel(doc_, selection_, lead_split_);
    output_ = new OutputPanel(doc_, selection_, lead_split_);
    splitter_->setSizes({420, 400, 520});
    toast_->place_over(root_);

    // The wiring: what a panel asks for goes to its command; what the
    // command changes comes back to the panels through the Document and
    // the selection.
    connect(&doc_, &document::Document::changed, this, &MainWindow::follow);
    const auto notice = [this](const QString& text, Tone tone) { notify(text, tone); };
    connect_cards(saved_->cards());
    connect_cards(search_->cards());
    connect(form_, &ProfileForm::notice, this, notice);
    connect(output_, &OutputPanel::notice, this, notice);
    connect(form_, &ProfileForm::save_requested, this,
            [this](const Json& profile, const QString& editing_id) {
                if (commands::save_profile(context(), profile, editing_id))
                    form_->saved();
            });
    connect(form_, &ProfileForm::delete_requested, this, &MainWindow::delete_profile);
    connect(saved_, &SavedListPanel::sort_chosen, this,
            [this](document::SortOrder order) { commands::choose_sort(context(), order); });
    connect(search_, &SearchPanel::entered, this, &MainWindow::search_enter);
    connect(selection_panel_, &SelectionPanel::select_all_requested, this, &MainWindow::select_all_results);
    connect(selection_panel_, &SelectionPanel::deselect_all_requested, this, &MainWindow::deselect_all);
    connect(selection_panel_, &SelectionPanel::remove_requested, this,
            [this](const QString& id) { commands::remove_selected(context(), id); });
    connect(selection_panel_, &SelectionPanel::move_requested, this,
            [this](int from, int to) { commands::move_selected(context(), from, to); });
    connect(selection_panel_, &SelectionPanel::group_load_requested, this,
            [this](const QString& id) { commands::load_group(context(), id); });
    connect(selection_panel_, &SelectionPanel::group_save_requested, this, [this] {
        if (const auto name = commands::save_group(context()))
            selection_panel_->show_group(*name);
    });
    connect(selection_panel_, &SelectionPanel::group_delete_requested, this,
            [this](const QString& id) { commands::delete_group(context(), id); });
    connect(output_, &OutputPanel::template_chosen, this,
            [this](const QString& id) { commands::choose_template(context(), id); });
    connect(output_, &OutputPanel::edit_template_requested, this, &MainWindow::edit_template);
    connect(output_, &OutputPanel::copy_requested, this, [this](const QString& text, long long people) {
        commands::copy_output(context(), text, people);
    });
    apply_density();
}

void MainWindow::follow(document::Parts parts) {
    // The badge and the form's button follow whether the Document may be
    // saved.
    if (parts & document::Part::Whole)
        update_readonly_badge();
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
        if (form_->may_save())
            form_->save_profile();
    });
}

void MainWindow::restore_layout() {
    const Json& s = doc_.settings();
    if (const auto saved = rect_setting(s, SET_WINDOW_GEOMETRY)) {
        std::vector<QRect> areas;
        for (const QScreen* screen : QGuiApplication::screens())
            areas.push_back(screen->availableGeometry());
        if (const auto place = remembered_place(*saved, areas, frame_margins())) {
            setGeometry(*place);
        } else if (const QScreen* primary = QGuiApplication::primaryScreen()) {
            // Its screen is gone: the remembered size, centred on the
            // primary screen as at a first start.
            const QRect a = primary->availableGeometry();
            const QMargins m = frame_margins();
            resize(saved->size().boundedTo(a.size().shrunkBy(m)));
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
        remembered_lead_ = *sizes;
        lead_sized_ = true;
    }
}

void MainWindow::fit_remembered_lead() {
    if (!remembered_lead_ || !isVisible())
        return;
    int total = 0;
    for (const int n : lead_split_->sizes())
        total += n;
    QList<int> least;
    for (int i = 0; i < lead_split_->count(); ++i)
        least << lead_split_->widget(i)->minimumSizeHint().height();
    const QList<int> sizes = split_for(*remembered_lead_, least, total);
    if (sizes != lead_split_->sizes())
        lead_split_->setSizes(sizes);
}

void MainWindow::keep_frame_on_screen() {
    if (isMaximized() || isFullScreen() || !screen())
        return;
    const QRect area = screen()->availableGeometry();
    if (area.isEmpty() || area.contains(frameGeometry()))
        return;
    const QRect place = fit_inside(geometry(), area, frame_margins());
    if (place != geometry())
        setGeometry(place);
}

QMargins MainWindow::frame_margins() const {
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void MainWindow::share_lead_height() {
    if (lead_sized_ || !isVisible())
        return;
    // Each part first gets its least height; then, as far as there is
    // room, the selected list four rows, the output five lines, the search
    // one whole card and the output ten lines; what is left is shared by
    // the search results and the output.
    QList<int> sizes = lead_split_->sizes();
    int total = 0;
    for (const int n : sizes)
        total += n;
    QList<int> least;
    for (int i = 0; i < lead_split_->count(); ++i)
        least << lead_split_->widget(i)->minimumSizeHint().height();
    int left = total;
    for (const int n : least)
        left -= n;
    if (left < 0)
        return; // the panels scroll; the splitter keeps what Qt gave
    // Each step: a part and how much it wants beyond its least height.
    sizes = least;
    const std::pair<int, int> steps[] = {{1, selection_panel_->wanted_growth()},
                                         {2, output_->wanted_growth(5)},
                                         {0, search_->card_growth()},
                                         {2, output_->wanted_growth(10)}};
    for (const auto& [i, beyond] : steps) {
        const int add = std::clamp(least[i] + beyond - sizes[i], 0, left);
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
    connect(list, &CardList::toggled, &selection_, &document::Selection::toggle);
    connect(list, &CardList::edit_requested, form_, &ProfileForm::start_edit);
    connect(list, &CardList::delete_requested, this, &MainWindow::delete_profile);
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
        lay->setContentsMargins(v.panels.panel);
        lay->setSpacing(v.panels.spacing);
    }
    form_->set_density(v.panels);
    saved_->set_density(v.panels);
    search_->set_density(v.panels);
    selection_panel_->set_density(v.panels);
    output_->set_density(v.panels);
    // What the normal spacing needs is measured once it has been laid out;
    // where it does not fit after all, that check turns the window dense.
    if (wanted == Density::Normal && isVisible())
        QTimer::singleShot(0, this, &MainWindow::apply_density);
    // The least heights changed: the lead panel's split is shared out again,
    // unless it was remembered or moved by the user.
    if (isVisible() && !lead_sized_)
        QTimer::singleShot(0, this, &MainWindow::share_lead_height);
    if (isVisible() && remembered_lead_)
        QTimer::singleShot(0, this, &MainWindow::fit_remembered_lead);
}

// ---- notices, saving, read-only state ------------------------------------

void MainWindow::notify(const QString& text, Tone tone) {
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
    fit_remembered_lead();
    if (!lead_sized_)
        QTimer::singleShot(0, this, &MainWindow::share_lead_height);
    if (!shown_once_) {
        // The decorations are known once the window is shown (on some
        // desktops a moment later).
        shown_once_ = true;
        keep_frame_on_screen();
        QTimer::singleShot(0, this, &MainWindow::keep_frame_on_screen);
        QTimer::singleShot(0, this, &MainWindow::fit_remembered_lead);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A setting still being written is written before the window goes, and
    // a failure of it is shown while the window is still there.
    doc_.finish_saves();
    QCoreApplication::sendPostedEvents(&doc_, QEvent::MetaCall);
    if (!settle_before_close()) {
        event->ignore();
        return;
    }
    // The layout is remembered only with a save that carries nothing else.
    if (!saves_->holds_unsaved())
        remember_layout();
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    toast_->reposition();
}

void MainWindow::show_start_warning(const QString& text) {
    notify(u"データの読み込みに問題がありました"_s, Tone::Ng);
    prompter().message(this, Prompter::Icon::Warning, u"データの読み込み"_s, text);
}

void MainWindow::load_doc() {
    const BusyCursor busy;
    adopt_doc(document::Document::read_loaded());
}

void MainWindow::adopt_doc(document::Document::Loaded loaded) {
    // A load that adopts data.json after a read-only start lets the window
    // save again at once: the badge, the buttons and the lists follow the
    // Document's change.
    doc_.adopt(std::move(loaded));
}

void MainWindow::update_readonly_badge() {
    const bool readonly = doc_.saving() != document::Saving::Allowed;
    lbl_readonly_->setVisible(readonly);
    if (form_)
        form_->set_saving_allowed(!readonly);
}

bool MainWindow::persist() {
    update_readonly_badge();
    return commands::persist(context());
}

void MainWindow::delete_profile(const QString& id) {
    // The button pressed goes with its card: the focus goes where Ctrl+Z
    // takes the deletion back.
    if (commands::delete_profile(context(), id))
        search_->focus_after_change();
}

void MainWindow::search_enter(const QString& query) {
    if (commands::select_entered(context(), query))
        search_->clear_search();
}

void MainWindow::select_all_results() {
    commands::select_all(context(), search_->query());
    search_->clear_search();
    search_->focus_search();
}

void MainWindow::deselect_all() {
    commands::deselect_all(context());
    search_->clear_search();
    search_->focus_search();
}

void MainWindow::edit_template() {
    commands::edit_template(context(), output_->active_template());
}

void MainWindow::store_template(const Json& result) {
    commands::store_template(context(), result);
}

// ---- menu commands -------------------------------------------------------------------

void MainWindow::open_import() {
    import_people(context());
}

void MainWindow::reload_data() {
    reload(context());
    offer_conflict_copies();
}

void MainWindow::export_backup() {
    export_data(context(), ExportFormat::Backup);
}

void MainWindow::export_csv() {
    export_data(context(), ExportFormat::Csv);
}

void MainWindow::show_history() {
    if (const auto picked = bring_back_history(context()))
        output_->show_text(picked->text, picked->count);
}

void MainWindow::clear_history() {
    gui::clear_history(context());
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
