/*
 * The engine checks a database file while attaching to it, and the error counts are then read from
 * that same attachment before it is detached. ValidateDatabaseFile drives this inside
 * FirebirdClient::Call: ValidationDpb builds the parameter block that asks for the check, and
 * ReadCounts turns the engine's reply into a TDatabaseValidation.
 */
#include "database/database_validation.h"

#include <ibase.h>

#include <vector>

#include "database/firebird_client.h"

using FirebirdClient::TStatus;

namespace {

std::vector<unsigned char> ValidationDpb(const QString& User) {
    TStatus Status;
    Firebird::IXpbBuilder* Dpb =
        FirebirdClient::Util()->getXpbBuilder(&Status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    Dpb->insertString(&Status, isc_dpb_user_name, User.toUtf8().constData());
    // Only the embedded engine may open the path, so a file name that looks like a server address
    // does not go over the network.
    Dpb->insertString(&Status, isc_dpb_config, "Providers=Engine12");
    // Pages, records and indices, read only: a check never mends (mending drops rows).
    Dpb->insertInt(&Status, isc_dpb_verify,
                   isc_dpb_pages | isc_dpb_records | isc_dpb_indices | isc_dpb_no_update);
    const unsigned char* Buffer = Dpb->getBuffer(&Status);
    // Copied out before dispose, since the buffer belongs to the builder.
    std::vector<unsigned char> Result(Buffer, Buffer + Dpb->getBufferLength(&Status));
    Dpb->dispose();
    return Result;
}

// The counts of the validation the attachment ran, as the engine's info items give them: an
// item, a two-byte length and a number of that length; an item missing is no error.
TDatabaseValidation ReadCounts(Firebird::IAttachment* Attachment) {
    const unsigned char Items[] = {isc_info_page_errors,  isc_info_record_errors,
                                   isc_info_bpage_errors, isc_info_dpage_errors,
                                   isc_info_ipage_errors, isc_info_ppage_errors,
                                   isc_info_tpage_errors, isc_info_end};
    unsigned char Buffer[256] = {};
    TStatus Status;
    Attachment->getInfo(&Status, sizeof Items, Items, sizeof Buffer, Buffer);
    TDatabaseValidation Result;
    // Stopping three bytes short of the end keeps the item and its length readable: at the last
    // start, offset 252, they fill 252 to 254.
    for (const unsigned char* At = Buffer; At < Buffer + sizeof Buffer - 3 && *At != isc_info_end;) {
        const unsigned char Item = *At;
        const int Length = isc_portable_integer(At + 1, 2);
        // A truncated reply or a number running past the buffer ends the parsing; counts not
        // reached stay 0.
        if (Item == isc_info_truncated || At + 3 + Length > Buffer + sizeof Buffer) break;
        const int Count = int(isc_portable_integer(At + 3, short(Length)));
        switch (Item) {
            case isc_info_page_errors: Result.PageErrors = Count; break;
            case isc_info_record_errors: Result.RecordErrors = Count; break;
            case isc_info_bpage_errors: Result.BlobPageErrors = Count; break;
            case isc_info_dpage_errors: Result.DataPageErrors = Count; break;
            case isc_info_ipage_errors: Result.IndexPageErrors = Count; break;
            case isc_info_ppage_errors: Result.PointerPageErrors = Count; break;
            case isc_info_tpage_errors: Result.TransactionPageErrors = Count; break;
            default: break;
        }
        // Steps over the item byte, the two length bytes and the number, also for an item the
        // switch does not know. A 4-byte number moves At by 7, so seven such items take 49 of the
        // 256 bytes.
        At += 3 + Length;
    }
    return Result;
}

}  // namespace

TDatabaseValidation ValidateDatabaseFile(const QString& FileName, const QString& User) {
    const QByteArray Path = FileName.toUtf8();
    return FirebirdClient::Call([&] {
        const std::vector<unsigned char> Dpb = ValidationDpb(User);
        TStatus Status;
        // The engine validates while it attaches, before the attachment is handed out.
        Firebird::IAttachment* Attachment = FirebirdClient::Provider()->attachDatabase(
            &Status, Path.constData(), unsigned(Dpb.size()), Dpb.data());
        TDatabaseValidation Result;
        try {
            Result = ReadCounts(Attachment);
        } catch (...) {
            // Gives the attachment up without a status that could raise a second error in place of
            // the one passed on.
            Attachment->release();
            throw;
        }
        Attachment->detach(&Status);
        return Result;
    });
}
