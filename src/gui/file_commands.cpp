/*
 * Carries out the menu commands that work on the window's Document, and shows the usage and
 * version texts. A command gets its Document, undo history and short notices from one
 * CommandContext, while questions, file choices and longer messages go through prompter(). An
 * import runs in a replaceable runner or the modal ImportDialog, so the command learns what
 * changed only by comparing snapshots taken before and after it. Export and clearing the history
 * catch a failure themselves and report it, so their success notice is reached only when the work
 * is done.
 */
#include "gui/file_commands.h"

#include "base/text.h"
#include "core/document.h"
#include "core/errors.h"
#include "core/export_data.h"
#include "core/model.h"
#include "core/store.h"
#include "gui/busy_cursor.h"
#include "gui/commands.h"
#include "gui/dialog_folders.h"
#include "gui/import_dialog.h"
#include "gui/prompter.h"
#include "gui/undo_history.h"
#include "mf_identity.h"

#include <QApplication>
#include <QClipboard>
#include <QTextBoundaryFinder>

#include <utility>

using namespace Qt::StringLiterals;

namespace mf::gui {

namespace {

QString qv(std::string_view s) {
    return text::qs(s);
}

// A function-local static is built at first use, so no other static initialiser can meet it
// unbuilt. An empty function stands for the real dialog.
ImportRunner& import_runner() {
    static ImportRunner runner;
    return runner;
}

} // namespace

namespace detail {

// The first line, at most `max` characters (code points), never cut inside
// what a reader sees as one character (an emoji with its modifiers, a letter
// with its marks).
QString first_line(const QString& text, int max) {
    const QString line = text.section(QLatin1Char('\n'), 0, 0);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    // Counts UTF-16 units, as QString positions do, while `points` counts code points. Both
    // advance only by whole graphemes, which keeps the final cut on a boundary.
    qsizetype end = 0;
    int points = 0;
    // toNextBoundary() gives -1 once the line is used up, which ends the loop for an empty line
    // too.
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        int here = 0;
        for (qsizetype i = end; i < next; ++i)
            if (!line.at(i).isLowSurrogate())
                ++here;
        // With max 24 and 23 points taken, a thumbs-up with a skin tone (4 units, 2 code points)
        // would make 25, so the line ends before it at 23. A first grapheme that alone exceeds max
        // leaves an empty result.
        if (points + here > max)
            break;
        points += here;
        end = next;
    }
    return line.left(end);
}

} // namespace detail

ImportRunner set_import_runner(ImportRunner runner) {
    // Moving out leaves the slot valid but unspecified, so the assignment that follows is what
    // gives it a definite value, empty or not.
    ImportRunner previous = std::move(import_runner());
    import_runner() = std::move(runner);
    return previous;
}

