#pragma once
// The engine's version and the commit it was built from, for the banner, the
// console, recordings and crash reports.

#ifndef ZARN_VERSION
#define ZARN_VERSION "0.14.0-dev"
#endif

extern const char* const ZarnVersionText;   // ZARN_VERSION
extern const char* const ZarnCommitText;    // the build's commit, "unknown" outside a clone
// When the program was built ("Mmm dd yyyy" and "hh:mm:ss"): one date and
// time for the banner, "buildinfo" and its help, taken where this file is
// compiled.
extern const char* const ZarnBuildDateText;
extern const char* const ZarnBuildTimeText;
extern const char* const ZarnBuildOptionsText;   // the backends and options the build chose
// "Zarnholt <version> (<date> / <time>; <options>)", the build string.
const char* ZarnBuildString();
