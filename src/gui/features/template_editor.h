/*
 * Registers a callback that runs the modal editor and turns its empty-map cancel into nullopt, so
 * an empty template never reaches the caller as a result.
 */
#pragma once
// Puts the template editor behind the window's "書式を編集".
#include "gui/features/template_dialog.h"
#include "gui/template_commands.h"

namespace mf::gui::template_dialog {

inline void install_template_editor() {
    set_template_editor([](QWidget* parent, const Json& tmpl, const Json& profiles,
                           const Json& user_templates) -> std::optional<Json> {
        Json result = edit_template(parent, tmpl, profiles, user_templates);
        // Null counts as a cancel too; a map with even one key passes.
        if (result.is_null() || (result.is_object() && result.empty()))
            return std::nullopt; // cancelled
        return result;
    });
}

} // namespace mf::gui::template_dialog
