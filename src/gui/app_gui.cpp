// The window's frame: construction, fitting to the screen, the menus, the
// header, the panels, the density rule, notices and saving.
#include "gui/app_gui.h"

#include "base/text.h"
#include "core/store.h"
#include "gui/aurora.h"
#include "gui/card_list.h"
#include "gui/profile_form.h"
#include "gui/prompter.h"
#include "gui/theme.h"
#include "gui/widgets.h"
#include "mf_identity.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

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

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(app_name() + u"  "_s + model_code());
    const QScreen* screen = QApplication::primaryScreen();
    fit_to(screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt);
    load_doc();
    toast = new Toast(this);
    search_timer = new QTimer(this);
    search_timer->setSingleShot(true);
    search_timer->setInterval(SEARCH_DEBOUNCE_MS);
    connect(search_timer, &QTimer::timeout, this, &MainWindow::refresh_results);
    _build_menus();
    _build_ui();
    refresh_all();
    update_readonly_badge();
    // Where the user types first while the form has no fields.
    ed_search->setFocus(Qt::OtherFocusReason);
    if (const auto error = store::last_error()) {
        const QString text = qs(*error);
        QTimer::singleShot(START_WARNING_DELAY_MS, this, [this, text] { _show_start_warning(text); });
    }
}

MainWindow::~MainWindow() = default;

std::vector<std::string> MainWindow::selection() const {
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(selected_ids.size()));
    for (const QString& id : selected_ids)
        ids.push_back(us(id));
    return ids;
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

