#pragma once

namespace quillmark {

class UserDefaults;

}  // namespace quillmark
