#pragma once

#include <QString>
#include <memory>

// A new, empty file in the user's temporary folder, removed when the last reference goes.
class ITempFile {
  public:
    virtual ~ITempFile() = default;
    virtual QString GetFileName() const = 0;
};

// Creates "tmp<unique>.tmp" (or with the given extension; a leading "." is not doubled)
// in the temporary folder ($TMPDIR, else /tmp). Throws std::runtime_error with the system's
// message when the file cannot be created. Failures to delete it later are ignored.
std::shared_ptr<ITempFile> CreateTempFile(const QString& Extension = QString());

// The folder CreateTempFile creates its files in: $TMPDIR when it is an absolute path, else /tmp.
QString TempFolder();
