#include "core/safeio.h"

#include "base/text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace mf::safeio {

namespace {

// One object for the whole process, created on first use. There is no lock around it, so it should
// be exchanged only while no other thread is waiting.
Sleeper& sleeper() {
    static Sleeper s;
    return s;
}

// Code page 932 maps these single bytes, which the converters leave out.
void cp932_extra_bytes(const void*, UConverterToUnicodeArgs* args, const char* units, int32_t length,
                       UConverterCallbackReason reason, UErrorCode* err) {
    // Only a single byte can be one of the gaps. Returning with err untouched stops the
    // conversion, and decode_cp932 then gives no text.
    if ((reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) || length != 1)
        return; // leave the error: the bytes are not code page 932
    UChar mapped = 0;
    switch (static_cast<unsigned char>(units[0])) {
    case 0x80:
        mapped = 0x0080;
        break;
    case 0xA0:
        mapped = 0xF8F0;
        break;
    case 0xFD:
        mapped = 0xF8F1;
        break;
    case 0xFE:
        mapped = 0xF8F2;
        break;
    case 0xFF:
        mapped = 0xF8F3;
        break;
    default:
        return;
    }
    *err = U_ZERO_ERROR;
    // The error was cleared just before because this call does nothing while err holds a failure.
    ucnv_cbToUWriteUChars(args, &mapped, 1, 0, err);
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

} // namespace

// One decimal, in units of 1024 * 1024 bytes: 1572864 gives "1.5".
std::string megabytes(std::uint64_t size) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(size) / 1048576.0);
    return buf;
}

// Hands back the former sleeper so that the caller can restore it. An empty one brings back the
// real sleep.
Sleeper set_sleeper(Sleeper s) {
    Sleeper previous = std::move(sleeper());
    sleeper() = std::move(s);
    return previous;
}

void sleep_for(Wait wait) {
    if (sleeper()) {
        sleeper()(wait);
        return;
    }
    std::this_thread::sleep_for(wait);
}

std::string read_bytes(const Path& path) {
    auto& fs = platform::file_system();
    std::optional<AccessError> last;
    for (const Wait wait : READ_WAITS) {
        try {
            std::uint64_t size = 0;
            std::string bytes = fs.read_file(path, MAX_FILE_BYTES, size);
            if (size > MAX_FILE_BYTES || bytes.size() > MAX_FILE_BYTES)
                throw ContentError("ファイルが大きすぎます(" +
                                   megabytes(std::max<std::uint64_t>(size, bytes.size())) + " MB)");
            return bytes;
        } catch (const platform::NotAFileError&) {
            throw; // a named pipe or a device stays one: no waiting
        } catch (const AccessError& e) {
            if (e.problem == SaveProblem::FolderInTheWay)
                throw; // so does a folder
            last = e;
            if (wait > 0ms)
                sleep_for(wait);
        }
    }
    throw *last;
}

std::optional<std::string> decode_cp932(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open("windows-31j", &status));
    if (U_FAILURE(status))
        return std::nullopt;
    ucnv_setToUCallBack(conv.get(), cp932_extra_bytes, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // No character of this code page takes more UTF-16 units than it has bytes, so this length is
    // enough.
    std::u16string out(bytes.size() + 1, u'\0');
    const char* src = bytes.data();
    const char* src_end = bytes.data() + bytes.size();
    UChar* dst = reinterpret_cast<UChar*>(out.data());
    UChar* dst_end = dst + out.size();
    // The flush argument says that no input follows, so a lead byte at the very end is an error
    // and not the start of something to come.
    ucnv_toUnicode(conv.get(), &dst, dst_end, &src, src_end, nullptr, true, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(dst - reinterpret_cast<UChar*>(out.data())));
    std::string utf8;
    // This constructor only refers to the units in out without copying them; false says that they
    // are not zero-terminated.
    icu::UnicodeString(false, reinterpret_cast<const UChar*>(out.data()), static_cast<int32_t>(out.size()))
        .toUTF8String(utf8);
    return utf8;
}

// A byte order mark decides the order and is dropped; without one, little-endian is assumed. An
// odd number of bytes or an unpaired surrogate gives no text.
std::optional<std::string> decode_utf16(std::string_view bytes) {
    bool little = true;
    std::size_t i = 0;
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            i = 2;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            little = false;
            i = 2;
        }
    }
    if ((bytes.size() - i) % 2 != 0)
        return std::nullopt;
    std::u32string out;
    out.reserve((bytes.size() - i) / 2);
    // The caller must make sure that at + 1 is in range; the even length checked above does that.
    // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in the other.
    auto unit = [&](std::size_t at) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[at]);
        const auto b = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char16_t>(little ? (a | (b << 8)) : ((a << 8) | b));
    };
    while (i < bytes.size()) {
        const char16_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i >= bytes.size())
                return std::nullopt;
            const char16_t v = unit(i);
            if (v < 0xDC00 || v > 0xDFFF)
                return std::nullopt;
            i += 2;
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00));
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            out.push_back(u);
        }
    }
    return text::to_utf8(out);
}

