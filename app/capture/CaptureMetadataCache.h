#pragma once

// Content read for one display layout, reused while the layout stays the same.
// Every invalidation starts a new generation; a load that finds the
// generation changed when it returns was read for an outdated layout and
// fails instead of being stored. Main thread only.

#include "app/capture/AreaCaptureSnapshot.h"
#include "app/capture/CaptureError.h"
#include "platform/base/Expected.h"
#include "platform/tasks/Task.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillmark {

template <typename Value>
class CaptureMetadataCache {
 public:
  using Layout = std::vector<AreaCaptureSnapshot::Display>;
  using Loader = std::function<Task<Expected<Value, CaptureFailure>>()>;
  using RefreshTest = std::function<bool(const Value&)>;

  const std::optional<Value>& value() const { return m_value; }
  const std::optional<Layout>& layout() const { return m_layout; }
  std::int64_t generation() const { return m_generation; }

  void invalidate() {
    m_value.reset();
    m_layout.reset();
    ++m_generation;
  }

  void store(Value value, Layout layout) {
    m_value = std::move(value);
    m_layout = std::move(layout);
  }

  Task<Expected<Value, CaptureFailure>> load(bool forceRefresh, Layout layout,
                                             RefreshTest needsRefresh, Loader loader) {
    if (!forceRefresh && m_layout && *m_layout == layout && m_value &&
        !(needsRefresh && needsRefresh(*m_value))) {
      // A copy: QCoro moves from what co_return names.
      co_return Expected<Value, CaptureFailure>(*m_value);
    }
    const std::int64_t started = m_generation;
    Expected<Value, CaptureFailure> loaded = co_await loader();
    if (!loaded) {
      invalidate();
      co_return unexpected(std::move(loaded).error());
    }
    if (m_generation != started) {
      invalidate();
      co_return unexpected(CaptureFailure(CaptureError::display));
    }
    store(*loaded, std::move(layout));
    co_return std::move(loaded);
  }

 private:
  std::optional<Value> m_value;
  std::optional<Layout> m_layout;
  std::int64_t m_generation = 0;
};

}  // namespace quillmark
