// What a device's hilog prints, as the follow reads it: bytes split into lines wherever the
// reads end, each line read into its fields, kept in a ring, filtered, printed. Whatever the
// bytes:
// - the lines are the same however the stream is cut into chunks, and the same as a byte at a
//   time makes them (cut at the splitter's limit, each decoded, none empty);
// - a line read is valid UTF-8 without the CR of a CR LF, and its fields lie inside it in order;
//   a hilog line's source holds no ": " and its time is the 18 characters of a stamp;
// - cut short anywhere, a line stays valid UTF-8, keeps its length and its fields in bounds;
// - a ring gives back each line as it was given (cut at the kept length);
// - a follow started again, shown the same lines once more, shows none of them twice;
// - the input read as a filter query never fails, and what it marks lies inside the line;
// - the JSON line printed for a line is a JSON object whose members are the line's fields.
#include "cli/log_output.h"
#include "device/follow_resume.h"
#include "device/hilog_line.h"
#include "device/log_filter.h"
#include "device/log_ring.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

using namespace quillfern;

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

bool inside(const LogEntry& e, QByteArrayView field) {
    if (field.isEmpty()) return true;
    return field.data() >= e.utf8.constData() && field.data() + field.size() <= e.utf8.constData() + e.utf8.size();
}

std::string text_of(QByteArrayView v) { return std::string(v.data(), static_cast<size_t>(v.size())); }

void check_fields(const LogEntry& e) {
    check(QByteArrayView(e.utf8).isValidUtf8());
    for (QByteArrayView field : {e.time(), e.source(), e.domain(), e.process(), e.tag(), e.message()}) check(inside(e, field));
    if (e.kind != LogEntry::Kind::Device) return;
    check(e.time().size() == 18);
    check(e.level != LogLevel::None && e.pid >= 0 && e.tid >= 0);
    check(!e.source().contains(QByteArrayView(": ")));
    check(e.tag().data() + e.tag().size() == e.source().data() + e.source().size());
    check(e.message().data() >= e.source().data() + e.source().size());
}

std::vector<QByteArray> split(QByteArrayView stream, qsizetype max, std::initializer_list<qsizetype> cuts) {
    LineSplitter splitter(max);
    std::vector<QByteArray> lines;
    const LineSplitter::Text text = [&](QByteArrayView t) {
        check(t.endsWith('\n'));
        for_each_line(t, [&](QByteArrayView line) { lines.push_back(line.toByteArray()); });
    };
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        cut = std::clamp<qsizetype>(cut, from, stream.size());
        splitter.feed(stream.sliced(from, cut - from), text);
        from = cut;
    }
    splitter.feed(stream.sliced(from), text);
    splitter.finish(text);
    return lines;
}

// The lines as a byte at a time makes them: cut at the limit, each decoded, the empty ones left out.
std::vector<QByteArray> split_slowly(QByteArrayView stream, qsizetype max) {
    std::vector<QByteArray> lines;
    QByteArray line;
    auto end_line = [&] {
        const QByteArray decoded = decode_hilog_line(line).utf8;
        if (!decoded.isEmpty()) lines.push_back(decoded);
        line.clear();
    };
    for (const char c : stream) {
        if (c == '\n') {
            end_line();
            continue;
        }
        if (line.size() == max) end_line();
        line += c;
    }
    if (!line.isEmpty()) end_line();
    return lines;
}

QByteArray text_of_lines(const std::vector<LogEntry>& entries) {
    QByteArray text;
    for (const LogEntry& e : entries) text += e.utf8 + '\n';
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < 3) return 0;
    // The first bytes choose the splitter's limit and where the reads end; the rest is the stream.
    const qsizetype max = 4 + data[0] % 200;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));
    const qsizetype cut_a = stream.isEmpty() ? 0 : data[1] % (stream.size() + 1);
    const qsizetype cut_b = stream.isEmpty() ? 0 : data[2] * 7 % (stream.size() + 1);

    const std::vector<QByteArray> whole = split(stream, max, {});
    check(split(stream, max, {std::min(cut_a, cut_b), std::max(cut_a, cut_b)}) == whole);
    check(whole == split_slowly(stream, max));

    // The same bytes split as a device's reads would be, with no limit to speak of.
    LogRing ring(1000, 1 << 20);
    FollowResume resume;
    const LogFilter filter(kAllLevels, QString::fromUtf8(stream.first(std::min<qsizetype>(stream.size(), 200))));
    std::vector<LogEntry> shown;
    for (const QByteArray& line : split(stream, 64 * 1024, {cut_a})) {
        const LogEntry entry = decode_hilog_line(line);
        if (!line.endsWith('\r')) check(decode_hilog_line(line + '\r').utf8 == entry.utf8);  // the CR of a CR LF goes
        check_fields(entry);

        LogEntry cut = entry;
        const qsizetype keep = entry.utf8.isEmpty() ? 0 : data[1] % (entry.utf8.size() + 1);
        cut.cut_to(keep);
        check(cut.utf8.size() <= keep);
        check(cut.utf8.size() == entry.utf8.size() || cut.full_size == entry.utf8.size());
        check_fields(cut);

        ring.append(entry);
        const LogEntry kept = ring.at(ring.size() - 1);
        check(kept.kind == entry.kind && kept.pid == entry.pid && kept.level == entry.level);
        if (!entry.cut() && entry.utf8.size() <= kKeptLineBytes) {
            check(kept.utf8 == entry.utf8 && kept.tag() == entry.tag() && kept.message() == entry.message());
        }
        check_fields(kept);

        const QString text = entry.text();
        filter.accepts(entry);
        for (const TextRange& range : filter.highlights(entry, text)) {
            check(range.start >= 0 && range.length >= 0 && range.start + range.length <= text.size());
        }

        QByteArray json_line;
        cli::append_json_line(json_line, entry);
        check(json_line.endsWith('\n'));
        const nlohmann::json object = nlohmann::json::parse(json_line.constData(), json_line.constData() + json_line.size() - 1);
        if (entry.kind == LogEntry::Kind::Device) {
            check(object.at("message").get<std::string>() == text_of(entry.message()));
            check(object.at("tag").get<std::string>() == text_of(entry.tag()));
            check(object.at("pid").get<qint32>() == entry.pid);
        } else {
            check(object.at("text").get<std::string>() == text_of(entry.utf8));
        }
        QByteArray plain;
        cli::append_plain_line(plain, entry);
        check(plain.endsWith('\n') && plain.count('\n') == 1 && QByteArrayView(plain).isValidUtf8());
        if (cli::plain_as_is(entry.utf8 + '\n')) check(plain == entry.utf8 + '\n');

        if (resume.admit(entry)) shown.push_back(entry);
    }
    // Started again for the same process: the buffer shows the same lines once more.
    const QByteArray text = text_of_lines(shown);
    if (shown.size() <= 4096) {
        resume.resume();
        for (const LogEntry& entry : shown) check(!resume.admit(entry));
    }
    // The same, the lines as one text: handed on as they are, then none of them again.
    FollowResume texts;
    QByteArray kept;
    check(texts.admit(text, kept) == text);
    texts.resume();
    if (shown.size() <= 4096) check(texts.admit(text, kept).isEmpty());
    return 0;
}
