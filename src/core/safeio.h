#pragma once
// The only way the program reads a whole file or replaces one: reads and the
// final rename are retried through sharing violations, reads are bounded,
// text is decoded in a fixed order of encodings, and every write goes to a
// flushed temporary file that one rename puts in place of the target.
#include "core/errors.h"
#include "core/platform/platform.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mf::safeio {

using platform::Path;

inline constexpr std::uint64_t MAX_FILE_BYTES = 67108864; // 64 MiB
inline constexpr std::array<double, 6> READ_WAITS = {0.02, 0.05, 0.08, 0.12, 0.2, 0};
inline constexpr std::array<double, 10> RETRY_WAITS = {0.02, 0.05, 0.08, 0.12, 0.2, 0.3, 0.4, 0.5, 0.6, 0};

// Waits between attempts go through the sleeper, so tests can record them.
using Sleeper = std::function<void(double seconds)>;
Sleeper set_sleeper(Sleeper sleeper); // empty restores real sleeping; returns the previous
void sleep_for(double seconds);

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

// Replaces the file at `path` by `text`. Encoding "utf-8" or "utf-8-sig";
// newline "\n" or "" writes line feeds unchanged, any other value replaces
// each line feed. Throws AccessError.
void atomic_write(const Path& path, std::string_view text, std::string_view encoding = "utf-8",
                  std::string_view newline = "\n", bool cleanup_on_fail = false);

} // namespace mf::safeio
