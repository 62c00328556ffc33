#include "desktop/error_log.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString TErrorLog::FileNameBeside(const QString& FileName) {
    return FileName + QStringLiteral(".errors.txt");
}

bool TErrorLog::SaveBeside(const QString& FileName) const {
    const QString log = FileNameBeside(FileName);
    if (FEntries.isEmpty()) return !QFile::exists(log) || QFile::remove(log);
    QFile file(log);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray text = (FEntries.join(QStringLiteral("\n\n")) + u'\n').toUtf8();
    return file.write(text) == text.size();
}

TErrorLogDialog::TErrorLogDialog(QWidget* Owner, const QStringList& Entries) : QDialog(Owner) {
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
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text, 1);
    layout->addWidget(buttons);
}
