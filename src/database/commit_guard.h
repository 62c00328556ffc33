#pragma once

#include <functional>

class TDbTransaction;

// A check that every commit of Transaction makes first, also the commit of a transaction still
// active when it or its connection ends: when Check throws, the transaction is rolled back
// instead and the exception goes on. It runs on the committing thread while the transaction
// is still open, so it may run a statement in it. An empty Check: no check.
void SetBeforeCommit(TDbTransaction& Transaction, std::function<void()> Check);
