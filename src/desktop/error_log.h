#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QFileDialog;
class QPlainTextEdit;
class QPushButton;

// The failures that stayed in the running or last job, one entry each, whole: pages given up,
// shops whose page could not be read, skipped listing pages, and the error that ended the job.
// The status bar shows every failed attempt as it happens, one at a time; attempts that a
// retry got through are not kept.
class TErrorLog {
  public:
    void Clear() { FEntries.clear(); }
    void Add(const QString& Entry) { FEntries << Entry; }
    const QStringList& Entries() const { return FEntries; }
    // Writes the entries beside a kept collection file: FileName + ".errors.txt" (UTF-8),
    // replacing an older log; with no entries an older log is removed. False when it fails.
    bool SaveBeside(const QString& FileName) const;
    static QString FileNameBeside(const QString& FileName);

  private:
    QStringList FEntries;
};

// "エラー一覧": the log's entries in a read-only text, to copy whole or save as a text file
// (UTF-8), for instance to send to whoever looks after the marketplace.
class TErrorLogDialog : public QDialog {
    Q_OBJECT
  public:
    TErrorLogDialog(QWidget* Owner, const QStringList& Entries);
    QPlainTextEdit* Text;
    QPushButton* CopyButton;
    QPushButton* SaveButton;
    QFileDialog* SaveDialog = nullptr;

  private:
    void Copy();
    void Save();
    QStringList FEntries;
};
