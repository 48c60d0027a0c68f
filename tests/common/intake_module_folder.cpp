// Linked into test programs (tvx_with_intake_module): the intake module is
// loaded from the build's program folder, which the test wrapper names.

#include "text/intake/intake_module.h"

#include <QtGlobal>

namespace {

[[maybe_unused]] const bool folderSet = [] {
    tvx::intake::setIntakeModuleFolder(qEnvironmentVariable("TVX_PROGRAM_DIR"));
    return true;
}();

} // namespace
