#pragma once
// The scale of the speed controls: the settings dialog's speed bar and the
// reader's speed selector. Position p (0 to SpeedScaleMax) stands for
// SpeedDelay SpeedScaleMax - p, so that faster lies to the right.

namespace tvx {

inline constexpr int SpeedScaleMax = 401;

constexpr int speedDelayOfScale(int position) {
    return SpeedScaleMax - position;
}
constexpr int scaleOfSpeedDelay(int speedDelay) {
    return SpeedScaleMax - speedDelay;
}

} // namespace tvx
