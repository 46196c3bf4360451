#include "app/editor/import/PDFPageBox.h"

#include <QRectF>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace quillmark::PDFPageBox {

namespace {

// Guards against hostile files: nesting, decompressed object streams and the
// page tree's size are bounded.
constexpr int kMaximumDepth = 32;
constexpr qsizetype kMaximumInflatedBytes = 64 * 1024 * 1024;
constexpr int kMaximumPages = 1'000'000;

struct Value {
  enum class Kind { none, number, name, other, array, dictionary, reference };
  Kind kind = Kind::none;
  double number = 0;
  QByteArray name;
  // An array's items, or a dictionary's values beside their keys.
  std::vector<Value> items;
  std::vector<QByteArray> keys;
  int object = 0;

  const Value* find(const QByteArray& key) const;
};

const Value* Value::find(const QByteArray& key) const {
  for (std::size_t index = 0; index < keys.size(); ++index) {
    if (keys[index] == key) return &items[index];
  }
  return nullptr;
}

bool isWhitespace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}
bool isDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads PDF objects from a span of bytes.
class Reader {
 public:
  // Reads no further than `end` (the whole buffer when negative), so that
  // a damaged object costs no more than its own bytes.
  Reader(const QByteArray& bytes, qsizetype position, qsizetype end = -1)
      : m_bytes(bytes),
        m_position(position),
        m_end(end < 0 ? bytes.size() : std::min(end, bytes.size())) {}

  qsizetype position() const { return m_position; }

  void skipSpace() {
    while (m_position < m_end) {
      const char c = m_bytes[m_position];
      if (isWhitespace(c)) {
        ++m_position;
      } else if (c == '%') {
        while (m_position < m_end && m_bytes[m_position] != '\n' && m_bytes[m_position] != '\r')
          ++m_position;
      } else {
        return;
      }
    }
  }

  bool startsWith(const char* keyword) {
    skipSpace();
    const qsizetype length = qsizetype(std::strlen(keyword));
    return m_position + length <= m_end && m_bytes.mid(m_position, length) == keyword;
  }

  Value value(int depth = 0) {
    skipSpace();
    if (m_position >= m_end || depth > kMaximumDepth) return fail();
    const char c = m_bytes[m_position];
    if (c == '<' && peek(1) == '<') return dictionary(depth);
    if (c == '<') return skipPast('>');
    if (c == '(') return literalString();
    if (c == '[') return array(depth);
    if (c == '/') {
      ++m_position;
      Value name{Value::Kind::name};
      name.name = decodedName(token());
      return name;
    }
    if (isDigit(c) || c == '-' || c == '+' || c == '.') return numberOrReference();
    const QByteArray word = token();
    if (word.isEmpty()) return fail();
    return Value{Value::Kind::other};
  }

 private:
  char peek(qsizetype ahead) const {
    return m_position + ahead < m_end ? m_bytes[m_position + ahead] : '\0';
  }

  Value fail() {
    m_position = m_end;
    return {};
  }

  // "/Ki#64s" is "/Kids": a name may write any byte as # and two hex digits.
  static QByteArray decodedName(const QByteArray& written) {
    if (!written.contains('#')) return written;
    QByteArray name;
    for (qsizetype index = 0; index < written.size(); ++index) {
      if (written[index] == '#' && index + 2 < written.size()) {
        bool ok = false;
        const int byte = written.mid(index + 1, 2).toInt(&ok, 16);
        if (ok) {
          name += char(byte);
          index += 2;
          continue;
        }
      }
      name += written[index];
    }
    return name;
  }

  QByteArray token() {
    const qsizetype start = m_position;
    while (m_position < m_end && !isWhitespace(m_bytes[m_position]) &&
           !isDelimiter(m_bytes[m_position]))
      ++m_position;
    return m_bytes.mid(start, m_position - start);
  }

  Value skipPast(char end) {
    while (m_position < m_end) {
      if (m_bytes[m_position++] == end) return Value{Value::Kind::other};
    }
    return fail();
  }

  Value literalString() {
    int open = 0;
    while (m_position < m_end) {
      const char c = m_bytes[m_position++];
      if (c == '\\') {
        ++m_position;
      } else if (c == '(') {
        ++open;
      } else if (c == ')' && --open == 0) {
        return Value{Value::Kind::other};
      }
    }
    return fail();
  }

  Value array(int depth) {
    ++m_position;
    Value result{Value::Kind::array};
    while (true) {
      skipSpace();
      if (m_position >= m_end) return fail();
      if (m_bytes[m_position] == ']') {
        ++m_position;
        return result;
      }
      result.items.push_back(value(depth + 1));
    }
  }

