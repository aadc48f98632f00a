// The QWK record code lives in format.h (header-only, so every program and
// tool can use it without linking); this file keeps the folder a library
// of its own.
#include "qwk/format.h"
