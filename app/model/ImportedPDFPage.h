#pragma once

#include "app/model/ImportedPDF.h"

#include <memory>

namespace quillmark {

// The page of an imported PDF that a document shows, counted from 1.
struct ImportedPDFPage {
  std::shared_ptr<const ImportedPDF> source;
  int number = 1;

  // The same PDF object and page.
  bool operator==(const ImportedPDFPage&) const = default;
};

}  // namespace quillmark
