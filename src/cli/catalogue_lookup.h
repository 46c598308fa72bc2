#pragma once

#include "catalogue/catalogue_client.h"
#include "cli/command_context.h"

#include <optional>

namespace quillfern::cli {

constexpr int kMaxPages = 10000;  // --all and a version looked up by id never page on forever

// The catalogue as the commands ask it: each lookup logs as the window does and, when it fails,
// says why through the command and leaves the exit status in `exit`.
class CatalogueLookup final {
public:
    CatalogueLookup(CommandContext& ctx, CatalogueConnection connection);

    const CatalogueConnection& connection() const { return connection_; }
    // The app list's apps. `pass_through`: a pipe's `apps --json` written straight from the
    // answer, and nothing returned then either.
    std::optional<json> fetch_apps(int& exit, bool pass_through = false);
    std::optional<json> find_app(const QString& app_id, int& exit);
    std::optional<VersionsPageResult> fetch_page(const QString& app_id, int page, int& exit);
    // The page entry of a version (the install works from it): the given id, or the first version.
    std::optional<json> find_version(const QString& app_id, const QString& version_id, int& exit);

private:
    CommandContext& ctx_;
    const CatalogueConnection connection_;
    int loaded_ = 0;  // versions received so far
};

// The bundle a command on an installed app works on: the catalogue app's bundle_name; nothing
// after saying why not. `app` and `connection_out`, when given, get the app and the connection.
std::optional<QString> bundle_of(CommandContext& ctx, const QString& app_id, int& exit, json* app = nullptr,
                                 std::optional<CatalogueConnection>* connection_out = nullptr);

// A command on an app on one device: the app (--bundle, else APP_ID's bundle_name) and the one
// device (--device, else the only one), hdc made ready between; nothing after saying why not.
struct AppOnDevice {
    QString bundle;
    DeviceRef device;
};
std::optional<AppOnDevice> app_on_one_device(CommandContext& ctx, int& exit);

}  // namespace quillfern::cli
