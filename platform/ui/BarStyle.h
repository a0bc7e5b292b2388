#pragma once
namespace ui {

// The platform's raw values.
enum class BarStyle : long { Default = 0, Black = 1 };

}  // namespace ui
