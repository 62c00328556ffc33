#include "model/collection_rules.h"

#include "utility/grouped_number.h"

namespace {

QString ViewerOnlyText() {
    return QStringLiteral(
        "サーバー上の収集は、このウィンドウでは表示と書き出しだけができます。"
        "取得・更新はコマンドラインの vantrel-cli で行ってください。");
}

QString InterruptedCollectionText(const QString& Name) {
    return QStringLiteral(
               "%1 には中断した取得があります。いま更新すると、その残りは再開"
               "できなくなります。")
        .arg(Name);
}

QString StoredShopsText(const QString& Name, int Shops) {
    return QStringLiteral(
               "%1 には保存済みのショップが %2 件あります。新しく取得すると、これらは"
               "すべて失われます。")
        .arg(Name, GroupedNumber(Shops));
}

QString NothingToResumeText(const QString& Name) {
    return QStringLiteral(
               "%1 にはまだ取得がありません（ジャンルを保存する前に止まりました）。"
               "再開するものはありません。")
        .arg(Name);
}

QString NotKeptText() {
    return QStringLiteral(
        "再開と更新は収集ファイルでだけできます。一時データベースの取得は、新しく取得し"
        "直してください。");
}

QString StoredMarksText() {
    return QStringLiteral(
        "この収集には各自のチェックリストの印を置く場所がまだないため、印は取得した"
        "プログラムのものです。vantrel-cli で一度取得か更新をすると、各自の"
        "チェックリストの印になります。");
}

bool Changes(TCollectionAction Action) {
    return Action == TCollectionAction::Collect || Action == TCollectionAction::Resume ||
           Action == TCollectionAction::Update;
}

// The refusals of a change, in the order the programs have always checked them: what the
// place allows, then what the file holds.
std::optional<TRefusal> ChangeRefusal(const TCollectionFacts& Facts, TCollectionAction Action) {
    const bool kept = Facts.Place != TCollectionPlace::RunDatabase;
    if (!kept && Action != TCollectionAction::Collect)
        return TRefusal{TRefusalReason::NotKept, NotKeptText()};
    if (Facts.Place == TCollectionPlace::ServerViewer)
        return TRefusal{TRefusalReason::ViewerOnly, ViewerOnlyText()};
    // Nothing to go on with is said before the file's mode: it is true of any copy.
    if (Action == TCollectionAction::Resume && !Facts.LastRun)
        return TRefusal{TRefusalReason::NothingToResume, NothingToResumeText(Facts.Name)};
    if (Facts.Place == TCollectionPlace::ReadOnlyCopy)
        return TRefusal{TRefusalReason::ReadOnly, ReadOnlyCollectionText(Facts.Name)};
    if (Action == TCollectionAction::Update && UpdateWouldStrandCollection(Facts.LastRun))
        return TRefusal{TRefusalReason::Interrupted, InterruptedCollectionText(Facts.Name)};
    if (Action == TCollectionAction::Collect && kept && Facts.Counts.Shops > 0) {
        return TRefusal{TRefusalReason::StoredShops,
                        StoredShopsText(Facts.Name, Facts.Counts.Shops)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<TRefusal> CollectionRefusal(const TCollectionFacts& Facts,
                                          TCollectionAction Action) {
    if (Changes(Action)) return ChangeRefusal(Facts, Action);
    // A viewer's list is saved either way; a collection without the viewers' table goes on
    // showing the collector's marks, which the window says instead of its usual words.
    if (Action == TCollectionAction::EditMarks && Facts.Place == TCollectionPlace::ServerViewer &&
        Facts.Marks == TCheckMarks::Stored)
        return TRefusal{TRefusalReason::StoredMarks, StoredMarksText()};
    return std::nullopt;
}

bool UpdateWouldStrandCollection(const std::optional<TCollectionRun>& LastRun) {
    return LastRun && LastRun->Kind == TRunKind::Collection &&
           LastRun->Phase != TRunPhase::Finished;
}

QString ReadOnlyCollectionText(const QString& FileName) {
    return QStringLiteral(
               "%1 に書き込めません（読み取り専用です）。取得・再開・更新には書き込める"
               "ファイルが必要です。")
        .arg(FileName);
}

QString StorageFailureText(const QString& DatabaseFile) {
    return QStringLiteral(
               "%1 に書き込めません。ディスクの空きがないか、ファイルの大きさの上限に"
               "達したか、ディスクの読み書きに失敗しました。取得はここで止めました。")
        .arg(DatabaseFile);
}
