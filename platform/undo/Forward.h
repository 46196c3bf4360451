#pragma once

namespace quillmark {

class UndoManager;

}  // namespace quillmark
