#pragma once

#include <QByteArray>

namespace quillset {

// The top-left part of a picture file, cut from the file as a small file of the same format for
// the format's decoder, with the file's own header fields and colour tables, so that the decoder
// gives exactly the pixels it would have given at those places in the whole picture.
struct FilePart {
    enum class Outcome {
        Cut,      // bytes hold the part
        TooLarge, // what must be read for it passes the ceiling
        Unsuited, // not a file this reader takes (damaged, cut short, of a kind it does not
                  // follow): the decoder reads the whole file and gives its own verdict
    };
    Outcome outcome = Outcome::Unsuited;
    QByteArray bytes;
};

} // namespace quillset