  Value dictionary(int depth) {
    m_position += 2;
    Value result{Value::Kind::dictionary};
    while (true) {
      skipSpace();
      if (m_position >= m_end) return fail();
      if (m_bytes[m_position] == '>' && peek(1) == '>') {
        m_position += 2;
        return result;
      }
      if (m_bytes[m_position] != '/') return fail();
      ++m_position;
      result.keys.push_back(decodedName(token()));
      result.items.push_back(value(depth + 1));
    }
  }

  Value numberOrReference() {
    const QByteArray first = token();
    bool ok = false;
    const double number = first.toDouble(&ok);
    if (!ok) return Value{Value::Kind::other};
    // "12 0 R" is a reference: look ahead without consuming otherwise.
    const qsizetype after = m_position;
    skipSpace();
    const QByteArray second = token();
    skipSpace();
    if (!second.isEmpty() && std::all_of(second.begin(), second.end(), isDigit) && peek(0) == 'R' &&
        (isWhitespace(peek(1)) || isDelimiter(peek(1)) || !peek(1)) &&
        std::all_of(first.begin(), first.end(), isDigit)) {
      ++m_position;
      Value reference{Value::Kind::reference};
      reference.object = first.toInt();
      return reference;
    }
    m_position = after;
    Value result{Value::Kind::number};
    result.number = number;
    return result;
  }

  const QByteArray& m_bytes;
  qsizetype m_position;
  const qsizetype m_end;
};

std::optional<QByteArray> inflate(const QByteArray& data, qsizetype& budget) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  QByteArray out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = uInt(data.size());
  char chunk[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = ::inflate(&stream, Z_NO_FLUSH);
    const qsizetype produced = qsizetype(sizeof chunk - stream.avail_out);
    if (produced > budget) {
      status = Z_MEM_ERROR;
      break;
    }
    budget -= produced;
    out.append(chunk, produced);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END && status != Z_BUF_ERROR) return std::nullopt;
  return out;
}

// Every object of the file by number; a later definition replaces an earlier
// one, as an incremental update does. The earlier ones are kept as well: the
// PDF library takes the one its cross-reference table names, which this
// reader does not follow.
class Objects {
 public:
  enum class Candidates : int { skipped = 0, kept = 1 };

  // With `candidates` kept, every "N G obj" of the file counts as one more
  // definition of N, wherever it lies (within stream data, within an object
  // that does not parse), since the table may point the library at any.
  explicit Objects(const QByteArray& bytes, Candidates candidates = Candidates::skipped)
      : m_bytes(bytes) {
    qsizetype budget = kMaximumInflatedBytes;
    // Each object is read up to the next "endobj" at most, and the scan goes
    // on after what was read, so no byte is read twice.
    qsizetype endobj = -1;
    qsizetype resume = 0;
    for (qsizetype at = bytes.indexOf("obj"); at >= 0; at = bytes.indexOf("obj", resume)) {
      resume = at + 3;
      const auto number = objectNumberBefore(at);
      if (!number ||
          (at + 3 < bytes.size() && !isWhitespace(bytes[at + 3]) && !isDelimiter(bytes[at + 3])))
        continue;
      if (endobj < at) {
        endobj = bytes.indexOf("endobj", at);
        if (endobj < 0) endobj = bytes.size();
      }
      Reader reader(bytes, at + 3, endobj);
      Value object = reader.value();
      resume = object.kind == Value::Kind::none ? std::max(resume, endobj)
                                                : std::max(resume, reader.position());
      if (object.kind == Value::Kind::dictionary && reader.startsWith("stream")) {
        const auto [start, end] = streamData(object, reader.position());
        if (end < start) continue;
        readObjectStream(object, start, end, budget);
        // Nothing inside a stream's data is an object of the file.
        resume = std::max(resume, end);
      }
      m_readAt.push_back(at);
      m_objects[*number].push_back(std::move(object));
    }
    if (candidates == Candidates::kept) readCandidates();
  }

  const Value* resolve(const Value* value, int hops = 0) const {
    if (!value || value->kind != Value::Kind::reference) return value;
    if (hops > kMaximumDepth) return nullptr;
    return resolve(object(value->object), hops + 1);
  }

  const Value* object(int number) const {
    const auto found = m_objects.find(number);
    return found == m_objects.end() ? nullptr : &found->second.back();
  }

