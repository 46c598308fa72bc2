#include "cli/log_output.h"

#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quillfern::cli {
namespace {

// Eight bytes at a time: whether any of them is below `n` (n <= 0x80), or equal to `c`.
constexpr quint64 kOnes = 0x0101010101010101ULL;
constexpr quint64 kHighs = 0x8080808080808080ULL;
bool any_below(quint64 x, quint8 n) { return ((x - kOnes * n) & ~x & kHighs) != 0; }
bool any_equal(quint64 x, quint8 c) { return any_below(x ^ (kOnes * c), 1); }

quint64 load(const char* p) {
    quint64 x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Where the first byte that `special` picks out is, from `p`; whole words are skipped while
// `word_clean` says none of their bytes is special.
template <typename WordClean, typename Special>
const char* skip_plain(const char* p, const char* end, WordClean word_clean, Special special) {
    while (end - p >= 8 && word_clean(load(p))) p += 8;
    while (p < end && !special(static_cast<uchar>(*p))) ++p;
    return p;
}

// Copies the bytes from `p` up to the next special one (or the end) to `o`; both move on.
template <typename WordClean, typename Special>
void copy_plain(char*& o, const char*& p, const char* end, WordClean word_clean, Special special) {
    const char* run = p;
    p = skip_plain(p, end, word_clean, special);
    std::memcpy(o, run, static_cast<size_t>(p - run));
    o += p - run;
}

// Room for `most` more bytes at the end of `out`; returns where to write. finish() cuts the
// unused room again.
char* reserve(QByteArray& out, qsizetype most) {
    const qsizetype used = out.size();
    if (out.capacity() < used + most) out.reserve(std::max(out.capacity() * 2, used + most));
    out.resize(used + most);
    return out.data() + used;
}
void finish(QByteArray& out, const char* written_to) { out.truncate(written_to - out.constData()); }

bool json_special(uchar c) { return c < 0x20 || c == '"' || c == '\\'; }
bool json_word_clean(quint64 x) { return !any_below(x, 0x20) && !any_equal(x, '"') && !any_equal(x, '\\'); }

// The text as a JSON string, as nlohmann's dump() writes it: quote and backslash escaped, the
// control characters as \b \f \n \r \t or \u00XX, everything else (valid UTF-8) as it is.
char* put_json_string(char* o, QByteArrayView text) {
    static constexpr char kHex[] = "0123456789abcdef";
    *o++ = '"';
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        copy_plain(o, p, end, json_word_clean, json_special);
        if (p == end) break;
        const uchar c = static_cast<uchar>(*p++);
        *o++ = '\\';
        switch (c) {
            case '"': *o++ = '"'; break;
            case '\\': *o++ = '\\'; break;
            case '\b': *o++ = 'b'; break;
            case '\f': *o++ = 'f'; break;
            case '\n': *o++ = 'n'; break;
            case '\r': *o++ = 'r'; break;
            case '\t': *o++ = 't'; break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = kHex[c >> 4];
                *o++ = kHex[c & 0xF];
        }
    }
    *o++ = '"';
    return o;
}

char* put(char* o, const char* literal, size_t length) {
    std::memcpy(o, literal, length);
    return o + length;
}
template <size_t N>
char* put(char* o, const char (&literal)[N]) {
    return put(o, literal, N - 1);
}

char* put_number(char* o, qint32 value) {
    char digits[12];
    int n = 0;
    const bool negative = value < 0;
    quint32 v = negative ? 0u - static_cast<quint32>(value) : static_cast<quint32>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative) *o++ = '-';
    while (n) *o++ = digits[--n];
    return o;
}

// C0 controls but the tab, DEL, and C1 controls (U+0080 to U+009F: C2 80 to C2 9F).
bool plain_special(uchar c) { return (c < 0x20 && c != '\t') || c == 0x7F || c == 0xC2; }
bool plain_word_clean(quint64 x) { return !any_below(x, 0x20) && !any_equal(x, 0x7F) && !any_equal(x, 0xC2); }

