#pragma once
// Text comparison used where a name may arrive in UTF-8 or in the game's code page.

// Equal ignoring ASCII case, where a run of non-ASCII bytes in one matches any
// run of non-ASCII bytes in the other ("Français" in UTF-8 and in code page 850).
bool EqualsIgnoringCaseAndEncoding(const char* a, const char* b);
