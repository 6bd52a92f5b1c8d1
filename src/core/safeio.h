#pragma once
// The only way the program reads a whole file or replaces one: reads and the
// final rename are retried through sharing violations, reads are bounded,
// text is decoded in a fixed order of encodings, and every write goes to a
// flushed temporary file that one rename puts in place of the target.
#include "core/errors.h"
#include "core/platform/platform.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mf::safeio {

using platform::Path;

inline constexpr std::uint64_t MAX_FILE_BYTES = 67108864; // 64 MiB
using Wait = std::chrono::milliseconds;
using namespace std::chrono_literals;
// One attempt per entry; after a failed attempt the entry's wait (none for 0).
inline constexpr std::array<Wait, 6> READ_WAITS = {20ms, 50ms, 80ms, 120ms, 200ms, 0ms};
inline constexpr std::array<Wait, 10> RETRY_WAITS = {20ms,  50ms,  80ms,  120ms, 200ms,
                                                     300ms, 400ms, 500ms, 600ms, 0ms};

// Waits between attempts go through the sleeper, so tests can record them.
using Sleeper = std::function<void(Wait)>;
Sleeper set_sleeper(Sleeper sleeper); // empty restores real sleeping; returns the previous
void sleep_for(Wait wait);

// Throws AccessError (last error after six attempts) or ContentError (too large).
std::string read_bytes(const Path& path);
// read_bytes, then decoded; decoding never fails. Returns UTF-8.
std::string read_text_file(const Path& path);

// The decodings in order: UTF-8 without one leading BOM, UTF-8, code page
// 932, UTF-16 (BOM or little-endian), and UTF-8 with U+FFFD replacements.
std::string decode_text(std::string_view bytes);
// Strict decoders used by decode_text; nothing when the bytes do not decode.
std::optional<std::string> decode_cp932(std::string_view bytes);
std::optional<std::string> decode_utf16(std::string_view bytes);

// A size in mebibytes with one decimal, for the too-large messages.
std::string megabytes(std::uint64_t size);

// The temporary file of a write to `target` by this process and thread.
Path temp_path(const Path& target);
// The temporary file that atomic_write uses: temp_path, unless a file of
// that name exists that this run did not make (an earlier run with the same
// numbers left it); then that name followed by "-1", "-2"... Never the name
// of a file this run did not make.
Path run_temp_path(const Path& target);

// How atomic_write puts the text into bytes, and what becomes of its
// temporary file when the final rename keeps failing.
enum class Encoding {
    Utf8,    // "utf-8"
    Utf8Sig, // "utf-8-sig": EF BB BF first
};
enum class Newline {
    Keep, // "\n" or "": line feeds written as they are, on Windows too
    Crlf, // each line feed written as CR LF
};
enum class OnFail {
    KeepTemporary, // the new content stays in it, and the message says where
    Cleanup,       // it is deleted
};

// Replaces the file at `path` by `text`. Throws AccessError. A write through
// a symbolic link whose target folder is not there is refused
// (SaveProblem::MissingFolder). `before_replace` runs once the temporary
// file is complete, just before the rename: what it throws ends the write,
// with the temporary file removed.
void atomic_write(const Path& path, std::string_view text, Encoding encoding = Encoding::Utf8,
                  Newline newline = Newline::Keep, OnFail on_fail = OnFail::KeepTemporary,
                  const std::function<void()>& before_replace = {});

} // namespace mf::safeio
