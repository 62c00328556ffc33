#include "model/collection_rules.h"

QString ReadOnlyCollectionText(const QString& FileName) {
    return QStringLiteral(
               "%1 に書き込めません（読み取り専用です）。取得・再開・更新には書き込める"
               "ファイルが必要です。")
        .arg(FileName);
}

bool UpdateWouldStrandCollection(const std::optional<TCollectionRun>& LastRun) {
    return LastRun && LastRun->Kind == TRunKind::Collection &&
           LastRun->Phase != TRunPhase::Finished;
}

QString InterruptedCollectionText(const QString& FileName) {
    return QStringLiteral(
               "%1 には中断した取得があります。いま更新すると、その残りは再開"
               "できなくなります。")
        .arg(FileName);
}

QString StorageFailureText(const QString& DatabaseFile) {
    return QStringLiteral(
               "%1 に書き込めません。ディスクの空きがないか、ファイルの大きさの上限に"
               "達したか、ディスクの読み書きに失敗しました。取得はここで止めました。")
        .arg(DatabaseFile);
}
