/*
 * Holds one compressed database image for the process and unpacks it into a file on request.
 * Registering replaces the earlier image, and writing fails until one is registered.
 */
#include "model/schema_image.h"

#include <QFile>

#include <algorithm>

namespace SchemaImage {

namespace {

// Made on first use, so a TRegistration in another source can fill it during static
// initialisation, whatever the order.
QByteArray& Image() {
    static QByteArray image;
    return image;
}

}  // namespace

void Register(const QByteArray& Compressed) { Image() = Compressed; }

bool Registered() { return !Image().isEmpty(); }

bool WriteTo(const QString& FileName) {
    if (!Registered()) return false;
    const QByteArray bytes = qUncompress(Image());
    if (bytes.isEmpty()) return false;
    QFile file(FileName);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Most of an empty database is zeros: those blocks are left as holes, which read as
    // zeros, rather than written.
    constexpr qsizetype Block = 4096;
    for (qsizetype at = 0; written && at < bytes.size(); at += Block) {
        const qsizetype length = std::min(Block, bytes.size() - at);
        const char* data = bytes.constData() + at;
        if (std::all_of(data, data + length, [](char c) { return c == 0; })) continue;
        written = file.seek(at) && file.write(data, length) == length;
    }
    // Skipped blocks at the end leave the file short; resize brings it to full length.
    written = written && file.resize(bytes.size()) && file.flush();
    file.close();
    if (!written) QFile::remove(FileName);
    return written;
}

TRegistration::TRegistration(const unsigned char* Data, unsigned long Size) {
    // The bytes are copied, so Data need not outlive the call.
    Register(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
}

}  // namespace SchemaImage
