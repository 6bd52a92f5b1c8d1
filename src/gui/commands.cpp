#include "gui/commands.h"

#include "base/text.h"
#include "core/model.h"
#include "core/selection.h"
#include "core/store.h"
#include "gui/busy_cursor.h"
#include "gui/prompter.h"
#include "gui/save_watch.h"
#include "gui/template_commands.h"
#include "gui/undo_history.h"

#include <QApplication>
#include <QClipboard>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui::commands {

using text::qs;
using text::us;

namespace {

const QString READONLY_TEXT = u"起動したときに data.json を読めなかったため、うっかり\n"
                              u"上書きして消してしまわないように保存を止めています。\n\n"
                              u"・このアプリを二重に起動していませんか？\n"
                              u"・OneDrive の同期やウイルス対策ソフトが終わるのを待ってください。\n\n"
                              u"そのあと ファイル →「データをもう一度読み込む」(F5) を押すと再開できます。"_s;

// False, with the reason shown, while the held Document may not be saved.
bool may_save(const CommandContext& ctx) {
    if (ctx.doc.saving() == document::Saving::Allowed)
        return true;
    // A run without the single-instance lock says why in its own words.
    const auto held = store::held_read_only();
    prompter().message(ctx.parent, Prompter::Icon::Warning, u"いまは保存できません"_s,
                       held && !store::is_readonly() ? qs(*held) : READONLY_TEXT);
    return false;
}

QString name_of(const Json& record) {
    return qs(text::field_text(record, "name"));
}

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

// Two people of the same name are told apart by the card's summary, when
// it says more than "-".
QString delete_question(const Json& profile) {
    const std::string summary = model::summary_line(profile);
    return u"「%1」を削除しますか？\n%2\nあとで 編集 →「元に戻す」(Ctrl+Z) で取り消せます。"_s.arg(
        qs(model::display_name(profile)), summary == "-" ? QString() : qs(summary) + u'\n');
}

// Saves a change the command made. A change whose save is refused (the
// Document may not be saved now) is taken back, so that the window shows
// what data.json holds; one whose write failed stays held, to be tried
// again.
bool persist_change(const CommandContext& ctx, const document::Change& change) {
    if (persist_or_hold(ctx))
        return true;
    ctx.doc.apply(change.inverse());
    return false;
}

// A command's success notice, while its change is on disk: a change held
// after a failed save has been told by the box and the badge instead.
void done(const CommandContext& ctx, const QString& text) {
    if (ctx.doc.written())
        ctx.notify(text, Tone::Ok);
}

enum class Outcome { Written, Held, Failed };

Outcome save_held(const CommandContext& ctx) {
    if (!may_save(ctx))
        return Outcome::Failed;
    SaveProblem problem = SaveProblem::Other;
    QString why;
    try {
        const BusyCursor busy;
        ctx.doc.save();
        if (ctx.saves)
            ctx.saves->written();
        return Outcome::Written;
    } catch (const SaveFailed& e) {
        problem = e.problem;
        why = qs(e.what());
    } catch (const SaveRefused& e) {
        show_save_failure(ctx.parent, qs(e.what()));
        return Outcome::Failed;
    } catch (const std::exception& e) {
        why = qs(e.what());
    }
    if (!ctx.saves) {
        show_save_failure(ctx.parent, why);
        return Outcome::Failed;
    }
    // The first failure is told in a box; while the changes wait to be
    // written, the badge says so and a later failure only in passing.
    if (ctx.saves->failed(problem))
        show_save_failure(ctx.parent, why);
    else
        ctx.notify(u"まだ保存できていません（変更は画面に残っています）"_s, Tone::Ng);
    return Outcome::Held;
}

} // namespace

QString detail::elided_path(const QString& path, int max) {
    if (path.size() <= max)
        return path;
    const int tail = max * 2 / 3;
    QString head = path.left(max - tail - 1);
    QString end = path.right(tail);
    // Never between the halves of a surrogate pair.
    if (!head.isEmpty() && head.back().isHighSurrogate())
        head.chop(1);
    if (!end.isEmpty() && end.front().isLowSurrogate())
        end.remove(0, 1);
    return head + u"…"_s + end;
}

void show_save_failure(QWidget* parent, const QString& why) {
    // The store's words may name the file already: it is named once, and a
    // very long path is cut in its middle so that the box fits the screen.
    const QString path = qs(platform::path_text(store::data_path()));
    const QString shown = detail::elided_path(path);
    QString text = why;
    text.replace(path, shown);
    text = u"データを保存できませんでした。\n\n"_s + text;
    if (!text.contains(u"保存先"_s))
        text += u"\n\n保存先: "_s + shown;
    prompter().message(parent, Prompter::Icon::Critical, u"保存できませんでした"_s, text);
}

bool persist(const CommandContext& ctx) {
    return save_held(ctx) == Outcome::Written;
}

bool persist_or_hold(const CommandContext& ctx) {
    return save_held(ctx) != Outcome::Failed;
}

