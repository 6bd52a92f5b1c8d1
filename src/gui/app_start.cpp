#include "gui/app_start.h"

#include "base/text.h"
#include "core/data_folder.h"
#include "core/model.h"
#include "core/platform/platform.h"
#include "core/store.h"
#include "gui/app_gui.h"
#include "gui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using text::qs;
using text::us;

const QString LOCK_UNAVAILABLE_TEXT =
    u"データのフォルダに .lock を作れないため、ほかに起動しているミルフォナと同時に書き換えてしまわないか"
    u"確かめられません。\n★データを守るため、この窓では保存を止めています（読むことはできます）。\n"
    u"フォルダ %1 に書き込めるか確かめてから、起動し直してください。"_s;

const QString PROTECTED_FOLDER_TEXT =
    u"ミルフォナのフォルダ %1 には書き込めないため、保存できません"
    u"（Program Files のように守られたフォルダには、ふつうのアプリは書き込めません）。\n"
    u"★データを守るため、この窓では保存を止めています（読むことはできます）。\n"
    u"ミルフォナを閉じ、フォルダを data.json ごと「ドキュメント」かデスクトップへ移してから、"
    u"そこで起動し直してください。"_s;

namespace {

// Asks for the dark title bar on every top-level window as it is shown for
// the first time (the main window, dialogs, message boxes).
class DarkTitleBars final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && !w->property(DONE).toBool()) {
                w->setProperty(DONE, true);
                platform::use_dark_title_bar(static_cast<std::uintptr_t>(w->winId()));
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr const char* DONE = "mf_dark_title_bar";
};

} // namespace

QIcon window_icon(const QString& ico_file) {
#ifdef Q_OS_WIN
    Q_UNUSED(ico_file);
    return {};
#else
    return ico_file.isEmpty() ? QIcon() : QIcon(ico_file);
#endif
}

void apply_theme(QApplication& app) {
    app.setStyleSheet(theme::style_sheet());
    if (const QIcon icon = window_icon(theme::asset(u"app.ico"_s)); !icon.isNull())
        QApplication::setWindowIcon(icon);
#ifdef Q_OS_WIN
    app.installEventFilter(new DarkTitleBars(&app));
#endif
}

bool install_qt_translation(QApplication& app, const QStringList& folders) {
    QStringList where = folders;
    where << QApplication::applicationDirPath() + u"/translations"_s
          << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    for (const QString& folder : where) {
        if (translator->load(u"qtbase_ja"_s, folder) && QApplication::installTranslator(translator))
            return true;
    }
    delete translator;
    return false;
}

bool take_instance_lock() {
    const platform::Path folder = store::app_dir();
    switch (platform::lock_instance(folder / platform::to_path(".lock"))) {
    case platform::InstanceLock::HeldElsewhere:
        return false;
    case platform::InstanceLock::Taken:
        // No other copy works here now: what killed or failed writes left
        // behind belongs to nobody.
        store::remove_leftovers();
        return true;
    case platform::InstanceLock::Unavailable:
        break;
    }
    // Without the lock another copy could be saving at the same time and
    // one of the two would lose its changes: read, but do not write.
    const QString& why =
        store::in_protected_program_folder(folder) ? PROTECTED_FOLDER_TEXT : LOCK_UNAVAILABLE_TEXT;
    store::hold_read_only(text::us(why.arg(text::qs(platform::path_text(folder)))));
    return true;
}

void prepare_already_running_notice(QMessageBox& box) {
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(u"すでに起動しています"_s);
    box.setTextFormat(Qt::PlainText);
    box.setText(u"ミルフォナ はすでに開いています。"_s);
    box.setInformativeText(
        u"タスクバーを見てください。\n\n（同じデータを2つの窓で開くと保存が食い違うため、1つだけ動くようにしています）"_s);
    box.setStandardButtons(QMessageBox::Ok);
    auto* timer = new QTimer(&box);
    timer->setObjectName(u"close_timer"_s);
    timer->setSingleShot(true);
    timer->setInterval(detail::ALREADY_RUNNING_TIMEOUT_MS);
    QObject::connect(timer, &QTimer::timeout, &box, &QWidget::close);
    timer->start();
}

void show_already_running_notice() {
    QMessageBox box;
    prepare_already_running_notice(box);
    box.exec();
}

QString repr(const QString& text) {
    QString out = u"'"_s;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\'':
            out += u"\\'"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        default:
            out += c;
        }
    }
    return out + u"'"_s;
}

CheckReport self_check(MainWindow& window) {
    window.show();
    QApplication::processEvents();
    const auto* templates = window.findChild<QComboBox*>(u"cmb_template"_s);
    const auto* search = window.findChild<QLineEdit*>(u"ed_search"_s);
    const auto* output = window.findChild<QPlainTextEdit*>(u"output"_s);
    const int template_count = templates ? templates->count() : 0;

    QStringList problems;
    if (template_count < 1)
        problems << u"書式が1つも無い"_s;

    const std::string url(CHECK_STREAM_URL);
    const Json sample = Json::array({Json{{"id", "x"},
                                          {"fullName", "検査 太郎"},
                                          {"nickname", ""},
                                          {"platform", "YouTube"},
                                          {"streamUrl", url},
                                          {"xUrl", ""},
                                          {"otherLinks", Json::array()}}});
    const std::string rendered = model::render_output(sample);
    const std::string expected = "検査 太郎\nYouTube: " + url + "\n\n";
    if (rendered != expected)
        problems << u"出力が想定と違う: "_s + repr(qs(rendered));

    if (!search || !output || !search->isVisible() || !output->isVisible())
        problems << u"画面の部品が作られていない"_s;
    for (const std::string& note : model::fallback_notes())
        problems << qs(note);

    CheckReport report;
    report.lines << u"起動できました（データ %1 件 / 書式 %2 種類）"_s.arg(
        QString::number(window.document().profiles().size()), QString::number(template_count));
    for (const QString& p : problems)
        report.lines << u"  異常: "_s + p;
    report.status = problems.isEmpty() ? 0 : 1;
    return report;
}

} // namespace mf::gui
