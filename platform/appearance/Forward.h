#pragma once

namespace quillmark {

enum class Appearance : int;
class AppearanceManager;
class AppearanceChangeEvent;
class DrawingAppearanceScope;
struct DynamicColor;
class AccessibilityOptions;
struct AccessibilityOptionValues;

}  // namespace quillmark
