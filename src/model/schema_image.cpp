#include "model/schema_image.h"

#include <QFile>
#include <QSaveFile>

namespace SchemaImage {

namespace {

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
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(bytes) == bytes.size() && file.flush()) {
        file.close();
        return true;
    }
    file.close();
    QFile::remove(FileName);
    return false;
}

TRegistration::TRegistration(const unsigned char* Data, unsigned long Size) {
    Register(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
}

}  // namespace SchemaImage
