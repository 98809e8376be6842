/*
 * Gives each caller a fresh read-only device, over the held bytes if present, else over the file
 * at the name.
 */
#include "logo/PictureSource.h"

#include <QBuffer>
#include <QFile>

namespace quillset {

PictureSource PictureSource::InFile(QString path) {
    return {std::move(path), std::nullopt};
}

PictureSource PictureSource::InMemory(QByteArray bytes, QString name) {
    return {std::move(name), std::move(bytes)};
}

std::unique_ptr<QIODevice> PictureSource::Open() const {
    std::unique_ptr<QIODevice> device;
    // Presence counts, not size: an empty array still opens as memory.
    if (bytes_) {
        auto buffer = std::make_unique<QBuffer>();
        // The buffer shares the array's data, so it can outlive this source.
        buffer->setData(*bytes_);
        device = std::move(buffer);
    } else {
        device = std::make_unique<QFile>(name_);
    }
    if (!device->open(QIODevice::ReadOnly))
        return nullptr;
    return device;
}

} // namespace quillset
