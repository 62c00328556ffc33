/*
 * Words the status a run opens with, from its saved position and the stored counts. A resume
 * chooses its first sentence by the run's kind and the rest by its phase, while an update and a
 * refresh have one text each. The functions only format and change nothing they are given.
 */
#include "crawler/collection_resume.h"

QString ResumeStartStatus(const TCollectionRun& Run, const TCollectionCounts& Counts) {
    const QString kind = Run.Kind == TRunKind::Refresh ? QStringLiteral("中断した確認を再開します。")
                         : Run.Kind == TRunKind::Update
                             ? QStringLiteral("中断した更新を再開します。")
                             : QStringLiteral("中断した取得を再開します。");
    // GenreIndex counts from 0, so index 2 of 10 genres shows as 3 / 10. An index past the end
    // falls through to the shop counts instead of reading beyond the list.
    if (Run.Phase == TRunPhase::Listing && Run.GenreIndex < static_cast<int>(Run.Genres.size())) {
        return kind + QStringLiteral(
                          "%1 ジャンル %2 ページから続けます（%3 / %4 "
                          "ジャンル目、保存済みのショップ %5 件）。")
                          .arg(Run.Genres[Run.GenreIndex].Name)
                          .arg(Run.PageNumber)
                          .arg(Run.GenreIndex + 1)
                          .arg(Run.Genres.size())
                          .arg(GroupedNumber(Counts.Shops));
    }
    return kind + QStringLiteral("ショップ %1 件中 %2 件の情報を取得済みです。")
                      .arg(GroupedNumber(Counts.Shops), GroupedNumber(Counts.PagesRead));
}

QString UpdateStartStatus(const TCollectionCounts& Counts) {
    return QStringLiteral(
               "ショップ %1 件中 %2 "
               "件の情報を取得済みです。新しいショップと、情報を取得できなかったショップだけを読み"
               "ます。")
        .arg(GroupedNumber(Counts.Shops), GroupedNumber(Counts.PagesRead));
}

QString RefreshStartStatus(const TCollectionCounts& Counts, int Limit) {
    // Every negative Limit reads as all; 0 is worded as a count.
    const QString which = Limit < 0 ? QStringLiteral("すべて")
                                    : QStringLiteral("最も前に確認したものから %1 件").arg(GroupedNumber(Limit));
    return QStringLiteral(
               "ショップ %1 件のうち%2の情報ページを読み直し、掲載の終わったショップと変更を"
               "記録します。")
        .arg(GroupedNumber(Counts.Shops), which);
}
