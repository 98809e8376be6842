#pragma once

#include <QIODevice>
#include <cstdint>
#include <vector>

namespace quillset {

// A file read one byte at a time, from where it stands, a piece at a time.
class ByteReader {
public:
    explicit ByteReader(QIODevice& file) : file_(file) {}

    // False at the end of the file.
    bool Get(std::uint8_t& byte) {
        if (at_ == piece_.size()) {
            piece_.resize(PieceBytes);
            const qint64 got = file_.read(reinterpret_cast<char*>(piece_.data()), PieceBytes);
            piece_.resize(static_cast<std::size_t>(got > 0 ? got : 0));
            at_ = 0;
            if (piece_.empty())
                return false;
        }
        byte = piece_[at_++];
        return true;
    }

private:
    static constexpr qint64 PieceBytes = 64 * 1024;
    QIODevice& file_;
    std::vector<std::uint8_t> piece_;
    std::size_t at_ = 0;
};

} // namespace quillset
