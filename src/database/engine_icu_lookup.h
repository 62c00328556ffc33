#pragma once

// Internal to the database layer: shortens the embedded engine's search for an ICU library.

namespace FirebirdClient {

// Finds the folder of the ICU library this program is linked to; from then on the engine's
// look-ups of ICU libraries by name go to that folder only. Called once, before the engine
// is loaded. Does nothing in sanitizer builds, whose runtime watches dlopen itself.
void PrepareEngineIcuLookup();

}  // namespace FirebirdClient
