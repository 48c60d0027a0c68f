// TvxIntake.so: the intake module (text/intake/intake_module.h). Its only
// exported symbol is the entry below.

#include "text/intake/intake_readers.h"

extern "C" __attribute__((visibility("default"))) const tvx::intake::IntakeModuleEntries*
tvxIntakeEntries() {
    return tvx::intake::linkedIntakeReaders();
}
