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

std::string id_text(const Json& t) {
    if (!t.is_object())
        return {};
    const auto it = t.find("id");
    return it == t.end() ? std::string() : text::text_of(*it);
}

model::IdSet ids_of(const Json& list) {
    model::IdSet ids;
    if (list.is_array())
        for (const Json& t : list)
            if (const std::string id = id_text(t); !id.empty())
                ids.insert(id);
    return ids;
}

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
    Json copy = tmpl.is_object() ? tmpl : Json::object();
    copy["block"] = text::us(*answer);
    if (id_text(copy).starts_with("builtin.")) {
        copy["id"] = model::new_id(ids_of(all_templates()), "t");
        std::string name = copy.contains("name") ? text::text_of(copy["name"]) : std::string();
        copy["name"] = (name.empty() ? std::string("書式") : name) + "（自分用）";
    }
    return copy;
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

Json MainWindow::_merge_bundle(const Json& bundle, const Json& edited) {
    Json result = Json::array();
    model::IdSet taken;
    const std::string edited_id = id_text(edited);
    if (bundle.is_array()) {
        for (const Json& entry : bundle) {
            if (!entry.is_object())
                continue;
            Json copy = entry;
            copy.erase("_templates");
            if (!edited_id.empty() && id_text(copy) == edited_id)
                copy = edited;
            std::string id = id_text(copy);
            if (id.empty() || taken.count(id)) {
                id = model::new_id(taken, "t");
                copy["id"] = id;
            }
            taken.insert(id);
            result.push_back(std::move(copy));
        }
    }
    if (!edited_id.empty() && !taken.count(edited_id) && !edited_id.starts_with("builtin."))
        result.push_back(edited);
    return result;
}

void MainWindow::store_template(const Json& result) {
    Json tmpl = result.is_object() ? result : Json::object();
    std::optional<Json> bundle;
    if (const auto it = tmpl.find("_templates"); it != tmpl.end()) {
        bundle = *it;
        tmpl.erase(it);
    }
    if (id_text(tmpl).empty())
        tmpl["id"] = model::new_id(ids_of(all_templates()), "t");
    const std::string id = id_text(tmpl);

    Json list = Json::array();
    if (bundle) {
        list = _merge_bundle(*bundle, tmpl);
    } else {
        if (doc.contains("templates") && doc["templates"].is_array())
            for (const Json& t : doc["templates"])
                if (id_text(t) != id)
                    list.push_back(t);
        list.push_back(tmpl);
    }
    doc["templates"] = list;
    settings()["activeTemplateId"] = id;
    if (!persist())
        return;
    {
        BusyCursor busy;
        adopt_loaded(store::load_doc());
    }
    refresh_templates();
    notify(u"書式を保存しました"_s, u"ok"_s);
}

void MainWindow::template_changed() {
    const QString id = cmb_template->currentData().toString();
    if (!id.isEmpty()) {
        settings()["activeTemplateId"] = text::us(id);
        persist();
    }
    render_output();
}

} // namespace mf::gui
