/*
 * Holds a settings file as a list of lines, each with its stored bytes, its own line break and its
 * decoded text. Lookups search the text, while saving joins the bytes and breaks, so a file that
 * is loaded and saved untouched comes out byte for byte the same. WriteString finds the key with
 * the same search as ReadString, then replaces that line or inserts a new one. Changes stay in
 * memory until SaveToFile is called, and lines are searched again on each call, as inserting
 * shifts their indexes.
 */
#include "settings/ini_file.h"

#include <QFile>

#include "utility/replacing_file.h"

namespace {

QString TrimBlanks(const QString& S) {
    qsizetype start = 0;
    qsizetype end = S.size();
    while (start < end && S[start].unicode() <= 0x0020) ++start;
    while (end > start && S[end - 1].unicode() <= 0x0020) --end;
    return S.mid(start, end - start);
}

bool SameName(const QString& A, const QString& B) {
    return QString::compare(A, B, Qt::CaseInsensitive) == 0;
}

// "[name]" after trimming gives the trimmed name.
bool ParseSection(const QString& Line, QString* Name) {
    const QString t = TrimBlanks(Line);
    // "[ Settings ]" gives "Settings" and "[]" gives an empty name; on false, Name is left
    // untouched.
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']')) return false;
    *Name = TrimBlanks(t.mid(1, t.size() - 2));
    return true;
}

// "name=value"; comment lines (";" or "#") and lines without a name are not keys.
bool ParseKey(const QString& Line, QString* Name, QString* Value) {
    const QString t = TrimBlanks(Line);
    // These marks count only at the start of the line: in "a=1 ;x" the value is "1 ;x".
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#') || t.startsWith(u'[')) {
        return false;
    }
    // The first "=" splits the line, so "a=b=c" gives the name "a" and the value "b=c"; one at the
    // start leaves no name.
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0) return false;
    *Name = TrimBlanks(t.left(eq));
    if (Value) *Value = TrimBlanks(t.mid(eq + 1));
    return !Name->isEmpty();
}

QString SingleLine(const QString& Value) {
    QString v = Value;
    v.remove(QChar(0));
    // A CR LF pair turns into two spaces, since each character is replaced on its own. Left in, a
    // break would split the value over two lines at the next load.
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');
    return v;
}

}  // namespace

TIniFile::TIniFile(TCodePageId CodePage) : FCodePage(CodePage) {}

void TIniFile::LoadFromFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.exists()) {
        LoadFromBytes(QByteArray());
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw EIniFileError(QStringLiteral("Cannot open file \"%1\". %2")
                                .arg(FileName, file.errorString())
                                .toStdString());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw EIniFileError(QStringLiteral("Cannot read file \"%1\". %2")
                                .arg(FileName, file.errorString())
                                .toStdString());
    }
    LoadFromBytes(bytes);
}

void TIniFile::LoadFromBytes(const QByteArray& Bytes) {
    FLines.clear();
    // CR LF serves new lines when the file has no break of its own; otherwise the first break
    // found sets the style.
    FLineBreak = "\r\n";
    bool breakSeen = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        const char c = Bytes[i];
        if (c != '\r' && c != '\n') continue;
        const qsizetype length =
            (c == '\r' && i + 1 < Bytes.size() && Bytes[i + 1] == '\n') ? 2 : 1;
        const QByteArray terminator = Bytes.mid(i, length);
        if (!breakSeen) {
            FLineBreak = terminator;
            breakSeen = true;
        }
        AddLine(Bytes.mid(start, i - start), terminator);
        // Steps over the LF of a CR LF pair. In "a\r\nb" the CR is at 1 and length is 2, so i
        // becomes 2, start becomes 3 and "b" is left for the last line.
        i += length - 1;
        start = i + 1;
    }
    if (start < Bytes.size()) AddLine(Bytes.mid(start), QByteArray());
}

void TIniFile::AddLine(const QByteArray& Bytes, const QByteArray& Terminator) {
    // A mark left by an editor must not hide the first section header.
    QByteArray text = Bytes;
    // Only Text loses the mark; Bytes keeps it, so ToBytes still writes it.
    if (FLines.empty() && TStringUtils::HasUtf8Bom(text)) text.remove(0, 3);
    FLines.push_back({Bytes, Terminator, TStringUtils::ToUnicode(text, FCodePage)});
}

QByteArray TIniFile::ToBytes() const {
    QByteArray bytes;
    for (const TLine& line : FLines) bytes += line.Bytes + line.Terminator;
    return bytes;
}

