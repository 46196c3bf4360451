/*
 * Names the capture types for headers that need them only by pointer or reference, sparing the
 * full includes; the enum's fixed int base makes it usable by value.
 */
#pragma once

namespace quillmark {

struct AreaCaptureSnapshot;
class AccessibilityDisplayOptions;
class CaptureBackend;
enum class CaptureError : int;
struct CaptureFailure;
struct CaptureMode;
class CaptureService;
struct CapturedImage;
struct DisplayCaptureRequest;
class ScreenList;
struct ScreenDescription;
class SelectionController;
class SelectionHUD;
class SelectionView;
class SelectionWindow;
struct ShareableContent;
struct WindowCaptureRequest;
struct WindowListEntry;
class X11CaptureBackend;

}  // namespace quillmark