  // Every definition of the object, the candidates' among them.
  std::vector<const Value*> definitions(int number) const {
    std::vector<const Value*> all;
    for (const auto* found : {&m_objects, &m_candidates}) {
      if (const auto entry = found->find(number); entry != found->end())
        for (const Value& value : entry->second) all.push_back(&value);
    }
    return all;
  }

  // An object stream whose members could not be read: objects may lie in it
  // that this reader never sees.
  bool hasUnreadObjectStream() const { return m_unreadObjectStreams > 0; }

 private:
  // "12 0 obj": the object number before the keyword at `at`.
  std::optional<int> objectNumberBefore(qsizetype at) const {
    qsizetype i = at - 1;
    const auto skipBack = [&] {
      const qsizetype start = i;
      while (i >= 0 && isWhitespace(m_bytes[i])) --i;
      return i < start;
    };
    const auto digitsBack = [&] {
      const qsizetype end = i;
      while (i >= 0 && isDigit(m_bytes[i])) --i;
      return m_bytes.mid(i + 1, end - i);
    };
    if (!skipBack()) return std::nullopt;
    if (digitsBack().isEmpty()) return std::nullopt;
    if (!skipBack()) return std::nullopt;
    const QByteArray number = digitsBack();
    if (number.isEmpty() || number.size() > 9) return std::nullopt;
    if (i >= 0 && !isWhitespace(m_bytes[i]) && !isDelimiter(m_bytes[i])) return std::nullopt;
    return number.toInt();
  }

  // Where a stream's data lies, after its "stream" keyword; end < start when
  // it cannot be found.
  std::pair<qsizetype, qsizetype> streamData(const Value& dictionary,
                                             qsizetype streamKeyword) const {
    qsizetype start = streamKeyword + 6;
    if (start < m_bytes.size() && m_bytes[start] == '\r') ++start;
    if (start < m_bytes.size() && m_bytes[start] == '\n') ++start;
    const Value* length = dictionary.find("Length");
    if (length && length->kind == Value::Kind::number && length->number >= 0 &&
        length->number <= double(m_bytes.size() - start) &&
        m_bytes.mid(start + qsizetype(length->number), 12).trimmed().startsWith("endstream"))
      return {start, start + qsizetype(length->number)};
    return {start, m_bytes.indexOf("endstream", start)};
  }

  // The definitions the scan above passed over; those it read are not read again.
  void readCandidates() {
    qsizetype endobj = -1;
    auto read = m_readAt.begin();
    for (qsizetype at = m_bytes.indexOf("obj"); at >= 0; at = m_bytes.indexOf("obj", at + 3)) {
      while (read != m_readAt.end() && *read < at) ++read;
      if (read != m_readAt.end() && *read == at) continue;
      const auto number = objectNumberBefore(at);
      if (!number) continue;
      if (endobj < at) {
        endobj = m_bytes.indexOf("endobj", at);
        if (endobj < 0) endobj = m_bytes.size();
      }
      Reader reader(m_bytes, at + 3, endobj);
      Value candidate = reader.value();
      if (candidate.kind == Value::Kind::dictionary || candidate.kind == Value::Kind::array)
        m_candidates[*number].push_back(std::move(candidate));
    }
  }

  // Objects packed into a compressed object stream (PDF 1.5), where page
  // dictionaries often lie.
  void readObjectStream(const Value& dictionary, qsizetype start, qsizetype end,
                        qsizetype& budget) {
    const Value* type = dictionary.find("Type");
    if (!type || type->name != "ObjStm") return;
    ++m_unreadObjectStreams;
    const Value* filter = dictionary.find("Filter");
    if (dictionary.find("DecodeParms")) return;
    if (!filter || filter->kind != Value::Kind::name || filter->name != "FlateDecode") return;
    const Value* count = dictionary.find("N");
    const Value* first = dictionary.find("First");
    if (!count || count->kind != Value::Kind::number || !first ||
        first->kind != Value::Kind::number)
      return;
    const std::optional<QByteArray> data = inflate(m_bytes.mid(start, end - start), budget);
    if (!data) return;
    --m_unreadObjectStreams;
    Reader header(*data, 0);
    std::vector<std::pair<int, qsizetype>> members;
    for (int index = 0; index < int(count->number) && index < 100'000; ++index) {
      const Value number = header.value();
      const Value offset = header.value();
      if (number.kind != Value::Kind::number || offset.kind != Value::Kind::number) break;
      members.emplace_back(int(number.number), qsizetype(first->number + offset.number));
    }
    // Each member ends where the next one in the data begins.
    std::vector<qsizetype> starts;
    for (const auto& member : members) starts.push_back(member.second);
    std::sort(starts.begin(), starts.end());
    for (const auto& [number, offset] : members) {
      if (offset < 0 || offset >= data->size()) continue;
      const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
      Reader member(*data, offset, next == starts.end() ? data->size() : *next);
      m_objects[number].push_back(member.value());
    }
  }

