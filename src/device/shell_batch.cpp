#include "device/shell_batch.h"

#include "device/shell_quote.h"

namespace quillfern {
namespace {

// Nothing a device tool prints, and bare for the shell.
const QString kPartEnd = QStringLiteral("quillfern:part-end");

}  // namespace

QStringList batch_command(const QStringList& parts) {
    QStringList words;
    for (const QString& part : parts) words << part + u';' << QStringLiteral("echo") << kPartEnd + u';';
    words.last().chop(1);
    return device_shell(words);
}

BatchAnswers split_batch(const HdcOutput& whole, qsizetype parts) {
    BatchAnswers answers;
    const QString end = kPartEnd + u'\n';
    qsizetype from = 0;
    for (qsizetype i = 0; i < parts; ++i) {
        // A part that printed no line end of its own has the marker at the end of its last line.
        const qsizetype at = whole.finished ? whole.out.indexOf(end, from) : -1;
        if (at < 0) {
            HdcOutput rest = whole;
            rest.out = whole.out.mid(from);
            answers.parts.push_back(std::move(rest));
            return answers;
        }
        HdcOutput part;
        part.finished = true;
        part.out = whole.out.mid(from, at - from);
        answers.parts.push_back(std::move(part));
        from = at + end.size();
    }
    answers.ended = true;
    // What the client said after the last part belongs to it.
    if (!answers.parts.empty()) {
        HdcOutput& last = answers.parts.back();
        last.out += whole.out.mid(from);
        last.err = whole.err;
        last.exit_code = whole.exit_code;
        last.crashed = whole.crashed;
        last.failure = whole.failure;
    }
    return answers;
}

Confirmation part_end_confirmation(const QString& failure) { return {kPartEnd, failure}; }

bool run_units(const HdcRunner& runner, const std::vector<TripUnit>& units) {
    const auto say = [&runner](const QString& line) {
        if (runner.log && !line.isEmpty()) runner.log(line);
    };
    for (size_t next = 0; next < units.size();) {
        if (stop_requested(runner.cancel)) return false;
        size_t count = 1;
        while (next + count < units.size() && units[next + count].shares_trip) ++count;
        HdcRunner trip = runner;
        trip.timeout_ms = 0;
        QStringList parts;
        for (size_t i = next; i < next + count; ++i) {
            trip.timeout_ms = std::max(trip.timeout_ms, units[i].timeout_ms);
            parts.append(units[i].command.value(1));
        }
        const QStringList command = count == 1 ? units[next].command : batch_command(parts);
        // The units ahead of the first that says what it is (questions riding along) begin with it.
        size_t announced = next;
        while (announced < next + count && units[announced].announce.isEmpty()) ++announced;
        if (announced < next + count) say(units[announced].announce);

        // Each part goes to its unit as soon as its marker came; the next one is then under way.
        size_t taken = 0;
        bool stopped = false;
        auto hand_over = [&](const HdcOutput& part, bool ended) {
            const TripUnit& unit = units[next + taken];
            ++taken;
            stopped = !unit.take(part, ended, command);
            if (!stopped && ended && taken < count && next + taken > announced) say(units[next + taken].announce);
        };
        if (count > 1) {
            trip.on_output = [&](const QByteArray& printed) {
                HdcOutput so_far;
                so_far.finished = true;
                so_far.out = decode_output(printed);
                const BatchAnswers answers = split_batch(so_far, static_cast<qsizetype>(count));
                const size_t ended = answers.parts.size() - (answers.ended ? 0 : 1);
                while (!stopped && taken < ended && taken + 1 < count) hand_over(answers.parts[taken], true);
            };
        }
        const HdcOutput whole = trip.capture(command);
        if (count == 1) {
            hand_over(whole, true);
        } else if (!whole.finished) {
            // Cut short (the cancel, the time-out): the part under way gets what cut it.
            if (!stopped) hand_over(whole, false);
        } else {
            const BatchAnswers answers = split_batch(whole, static_cast<qsizetype>(count));
            while (!stopped && taken < answers.parts.size()) {
                hand_over(answers.parts[taken], taken + 1 < answers.parts.size() || answers.ended);
            }
        }
        if (stopped) return false;
        next += taken;
    }
    return true;
}

}  // namespace quillfern
