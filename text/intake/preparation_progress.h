#pragma once
// What a long intake step reports while it works. The window code shows it as
// the preparation window; tvxtool and the tests may pass none.

#include <cstdint>

namespace tvx::intake {

class PreparationProgress {
public:
    virtual ~PreparationProgress() = default;
    virtual void showPreparation() = 0;
    // Called when the whole percentage of position/maximum changes, and once
    // at the start with position 0.
    virtual void setPreparationProgress(std::int64_t position, std::int64_t maximum) = 0;
    virtual void closePreparation() = 0;
};

} // namespace tvx::intake
