#pragma once

// A PNG's image data beyond what its header's rows take. The PNG decoder
// inflates every byte of the image data to its end, wanted or not, so a few
// megabytes that inflate to gigabytes behind a small header hold an import
// for seconds. The surplus is found by inflating only as far as the rows
// reach, and the file rewritten without it.

#include <QByteArray>

#include <optional>

namespace quillmark::PNGImageRows {

// The same PNG with its image data cut to the rows its header declares,
// when the data goes on beyond them; nothing when it does not, or when the
// bytes are no PNG this reading understands (the decoder then judges them).
std::optional<QByteArray> withoutSurplusData(const QByteArray& png);

}  // namespace quillmark::PNGImageRows