void MainWindow::_build_menus() {
    QMenu* file = menuBar()->addMenu(u"ファイル(&F)"_s);
    const auto entry = [this](QMenu* menu, const QString& text, const QString& keys = {}) {
        auto* a = new QAction(text, this);
        if (!keys.isEmpty())
            a->setShortcut(QKeySequence(keys));
        menu->addAction(a);
        return a;
    };
    // The file and history commands connect themselves to these entries.
    act_import = entry(file, u"取り込む（バックアップから戻す）…"_s, u"Ctrl+I"_s);
    act_reload = entry(file, u"データをもう一度読み込む"_s, u"F5"_s);
    file->addSeparator();
    act_export_backup = entry(file, u"バックアップを書き出す（まるごと）…"_s);
    act_export_csv = entry(file, u"CSV に書き出す…"_s);
    file->addSeparator();
    act_history = entry(file, u"作った概要欄の履歴…"_s, u"Ctrl+H"_s);
    act_clear_history = entry(file, u"履歴を全部消す…"_s);
    act_open_data_dir = entry(file, u"データの場所を開く"_s);
    act_quit = entry(file, u"終了"_s);
    connect(act_quit, &QAction::triggered, this, &QWidget::close);

    QMenu* help = menuBar()->addMenu(u"ヘルプ(&H)"_s);
    act_help = entry(help, u"使い方"_s);
    act_about = entry(help, u"バージョン情報"_s);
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

std::pair<QFrame*, QVBoxLayout*> MainWindow::_panel(const QString& title, const QString& tone, bool lead) {
    // Made inside the splitter: a widget moved into a styled tree later is
    // polished again, with everything below it.
    auto* frame = new QFrame(splitter);
    QVBoxLayout* lay = dress_panel(frame, title, tone, lead);
    panel_layouts.push_back(lay);
    return {frame, lay};
}

QLabel* MainWindow::_logo_mark() {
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

QBoxLayout* MainWindow::_build_header() {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    lbl_logo = _logo_mark();
    if (lbl_logo) {
        row->addWidget(lbl_logo, 0, Qt::AlignVCenter);
        row->setSpacing(9);
    }
    lbl_title = glow(label(app_name(), u"title"_s), QString(theme::NEON_A), 20, 90);
    row->addWidget(lbl_title);
    lbl_offline = label(u"オフライン・保存先はこのアプリの隣"_s, u"badge"_s);
    row->addWidget(lbl_offline);
    lbl_readonly = label(u"読み取り専用（保存できません）"_s, u"warn"_s);
    lbl_readonly->hide();
    row->addWidget(lbl_readonly);
    row->addStretch(1);
    platform::Path folder = store::app_dir();
    if (!folder.has_filename())
        folder = folder.parent_path(); // a folder given with a trailing separator
    lbl_path = label(u"保存先: "_s + qs(platform::path_text(folder.filename())), u"dim"_s);
    lbl_path->setToolTip(plain_tip(qs(platform::path_text(store::data_path()))));
    row->addWidget(lbl_path);
    return row;
}

void MainWindow::_build_ui() {
    // Built from the root down, each widget in its final place, so that the
    // style sheet polishes it once.
    root = new Aurora;
    root->setObjectName(u"root"_s);
    setCentralWidget(root);
    connect(root, &Aurora::resized, this, &MainWindow::apply_density);
    outer_layout = new QVBoxLayout(root);
    outer_layout->setContentsMargins(NORMAL.outer);
    outer_layout->setSpacing(NORMAL.outer_spacing);
    outer_layout->addLayout(_build_header());
    outer_layout->addWidget(rule(3));

    panel_scroll = new QScrollArea;
    panel_scroll->setWidgetResizable(true);
    panel_scroll->setFrameShape(QFrame::NoFrame);
    outer_layout->addWidget(panel_scroll, 1);
    splitter = new QSplitter(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    panel_scroll->setWidget(splitter);

    // Made inside the splitter: a widget moved into a styled tree later is
    // polished again, with everything below it.
    form_panel = new ProfileForm(doc, *this, splitter);
    panel_layouts.push_back(form_panel->panel_layout());
    connect(form_panel, &ProfileForm::profile_deleted, this,
            [this](const QString& id) { selected_ids.removeAll(id); });
    saved_panel = _build_saved_panel();
    auto [lead, lead_lay] = _panel(u"③ 検索・選択・出力"_s, u"c"_s, true);
    output_panel = lead;
    _build_search_area(lead_lay);
    _build_selection_area(lead_lay);
    splitter->setSizes({420, 400, 520});
    apply_density();
}

// ---- density ---------------------------------------------------------------

void MainWindow::apply_density() {
    if (panel_layouts.empty())
        return;
    // Dense below 745 px, and also where the normal spacing would not fit:
    // the panels then scroll, and the copy button may start below the
    // window's edge. How much the normal spacing needs depends on the fonts,
    // so it is measured while it applies.
    if (density != Density::Dense && isVisible())
        normal_need_h =
            root->height() - panel_scroll->viewport()->height() + splitter->minimumSizeHint().height();
    const int dense_below = std::max(DENSE_BELOW_H, normal_need_h);
    const Density wanted = root->height() < dense_below ? Density::Dense : Density::Normal;
    if (wanted == density)
        return;
    density = wanted;
    const DensityValues& v = wanted == Density::Dense ? DENSE : NORMAL;
    outer_layout->setContentsMargins(v.outer);
    outer_layout->setSpacing(v.outer_spacing);
    for (QBoxLayout* lay : panel_layouts) {
        lay->setContentsMargins(v.panel);
        lay->setSpacing(v.panel_spacing);
    }
    result_list->setMinimumHeight(v.results_min_h);
    list_selected->setMinimumHeight(v.selected_min_h);
    output->setMinimumHeight(v.output_min_h);
    for (QWidget* hint : density_hints)
        hint->setVisible(v.hints);
    // What the normal spacing needs is measured once it has been laid out;
    // where it does not fit after all, that check turns the window dense.
    if (wanted == Density::Normal && isVisible())
        QTimer::singleShot(0, this, &MainWindow::apply_density);
}

// ---- notices, saving, read-only state ------------------------------------

void MainWindow::notify(const QString& text, const QString& tone) {
    toast->show_message(text, tone);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Polished by now: the sizes measured are those of the style sheet.
    apply_density();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    toast->reposition();
}

void MainWindow::_show_start_warning(const QString& text) {
    notify(u"データの読み込みに問題がありました"_s, u"ng"_s);
    prompter().message(this, Prompter::Icon::Warning, u"データの読み込み"_s, text);
}

void MainWindow::load_doc() {
    const BusyCursor busy;
    doc.load();
}

void MainWindow::update_readonly_badge() {
    const bool readonly = doc.saving() != document::Saving::Allowed;
    lbl_readonly->setVisible(readonly);
    if (form_panel)
        form_panel->set_saving_allowed(!readonly);
}

bool MainWindow::persist() {
    if (doc.saving() != document::Saving::Allowed) {
        update_readonly_badge();
        // A run without the single-instance lock says why in its own words.
        const auto held = store::held_read_only();
        prompter().message(this, Prompter::Icon::Warning, u"いまは保存できません"_s,
                           held && !store::is_readonly() ? qs(*held) : READONLY_TEXT);
        return false;
    }
    QString failure;
    try {
        const BusyCursor busy;
        doc.save();
        return true;
    } catch (const std::exception& e) {
        failure = qs(e.what());
    }
    prompter().message(this, Prompter::Icon::Critical, u"保存できませんでした"_s,
                       u"データを保存できませんでした。\n\n"_s + failure + u"\n\n保存先: "_s +
                           qs(platform::path_text(store::data_path())));
    return false;
}

} // namespace mf::gui
