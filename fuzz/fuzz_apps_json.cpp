// `apps --json` through a pipe against the usual parse: whatever body the fast path takes, the
// usual parse takes too, and both write the same bytes.
#include "catalogue/documents.h"
#include "cli/app_list_json.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const quillfern::cli::AppListJson list(body);
    if (!list.usable()) return 0;  // left to the usual parse, whatever it says
    const std::optional<quillfern::json> parsed = quillfern::parse_json(body);
    if (!parsed || !parsed->is_object() || !parsed->contains("apps") || !parsed->at("apps").is_array()) std::abort();
    if (list.size() != static_cast<qsizetype>(parsed->at("apps").size())) std::abort();

    char* written = nullptr;
    std::size_t written_size = 0;
    std::FILE* out = open_memstream(&written, &written_size);
    list.write(out);
    std::fclose(out);
    const std::string expected = quillfern::json{{"apps", parsed->at("apps")}}.dump() + '\n';
    const bool same = expected == std::string(written, written_size);
    std::free(written);
    if (!same) std::abort();
    return 0;
}
