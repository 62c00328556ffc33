#pragma once

#include <QString>
#include <exception>

#include "desktop/form_main.h"
#include "model/collection_file.h"
#include "model/marketplace_roots.h"
#include "model/open_collection.h"

// One open of a collection on the job thread. The window fills in what to open; the job
// writes what happened, which the window reads once the job thread has finished.
struct TFormMain::TOpenJob {
    // The user's file (absolute) or the server address, and how it is to be used.
    QString Name;
    TCollectionUse Use = TCollectionUse::Change;
    // What the status says is being opened.
    QString Shown;
    // A new file is made with these roots (the settings' and the command line's).
    TMarketplaceRoots Roots;
    // The window let go of this very file before the look: a cancel cannot give back what it
    // had, so the open goes on to the end.
    bool LetGo = false;

    // The window let go of its database for this collection: past this point it shows the
    // collection, or an empty temporary database when attaching failed.
    bool Attached = false;
    bool Opened = false;
    bool Cancelled = false;
    // Why the look or the attaching failed; empty when it did not.
    std::exception_ptr Failure;
    // What the look found, for the status of a server collection.
    TCollectionCounts Counts;
};
