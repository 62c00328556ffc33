#include "utility/temp_file.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

class TTempFileImpl : public ITempFile {
  public:
    explicit TTempFileImpl(QString FileName) : FFileName(std::move(FileName)) {}
    // The database engine may still hold the file, or someone removed it already: either
    // way the run is over and a stale file in the temporary folder harms nobody.
    ~TTempFileImpl() override { ::unlink(QFile::encodeName(FFileName).constData()); }

    QString GetFileName() const override { return FFileName; }
    const QString& FileName() const { return FFileName; }

  private:
    QString FFileName;
};

QString Suffix(const QString& Extension) {
    if (Extension.isEmpty()) return QStringLiteral(".tmp");
    const QString bare = Extension.startsWith(u'.') ? Extension.mid(1) : Extension;
    // The extension names a file inside the temporary folder, never a path elsewhere.
    if (bare.contains(u'/') || bare.contains(QChar(0)))
        throw std::invalid_argument("Invalid temporary file extension: " + Extension.toStdString());
    return u'.' + bare;
}

}  // namespace

// The file's name must be a full path (the database engine is given it as is), so a
// relative $TMPDIR is not used.
QString TempFolder() {
    const QString fromEnvironment = QFile::decodeName(qgetenv("TMPDIR"));
    if (QDir::isAbsolutePath(fromEnvironment)) return QDir::cleanPath(fromEnvironment);
    return QStringLiteral("/tmp");
}

std::shared_ptr<ITempFile> CreateTempFile(const QString& Extension) {
    const QString suffix = Suffix(Extension);
    const QString folder = TempFolder();
    // mkstemps creates the file exclusively with the final name, so there is no window in
    // which another process could take the name between creating and renaming.
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/tmpXXXXXX") + suffix);
    const int suffixLength = static_cast<int>(QFile::encodeName(suffix).size());
    const int fd = ::mkstemps(name.data(), suffixLength);
    if (fd < 0) {
        const int error = errno;
        throw std::runtime_error("Cannot create a temporary file in " + folder.toStdString() +
                                 ": " + std::strerror(error));
    }
    ::close(fd);
    return std::make_shared<TTempFileImpl>(QFile::decodeName(name));
}
