// Which text-generation components this build holds. The only place in the
// core that names them; everything else goes through the facade's tables.
#include "core/model.h"
#include "mf_config.h"

#if MF_WITH_TEXT_GENERATION
#include "features/platforms/platforms.h"
#include "features/template/template.h"
#endif

namespace mf::model {

#if MF_WITH_TEXT_GENERATION
const Component* builtin_template_component() {
    return &tpl::component();
}
const Component* builtin_platform_component() {
    return &platforms::component();
}
#else
const Component* builtin_template_component() {
    return nullptr;
}
const Component* builtin_platform_component() {
    return nullptr;
}
#endif

} // namespace mf::model
