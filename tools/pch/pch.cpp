// Compiles the precompiled header of the core's libraries once; the libraries reuse it.
