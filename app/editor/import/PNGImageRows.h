#pragma once

// A PNG's image data beyond what its header's rows take. The PNG decoder
// inflates every byte of the image data to its end, wanted or not, so a few
// megabytes that inflate to gigabytes behind a small header hold an import
// for seconds. An 8-bit truecolour PNG (every screenshot) is read here only
// as far as its rows reach; any other is rewritten without the surplus,
// found by inflating as far as the rows reach, before the decoder reads it.

#include <QByteArray>
#include <QImage>

#include <optional>

namespace quillmark::PNGImageRows {

// The image of an 8-bit RGB or RGBA PNG, its data read only as far as the
// header's rows and never beyond, as Qt's decoder gives it (format, colour
// space, resolution, the text chunks before the image data). Nothing when
// the bytes are another PNG or none, or the reading fails: the decoder then
// judges them.
std::optional<QImage> decodeRows(const QByteArray& png);

// The same PNG with its image data cut to the rows its header declares,
// when the data goes on beyond them; nothing when it does not, or when the
// bytes are no PNG this reading understands (the decoder then judges them).
std::optional<QByteArray> withoutSurplusData(const QByteArray& png);

}  // namespace quillmark::PNGImageRows
