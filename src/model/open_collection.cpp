/*
 * Opens one collection at a time in the shop database, in two steps: Look probes a name and
 * settles its place while the current collection stays open, then Open closes that one and
 * attaches as the place demands. Attaching ends by putting the collection's stored roots into the
 * database object. The questions about counts, runs and refusals are then answered for what is
 * open, and Close puts the fields back to their state without a collection.
 */
#include "model/open_collection.h"

#include "database/database_address.h"
#include "model/shop_database.h"
#include "utility/temp_file.h"

namespace {

// View and Read settle the place alone. For Change, an existing collection that cannot be written
// gets the read-only copy, even on a server, while a missing one passes that test and gets a place
// where Attach will create it.
TCollectionPlace PlaceFor(const QString& Name, TCollectionUse Use, const TCollectionProbe& Probe) {
    switch (Use) {
        case TCollectionUse::View:
            return TCollectionPlace::ServerViewer;
        case TCollectionUse::Read:
            return TCollectionPlace::ReadOnlyCopy;
        case TCollectionUse::Change:
            break;
    }
    if (Probe.Exists && !Probe.Writable) return TCollectionPlace::ReadOnlyCopy;
    return IsServerAddress(Name) ? TCollectionPlace::ServerCollector : TCollectionPlace::KeptFile;
}

}  // namespace

TCollectionFacts TCollectionLook::Facts() const {
    // The marks are the stored ones here; whether a viewer has its own is found out only after
    // attaching.
    return {Place, Name, Probe.Counts, Probe.LastRun, TCheckMarks::Stored};
}

TOpenCollection::TOpenCollection(TShopDatabase& Database) : FDatabase(Database) {}

TOpenCollection::~TOpenCollection() { Close(); }

TCollectionLook TOpenCollection::Look(const QString& Name, TCollectionUse Use) {
    TCollectionLook look;
    look.Name = Name;
    look.Probe = ProbeCollectionFile(
        Name, Use == TCollectionUse::Read ? TProbeCheck::ForReading : TProbeCheck::BeforeChange);
    if (Use == TCollectionUse::View && !look.Probe.Exists) {
        throw ECollectionFileError(
            QStringLiteral("%1 はサーバー上にありません。収集はコマンドラインの vantrel-cli "
                           "で作ってください。")
                .arg(Name)
                .toStdString());
    }
    look.Place = PlaceFor(Name, Use, look.Probe);
    return look;
}

void TOpenCollection::OpenRunDatabase(const QString& FileName) {
    Close();
    FDatabase.CreateNew(FileName);
    FPlace = TCollectionPlace::RunDatabase;
    FRunFileName = FileName;
}

void TOpenCollection::Open(TCollectionLook Look, const TMarketplaceRoots& NewRoots,
                           const TWorkProgress& Progress) {
    Close();
    try {
        Attach(Look, NewRoots, Progress);
    } catch (...) {
        // Attach sets the name and place before it opens anything, so a failure would leave them
        // describing a collection that is not open. The previously open collection is not brought
        // back.
        Close();
        throw;
    }
}

void TOpenCollection::Attach(TCollectionLook& Look, const TMarketplaceRoots& NewRoots,
                             const TWorkProgress& Progress) {
    FName = Look.Name;
    FPlace = Look.Place;
    if (FPlace == TCollectionPlace::ReadOnlyCopy || FPlace == TCollectionPlace::ServerViewer) {
        // Only read: the file stays as it is, and a server's collector lock stays free.
        OpenCollectionCopy(FDatabase, Look.Probe, FName);
        // Look ends with Open, so the copy is held here for as long as the connection reads it.
        FCopy = Look.Probe.Copy;
    } else if (!Look.Probe.Exists) {
        // Held until Publish; a Close before that drops it unpublished.
        FNewFile = std::make_unique<TNewCollectionFile>(FDatabase, FName, NewRoots);
    } else {
        Look.Probe.Copy.reset();  // not needed any more: it may be large
        OpenCollectionFile(FDatabase, FName, Progress);
    }
    ReadStoredRoots();
    if (FPlace == TCollectionPlace::ServerViewer && TViewerCheckList::Available(FDatabase.WorkQuery))
        FMarks = TCheckMarks::ViewersOwn;
}

void TOpenCollection::ReadStoredRoots() {
    FStoredRoots = TCollectionState::StoredRoots(FDatabase.WorkQuery);
    if (FDatabase.WorkTransaction.Active()) FDatabase.WorkTransaction.Commit();
    // A resume, an update or an export builds the addresses of the marketplace the file was
    // collected from, whatever the settings name now: a resume against another marketplace
    // would fail every remaining shop.
    FDatabase.CollectionRoots = FStoredRoots;
}

void TOpenCollection::Publish() {
    if (!FNewFile) return;
    FNewFile->Publish();
    FNewFile.reset();
}

void TOpenCollection::Close() {
    FNewFile.reset();
    FDatabase.Connection.Close();
    FCopy.reset();  // after the connection that used it
    FPlace = TCollectionPlace::RunDatabase;
    FName.clear();
    FRunFileName.clear();
    FStoredRoots.reset();
    FDatabase.CollectionRoots.reset();
    FMarks = TCheckMarks::Stored;
}

QString TOpenCollection::DatabaseFileName() const {
    // With a copy the connection is on the copy's file, while FName still names the collection
    // itself.
    if (FCopy) return FCopy->GetFileName();
    return Kept() ? FName : FRunFileName;
}

TMarketplaceRoots TOpenCollection::Roots() const { return FDatabase.Roots(); }

void TOpenCollection::UseRoots(const TMarketplaceRoots& Roots) { FDatabase.CollectionRoots = Roots; }

TCollectionCounts TOpenCollection::Counts() { return TCollectionState::Counts(FDatabase.WorkQuery); }

std::optional<TCollectionRun> TOpenCollection::LastRun() {
    // Without a kept collection there is no run, so Resumable gives false and LastUpdateShopIds an
    // empty list.
    if (!Kept()) return std::nullopt;
    return TCollectionState::LastRun(FDatabase.WorkQuery);
}

bool TOpenCollection::Resumable() {
    const auto run = LastRun();
    return run && run->Phase != TRunPhase::Finished;
}

std::vector<qint32> TOpenCollection::LastUpdateShopIds() {
    const auto run = LastRun();
    if (!run || run->Kind != TRunKind::Update) return {};
    return TCollectionState::ShopIdsStoredBy(FDatabase.WorkQuery, run->Id);
}

TCollectionFacts TOpenCollection::Facts() {
    TCollectionFacts facts{FPlace, FName, {}, LastRun(), FMarks};
    // Otherwise the counts keep their defaults and the work query is not asked.
    if (Kept()) facts.Counts = Counts();
    return facts;
}

std::optional<TRefusal> TOpenCollection::Refusal(TCollectionAction Action) {
    return CollectionRefusal(Facts(), Action);
}
