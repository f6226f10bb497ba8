#pragma once

// Keeping a library's own printing out of the program's standard output:
// libmdb prints page dumps and notes to stdout on some damaged files, where
// they would run into the import's report. While a Muted object lives,
// whatever is written to stdout (the C stream or file descriptor 1) goes to
// /dev/null; the program's own output before and after is untouched.
namespace accessdb {

class StdoutMute {
public:
    StdoutMute();
    ~StdoutMute();
    StdoutMute(const StdoutMute &) = delete;
    StdoutMute &operator=(const StdoutMute &) = delete;

    // Within one scope: stdout muted while it lives (scopes may nest).
    class Muted {
    public:
        explicit Muted(StdoutMute &mute) : m_mute(mute) { m_mute.mute(); }
        ~Muted() { m_mute.unmute(); }
        Muted(const Muted &) = delete;
        Muted &operator=(const Muted &) = delete;

    private:
        StdoutMute &m_mute;
    };

private:
    void mute();
    void unmute();

    int m_saved = -1; // the real standard output
    int m_null = -1;  // /dev/null
    int m_depth = 0;
};

} // namespace accessdb