void persist_later(const CommandContext& ctx) {
    if (!may_save(ctx))
        return;
    try {
        ctx.doc.save_later();
    } catch (const std::exception& e) {
        show_save_failure(ctx.parent, qs(e.what()));
    }
}

// ---- people -------------------------------------------------------------------------

bool save_profile(const CommandContext& ctx, const Json& profile, const QString& editing_id) {
    const auto problems = model::validate(profile);
    if (!problems.empty()) {
        ctx.notify(qs(problems.front()), Tone::Ng);
        QStringList lines;
        for (const auto& s : problems)
            lines << qs(s);
        prompter().message(ctx.parent, Prompter::Icon::Warning, u"保存できません"_s,
                           lines.join(QLatin1Char('\n')));
        return false;
    }
    // Replace while the form edits a saved person; a person who vanished
    // meanwhile (an import or a reload removed them) is saved as new.
    const bool replaces = ctx.doc.write_for(us(editing_id)) == document::ProfileWrite::Replace;
    const std::string over = replaces ? us(editing_id) : std::string();
    if (!replaces) {
        const auto hits = model::duplicate_hits(profile, ctx.doc.profiles());
        if (!hits.empty()) {
            QStringList lines;
            for (std::size_t i = 0; i < hits.size() && i < 5; ++i)
                lines << u"・%1（%2）"_s.arg(qs(model::display_name(*hits[i].other)), qs(hits[i].reason));
            if (!prompter().question(
                    ctx.parent, u"同じ人が登録済みかもしれません"_s,
                    u"似たデータがすでにあります。\n\n%1\n\nそれでも新しく追加しますか？"_s.arg(
                        lines.join(QLatin1Char('\n')))))
                return false;
        }
    }
    // A person whose save is refused is taken back out: the form still holds
    // the fields, and saving again must not meet a new person as a
    // duplicate of itself (nor add it twice).
    const document::ProfileResult written = ctx.doc.put_profile(profile, over);
    if (!persist_change(ctx, written.change))
        return false;
    ctx.undo.record(written.change,
                    (replaces ? u"「%1」の更新"_s : u"「%1」の登録"_s).arg(qs(model::display_name(profile))));
    done(ctx, replaces ? u"更新しました"_s : u"保存しました"_s);
    return true;
}

bool delete_profile(const CommandContext& ctx, const QString& id) {
    const Json* found = model::find(ctx.doc.profiles(), us(id));
    if (!found)
        return false;
    const QString name = qs(model::display_name(*found));
    if (!prompter().question(ctx.parent, u"削除の確認"_s, delete_question(*found)))
        return false;
    const QStringList selected = ctx.selection.ids();
    const document::Change deleted = ctx.doc.delete_profile(us(id));
    if (!persist_change(ctx, deleted))
        return false;
    ctx.selection.drop_missing(ctx.doc);
    ctx.undo.record(deleted, u"「%1」の削除"_s.arg(name), selected);
    done(ctx, u"削除しました"_s);
    return true;
}

// ---- the selection ----------------------------------------------------------------------

bool select_entered(const CommandContext& ctx, const QString& query) {
    const std::string q = us(query);
    if (text::is_blank(q))
        return false;
    const Json found = ctx.doc.enter_targets(q);
    if (found.empty()) {
        ctx.notify(u"ニックネームの完全一致が見つかりませんでした"_s, Tone::Ng);
        return false;
    }
    const int added = ctx.selection.add_profiles(found);
    if (added > 0)
        ctx.notify(u"%1 件を自動選択しました"_s.arg(added), Tone::Ok);
    else
        ctx.notify(u"すでに選ばれています"_s, Tone::Info);
    return true;
}

void select_all(const CommandContext& ctx, const QString& query) {
    const int added = ctx.selection.add_positions(ctx.doc, ctx.doc.select_all_positions(us(query)));
    if (added > 0)
        ctx.notify(u"%1 人を選びました"_s.arg(added), Tone::Info);
    else
        ctx.notify(u"追加はありません"_s, Tone::Info);
}

void deselect_all(const CommandContext& ctx) {
    const QStringList before = ctx.selection.ids();
    ctx.selection.clear();
    ctx.undo.record_selection(before, u"選択の解除"_s);
    ctx.notify(u"選択を解除しました"_s, Tone::Info);
}

void remove_selected(const CommandContext& ctx, const QString& id) {
    if (id.isEmpty()) {
        ctx.notify(u"外したい人を選択済みの一覧で選んでください"_s, Tone::Ng);
        return;
    }
    ctx.selection.set_selected(id, false);
}

void move_selected(const CommandContext& ctx, int from, int to) {
    const QStringList before = ctx.selection.ids();
    if (ctx.selection.move(from, to))
        ctx.undo.record_selection(before, u"選択の並べ替え"_s);
}

// ---- groups ---------------------------------------------------------------------------------

