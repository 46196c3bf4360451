/*
 * Builds small PDF, PNG and JPEG files as byte arrays. The PDF builders append numbered objects to
 * one buffer and note its size before each, so the cross-reference data points at the bytes really
 * written; makePDFWithPages only composes object bodies and leaves the file layout to
 * makePDFFromObjects. The hand-made PNGs are put together from pngChunk, while encode lets Qt
 * write the image and may then strip a chunk. makeJPEGWithOrientation splices a segment into what
 * encode returns.
 */
#include "ImportFixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

#include <zlib.h>

namespace quillmark::test {

// The checksum covers the type and the payload but not the length, and the length counts the
// payload alone. An empty payload thus gives a chunk of 12 bytes with length 0.
QByteArray pngChunk(const QByteArray& type, const QByteArray& payload) {
  QByteArray body = type + payload;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
  QByteArray length(4, '\0');
  qToBigEndian(quint32(payload.size()), length.data());
  QByteArray sum(4, '\0');
  qToBigEndian(quint32(crc), sum.data());
  return length + body + sum;
}

// `chunks` goes in byte for byte, so it must already be framed with length, type and checksum, as
// pngChunk returns it.
QByteArray withChunksAfterHeader(const QByteArray& png, const QByteArray& chunks) {
  // The signature and the header chunk, of 13 bytes.
  constexpr qsizetype headerEnd = 8 + 12 + 13;
  return png.left(headerEnd) + chunks + png.mid(headerEnd);
}

namespace {

QByteArray bigEndian32(quint32 value) {
  QByteArray bytes(4, '\0');
  qToBigEndian(value, bytes.data());
  return bytes;
}

// Removes every chunk of `type` from a PNG.
QByteArray withoutChunk(const QByteArray& png, const QByteArray& type) {
  QByteArray result = png.left(8);
  qsizetype offset = 8;
  // Twelve bytes (length, type, checksum) are the smallest chunk; a shorter tail ends the walk and
  // is dropped.
  while (offset + 12 <= png.size()) {
    const auto length = qFromBigEndian<quint32>(png.constData() + offset);
    // The length field counts only the payload: a 9-byte payload makes a step of 21.
    const qsizetype total = 12 + qsizetype(length);
    if (png.mid(offset + 4, 4) != type) result += png.mid(offset, total);
    offset += total;
  }
  return result;
}

}  // namespace

QByteArray makePDF(const std::vector<PDFPageSpec>& pages) {
  QByteArray out = "%PDF-1.4\n";
  std::vector<qsizetype> offsets;
  // The offset is stored before the object is written, and the count after that push is the
  // object's number, so numbers run from 1 in call order. The references written below rely on
  // that order.
  const auto object = [&](const QByteArray& body) {
    offsets.push_back(out.size());
    out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
  };
  const int count = int(pages.size());
  object("<< /Type /Catalog /Pages 2 0 R >>");
  QByteArray kids;
  // Each page takes two objects, itself and then its contents: page 0 is object 3 with contents 4,
  // page 1 is object 5 with contents 6.
  for (int index = 0; index < count; ++index) kids += QByteArray::number(3 + 2 * index) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
  const QByteArray content = "0 0 0 rg 0 0 10 10 re f";
  for (int index = 0; index < count; ++index) {
    const auto& page = pages[size_t(index)];
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(page.width) + " " +
           QByteArray::number(page.height) + "] /Rotate " + QByteArray::number(page.rotation) +
           " /Contents " + QByteArray::number(4 + 2 * index) + " 0 R >>");
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
           "\nendstream");
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(qsizetype(offsets.size()) + 1) + "\n0000000000 65535 f \n";
  // Each entry must be exactly 20 bytes, which is why the offset is padded to ten digits and a
  // space precedes the newline.
  for (qsizetype offset : offsets)
    out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size()) + 1) +
         " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

