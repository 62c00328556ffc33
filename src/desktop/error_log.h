#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;

// The errors and skips of the running or last job, one entry each, whole (the status bar
// shows one at a time, cut at the window's edge).
class TErrorLog {
  public:
    void Clear() { FEntries.clear(); }
    // Keeps Status when it tells of an error or of a page given up.
    void Take(const QString& Status);
    const QStringList& Entries() const { return FEntries; }
    // Writes the entries beside a kept collection file: FileName + ".errors.txt" (UTF-8),
    // replacing an older log; with no entries an older log is removed. False when it fails.
    bool SaveBeside(const QString& FileName) const;
    static QString FileNameBeside(const QString& FileName);

  private:
    QStringList FEntries;
};

// "エラー一覧": the log's entries in a read-only text.
class TErrorLogDialog : public QDialog {
    Q_OBJECT
  public:
    TErrorLogDialog(QWidget* Owner, const QStringList& Entries);
    QPlainTextEdit* Text;
};