  const QByteArray& m_bytes;
  std::map<int, std::vector<Value>> m_objects;
  std::map<int, std::vector<Value>> m_candidates;
  // Where the scan read an object, in order.
  std::vector<qsizetype> m_readAt;
  int m_unreadObjectStreams = 0;
};

std::optional<QRectF> box(const Objects& objects, const Value* value) {
  value = objects.resolve(value);
  if (!value || value->kind != Value::Kind::array || value->items.size() != 4) return std::nullopt;
  double edges[4];
  for (int index = 0; index < 4; ++index) {
    const Value* edge = objects.resolve(&value->items[size_t(index)]);
    if (!edge || edge->kind != Value::Kind::number || !std::isfinite(edge->number))
      return std::nullopt;
    edges[index] = edge->number;
  }
  return QRectF(QPointF(std::min(edges[0], edges[2]), std::min(edges[1], edges[3])),
                QPointF(std::max(edges[0], edges[2]), std::max(edges[1], edges[3])));
}

// The crop box as it shows: within the media box.
std::optional<QSizeF> visibleSize(const Objects& objects, const Value* mediaBox,
                                  const Value* cropBox) {
  const std::optional<QRectF> media = box(objects, mediaBox);
  const std::optional<QRectF> crop = box(objects, cropBox);
  if (!crop) return media ? std::optional<QSizeF>(media->size()) : std::nullopt;
  if (!media) return crop->size();
  const double width =
      std::min(crop->right(), media->right()) - std::max(crop->left(), media->left());
  const double height =
      std::min(crop->bottom(), media->bottom()) - std::max(crop->top(), media->top());
  return QSizeF(std::max(width, 0.0), std::max(height, 0.0));
}

struct Walk {
  const Objects& objects;
  int target;
  int seen = 0;
  std::set<const Value*> visited;
  std::optional<QSizeF> found;
  bool done = false;

  // Depth-first through the page tree, carrying the inherited boxes.
  void visit(const Value* node, const Value* mediaBox, const Value* cropBox, int depth) {
    node = objects.resolve(node);
    if (done || !node || node->kind != Value::Kind::dictionary || depth > kMaximumDepth ||
        !visited.insert(node).second || seen > kMaximumPages)
      return;
    if (const Value* own = node->find("MediaBox")) mediaBox = own;
    if (const Value* own = node->find("CropBox")) cropBox = own;
    const Value* kids = objects.resolve(node->find("Kids"));
    const Value* type = node->find("Type");
    const bool isTree = kids && kids->kind == Value::Kind::array &&
                        !(type && type->kind == Value::Kind::name && type->name == "Page");
    if (!isTree) {
      if (seen++ == target) {
        found = visibleSize(objects, mediaBox, cropBox);
        done = true;
      }
      return;
    }
    for (const Value& kid : kids->items) visit(&kid, mediaBox, cropBox, depth + 1);
  }
};

// Counts the pages beneath a node, refusing what a sound tree never holds.
// Each node is visited once, so the work is bounded by the file's objects.
struct Count {
  const Objects& objects;
  std::set<const Value*> visited;
  int pages = 0;

  bool visit(const Value* node, int depth) {
    node = objects.resolve(node);
    // A node met again is a cycle or a node shared by two parents.
    if (!node || node->kind != Value::Kind::dictionary || depth > kMaximumDepth ||
        !visited.insert(node).second)
      return false;
    const Value* kids = objects.resolve(node->find("Kids"));
    const Value* type = node->find("Type");
    const bool isPage = type && type->kind == Value::Kind::name && type->name == "Page";
    // A page with kids of its own may be walked as a page here and as a tree
    // by the library.
    if (isPage && kids) return false;
    if (isPage || !kids || kids->kind != Value::Kind::array) return ++pages <= kMaximumPages;
    const int before = pages;
    for (const Value& kid : kids->items) {
      if (!visit(&kid, depth + 1)) return false;
    }
    const Value* stated = objects.resolve(node->find("Count"));
    return !stated || (stated->kind == Value::Kind::number && stated->number == pages - before);
  }
};

