/*
 * Encodes a QImage into a byte array through a QBuffer, and hands the finished bytes to
 * WriteFileWhole only when that encoding succeeds, so a picture that cannot be encoded leaves the
 * path untouched.
 */
#include "logo/ImageFile.h"

#include "link/FileAccess.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

namespace quillset {

bool WriteImageWhole(const QImage& image, const std::string& path, const char* format, std::string& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        error = "cannot write " + path + ": " + writer.errorString().toStdString();
        return false;
    }
    return WriteFileWhole(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                          false, error);
}

} // namespace quillset
