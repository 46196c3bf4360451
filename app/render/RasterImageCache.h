#pragma once

// A locked least-recently-used cache of device-pixel bitmaps, bounded by
// bytes and entries, with a frame counter: what the current and the previous
// canvas frame used is spared when room is reserved, so a frame that needs
// more than the budget falls back to direct drawing instead of thrashing.
//
// An entry derived from a document image remembers that image by its serial
// (never by an address, which a later image may reuse): a lookup must
// present the same serial to find it.

#include <QImage>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quillmark {

class RasterImageCache {
 public:
  RasterImageCache(std::int64_t byteLimit, int countLimit);
  RasterImageCache(const RasterImageCache&) = delete;
  RasterImageCache& operator=(const RasterImageCache&) = delete;

  // The process-wide instances, made on first use.
  // Cached layers and watermark tiles: 32 MiB, 128 entries.
  static RasterImageCache& shared();
  // Redaction previews: 64 MiB, 4 entries.
  static RasterImageCache& redactionPreviews();
  // Banner texture tiles: 8 MiB, 32 entries.
  static RasterImageCache& bannerTextures();
  // Banner symbol tiles: 8 MiB, 64 entries.
  static RasterImageCache& bannerSymbols();
  // Lines of tiled watermarks: 16 MiB, 16 entries.
  static RasterImageCache& watermarkLines();

  // The image under `key`. An entry stored with a source serial is found only
  // when the same serial is given; one stored without is found with any. A
  // hit marks the entry as used in the current frame and most recent.
  std::optional<QImage> image(const std::string& key,
                              std::optional<std::uint64_t> sourceSerial = std::nullopt);
  // Whether an entry of `cost` bytes may be inserted now. Over the budget,
  // entries not used in the current or the previous frame are evicted first.
  bool reserve(std::int64_t cost);
  // Stores `image` (replacing what `key` held), evicting from the least
  // recently used whatever frame it belongs to. An image costing more than
  // the byte limit is not stored.
  void insert(QImage image, const std::string& key,
              std::optional<std::uint64_t> sourceSerial = std::nullopt);
  void beginFrame();
  // Drops every entry, for when nothing is drawn for a while.
  void removeAll();
  // removeAll() on each process-wide instance.
  static void removeAllShared();

  // Bytes per row × height.
  static std::int64_t cost(const QImage& image);

  std::int64_t byteLimit() const { return m_byteLimit; }
  int countLimit() const { return m_countLimit; }
  std::int64_t bytes() const;
  int count() const;
  std::int64_t frame() const;
  bool contains(const std::string& key) const;

 private:
  struct Entry {
    QImage image;
    std::optional<std::uint64_t> sourceSerial;
    std::int64_t frame = 0;
    std::int64_t cost = 0;
    std::list<std::string>::iterator position;
  };

  void removeLocked(std::unordered_map<std::string, Entry>::iterator entry);

  const std::int64_t m_byteLimit;
  const int m_countLimit;
  mutable std::mutex m_lock;
  std::unordered_map<std::string, Entry> m_values;
  // Least recently used first.
  std::list<std::string> m_order;
  std::int64_t m_bytes = 0;
  std::int64_t m_frame = 0;
};

}  // namespace quillmark
