#pragma once

#include <QtCore/QByteArray>

#include <cstdio>
#include <memory>

namespace quillfern::cli {

// `apps --json` for a pipe, straight from the catalogue's answer: {"apps": <its "apps" array>}
// on one line, byte for byte what dumping the parsed document gives (members in name order, the
// last of a repeated name kept), checked whole with simdjson app by app, instead of building and
// printing a document tree, which took most of the command's time and memory on a large
// catalogue.
// A body it does not take is left to the usual parse: not JSON, no "apps" array, an integer
// beyond 64 bits, deeper nesting than the program takes.
class AppListJson final {
public:
    // Parses and checks the whole body; `body` must outlive this.
    explicit AppListJson(const QByteArray& body);
    ~AppListJson();
    AppListJson(const AppListJson&) = delete;
    AppListJson& operator=(const AppListJson&) = delete;

    bool usable() const { return usable_; }
    qsizetype size() const { return size_; }
    // The document and a line end, in pieces; only when usable().
    void write(std::FILE* out) const;

private:
    struct Parsed;
    std::unique_ptr<Parsed> parsed_;
    bool usable_ = false;
    qsizetype size_ = 0;
};

}  // namespace quillfern::cli