void TIniFile::SaveToFile(const QString& FileName) const {
    // Written beside the file and renamed over it when whole, as the exports are: a full disk
    // or a killed program leaves the settings that were there.
    TReplacingFile replacing(FileName);
    const QByteArray bytes = ToBytes();
    // A null reason means success; a failing step puts its message here, and the one throw below
    // reports it.
    QString reason;
    if (!replacing.Open()) {
        reason = replacing.ErrorString();
    } else {
        QFile file(replacing.FileName());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size() || !file.flush()) {
            reason = file.errorString();
        } else {
            file.close();
            if (file.error() != QFileDevice::NoError)
                reason = file.errorString();
            else if (!replacing.Commit())
                reason = replacing.ErrorString();
        }
    }
    if (!reason.isNull()) {
        throw EIniFileError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, reason).toStdString());
    }
}

qsizetype TIniFile::FindSection(const QString& Section) const {
    QString name;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        if (ParseSection(FLines[i].Text, &name) && SameName(name, Section)) {
            return static_cast<qsizetype>(i);
        }
    }
    return -1;
}

qsizetype TIniFile::SectionEnd(qsizetype Header) const {
    QString name;
    auto i = static_cast<std::size_t>(Header) + 1;
    while (i < FLines.size() && !ParseSection(FLines[i].Text, &name)) ++i;
    return static_cast<qsizetype>(i);
}

// The first occurrence of the key in any section of that name, in file order.
qsizetype TIniFile::FindKey(const QString& Section, const QString& Key) const {
    bool inSection = false;
    QString name;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        const QString& text = FLines[i].Text;
        if (ParseSection(text, &name)) {
            // Each header switches the flag, so lines before the first header belong to no section
            // and a later section of the same name is searched as well.
            inSection = SameName(name, Section);
        } else if (inSection && ParseKey(text, &name, nullptr) && SameName(name, Key)) {
            return static_cast<qsizetype>(i);
        }
    }
    return -1;
}

QString TIniFile::ReadString(const QString& Section, const QString& Key,
                             const QString& Default) const {
    const qsizetype index = FindKey(Section, Key);
    if (index < 0) return Default;
    QString name;
    QString value;
    ParseKey(FLines[static_cast<std::size_t>(index)].Text, &name, &value);
    return value;
}

bool TIniFile::ValueExists(const QString& Section, const QString& Key) const {
    return FindKey(Section, Key) >= 0;
}

TIniFile::TLine TIniFile::NewLine(const QString& Text) const {
    return {TStringUtils::UnicodeToAnsi(Text, FCodePage), FLineBreak, Text};
}

void TIniFile::InsertLine(qsizetype Index, const QString& Text) {
    // The line before gets a break if it was the file's unterminated last line.
    if (Index > 0) {
        TLine& before = FLines[static_cast<std::size_t>(Index - 1)];
        if (before.Terminator.isEmpty()) before.Terminator = FLineBreak;
    }
    FLines.insert(FLines.begin() + Index, NewLine(Text));
}

void TIniFile::WriteString(const QString& Section, const QString& Key, const QString& Value) {
    const QString value = SingleLine(Value);
    const qsizetype index = FindKey(Section, Key);
    if (index >= 0) {
        TLine& line = FLines[static_cast<std::size_t>(index)];
        QString name;
        ParseKey(line.Text, &name, nullptr);
        // The line's own break is put back because NewLine supplies FLineBreak, which may differ
        // in a file of mixed breaks or be absent on the last line.
        const QByteArray terminator = line.Terminator;
        // The name keeps its spelling in the file: writing 800 to "PauseMs" turns "pausems = 5"
        // into "pausems=800".
        line = NewLine(name + u'=' + value);
        line.Terminator = terminator;
        return;
    }
    const qsizetype header = FindSection(Section);
    if (header < 0) {
        InsertLine(static_cast<qsizetype>(FLines.size()), u'[' + Section + u']');
        InsertLine(static_cast<qsizetype>(FLines.size()), Key + u'=' + value);
        return;
    }
    // After the section's last non-blank line, so that a blank line before the next
    // section stays where it is.
    qsizetype at = SectionEnd(header);
    // With the header at 0, a key at 1, a blank at 2 and the next header at 3, at drops from 3 to
    // 2 and the new key goes in there. The test against header keeps it below the section's own
    // header.
    while (at - 1 > header && TrimBlanks(FLines[static_cast<std::size_t>(at - 1)].Text).isEmpty()) {
        --at;
    }
    InsertLine(at, Key + u'=' + value);
}
