#include "common/front_end.h"

namespace quillfern {
namespace {

FrontEnd current;

}  // namespace

void set_front_end(const FrontEnd& front_end) { current = front_end; }

const FrontEnd& front_end() { return current; }

}  // namespace quillfern
