#pragma once

namespace kt9 {

// The snapshot's two members that are neither a value signal nor an alarm.
inline constexpr const char* kAlertArrayKey = "AlertArray";
inline constexpr const char* kStampKey = "更新时间";

}  // namespace kt9
