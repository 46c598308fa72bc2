#pragma once

#include "app_support.h"

#include <memory>
#include <optional>

namespace quillfern::test {

// The window's install job against a real catalogue server and a simulated device. The
// catalogue: app 1 (com.example.one) with a version whose HSP is signed like its HAP and one
// signed by another certificate; app 2 with a bundle name a shell would run; app 3 with a
// backslashed deploy path, one that is not text, and version id 0; app 4 with one version per
// kind of device folder (absolute, relative, trailing slash, blank and quote).
class InstallFixture final {
public:
    // Writes the catalogue and starts its server; false when the server did not start.
    bool serve();
    CatalogueServer& server() const { return *server_; }

    // The program on a simulated device with this config.json, once it has selected app 1's
    // first version.
    std::unique_ptr<AppHarness> start(const QByteArray& device = "{}", std::optional<QString> download_dir = std::nullopt) const;

private:
    CatalogueData data_;
    std::unique_ptr<CatalogueServer> server_;
};

// Clicks an app (the first one is selected already) and one of its versions.
void pick(AppHarness& h, int app_row, int version_row);
// Presses the install button and waits for the job's end.
void install(AppHarness& h);
// What the device ran, one simple command at a time and in order, however the program
// grouped them into calls (the markers between a call's parts left out).
QStringList device_commands(const AppHarness& h);

}  // namespace quillfern::test
