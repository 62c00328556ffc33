/*
 * Writes gathered errors to a text file and shows them in a dialog that can copy or save them. The
 * file beside a collection, the clipboard and the file chosen in the dialog all get their text
 * from LogText, so they agree. The dialog works on its own copy of the entries, taken when it is
 * built, so entries added to the log later do not appear in it.
 */
#include "desktop/error_log.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/file_dialog_exec.h"
#include "desktop/message_box.h"
#include "desktop/save_file_place.h"

namespace {

// Entries are parted by an empty line, since one entry may itself span lines, and the text ends
// with a single newline.
QByteArray LogText(const QStringList& Entries) {
    return (Entries.join(QStringLiteral("\n\n")) + u'\n').toUtf8();
}

}  // namespace

QString TErrorLog::FileNameBeside(const QString& FileName) {
    return FileName + QStringLiteral(".errors.txt");
}

bool TErrorLog::SaveBeside(const QString& FileName) const {
    const QString log = FileNameBeside(FileName);
    // With no entries, success means that no log is left, whether none existed or the old one was
    // removed; a stale log would otherwise seem to belong to this collection.
    if (FEntries.isEmpty()) return !QFile::exists(log) || QFile::remove(log);
    QFile file(log);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray text = LogText(FEntries);
    // Both sides count UTF-8 bytes, not characters; an error gives -1, which never equals the
    // size.
    return file.write(text) == text.size();
}

TErrorLogDialog::TErrorLogDialog(QWidget* Owner, const QStringList& Entries)
    : QDialog(Owner), FEntries(Entries) {
    setObjectName(QStringLiteral("ErrorLogDialog"));
    setWindowTitle(QStringLiteral("エラー一覧"));
    setSizeGripEnabled(true);
    resize(640, 360);
    Text = new QPlainTextEdit(this);
    Text->setObjectName(QStringLiteral("ErrorLogText"));
    Text->setReadOnly(true);
    Text->setPlainText(Entries.isEmpty() ? QStringLiteral("エラーはありません。")
                                         : Entries.join(QStringLiteral("\n\n")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    CopyButton = buttons->addButton(QStringLiteral("コピー(&C)"), QDialogButtonBox::ActionRole);
    CopyButton->setObjectName(QStringLiteral("ErrorLogCopyButton"));
    SaveButton = buttons->addButton(QStringLiteral("保存(&S)..."), QDialogButtonBox::ActionRole);
    SaveButton->setObjectName(QStringLiteral("ErrorLogSaveButton"));
    for (QPushButton* button : {CopyButton, SaveButton}) {
        button->setEnabled(!Entries.isEmpty());
        // Push buttons in a dialog are auto-default unless told otherwise; this keeps Enter from
        // copying or saving by surprise.
        button->setAutoDefault(false);
    }
    connect(CopyButton, &QPushButton::clicked, this, &TErrorLogDialog::Copy);
    connect(SaveButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { Save(); }); });
    // The Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text, 1);
    layout->addWidget(buttons);
}

void TErrorLogDialog::Copy() {
    QApplication::clipboard()->setText(QString::fromUtf8(LogText(FEntries)));
}

void TErrorLogDialog::Save() {
    // Built at the first save and reused afterwards, so the starting folder and the dated file
    // name are set only that once. The dialog is its parent and deletes it.
    if (!SaveDialog) {
        SaveDialog = new QFileDialog(this, QStringLiteral("エラー一覧を保存"));
        SaveDialog->setObjectName(QStringLiteral("ErrorLogSaveDialog"));
        SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog->setFileMode(QFileDialog::AnyFile);
        SaveDialog->setNameFilters(
            {QStringLiteral("テキストファイル(*.txt)"), QStringLiteral("すべてのファイル(*)")});
        // Added when the chosen name has no suffix, as the proposed one has none.
        SaveDialog->setDefaultSuffix(QStringLiteral("txt"));
        SaveDialog->setDirectory(TSaveFilePlace::LastFolder());
        SaveDialog->selectFile(QStringLiteral("エラー一覧_") +
                               QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    }
    if (ExecFileDialog(*SaveDialog) != QDialog::Accepted) return;
    const QStringList files = SaveDialog->selectedFiles();
    if (files.isEmpty()) return;
    QFile file(files.first());
    const QByteArray text = LogText(FEntries);
    // The write is tried only if the file opened; either failure leads to the same message, which
    // names the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        TMessageBox::Show(this, QMessageBox::Warning,
                          QStringLiteral("エラー一覧を保存できませんでした。\n") + files.first());
    }
}
