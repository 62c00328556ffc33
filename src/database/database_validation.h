#pragma once

#include <QString>

// What the engine's own validation of a database found, by the kinds the engine counts.
struct TDatabaseValidation {
    int PageErrors = 0;         // pages of the wrong type, unreadable or in use twice
    int RecordErrors = 0;       // records whose parts do not fit together
    int BlobPageErrors = 0;     // pages of long texts
    int DataPageErrors = 0;     // pages holding the tables' rows
    int IndexPageErrors = 0;    // pages of the indices
    int PointerPageErrors = 0;  // pages that list a table's data pages
    int TransactionPageErrors = 0;

    int Total() const {
        return PageErrors + RecordErrors + BlobPageErrors + DataPageErrors + IndexPageErrors +
               PointerPageErrors + TransactionPageErrors;
    }
};

// Runs the engine's full validation (the one its repair service runs: every page, every record
// and every index, walked and compared, nothing mended) on the database file FileName of the
// embedded engine, as User. The engine wants the file for itself alone and writes its header,
// so FileName is to be a copy nobody else uses. Pages the page inventory counts as used but
// that nothing refers to (a growth step the disk had no room for) are no error. Throws
// EDatabaseError when the engine cannot even finish (a page it has to read is missing).
TDatabaseValidation ValidateDatabaseFile(const QString& FileName, const QString& User);
