// Template commands of the main window: remembering the chosen template,
// opening the editor from "書式を編集", and storing what it returns.
#include "base/text.h"
#include "core/model.h"
#include "core/store.h"
#include "gui/app_gui.h"
#include "gui/prompter.h"
#include "mf_config.h"

#include <QComboBox>
#include <QPushButton>

#if MF_WITH_TEMPLATE_EDITOR && MF_WITH_TEXT_GENERATION
#include "gui/features/template_dialog.h"
#endif

using namespace Qt::StringLiterals;

namespace mf::gui {

namespace {

const QString SIMPLE_EDITOR_LABEL = u"1人ぶんの書き方です。{ } の中が空の人は、その行ごと消えます。\n\n"
                                    u"  {fullName} 名前 / {nickname} 呼び名 / {platform} サイト名\n"
                                    u"  {streamUrl} 配信URL / {xUrl} X / {links} その他リンク\n"
                                    u"  {index} 並び順の番号\n\n"
                                    u"末尾の空行が「人と人のあいだの余白」になります。"_s;

} // namespace

std::optional<Json> MainWindow::simple_template_editor(const Json& tmpl) {
    std::string block;
    if (tmpl.is_object())
        if (const auto it = tmpl.find("block"); it != tmpl.end() && it->is_string())
            block = it->get<std::string>();
    if (block.empty())
        block = std::string(model::STANDARD_BLOCK);
    const auto answer =
        prompter().get_multiline_text(this, u"概要欄の書式"_s, SIMPLE_EDITOR_LABEL, text::qs(block));
    if (!answer)
        return std::nullopt;
    return doc.edited_copy(tmpl, text::us(*answer));
}

// The editor dialog when this build has it, else the simple editor.
std::optional<Json> MainWindow::run_template_editor(const Json& tmpl) {
#if MF_WITH_TEMPLATE_EDITOR && MF_WITH_TEXT_GENERATION
    Json result = template_dialog::edit_template(this, tmpl, selected_profiles(), user_templates());
    if (result.is_null() || (result.is_object() && result.empty()))
        return std::nullopt;
    return result;
#else
    return simple_template_editor(tmpl);
#endif
}

void MainWindow::edit_template() {
    const Json current = active_template();
    if (const auto result = run_template_editor(current))
        store_template(*result);
}

void MainWindow::store_template(const Json& result) {
    doc.store_template(result);
    if (!persist())
        return;
    // Held as saved: the stored form of each template (what normalising
    // leaves of it) is what the chooser and the next save see.
    load_doc();
    refresh_templates();
    notify(u"書式を保存しました"_s, u"ok"_s);
}

void MainWindow::template_changed() {
    const QString id = cmb_template->currentData().toString();
    if (!id.isEmpty()) {
        doc.set_active_template(text::us(id));
        persist();
    }
    render_output();
}

} // namespace mf::gui