std::string decode_text(std::string_view bytes) {
    // A UTF-16 byte order mark decides: code page 932 would also accept the
    // bytes of an ASCII text in UTF-16, as private-use and NUL characters.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        if (auto s = decode_utf16(bytes))
            return *s;
    std::string_view body = bytes;
    if (body.starts_with("\xEF\xBB\xBF"))
        body.remove_prefix(3);
    if (text::is_valid_utf8(body))
        return std::string(body);
    if (text::is_valid_utf8(bytes))
        return std::string(bytes);
    if (auto s = decode_cp932(bytes))
        return *s;
    if (auto s = decode_utf16(bytes))
        return *s;
    return text::sanitize_utf8(bytes);
}

std::string read_text_file(const Path& path) {
    std::string bytes = read_bytes(path);
    // The usual file is UTF-8 already: its bytes become the text in place
    // rather than being copied.
    const std::size_t mark = std::string_view(bytes).starts_with("\xEF\xBB\xBF") ? 3 : 0;
    if (text::is_valid_utf8(std::string_view(bytes).substr(mark))) {
        bytes.erase(0, mark);
        return bytes;
    }
    return decode_text(bytes);
}

// Stays in the target's folder, so the later rename does not cross volumes. The process and thread
// ids keep simultaneous writers apart: data.json becomes, say, data.json.tmp-1234-5678. A thread
// that writes the same target again reuses the name.
Path temp_path(const Path& target) {
    Path name = target.filename();
    name += platform::to_path(".tmp-" + std::to_string(platform::process_id()) + "-" +
                              std::to_string(platform::thread_id()));
    return target.parent_path() / name;
}

namespace {
std::mutex& made_mutex() {
    static std::mutex lock;
    return lock;
}
// The temporary files this run made: only they may be written over.
std::set<Path>& made_here() {
    static std::set<Path> made;
    return made;
}
} // namespace

Path run_temp_path(const Path& target) {
    const Path plain = temp_path(target);
    auto& fs = platform::file_system();
    const std::lock_guard hold(made_mutex());
    Path candidate = plain;
    for (int n = 1;; ++n) {
        if (made_here().count(candidate))
            return candidate;
        bool taken = true;
        try {
            taken = fs.exists(candidate);
        } catch (const AccessError&) {
            taken = true; // cannot tell: another name
        }
        if (!taken) {
            made_here().insert(candidate);
            return candidate;
        }
        // Left by an earlier run that had the same process and thread
        // numbers: it may hold the only copy of a save, so it stays.
        candidate = plain;
        candidate += platform::to_path("-" + std::to_string(n));
    }
}

void atomic_write(const Path& path, std::string_view text, Encoding encoding, Newline newline, OnFail on_fail,
                  const std::function<void()>& before_replace) {
    // Written as given unless a mark or other line breaks are asked for: a
    // large document is not copied once more only to be written.
    std::string converted;
    std::string_view bytes = text;
    if (encoding == Encoding::Utf8Sig || newline != Newline::Keep) {
        if (encoding == Encoding::Utf8Sig)
            converted = "\xEF\xBB\xBF";
        if (newline == Newline::Keep) {
            converted.append(text);
        } else {
            for (char c : text) {
                if (c == '\n')
                    converted.append("\r\n");
                else
                    converted.push_back(c);
            }
        }
        bytes = converted;
    }

    auto& fs = platform::file_system();
    // Through a symbolic link: its target is replaced, in the target's own
    // folder, so that a data.json linked into a synced folder stays linked.
    const Path target = fs.link_target(path);
    if (target != path && !target.parent_path().empty() && !fs.exists(target.parent_path()))
        // A link into a drive or a share that is not there now: its folders
        // made on the local disk would hide under it once it is back.
        throw AccessError("リンク先のフォルダがありません: " + platform::path_text(target.parent_path()),
                          SaveProblem::MissingFolder);
    fs.make_dirs(target.parent_path());
    const Path tmp = run_temp_path(target);
    try {
        fs.write_flushed(tmp, bytes, target);
    } catch (const AccessError&) {
        // A partly written temporary file holds nothing anyone could use.
        try {
            fs.remove(tmp);
        } catch (const AccessError&) {
            // Left behind, it is removed as a leftover at the next start;
            // the write's own error is the one reported.
        }
        throw;
    }

    if (before_replace) {
        try {
            before_replace();
        } catch (...) {
            try {
                fs.remove(tmp);
            } catch (const AccessError&) {
                // Left behind, it is removed as a leftover at the next start.
            }
            throw;
        }
    }
    std::optional<AccessError> last;
    for (const Wait wait : RETRY_WAITS) {
        try {
            fs.replace(tmp, target);
            return;
        } catch (const AccessError& e) {
            last = e;
            if (wait > 0ms)
                sleep_for(wait);
        }
    }
    if (on_fail == OnFail::Cleanup) {
        try {
            fs.remove(tmp);
        } catch (const AccessError&) {
            // The save already failed; a leftover temporary file changes nothing.
        }
        throw AccessError(std::string(last->what()) + "\n書き出し先: " + platform::path_text(path),
                          last->problem);
    }
    // Names alone where the user looks for them beside the target; whole
    // paths when a link put the target elsewhere.
    const bool beside = target.parent_path() == path.parent_path();
    throw AccessError(
        std::string(last->what()) + "\n書いた中身は " + platform::path_text(beside ? tmp.filename() : tmp) +
            " に残してあります（このファイルを " + platform::path_text(beside ? target.filename() : target) +
            " に名前を変えれば元に戻せます）。",
        last->problem);
}

} // namespace mf::safeio
