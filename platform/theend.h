#pragma once
// The orderly ends of a run. None of these returns.

enum EndReason : int {
    END_FILE_NOT_FOUND = 0,
    END_NO_MEMORY = 1,
    END_NORMAL = 2,
    END_IDENT_NOT_FOUND = 3,
    END_CONTROL_FAILURE = 5,
};

extern int End_Num;
extern const char* End_Error;

[[noreturn]] void TheEnd(int reason, const char* text);
[[noreturn]] void TheEndCheckFile(const char* path);
[[noreturn]] void ErrorHQRGet(const char* archive, int index);
[[noreturn]] void BootFatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
