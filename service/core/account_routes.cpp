#include "service/core/routes.h"

namespace pennox::service {

void register_core_routes() {}

}  // namespace pennox::service
