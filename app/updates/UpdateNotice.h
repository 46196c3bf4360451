#pragma once

#include <QString>

namespace quillmark {

// The update on offer.
struct UpdateNotice {
  // Shown to the user.
  QString version;
  // Identifies the update for dismissal.
  QString build;
  // Downloaded and waiting for a restart; otherwise only available.
  bool ready = false;

  bool operator==(const UpdateNotice&) const = default;
};

}  // namespace quillmark
