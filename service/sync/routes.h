// The synchronisation endpoints of the writing service: the author's server copy answers the
// front end's driver with the back end's own synchronisation commands, run on the author's store.
#pragma once

namespace pennox::service {

// books/synced, book/sync/{upload,download,server-to-client,client-to-server} and their five
// series twins.
void register_sync_routes();

}  // namespace pennox::service
