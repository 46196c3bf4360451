// PDFs as other programs write them, made here by Debian's tools (qpdf,
// mutool, Ghostscript), each as written and with an incremental update
// appended: every one opens with the pages pdfinfo counts. scripts/setup
// installs the tools; a missing one fails the test rather than skipping it.

#include "app/editor/import/ImageImportSource.h"
#include "app/model/ImportedPDF.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <filesystem>
#include <iostream>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Runs `program`; the test fails when it is missing or fails.
QByteArray run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(10'000)) {
    ADD_FAILURE() << program.toStdString() << " is missing: scripts/setup installs it";
    return {};
  }
  process.waitForFinished(60'000);
  // qpdf exits with 3 when it wrote the file with warnings.
  const bool written = process.exitStatus() == QProcess::NormalExit &&
                       (process.exitCode() == 0 || (program == "qpdf" && process.exitCode() == 3));
  EXPECT_TRUE(written) << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                       << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

QByteArray readWhole(const fs::path& path) {
  QFile file(QString::fromStdString(path.string()));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeWhole(const fs::path& path, const QByteArray& bytes) {
  QFile file(QString::fromStdString(path.string()));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QString text(const fs::path& path) {
  return QString::fromStdString(path.string());
}

// The entry `key` of the file's trailer as qpdf shows it ("1 0 R", "[<…> <…>]").
QByteArray trailerEntry(const fs::path& pdf, const QByteArray& key) {
  const QByteArray trailer = run("qpdf", {"--show-object=trailer", text(pdf)});
  const QRegularExpression entry("/" + QString::fromLatin1(key) +
                                 R"(\s+(\d+ \d+ R|\[[^\]]*\]|\d+))");
  const auto match = entry.match(QString::fromLatin1(trailer));
  return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

// `pdf` with an update section appended that defines `objects` (number →
// body), in the classic form any revision may take; the trailer carries on
// the file's catalogue, encryption and identifier.
QByteArray withUpdate(const fs::path& pdf, const std::vector<std::pair<int, QByteArray>>& objects) {
  QByteArray bytes = readWhole(pdf);
  const qsizetype previous = bytes.lastIndexOf("startxref");
  const QByteArray prev = bytes.mid(previous + 9).trimmed().split('\n').value(0).trimmed();
  int size = trailerEntry(pdf, "Size").toInt();
  if (!bytes.endsWith('\n')) bytes += '\n';
  QByteArray table = "xref\n";
  for (const auto& [number, body] : objects) {
    table += QByteArray::number(number) + " 1\n" +
             QByteArray::number(bytes.size()).rightJustified(10, '0') + " 00000 n \n";
    bytes += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    size = std::max(size, number + 1);
  }
  const qsizetype at = bytes.size();
  QByteArray trailer = "<< /Size " + QByteArray::number(size) + " /Root " +
                       trailerEntry(pdf, "Root") + " /Prev " + prev;
  for (const QByteArray key : {"Encrypt", "ID", "Info"}) {
    if (const QByteArray value = trailerEntry(pdf, key); !value.isEmpty())
      trailer += " /" + key + " " + value;
  }
  bytes += table + "trailer\n" + trailer + " >>\nstartxref\n" + QByteArray::number(at) + "\n%%EOF\n";
  return bytes;
}

int pdfinfoPages(const fs::path& pdf) {
  const QByteArray info = run("pdfinfo", {text(pdf)});
  const auto match = QRegularExpression(R"(Pages:\s+(\d+))").match(QString::fromLatin1(info));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The object numbers of the pages, in order.
std::vector<int> pageObjects(const fs::path& pdf) {
  const QByteArray json = run("qpdf", {"--json", "--json-key=pages", text(pdf)});
  std::vector<int> numbers;
  auto found = QRegularExpression(R"("object": "(\d+) 0 R")").globalMatch(QString::fromLatin1(json));
  while (found.hasNext()) numbers.push_back(found.next().captured(1).toInt());
  return numbers;
}

TEST(PDFFromOtherWriters, EveryWriterAndRevisionOpensWithThePagesPdfinfoCounts) {
  const fs::path folder = test::makeTemporaryFolder("writers");
  const auto in = [&](const char* name) { return folder / name; };
  // Three pages of text and a square by Ghostscript; two by mutool.
  run("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
             "-sOutputFile=" + text(in("gs.pdf")), "-c",
             "/Helvetica findfont 14 scalefont setfont 1 1 3 { 72 700 moveto 3 string cvs show "
             "100 100 50 50 rectfill showpage } for"});
  writeWhole(in("mutool-pages.txt"), "%%MediaBox 0 0 300 200\n0 0 1 rg 10 10 80 80 re f\n");
  run("mutool", {"create", "-o", text(in("mutool.pdf")), text(in("mutool-pages.txt")),
                 text(in("mutool-pages.txt"))});
  // An attachment: a PDF of its own, written uncompressed.
  run("qpdf", {"--qdf", "--object-streams=disable", text(in("gs.pdf")), text(in("inner.pdf"))});

  struct Made {
    std::string name;
    QStringList qpdf;  // arguments between the input and the output, for qpdf
    const char* base = "gs.pdf";
  };
  const std::vector<Made> made = {
      // Encrypted with an empty user password, in object streams.
      {"AES-256, object streams", {"--object-streams=generate", "--encrypt", "", "owner", "256", "--"}},
      {"AES-128, object streams",
       {"--object-streams=generate", "--encrypt", "", "owner", "128", "--use-aes=y", "--"}},
      {"RC4-128, object streams",
       {"--allow-weak-crypto", "--object-streams=generate", "--encrypt", "", "owner", "128",
        "--use-aes=n", "--"}},
      {"RC4-40, object streams",
       {"--allow-weak-crypto", "--object-streams=generate", "--encrypt", "", "owner", "40", "--"}},
      {"mutool AES-128, then object streams", {"--object-streams=generate"}, "mutool-aes.pdf"},
      // Object streams left uncompressed.
      {"qdf with object streams", {"--qdf", "--object-streams=generate"}},
      {"uncompressed object streams", {"--compress-streams=n", "--object-streams=generate"}},
      // An attached PDF stored uncompressed, its stream lengths indirect or not.
      {"uncompressed attached PDF",
       {"--compress-streams=n", "--add-attachment", text(in("inner.pdf")), "--"}},
      {"attached PDF, indirect lengths",
       {"--qdf", "--add-attachment", text(in("inner.pdf")), "--"}},
      {"mutool pages, object streams", {"--object-streams=generate"}, "mutool.pdf"},
  };
  run("mutool", {"clean", "-E", "aes-128", "-O", "owner", text(in("gs.pdf")),
                 text(in("mutool-aes.pdf"))});

  struct Row {
    std::string name;
    fs::path path;
  };
  std::vector<Row> rows;
  int index = 0;
  for (const Made& file : made) {
    const fs::path path = folder / ("made-" + std::to_string(index++) + ".pdf");
    run("qpdf", QStringList{text(in(file.base))} + file.qpdf + QStringList{text(path)});
    rows.push_back({file.name, path});
    const fs::path updated = folder / ("updated-" + std::to_string(index) + ".pdf");
    const int free = trailerEntry(path, "Size").toInt();
    writeWhole(updated, withUpdate(path, {{free, "<< /Kind /Annotation /Added true >>"}}));
    rows.push_back({file.name + ", updated", updated});
  }

  // A page moved under another Pages node by an update: the older revision
  // still lists it under the first.
  {
    const fs::path base = in("gs.pdf");
    const std::vector<int> pages = pageObjects(base);
    ASSERT_EQ(pages.size(), 3u);
    const QByteArray root = trailerEntry(base, "Root");
    const QByteArray catalog = run("qpdf", {"--show-object=" + QString::fromLatin1(root.split(' ')[0]), text(base)});
    const auto pagesNode = QRegularExpression(R"(/Pages (\d+) 0 R)").match(QString::fromLatin1(catalog));
    ASSERT_TRUE(pagesNode.hasMatch());
    const int top = pagesNode.captured(1).toInt();
    const int size = trailerEntry(base, "Size").toInt();
    const int first = size, second = size + 1;
    const auto ref = [](int number) { return QByteArray::number(number) + " 0 R"; };
    const auto node = [&](int parent, const std::vector<int>& kids) {
      QByteArray list;
      for (const int kid : kids) list += ref(kid) + " ";
      return "<< /Type /Pages /Parent " + ref(parent) + " /Kids [" + list + "] /Count " +
             QByteArray::number(kids.size()) + " >>";
    };
    const fs::path split = in("split.pdf");
    writeWhole(split, withUpdate(base, {{top, "<< /Type /Pages /Kids [" + ref(first) + " " +
                                                  ref(second) + "] /Count 3 >>"},
                                        {first, node(top, {pages[0], pages[1]})},
                                        {second, node(top, {pages[2]})}}));
    rows.push_back({"tree split by an update", split});
    const fs::path moved = in("moved.pdf");
    writeWhole(moved, withUpdate(split, {{first, node(top, {pages[0]})},
                                         {second, node(top, {pages[1], pages[2]})}}));
    rows.push_back({"page moved by a second update", moved});
  }

  int opened = 0;
  std::cout << "file | pdfinfo pages | imported pages | import ms\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int expected = pdfinfoPages(row.path);
    ASSERT_GT(expected, 0);
    QElapsedTimer clock;
    clock.start();
    const auto imported =
        ImageImportSource::loadImage(ImageImportSourceValue::file(text(row.path)));
    const qint64 elapsed = clock.elapsed();
    const int pages = imported && imported->pdfPage ? imported->pdfPage->source->pageCount() : 0;
    std::cout << row.name << " | " << expected << " | " << pages << " | " << elapsed << "\n";
    EXPECT_EQ(pages, expected);
    opened += pages == expected;
  }
  std::cout << opened << " of " << rows.size() << " opened\n";
}

}  // namespace
}  // namespace quillmark
