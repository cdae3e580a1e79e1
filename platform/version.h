#pragma once
// The engine's version and the commit it was built from, for the banner, the
// console, recordings and crash reports.

#ifndef ZARN_VERSION
#define ZARN_VERSION "0.14.0-dev"
#endif

extern const char* const ZarnVersionText;   // ZARN_VERSION
extern const char* const ZarnCommitText;    // the build's commit, "unknown" outside a clone