QByteArray makePDFWithPages(const std::vector<QByteArray>& pageEntries,
                            const QByteArray& treeEntries, PDFObjects layout,
                            const std::vector<QByteArray>& extraObjects) {
  const int count = int(pageEntries.size());
  // Objects 1 (catalogue), 2 (tree), 3... (pages), then the extra ones.
  std::vector<QByteArray> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
  QByteArray kids;
  for (int index = 0; index < count; ++index) kids += QByteArray::number(3 + index) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) +
                   " " + treeEntries + " >>");
  // The order of these pushes must match the numbers in `kids`: with two pages they are objects 3
  // and 4, and the first extra object is 5.
  for (const QByteArray& entries : pageEntries)
    bodies.push_back("<< /Type /Page /Parent 2 0 R " + entries + " >>");
  for (const QByteArray& extra : extraObjects) bodies.push_back(extra);

  return makePDFFromObjects(bodies, layout);
}

// The body at index i becomes object i + 1 in either layout, so references inside the bodies hold
// for both.
QByteArray makePDFFromObjects(const std::vector<QByteArray>& bodies, PDFObjects layout, int root) {
  const QByteArray rootEntry = " /Root " + QByteArray::number(root) + " 0 R";
  QByteArray out = "%PDF-1.5\n";
  if (layout == PDFObjects::plain) {
    std::vector<qsizetype> offsets;
    for (const QByteArray& body : bodies) {
      offsets.push_back(out.size());
      out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out +=
        "xref\n0 " + QByteArray::number(qsizetype(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
      out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size()) + 1) + rootEntry +
           " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
  }

  // Every object in one object stream, then the cross-reference stream.
  const int packedCount = int(bodies.size());
  const int streamNumber = packedCount + 1;
  const int xrefNumber = packedCount + 2;
  QByteArray header;
  QByteArray members;
  for (int index = 0; index < packedCount; ++index) {
    // The header pairs each object number with its offset from the start of `members`, not of the
    // file. Bodies of 10 and 20 bytes, each followed by a newline, get offsets 0 and 11.
    header += QByteArray::number(index + 1) + " " + QByteArray::number(members.size()) + " ";
    members += bodies[size_t(index)] + "\n";
  }
  const QByteArray plain = header + members;
  const QByteArray deflated = qCompress(plain).mid(4);  // zlib stream without Qt's length
  const qsizetype streamOffset = out.size();
  // Streams can't lie inside an object stream, so this one and the cross-reference stream are
  // written as ordinary objects numbered after the packed ones.
  out += QByteArray::number(streamNumber) + " 0 obj\n<< /Type /ObjStm /N " +
         QByteArray::number(packedCount) + " /First " + QByteArray::number(header.size()) +
         " /Filter /FlateDecode /Length " + QByteArray::number(deflated.size()) + " >>\nstream\n" +
         deflated + "\nendstream\nendobj\n";
  const qsizetype xrefOffset = out.size();
  // Rows of /W [1 4 2]: type, offset or stream number, generation or index.
  const auto row = [](int type, quint32 field, quint16 last) {
    QByteArray bytes(7, '\0');
    bytes[0] = char(type);
    qToBigEndian(field, bytes.data() + 1);
    qToBigEndian(last, bytes.data() + 5);
    return bytes;
  };
  // Without an /Index entry the rows stand for objects 0 up to /Size, so they must follow number
  // order. Four bodies make stream 5, cross-reference 6 and seven rows, 49 bytes.
  QByteArray rows = row(0, 0, 65535);
  for (int index = 0; index < packedCount; ++index)
    rows += row(2, quint32(streamNumber), quint16(index));
  rows += row(1, quint32(streamOffset), 0);
  rows += row(1, quint32(xrefOffset), 0);
  out += QByteArray::number(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " +
         QByteArray::number(xrefNumber + 1) + " /W [1 4 2]" + rootEntry + " /Length " +
         QByteArray::number(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
  out += "startxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
  return out;
}

// No pixels are allocated, so a huge declared size costs nothing here.
QByteArray makePNGHeaderOnly(int width, int height, int bitDepth) {
  QByteArray header = bigEndian32(quint32(width)) + bigEndian32(quint32(height));
  header += char(bitDepth);
  header += char(6);  // RGBA
  header += QByteArray(3, '\0');
  // The data chunk holds just the two bytes of a zlib header, and no IEND follows; both chunk
  // checksums are still right.
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
         pngChunk("IDAT", QByteArray("\x78\x9c", 2));
}

QByteArray makePNGWithSurplusData(int width, int height, qsizetype surplus) {
  QByteArray header = bigEndian32(quint32(width)) + bigEndian32(quint32(height));
  header += char(8);
  header += char(6);  // RGBA
  header += QByteArray(3, '\0');
  // Rows of filter 0 whose pixels step through the colours, then zeros.
  const qsizetype rowBytes = 1 + qsizetype(width) * 4;
  QByteArray rows(rowBytes * height + surplus, '\0');
  for (int y = 0; y < height; ++y) {
    char* row = rows.data() + y * rowBytes;
    for (int x = 0; x < width; ++x) {
      row[1 + x * 4] = char(x);
      row[2 + x * 4] = char(y);
      row[3 + x * 4] = char(x + y);
      row[4 + x * 4] = char(0xff);
    }
  }
  // `size` goes in as the buffer's capacity and comes back as the length written, hence the
  // truncation afterwards.
  uLongf size = compressBound(uLong(rows.size()));
  QByteArray compressed(qsizetype(size), Qt::Uninitialized);
  compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
            reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size()), 9);
  compressed.truncate(qsizetype(size));
  if (surplus > 0) {
    // The stream's own checksum spoilt: only a reader that goes on past the
    // rows meets it.
    compressed[compressed.size() - 1] = char(compressed[compressed.size() - 1] ^ 0x5a);
  }
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
         pngChunk("IDAT", compressed) + pngChunk("IEND", {});
}

QByteArray encode(const QImage& image, const char* format, std::optional<int> dotsPerInch) {
  QImage copy = image;
  if (dotsPerInch) {
    // Qt stores dots per metre: 96 dots per inch become 3780.
    const int perMetre = qRound(*dotsPerInch / 0.0254);
    copy.setDotsPerMeterX(perMetre);
    copy.setDotsPerMeterY(perMetre);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.write(copy);
  // Qt may write a resolution of its own even when none was asked for. The comparison is
  // case-sensitive, so "PNG" would keep the chunk.
  if (!dotsPerInch && QByteArray(format) == "png") return withoutChunk(bytes, "pHYs");
  return bytes;
}

QByteArray makeJPEGWithOrientation(const QImage& image, int orientation) {
  const QByteArray jpeg = encode(image, "jpeg", std::nullopt);
  // The explicit lengths keep the zero bytes inside these literals, which would otherwise end
  // them.
  QByteArray exif("Exif\0\0", 6);
  exif += QByteArray("MM\0\x2a\0\0\0\x08", 8);
  exif += QByteArray("\0\x01", 2);
  // One directory entry, big-endian as "MM" announces: tag 0x0112, type 3 (16-bit), count 1. The
  // value sits in the first two of its four bytes, so orientation 6 is 00 06 00 00.
  exif +=
      QByteArray("\x01\x12\0\x03\0\0\0\x01", 8) + char(0) + char(orientation) + QByteArray(2, '\0');
  exif += QByteArray(4, '\0');
  QByteArray segment("\xff\xe1", 2);
  // The segment length includes its own two bytes but not the marker: 32 bytes of EXIF give 34,
  // written 00 22.
  segment += char((exif.size() + 2) >> 8);
  segment += char((exif.size() + 2) & 0xff);
  segment += exif;
  // The segment goes straight after the two-byte start-of-image marker.
  return jpeg.left(2) + segment + jpeg.mid(2);
}

}  // namespace quillmark::test
