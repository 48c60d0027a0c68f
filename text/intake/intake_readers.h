#pragma once
// The intake module's entries, as the module's code gives them: TvxIntake.so
// hands them out, a program that links the readers in may use them directly
// (useLinkedIntakeModule).

#include "text/intake/intake_module.h"

namespace tvx::intake {

const IntakeModuleEntries* linkedIntakeReaders();

} // namespace tvx::intake
