#pragma once

#include <QString>

class TShopDatabase;

// The checks of a kept collection file that look at the file as a whole, run on its checked
// copy (see ProbeCollectionFile) before anything is read from it or written to it.

// Refuses (ECollectionFileError, naming Shown, the file as the user named it) a copy that is
// shorter than its page inventory asks for, unless every page missing at its end is one that
// nothing refers to: the engine counts the pages of a growth step as used before it makes the
// file longer, and a full disk leaves them unwritten, with the collection whole up to its last
// commit. A copy that stopped, or a file cut short, lacks pages that are in use.
// With Validate also refuses a file of full length that the engine's validation finds damaged.
// Does nothing for a file that is not a database of the engine (the attachment says so later).
void RefuseWhenCutShortOrDamaged(const QString& Copy, const QString& Shown, bool Validate);

// The engine's validation walks the pages and their structure; a byte changed inside a value of
// a row leaves both whole. A shop's address is what every later run finds the shop by: refuses
// (as damaged) a collection in which a shop's address does not lead back to it through the
// index of addresses, where an update would store the shop a second time. Database is attached
// to the checked copy.
void RefuseWhenAddressesLeaveTheirIndex(TShopDatabase& Database, const QString& Shown);
