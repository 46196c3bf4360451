#pragma once

#include "app/model/Ink.h"

class QString;

namespace quillmark::RedactStyle {

inline constexpr Ink defaultCustomColor = Ink::black;
// Points by which a redaction rectangle is grown for drawing and hit-testing.
inline constexpr double edgeOutset = 1;

inline constexpr double defaultPatternSize = 0.5;
// 0...1; not finite gives 0.5.
double clampedPatternSize(double size);

inline constexpr double defaultTextSize = 1;
inline constexpr double minimumTextSize = 0.15;
inline constexpr double maximumTextSize = 1.5;
// minimumTextSize...maximumTextSize; not finite gives 1.
double clampedTextSize(double size);

// The label's scale in percent at the minimum text size.
inline constexpr double minimumLabelPercent = 12;

inline constexpr char defaultLabelText[] = "Redacted";
// In user-perceived characters (grapheme clusters).
inline constexpr int maximumLabelLength = 128;

// The first 128 characters, with every control character (Cc, Cf) replaced by
// one space. Not trimmed; may be empty.
QString sanitizedLabelText(const QString& text);

}  // namespace quillmark::RedactStyle
