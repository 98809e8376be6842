#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>

namespace quillset {

// The bytes of a picture file, as a file on disk by its path or as the file's bytes held in
// memory. Every Open() gives a device of its own, read from the start, so that a second decoder,
// or a look at the header beside the one that decodes, never moves another's place in the file.
class PictureSource {
public:
    static PictureSource InFile(QString path);
    // The name stands for the file's: its extension may name the format.
    static PictureSource InMemory(QByteArray bytes, QString name);

    const QString& Name() const { return name_; }
    // Open for reading, or null when the file cannot be read.
    std::unique_ptr<QIODevice> Open() const;

private:
    PictureSource(QString name, std::optional<QByteArray> bytes)
        : name_(std::move(name)), bytes_(std::move(bytes)) {}

    QString name_;
    std::optional<QByteArray> bytes_; // none for a file on disk
};

} // namespace quillset
