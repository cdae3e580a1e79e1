#pragma once
// Capturing what code writes to a FILE* or to the process's standard error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// A FILE* whose contents can be read back.
struct MemStream {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    std::string str() {
        fflush(f);
        return std::string(buf, len);
    }
    ~MemStream() {
        fclose(f);
        free(buf);
    }
};

// Collects what is written to standard error (the descriptor) while it lives.
class StderrCapture {
public:
    StderrCapture() {
        fflush(stderr);
        saved_ = dup(fileno(stderr));
        tmp_ = tmpfile();
        dup2(fileno(tmp_), fileno(stderr));
    }
    std::string Finish() {
        fflush(stderr);
        dup2(saved_, fileno(stderr));
        close(saved_);
        std::string text;
        rewind(tmp_);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, tmp_)) > 0) text.append(buf, n);
        fclose(tmp_);
        tmp_ = nullptr;
        return text;
    }
    ~StderrCapture() {
        if (tmp_) Finish();
    }

private:
    int saved_ = -1;
    FILE* tmp_ = nullptr;
};
