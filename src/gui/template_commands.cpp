/*
 * Decides which template editor opens and passes its result back without storing it. One
 * process-wide runner holds the installed editor; while it is empty, the simple text box is used.
 */
#include "gui/template_commands.h"

#include "base/text.h"
#include "core/document.h"
#include "core/model.h"
#include "gui/prompter.h"

#include <QString>

#include <string>

using namespace Qt::StringLiterals;

namespace mf::gui {

namespace {

const QString SIMPLE_EDITOR_LABEL = u"1人ぶんの書き方です。{ } の中が空の人は、その行ごと消えます。\n\n"
                                    u"  {fullName} 名前 / {nickname} 呼び名 / {platform} サイト名\n"
                                    u"  {streamUrl} 配信URL / {xUrl} X / {links} その他リンク\n"
                                    u"  {index} 並び順の番号\n\n"
                                    u"末尾の空行が「人と人のあいだの余白」になります。"_s;

// A static inside the function is built on first use, so installing an editor during start-up does
// not depend on the order in which files are initialised.
TemplateEditorRunner& editor() {
    static TemplateEditorRunner runner;
    return runner;
}

} // namespace

// The caller can pass the returned runner back in later to undo its own installation.
TemplateEditorRunner set_template_editor(TemplateEditorRunner runner) {
    TemplateEditorRunner previous = std::move(editor());
    editor() = std::move(runner);
    return previous;
}

std::optional<Json> simple_template_editor(QWidget* parent, const document::Document& doc, const Json& tmpl) {
    std::string block;
    if (tmpl.is_object())
        if (const auto it = tmpl.find("block"); it != tmpl.end() && it->is_string())
            block = it->get<std::string>();
    // A template that is no object, or whose block is absent, not a string or empty, starts from
    // the standard block.
    if (block.empty())
        block = std::string(model::STANDARD_BLOCK);
    const auto answer =
        prompter().get_multiline_text(parent, u"概要欄の書式"_s, SIMPLE_EDITOR_LABEL, text::qs(block));
    if (!answer)
        return std::nullopt;
    // Only cancelling gives nullopt; a text box left empty still goes on as an edit.
    return doc.edited_copy(tmpl, text::us(*answer));
}

std::optional<Json> run_template_editor(QWidget* parent, const document::Document& doc, const Json& tmpl,
                                        const Json& profiles) {
    if (editor())
        return editor()(parent, tmpl, profiles, doc.user_templates());
    return simple_template_editor(parent, doc, tmpl);
}

} // namespace mf::gui