// The trees that the file's definitions could make, whichever of them the
// library takes: over every definition of a node and every "Kids" entry in
// it, the kids must form a forest no deeper than the reader follows, each kid
// a reference listed once and by one node only. Each object is visited once.
struct Forest {
  const Objects& objects;
  std::map<int, int> parents;
  std::set<int> open;
  std::set<int> done;

  bool visit(int number, int depth) {
    if (depth > kMaximumDepth || open.count(number)) return false;
    if (done.count(number)) return true;
    open.insert(number);
    std::set<int> kids;
    for (const Value* definition : objects.definitions(number)) {
      if (definition->kind != Value::Kind::dictionary) continue;
      for (std::size_t index = 0; index < definition->keys.size(); ++index) {
        if (definition->keys[index] == "Kids" && !add(definition->items[index], number, kids))
          return false;
      }
    }
    for (const int kid : kids) {
      if (!visit(kid, depth + 1)) return false;
    }
    open.erase(number);
    done.insert(number);
    return true;
  }

  bool add(const Value& entry, int number, std::set<int>& kids) {
    std::vector<const Value*> lists;
    if (entry.kind == Value::Kind::array) {
      lists.push_back(&entry);
    } else if (entry.kind == Value::Kind::reference) {
      for (const Value* definition : objects.definitions(entry.object)) {
        if (definition->kind == Value::Kind::array) lists.push_back(definition);
      }
    } else {
      return false;
    }
    for (const Value* list : lists) {
      std::set<int> listed;
      for (const Value& kid : list->items) {
        if (kid.kind != Value::Kind::reference || !listed.insert(kid.object).second) return false;
        const auto [parent, added] = parents.emplace(kid.object, number);
        if (!added && parent->second != number) return false;
        kids.insert(kid.object);
      }
    }
    return true;
  }

  // From every definition of every catalogue the trailers name.
  bool fromCatalogues(const QByteArray& pdf) {
    int tries = 0;
    for (qsizetype at = pdf.lastIndexOf("/Root");
         at >= 0 && tries<16; at = at> 0 ? pdf.lastIndexOf("/Root", at - 1) : -1, ++tries) {
      Reader reader(pdf, at + 5);
      const Value root = reader.value();
      if (root.kind != Value::Kind::reference) continue;
      for (const Value* catalog : objects.definitions(root.object)) {
        if (catalog->kind != Value::Kind::dictionary) continue;
        for (std::size_t index = 0; index < catalog->keys.size(); ++index) {
          if (catalog->keys[index] != "Pages") continue;
          const Value& pages = catalog->items[index];
          if (pages.kind != Value::Kind::reference || !visit(pages.object, 0)) return false;
        }
      }
    }
    return true;
  }
};

// The catalogue: the last "/Root" of a trailer or cross-reference stream
// that leads to one with a page tree. A copy, as the entry may hold the
// dictionary itself rather than a reference to one of the file's objects.
std::optional<Value> catalogue(const Objects& objects, const QByteArray& pdf) {
  int tries = 0;
  for (qsizetype at = pdf.lastIndexOf("/Root");
       at >= 0 && tries<16; at = at> 0 ? pdf.lastIndexOf("/Root", at - 1) : -1, ++tries) {
    Reader reader(pdf, at + 5);
    const Value root = reader.value();
    const Value* catalog = objects.resolve(&root);
    if (catalog && catalog->kind == Value::Kind::dictionary && catalog->find("Pages"))
      return *catalog;
  }
  return std::nullopt;
}

}  // namespace

std::optional<QSizeF> declaredSize(const QByteArray& pdf, int pageIndex) {
  if (pageIndex < 0) return std::nullopt;
  const Objects objects(pdf);
  const std::optional<Value> catalog = catalogue(objects, pdf);
  if (!catalog) return std::nullopt;
  Walk walk{objects, pageIndex};
  walk.visit(catalog->find("Pages"), nullptr, nullptr, 0);
  return walk.found;
}

std::optional<int> pageCount(const QByteArray& pdf) {
  const Objects objects(pdf, Objects::Candidates::kept);
  if (objects.hasUnreadObjectStream()) return std::nullopt;
  if (Forest forest{objects}; !forest.fromCatalogues(pdf)) return std::nullopt;
  const std::optional<Value> catalog = catalogue(objects, pdf);
  if (!catalog) return std::nullopt;
  Count count{objects};
  if (!count.visit(catalog->find("Pages"), 0)) return std::nullopt;
  return count.pages;
}

}  // namespace quillmark::PDFPageBox
