#pragma once

#include <QString>

// Keeping a library's own printing out of the program's output and hearing
// what it says: libmdb prints page dumps and notes to stdout on some damaged
// files, and its warnings ("offset … is beyond EOF", "Unrecognized format.",
// "page … from map doesn't match") to stderr, where they would run into the
// import's report and the terminal. While a Muted object lives, whatever is
// written to stdout (the C stream or file descriptor 1) goes to /dev/null
// and whatever is written to stderr is kept for takeWarnings(); the
// program's own output before and after is untouched.
namespace accessdb {

class LibraryOutput {
public:
    LibraryOutput();
    ~LibraryOutput();
    LibraryOutput(const LibraryOutput &) = delete;
    LibraryOutput &operator=(const LibraryOutput &) = delete;

    // Within one scope: stdout muted and stderr kept while it lives (scopes
    // may nest).
    class Muted {
    public:
        explicit Muted(LibraryOutput &output) : m_output(output) { m_output.mute(); }
        ~Muted() { m_output.unmute(); }
        Muted(const Muted &) = delete;
        Muted &operator=(const Muted &) = delete;

    private:
        LibraryOutput &m_output;
    };

    // The lines the library wrote to stderr since the last call that tell
    // of a page it could not read or a structure it did not recognise (at
    // most a few, each once); empty when it said nothing of the kind.
    QString takeWarnings();

private:
    void mute();
    void unmute();

    int m_savedOut = -1; // the real standard output
    int m_savedErr = -1; // the real standard error
    int m_null = -1;     // /dev/null
    int m_kept = -1;     // an unnamed file that keeps the library's stderr
    int m_depth = 0;
    QString m_warnings;
};

} // namespace accessdb
