// An icon stored as its pixels: a square of 32-bit ARGB words in the
// machine's byte order (QImage::Format_ARGB32), row by row, nothing else.
// Reading it decodes nothing, where an image format would load its decoder
// (and a plain QImage(path) every image plugin) for a few KiB of pixels.
#pragma once

#include <QImage>
#include <QString>

namespace toolkit {

// The picture in `path` (a file or a resource); null when the path cannot
// be read or its size is not that of a square of such pixels.
QImage ReadStoredPixels(const QString& path);

}  // namespace toolkit
