/*
 * Counts whole units not yet committed and commits them together. No timer runs: the age of the
 * oldest unit is tested only when a unit ends, or a caller flushes.
 */
#include "crawler/group_commit.h"

#include "model/db_utils.h"
#include "model/shop_database.h"

void TGroupCommit::BeginUnit() {
    // Whatever else committed the transaction took the waiting units with it.
    if (!FData.WorkTransaction.Active()) FWaiting = 0;
    TDBUtils::EnsureTransaction(FData.WorkTransaction);
    FInUnit = true;
}

void TGroupCommit::EndUnit() {
    FInUnit = false;
    if (FWaiting++ == 0) FOldest = std::chrono::steady_clock::now();
    if (FWaiting >= MaxUnits || std::chrono::steady_clock::now() - FOldest >= MaxDelay) Flush();
}

void TGroupCommit::Flush() {
    if (FInUnit) return;
    // Comes before the count is tested, since the writer may raise it from 0 through NoteWritten.
    if (FWriteHeld) FWriteHeld();
    if (FWaiting == 0) return;
    FWaiting = 0;
    if (FData.WorkTransaction.Active()) FData.WorkTransaction.Commit();
}

void TGroupCommit::NoteWritten(int Units) {
    if (Units <= 0) return;
    if (FWaiting == 0) FOldest = std::chrono::steady_clock::now();
    FWaiting += Units;
}