std::optional<QString> run_import(QWidget* parent, document::Document& doc) {
    if (import_runner())
        return import_runner()(parent, doc);
    // The dialog accepts only after it has applied the import and saved it, so the caller has
    // nothing left to save.
    ImportDialog dialog(doc, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.result_summary();
}

void import_people(const CommandContext& ctx, const QString& path) {
    document::Document& doc = ctx.doc;
    // An import goes into the user's data: when data.json reads again, the
    // window holds it instead of the blank stand-in.
    if (doc.holds_stand_in()) {
        const BusyCursor busy;
        // Must come before the snapshot below, or the contents read back here would be counted as
        // part of the import. The busy cursor ends with this block, before the dialog opens.
        doc.load();
    }
    // Only what this window held as data.json's content can be put back.
    const std::optional<document::Snapshot> before =
        doc.saving() == document::Saving::Allowed ? std::optional(doc.snapshot()) : std::nullopt;
    const auto summary = path.isEmpty() ? run_import(ctx.parent, doc) : import_file(ctx.parent, doc, path);
    if (!summary)
        return;
    if (before) {
        document::Change change;
        const document::Snapshot now = doc.snapshot();
        // Compares part by part, so an import that touched only people records only "profiles",
        // and undoing it leaves the other parts alone.
        for (const char* key : {"profiles", "groups", "templates", "settings", "history"})
            if (!now.same(*before, key)) {
                change.before[key] = (*before)[key];
                change.after[key] = now[key];
            }
        ctx.undo.record(change, u"取り込み"_s);
    }
    // An empty summary still means that something was imported; only a missing one means the
    // dialog was closed.
    ctx.notify(summary->isEmpty() ? u"取り込みました"_s : *summary, Tone::Ok);
}

namespace {
// A slot of its own: replacing the runner for a given path leaves the one for the plain dialog as
// it was.
FileImportRunner& file_import_runner() {
    static FileImportRunner runner;
    return runner;
}
} // namespace

FileImportRunner set_file_import_runner(FileImportRunner runner) {
    return std::exchange(file_import_runner(), std::move(runner));
}

std::optional<QString> import_file(QWidget* parent, document::Document& doc, const QString& path) {
    if (file_import_runner())
        return file_import_runner()(parent, doc, path);
    ImportDialog dialog(doc, parent);
    // Read before exec(), so the preview is there when the dialog appears. If the file cannot be
    // read, open_path() tells the user and returns, and the dialog still opens with nothing
    // pending, ready for another file.
    dialog.open_path(path);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.result_summary();
}

void export_data(const CommandContext& ctx, ExportFormat format) {
    QWidget* parent = ctx.parent;
    const bool csv = format == ExportFormat::Csv;
    const QString title = csv ? u"CSV に書き出す"_s : u"バックアップを書き出す（まるごと）"_s;
    const QString path = prompter().save_file(
        parent, title,
        dialog_folders::start_path(&ctx.doc, dialog_folders::Kind::Export,
                                   qv(export_data::suggested_filename(csv ? "csv" : "json"))),
        csv ? u"CSV (*.csv)"_s : u"JSON (*.json)"_s);
    if (path.isEmpty())
        return;
    try {
        // Lives inside the try block, so it is gone before the catch below shows its message.
        BusyCursor busy;
        const auto target = platform::to_path(text::us(path));
        // No result is looked at, so a refusal can reach the user only as an exception. It has to
        // stand before the write, which would otherwise replace one of the application's own
        // files.
        export_data::refuse_own_file(target, store::own_files());
        if (ctx.doc.holds_stand_in()) {
            // The blank stand-in never passes for the user's data: data.json
            // is read again, held once it reads, and exported only then.
            ctx.doc.load();
            if (ctx.doc.holds_stand_in())
                throw AccessError(store::last_error().value_or("data.json を読めませんでした。"));
        }
        const document::Snapshot held = ctx.doc.snapshot();
        if (csv)
            export_data::write_csv(target, export_data::export_csv(held));
        else
            export_data::write_json(target, export_data::export_json(held));
    } catch (const std::exception& e) {
        prompter().message(parent, Prompter::Icon::Critical, u"書き出せませんでした"_s, qv(e.what()));
        return;
    }
    // Reached only after a finished write; a cancelled or failed export leaves the remembered
    // folder as it was.
    dialog_folders::remember(&ctx.doc, dialog_folders::Kind::Export, path);
    ctx.notify(csv ? u"書き出しました"_s : u"まるごと書き出しました"_s, Tone::Ok);
}

std::optional<HistoryPick> pick_history(const CommandContext& ctx) {
    QWidget* parent = ctx.parent;
    // The held Document has every entry: copying adds its entry there.
    const Json& history = ctx.doc.history();
    if (history.empty()) {
        ctx.notify(u"まだ履歴がありません（コピーすると残ります）"_s, Tone::Ng);
        return std::nullopt;
    }
    // Pointers into the Document's own array, not copies: the history must not change until the
    // chosen entry has been read out below. Row i of the list is newest_first[i], so with 3
    // entries the first row is array index 2.
    std::vector<const Json*> newest_first;
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        newest_first.push_back(&*it);
    QStringList lines;
    for (std::size_t i = 0; i < newest_first.size(); ++i) {
        const Json& e = *newest_first[i];
        QString at = qv(text::text_of(e.value("at", Json(""))));
        // An ISO date and time to the second takes 19 characters (10 + 1 + 8), so left(19) below
        // drops fractions and a zone after it.
        at.replace(QLatin1Char('T'), QLatin1Char(' '));
        // A missing or non-integer count is listed as 0, but the pick returned at the end carries
        // no count in that case.
        const long long count =
            e.contains("count") && e["count"].is_number_integer() ? e["count"].get<long long>() : 0;
        // Trimmed for the list only, so that leading blank lines do not leave the row empty; the
        // text handed back is untrimmed.
        const QString body = e.contains("text") && e["text"].is_string()
                                 ? qv(text::trim(e["text"].get<std::string>()))
                                 : QString();
        const bool truncated = e.contains("truncated") && e["truncated"] == true;
        // The last arg() fills both places in one call, so a "%5" written in the user's text stays
        // as it is instead of taking the suffix.
        lines << u"%1) %2  %3人  %4%5"_s.arg(i + 1)
                     .arg(at.left(19))
                     .arg(count)
                     .arg(detail::first_line(body, 24),
                          truncated ? u"（長すぎたため途中まで）"_s : QString());
    }
    const auto chosen = prompter().get_item(parent, u"作った概要欄の履歴"_s,
                                            u"選ぶと下の欄に出します（そのままコピーできます）:"_s, lines, 0);
    if (!chosen || *chosen < 0 || *chosen >= lines.size())
        return std::nullopt;
    const Json& entry = *newest_first[static_cast<std::size_t>(*chosen)];
    const QString whole = entry.contains("text") && entry["text"].is_string()
                              ? qv(entry["text"].get<std::string>())
                              : QString();
    const std::optional<long long> count = entry.contains("count") && entry["count"].is_number_integer()
                                               ? std::optional<long long>(entry["count"].get<long long>())
                                               : std::nullopt;
    return HistoryPick{whole, count};
}

std::optional<HistoryPick> bring_back_history(const CommandContext& ctx) {
    auto picked = pick_history(ctx);
    if (!picked)
        return std::nullopt;
    QApplication::clipboard()->setText(picked->text);
    ctx.notify(u"履歴から出しました（コピー済み）"_s, Tone::Ok);
    return picked;
}

void reload(const CommandContext& ctx) {
    // Taken before load() replaces the contents, as the comparison below needs the old state.
    const document::Snapshot before = ctx.doc.snapshot();
    {
        const BusyCursor busy;
        ctx.doc.load();
    }
    // Steps made on other contents would put back what is not there.
    if (!ctx.doc.snapshot().equals(before))
        ctx.undo.clear();
    // Checked after the undo steps are dealt with, because the return here would otherwise skip
    // that when a failed read changed the contents.
    if (const auto error = store::last_error()) {
        ctx.notify(u"まだ読み込めていません"_s, Tone::Ng);
        prompter().message(ctx.parent, Prompter::Icon::Warning, u"データの読み込み"_s, qv(*error));
        return;
    }
    ctx.notify(u"読み込み直しました（%1 件）"_s.arg(ctx.doc.profiles().size()), Tone::Ok);
}

void clear_history(const CommandContext& ctx) {
    QWidget* parent = ctx.parent;
    document::Document& doc = ctx.doc;
    const Json& history = doc.history();
    if (history.empty()) {
        ctx.notify(u"履歴はもうありません"_s, Tone::Info);
        return;
    }
    if (!prompter().question(
            parent, u"履歴を消す"_s,
            u"作った概要欄の履歴 %1 件を全部消しますか？\n（登録した人・組み合わせ・書式は消えません）"_s.arg(
                history.size())))
        return;
    // save() writes what the Document holds, so the clearing comes first, and the returned Change
    // is kept to put the entries back if saving throws.
    const document::Change cleared = doc.clear_history();
    try {
        const BusyCursor busy;
        doc.save();
    } catch (const std::exception& e) {
        doc.apply(cleared.inverse()); // nothing else changes
        prompter().message(parent, Prompter::Icon::Critical, u"消せませんでした"_s, qv(e.what()));
        return;
    }
    ctx.notify(u"履歴を消しました"_s, Tone::Ok);
}

void open_data_dir(QWidget* parent) {
    const QString folder = qv(platform::path_text(store::app_dir()));
    if (prompter().open_folder(folder))
        return;
    // No file manager answered (a bare desktop, say): the path itself, to
    // open by hand.
    prompter().show_path(parent, u"データの場所"_s,
                         u"フォルダーを開けませんでした。データはこのフォルダーにあります:"_s, folder);
}

void show_help(QWidget* parent) {
    // Adjacent literals join into one string, so the single suffix at the end covers them all. The
    // shortcuts are typed out by hand: a key changed elsewhere must be changed here too.
    const QString text = u"① 左の欄に相手の名前とリンクを入れて「保存 / 更新」。\n"
                         u"② 右上の検索に名前かニックネームを入れる。\n"
                         u"\u3000 ニックネームを打って Enter を押すと、その人が自動で選ばれます。\n"
                         u"③ 選んだ人は下の「選択済み」に並びます。ドラッグで順番を変えられます。\n"
                         u"④ 下に概要欄ができるので「テキストをコピー」（Ctrl+Shift+C）。\n"
                         u"\n"
                         u"・毎回同じ面子なら「いまの選択を保存」で組み合わせを覚えられます。\n"
                         u"・概要欄の書き方は「書式を編集」で変えられます。\n"
                         u"・バックアップは ファイル →「バックアップを書き出す（まるごと）」。\n"
                         u"\u3000 戻すときは ファイル →「取り込む（バックアップから戻す）」。\n"
                         u"\n"
                         u"キーボード:\n"
                         u"・Ctrl+F 検索の欄へ　・Esc 検索を消す　・Ctrl+S 左の欄を保存\n"
                         u"・Ctrl+Shift+C コピー　・Ctrl+Z 元に戻す　・Ctrl+Shift+Z やり直す\n"
                         u"・Ctrl+I 取り込む　・F5 読み込み直す　・Ctrl+H 履歴"_s;
    prompter().message(parent, Prompter::Icon::Information, u"使い方"_s, text);
}

void show_about(QWidget* parent) {
    // The data path is asked for on each call, so the box names the place in use when it opens.
    const QString text = qv(identity::APP_NAME) + u" "_s + qv(identity::MODEL) + u"  v"_s +
                         qv(identity::VERSION) + u"\n\n"_s +
                         u"オフラインで動きます。データはこのアプリの隣に保存されます。\n"_s +
                         qv(platform::path_text(store::data_path())) + u"\n\n"_s + u"使っている部品:\n"_s +
                         u"  Qt — LGPLv3\n"_s + u"詳しくは同梱の THIRD-PARTY.txt をご覧ください。"_s;
    prompter().message(parent, Prompter::Icon::Information, u"バージョン情報"_s, text);
}

} // namespace mf::gui
