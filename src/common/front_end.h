#pragma once

namespace quillfern {

// Which program the person reading a message works in, so that advice names what is there: the
// window's buttons and settings, or quillfern-cli's commands and options. Set once at start-up,
// before any worker runs; the window is the default.
struct FrontEnd {
    bool command_line = false;
    // quillfern-cli was given its hdc servers with --hdc-server, not through the settings.
    bool hdc_server_option = false;
};

void set_front_end(const FrontEnd& front_end);
const FrontEnd& front_end();

}  // namespace quillfern
