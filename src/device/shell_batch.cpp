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

}  // namespace quillfern
