#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSize>

namespace quillset {

// The top-left part of a BMP file, as a small BMP of its own for the picture decoder. An
// uncompressed BMP keeps every row at a known place (bottom-up or top-down, each row padded to 4
// bytes), so only the rows a logo keeps are read, and of each only its first bytes. The part keeps
// the file's own headers, bit masks and colour table, so that the decoder gives exactly the
// pixels it would have given at those places in the whole picture. A run-length encoded BMP (4 or
// 8 bits) is read from its start to its end, as its rows can sit anywhere, and its pixels are
// placed as the decoder places them; only those the logo keeps are held, and the part goes to
// the decoder uncompressed with the file's colour table.
struct BmpPart {
    enum class Outcome {
        Cut,      // bmp holds the part
        Unsuited, // not a BMP this reader takes (damaged, cut short, a kind of its own): the decoder
                  // reads the whole file and gives its own verdict
    };
    Outcome outcome = Outcome::Unsuited;
    QByteArray bmp;
};

// Reads the file from its start; part is at most the picture's size, as its header gives it.
BmpPart CutBmpTopLeft(QIODevice& file, QSize part);

} // namespace quillset
