#pragma once
// The start-up check that the archives and folders the game needs are present.
// Files inside a mounted disc image count as present; empty files as missing.

extern const char* const kRequiredHqr[9];
extern const char* const kOptionalHqr[4];
extern const char* const kVoiceLangs[6];

// Folders of the game data (computed once for the game-data folder, then kept),
// joined with the spelling of name found in them; the folder alone when name
// is null or empty. out holds 256 bytes. The movie and music code use them too.
void GetMoviePath(char* out, const char* name);   // "video/"
void GetJinglePath(char* out, const char* name);  // "music/"

// name in upper case (ASCII letters), in a static buffer of 64 characters.
const char* shippedName(const char* name);

// Logs every missing item; returns the number of missing required items.
int AssetPreflight();