// Whether the byte at `p` is one append_plain_line changes.
bool changed_in_plain(const char* p, const char* end) {
    const uchar c = static_cast<uchar>(*p);
    if (c != 0xC2) return plain_special(c);
    return p + 1 < end && static_cast<uchar>(p[1]) >= 0x80 && static_cast<uchar>(p[1]) < 0xA0;
}

}  // namespace

bool plain_as_is(QByteArrayView lines) {
    const char* p = lines.data();
    const char* const end = p + lines.size();
#ifdef __SSE2__
    // Thirty-two bytes at a time: the ASCII controls but LF and TAB, DEL, and 0xC2 (which starts
    // the C1 controls and also other characters), looked at one by one only where they are.
    const __m128i lf = _mm_set1_epi8('\n'), tab = _mm_set1_epi8('\t'), del = _mm_set1_epi8(0x7F),
                  c2 = _mm_set1_epi8(static_cast<char>(0xC2)), top_control = _mm_set1_epi8(0x1F), zero = _mm_setzero_si128();
    auto special = [&](const char* at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i control = _mm_cmpeq_epi8(_mm_subs_epu8(x, top_control), zero);  // x <= 0x1F
        const __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, tab));
        return _mm_or_si128(_mm_andnot_si128(allowed, control), _mm_or_si128(_mm_cmpeq_epi8(x, del), _mm_cmpeq_epi8(x, c2)));
    };
    for (; end - p >= 32; p += 32) {
        const __m128i low = special(p), high = special(p + 16);
        if (!_mm_movemask_epi8(_mm_or_si128(low, high))) continue;
        unsigned found = static_cast<unsigned>(_mm_movemask_epi8(low)) | static_cast<unsigned>(_mm_movemask_epi8(high)) << 16;
        for (; found; found &= found - 1) {
            if (changed_in_plain(p + std::countr_zero(found), end)) return false;
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p != '\n' && changed_in_plain(p, end)) return false;
    }
    return true;
}

void append_plain_line(QByteArray& out, const LogEntry& entry) { append_plain_line(out, QByteArrayView(entry.utf8)); }

void append_plain_line(QByteArray& out, QByteArrayView text) {
    // Each special byte becomes at most the three of U+FFFD.
    char* o = reserve(out, text.size() * 3 + 1);
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        copy_plain(o, p, end, plain_word_clean, plain_special);
        if (p == end) break;
        const uchar c = static_cast<uchar>(*p);
        if (c == 0xC2 && !(p + 1 < end && static_cast<uchar>(p[1]) >= 0x80 && static_cast<uchar>(p[1]) < 0xA0)) {
            *o++ = *p++;  // another character of two bytes
            continue;
        }
        o = put(o, "\xEF\xBF\xBD");  // U+FFFD
        p += c == 0xC2 ? 2 : 1;
    }
    *o++ = '\n';
    finish(out, o);
}

void append_json_line(QByteArray& out, const LogEntry& entry) {
    // An escaped byte takes at most six; the names, numbers and braces fit in the rest.
    char* o = reserve(out, entry.utf8.size() * 6 + 160);
    if (entry.kind != LogEntry::Kind::Device) {
        o = put(o, "{\"text\":");
        o = put_json_string(o, entry.utf8);
        o = put(o, "}\n");
        finish(out, o);
        return;
    }
    o = put(o, "{\"time\":");
    o = put_json_string(o, entry.time());
    o = put(o, ",\"pid\":");
    o = put_number(o, entry.pid);
    o = put(o, ",\"tid\":");
    o = put_number(o, entry.tid);
    o = put(o, ",\"level\":\"");
    *o++ = level_letter(entry.level).toLatin1();
    o = put(o, "\",\"domain\":");
    o = put_json_string(o, entry.domain());
    o = put(o, ",\"process\":");
    o = put_json_string(o, entry.process());
    o = put(o, ",\"tag\":");
    o = put_json_string(o, entry.tag());
    o = put(o, ",\"message\":");
    o = put_json_string(o, entry.message());
    o = put(o, "}\n");
    finish(out, o);
}

}  // namespace quillfern::cli
