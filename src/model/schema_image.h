#pragma once

#include <QByteArray>
#include <QString>

// An empty shop database, schema and all, kept as compressed bytes. Writing it out and
// attaching costs a fraction of creating a database and then its tables (about 15 ms against
// 75 ms), which every run, every window start and every test pays. The build makes the image
// with the same schema code (tools/schema-image) and links it into the programs, which
// register it before main; without one, new databases are created as before.
namespace SchemaImage {

// Makes Compressed (qCompress of a database file) the image for new databases.
void Register(const QByteArray& Compressed);
bool Registered();

// Writes the image out as FileName, replacing what is there; false, with nothing left
// behind, when there is no image or it cannot be written.
bool WriteTo(const QString& FileName);

// Registers the image at static initialisation: the build's generated image source holds one.
struct TRegistration {
    TRegistration(const unsigned char* Data, unsigned long Size);
};

}  // namespace SchemaImage
