#pragma once

// export_document: flattened PNG or JPEG images returned inline, put on the
// clipboard or written into the approved export folder, and the editor's own
// Copy and Copy + Close run on the assistant's behalf. Every destination that
// changes something outside the application is bracketed by a journal intent
// and a receipt, so that a lost answer can be recovered.

#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/model/CaptureSnapshot.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string>

namespace quillmark {

// The largest encoded image returned inside a response.
inline constexpr std::size_t maximumInlineExportBytes = 20'971'520;

struct ExportEncoding {
  bool jpeg = false;
  double quality = 0.9;
  double scale = 1;
  bool padding = false;
  bool removeMetadata = true;
  // Only an inline export carries its bytes as an image.
  bool inlineImage = false;
  std::string mimeType = "image/png";
};

struct EncodedExport {
  QByteArray bytes;
  double width = 0;
  double height = 0;
  std::string sha256;
  std::optional<AutomationImage> image;
};

// Full-resolution render, its PNG, then the export encoding of that PNG.
// Throws CancellationError or AutomationFailure for a render or encoding
// failure. Any thread.
EncodedExport encodeExport(const CaptureSnapshot& snapshot, const ExportEncoding& encoding,
                           const CancellationToken& cancellation);

// "Quillmark-" and 12 hexadecimal digits derived from the grant and the key,
// so that one key under one grant always names the same file.
std::string defaultExportName(const Uuid& grant, const std::string& key, const std::string& extension);

// The check that runs right before the native workflow touches anything.
void verifyFinish(const AutomationWorkspace& workspace, const Uuid& grant,
                  const AutomationWorkspace::Document& document, const std::string& expectedVersion,
                  const CancellationToken& token);

Task<AutomationToolResult> finishNatively(AutomationWorkspace& workspace,
                                          AutomationValue::Object arguments, Uuid grant,
                                          CancellationToken token);
Task<AutomationToolResult> exportDocument(AutomationWorkspace& workspace,
                                          AutomationValue::Object arguments, Uuid grant,
                                          CancellationToken token);

void installExportTools(AutomationWorkspace& workspace);

}  // namespace quillmark
