#pragma once

#include <QString>

// A viewer of a collection on a server may log in as a user of its own. Such a user can read
// nothing until the collection's owner (the user who made it, or the server's SYSDBA) grants
// it what a viewer needs and no more: reading the shop and state tables, and a check list of
// its own (viewer_check_list.h). Nothing that writes the collection: a viewer's login that
// tries to collect is refused by the server itself.

// True for a name the server takes as a user name without quotes (letters, digits, "_" and
// "$", a letter first, at most 31 characters).
bool IsViewerUserName(const QString& User);

// Grants User the viewer's rights on the collection at the server address Address, under the
// server login (server_login.h). Throws ECollectionFileError when the name is not a user name,
// the collection does not exist or is not one of this program's, the login may not grant, or
// the server cannot be reached.
void GrantViewer(const QString& Address, const QString& User);

class TDbTransaction;
class TDbQuery;

// A table added to a collection after its viewers were granted theirs: every user granted the
// shop table by the collection's owner may read Table too. In Transaction, which is committed.
void GrantNewTableToViewers(TDbTransaction& Transaction, TDbQuery& Query, const QString& Table);
