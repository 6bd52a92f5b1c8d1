#pragma once
// The template command behind "書式を編集": the editor installed from the
// program (the full template editor when the build has it), else the simple
// editor, a multi-line text box for the block.
#include "base/json.h"

#include <functional>
#include <optional>

class QWidget;

namespace mf::document {
class Document;
}

namespace mf::gui {

// Opens an editor over `tmpl` with the selected people (`profiles`, in
// selection order) and the user's templates; what to store, or nothing when
// it was cancelled.
using TemplateEditorRunner = std::function<std::optional<Json>(
    QWidget* parent, const Json& tmpl, const Json& profiles, const Json& user_templates)>;
// Empty restores the simple editor; returns the previous one.
TemplateEditorRunner set_template_editor(TemplateEditorRunner runner);

// The simple editor: the block in a text box; a built-in comes back as the
// user's own copy.
std::optional<Json> simple_template_editor(QWidget* parent, const document::Document& doc, const Json& tmpl);

// The installed editor, or the simple one.
std::optional<Json> run_template_editor(QWidget* parent, const document::Document& doc, const Json& tmpl,
                                        const Json& profiles);

} // namespace mf::gui
