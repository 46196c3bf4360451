#pragma once

namespace quillmark {

struct Notification;
class NotificationCenter;

}  // namespace quillmark
