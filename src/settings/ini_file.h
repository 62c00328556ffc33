#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <vector>

#include "utility/string_utils.h"

// A settings file that cannot be read or written; the message carries the system's reason.
class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An INI file held in memory line by line. Reading is forgiving (a file without sections,
// with garbage or with text that is not valid in the code page loads as far as it makes
// sense), and writing a value changes only the one line that holds it: every other line
// keeps its exact bytes, order and line break. Section and key names match regardless of
// letter case; when a key occurs twice the first one counts,
// also across two sections of the same name.
class TIniFile {
public:
    explicit TIniFile(TCodePageId CodePage = 0);

    // A missing file loads as an empty one. Throws EIniFileError when it cannot be read.
    void LoadFromFile(const QString& FileName);
    void LoadFromBytes(const QByteArray& Bytes);
    // Writes the whole file at once, so a failed write leaves the old file as it was.
    void SaveToFile(const QString& FileName) const;
    QByteArray ToBytes() const;

    QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
    bool ValueExists(const QString& Section, const QString& Key) const;
    // A value is one line: line breaks in it become spaces and U+0000 is dropped.
    void WriteString(const QString& Section, const QString& Key, const QString& Value);

private:
    struct TLine {
        QByteArray Bytes;       // the line as stored, without its line break
        QByteArray Terminator;  // CR LF, LF, CR, or empty for a last line without one
        QString Text;           // the line decoded from the code page
    };

    void AddLine(const QByteArray& Bytes, const QByteArray& Terminator);
    TLine NewLine(const QString& Text) const;
    void InsertLine(qsizetype Index, const QString& Text);
    qsizetype FindSection(const QString& Section) const;
    qsizetype SectionEnd(qsizetype Header) const;
    qsizetype FindKey(const QString& Section, const QString& Key) const;

    TCodePageId FCodePage;
    std::vector<TLine> FLines;
    QByteArray FLineBreak = "\r\n";
};
