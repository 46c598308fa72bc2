#include "common/cancel.h"

#include "common/ui_thread.h"

namespace quillfern {

bool stop_requested(const CancelToken& token) { return shutdown_requested() || (token && token->is_set()); }

}  // namespace quillfern