void load_group(const CommandContext& ctx, const QString& id) {
    const auto group = ctx.doc.resolve_group(us(id));
    if (!group)
        return;
    // One change of the selection: the group's people in its order.
    QStringList ids;
    for (const Json& p : group->profiles)
        ids << qs(text::field_text(p, "id"));
    ctx.selection.set_ids(ids);
    QString message = u"「%1」を呼び出しました"_s.arg(qs(group->name));
    if (group->skipped > 0)
        message += u"（消された人 %1 件は飛ばしました）"_s.arg(group->skipped);
    ctx.notify(message, Tone::Ok);
}

std::optional<QString> save_group(const CommandContext& ctx) {
    if (ctx.selection.empty()) {
        ctx.notify(u"先に人を選んでください"_s, Tone::Ng);
        return std::nullopt;
    }
    const std::optional<QString> answer =
        prompter().get_text(ctx.parent, u"組み合わせを保存"_s, u"名前を付けてください（例：木曜コラボ）:"_s);
    if (!answer)
        return std::nullopt;
    const std::string name = text::trim(us(*answer));
    if (name.empty())
        return std::nullopt;
    const bool overwrites = ctx.doc.group_write_for(name) == document::GroupWrite::Replace;
    if (overwrites && !prompter().question(
                          ctx.parent, u"組み合わせの上書き"_s,
                          u"組み合わせ「%1」を上書きしますか？\n（いまの選択の %2 人に置き換わります）"_s.arg(
                              qs(name), QString::number(static_cast<long long>(ctx.selection.size())))))
        return std::nullopt;
    const document::GroupResult saved = ctx.doc.save_group(name, ctx.selection.id_texts());
    if (!persist_change(ctx, saved.change))
        return std::nullopt;
    ctx.undo.record(saved.change,
                    (overwrites ? u"組み合わせ「%1」の上書き"_s : u"組み合わせ「%1」の保存"_s).arg(qs(name)));
    done(ctx, u"組み合わせ「%1」を保存しました"_s.arg(qs(name)));
    return qs(name);
}

void delete_group(const CommandContext& ctx, const QString& id) {
    const Json* group = ctx.doc.find_group(us(id));
    if (!group)
        return;
    const QString name = name_of(*group);
    if (!prompter().question(ctx.parent, u"削除の確認"_s,
                             u"組み合わせ「%1」を削除しますか？\n（登録した人は消えません）\n\n"
                             u"あとで 編集 →「元に戻す」(Ctrl+Z) で取り消せます。"_s.arg(name)))
        return;
    const document::Change deleted = ctx.doc.delete_group(us(id));
    if (!persist_change(ctx, deleted))
        return;
    ctx.undo.record(deleted, u"組み合わせ「%1」の削除"_s.arg(name));
    done(ctx, u"組み合わせを削除しました"_s);
}

// ---- settings, templates, the output ----------------------------------------------------

void choose_sort(const CommandContext& ctx, document::SortOrder order) {
    if (ctx.doc.set_sort_order(order).empty())
        return;
    persist_later(ctx); // a refusal has been shown; the list follows the choice anyway
}

void choose_template(const CommandContext& ctx, const QString& id) {
    if (id.isEmpty())
        return;
    // Written in the store's thread: with many people a whole save would
    // hold up the window that should show the new text.
    if (ctx.doc.set_active_template(us(id)).empty())
        return;
    persist_later(ctx);
}

void edit_template(const CommandContext& ctx, const Json& tmpl) {
    const Json people = ctx.doc.selected_profiles(ctx.selection.id_texts());
    if (const auto result = run_template_editor(ctx.parent, ctx.doc, tmpl, people))
        store_template(ctx, *result);
}

void store_template(const CommandContext& ctx, const Json& result) {
    const document::Change stored = ctx.doc.store_template(result);
    if (!persist_change(ctx, stored))
        return;
    ctx.undo.record(stored, template_step(stored, result));
    done(ctx, u"書式を保存しました"_s);
}

void copy_output(const CommandContext& ctx, const QString& shown, long long people) {
    const std::string text = us(shown);
    if (text::is_blank(text)) {
        ctx.notify(u"コピーする内容がありません"_s, Tone::Ng);
        return;
    }
    QApplication::clipboard()->setText(shown);
    // The entry goes into the held Document, which is saved as a whole in
    // the store's thread; an entry that cannot be written is taken back out
    // again. The text is on the clipboard either way: a history entry is not
    // worth a message. A failure is told only when more than the entry was
    // waiting to be written (a setting whose own save this one took over).
    document::Document& doc = ctx.doc;
    const bool only_the_entry = doc.written();
    const document::Change entry = doc.add_history(text, people);
    if (!entry.empty()) {
        bool handed = false;
        if (doc.saving() == document::Saving::Allowed) {
            try {
                doc.save_later([&doc, entry, only_the_entry] {
                    if (doc.history() == member(entry.after, "history")) // no newer entry since
                        doc.apply(entry.inverse());
                    return only_the_entry;
                });
                handed = true;
            } catch (const std::exception&) {
                // Refused: the entry is taken back out below, nothing to tell.
            }
        }
        if (!handed)
            doc.apply(entry.inverse());
    }
    ctx.notify(u"コピーしました"_s, Tone::Ok);
}

} // namespace mf::gui::commands
